/*
 * Carries one remote session in a modal card, from dialing and ringing to acceptance and its end,
 * for the calling desk and the hosting desk alike. Signaling events and clicks change a few state
 * fields (session ID, connected flag, error, status text), and _refresh() turns these into the
 * page and the texts on show. Once a session is accepted, _startLive() makes the content for its
 * protocol and starts the LiveCall behind it; the placeholder stays until that content reports
 * ready. Whichever way the dialog goes away, it passes through _dispose(), which does its work
 * once.
 */
#include "remote_session_dialog.h"

#include "live/live_call.h"
#include "rules/duration_format.h"
#include "screens/live_content.h"
#include "screens/live_full_screen.h"
#include "screens/live_session_kinds.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/icon_button.h"
#include "widgets/modal_overlay.h"
#include "widgets/rounded_panel.h"
#include "widgets/spinner.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used for the header widget's fixed height and for the band that paintEvent() draws behind it;
// the two must stay equal or the dividing line would run through the header's contents.
constexpr int headerHeight = AppTheme::Size::sessionHeader;
// Room around the card for its shadow; the overlay's inset is reduced by as much, so the card itself keeps
// 24 pixels from the window edges.
constexpr int shadowMargin = AppTheme::Session::shadowMargin;
// The corner radius of the card itself; each ring of the shadow adds its own spread to it.
constexpr qreal panelRadius = AppTheme::Radius::dialog;

} // namespace

// The header and the pages are built before anything is dialed or heard, because _refresh() and
// the live call's handlers write to their widgets without testing for null. Then come the state,
// the first _refresh(), and _startLive() last, only for a session that is already connected.
RemoteSessionDialog::RemoteSessionDialog(const SessionRequest &request, QWidget *parent)
    : QFrame(parent)
    , _targetName(request.targetName)
    , _targetDeskId(request.targetDeskId)
    , _protocol(request.protocol)
    , _isHost(request.isHost)
{
    setObjectName(QStringLiteral("remoteSessionDialog"));
    setAccessibleName(QStringLiteral("Remote session with ") + _targetName);
    auto *column = new QVBoxLayout(this);
    // Keeps the children inside the card that paintEvent() draws; the margin around it belongs to
    // the shadow.
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    // The first page added, the error panel, is the current one until _refresh() chooses. Pages
    // are chosen by widget and not by index, so their order can change freely.
    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("sessionBody"));
    _body->addWidget(_buildErrorPanel());
    _body->addWidget(_buildLiveView());
    _body->addWidget(_buildProgressView());
    column->addWidget(_body, 1);

    // The desk that the media call is started with. It begins as the requested desk and is
    // replaced by the target that a calling status names.
    _peerDeskId = _targetDeskId;
    // Null when the protocol has no live kind. No LiveCall is made then, _startLive() returns at
    // once, and the dialog works on with its placeholder and its duration count.
    _kind = LiveSessionKinds::find(_protocol);
    if (_kind) {
        QStringList branches;
        if (!_kind->mediaBranch.isEmpty())
            branches << QString(_kind->mediaBranch);
        // Listening from now on: the other desk's first media message may follow the acceptance at once.
        _liveCall = new LiveCall(LiveCallSetup{.role = _isHost ? PeerRole::Host : PeerRole::Viewer,
                                               .ownDeskId = SignalingService::instance().deskId(),
                                               .mediaBranches = branches},
                                 this);
        // The notice is part of the placeholder, so it can be seen only while no content has taken
        // the placeholder's place in the box.
        connect(_liveCall, &LiveCall::failed, this, [this](const QString &message) {
            _liveNotice->setText(message);
            _liveNotice->show();
        });
        // What a screen reader says of the live view box: how far the call's media has got.
        connect(_liveCall, &LiveCall::stateChanged, this, [this] { _describeMedia(); });
    }

    // May still be unset: an outgoing call learns its ID from the calling status or the
    // acceptance. Until then _concerns() accepts every ID and _endSession() has nothing to hang
    // up.
    _sessionId = request.sessionId;
    // A host has nobody to dial and an accepted call has nothing to wait for, so both begin
    // connected with the clock running.
    if (request.alreadyAccepted || request.isHost) {
        _isConnected = true;
        _startTimer();
    } else {
        _statusText = QStringLiteral("Dialing %1 (%2)...").arg(_targetName, _targetDeskId);
        _initiateCall();
    }
    _listenToSignaling();
    // Comes after _initiateCall(), so an error stored there brings up the error panel at once and
    // the spinner is never the first thing seen.
    _refresh();
    if (_isConnected)
        _startLive();
}

// Covers a dialog that is deleted without having been closed. This body runs before the child
// objects are destroyed, so the timer and the live call can still be told to stop; after an
// earlier _dispose() it changes nothing.
RemoteSessionDialog::~RemoteSessionDialog()
{
    _dispose();
}

// A click outside does not dismiss the dialog. The overlay's own closing and _close() both end in
// _dispose().
RemoteSessionDialog *RemoteSessionDialog::open(QWidget *context, const SessionRequest &request)
{
    auto *dialog = new RemoteSessionDialog(request);
    // The keyboard lands on the dialog, not on its End Session or Cancel button: a key meant for something
    // else never ends a session.
    ModalOverlay *overlay = ModalOverlay::open(
        context, dialog, {.dismissOnOutsideClick = false, .inset = 24 - shadowMargin, .focusPanel = true});
    // Closed by any means, the dialog stops counting and listening at once, before it is deleted.
    QObject::connect(overlay, &ModalOverlay::closed, dialog, [dialog] { dialog->_dispose(); });
    return dialog;
}

QString RemoteSessionDialog::_formatDuration(int seconds)
{
    return DurationFormat::minutesAndSeconds(seconds);
}

// The theme's size is that of the visible card. The shadow's margin is added on both sides, hence
// twice in each direction.
QSize RemoteSessionDialog::sizeHint() const
{
    return QSize(AppTheme::Session::preferredWidth, AppTheme::Session::preferredHeight) +
           QSize(2 * shadowMargin, 2 * shadowMargin);
}

// Without the added margins a layout could squeeze the visible card below its minimum by twice the
// shadow margin.
QSize RemoteSessionDialog::minimumSizeHint() const
{
    return QSize(AppTheme::Session::minimumWidth, AppTheme::Session::minimumHeight) +
           QSize(2 * shadowMargin, 2 * shadowMargin);
}

// Lays out what stays the same for the whole session. The duration and the end button get no text
// here: _refresh() gives them one, and it also decides whether the chip is visible.
QWidget *RemoteSessionDialog::_buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sessionHeader"));
    header->setFixedHeight(headerHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(AppTheme::Padding::sessionHeader);
    row->setSpacing(AppTheme::Gap::group);

    row->addWidget(new IconBadge(QStringLiteral("desktop_windows"), QColor::fromRgba(AppTheme::accent),
                                 AppTheme::IconSize::row, AppTheme::BadgeSize::sessionHeader,
                                 IconBadge::Look{AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::fill),
                                                 AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::badgeEdge),
                                                 AppTheme::Radius::field},
                                 header),
                   0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppTheme::Gap::stacked);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(AppTheme::Gap::related);
    auto *name = new ElidedLabel(_targetName, header);
    name->setObjectName(QStringLiteral("sessionTargetName"));
    name->setFont(AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold));
    // As wide as the name when there is room, cut with an ellipsis when there is not.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameLine->addWidget(name, 0);
    if (_isHost) {
        auto *badge =
            textLabel(QStringLiteral("HOST"), AppTheme::uiFont(AppTheme::FontSize::tiny, AppTheme::Weight::bold),
                      AppTheme::accent, header);
        badge->setObjectName(QStringLiteral("hostBadge"));
        AppTheme::setTag(badge, AppTheme::Tag::accent);
        nameLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    // Takes the spare width of the line, which keeps the HOST badge right beside the name instead
    // of pushing it to the far end.
    nameLine->addStretch(1);
    titles->addStretch(1);
    titles->addLayout(nameLine);
    auto *details = new ElidedLabel(QStringLiteral("%1 \u00b7 %2").arg(_protocol, _targetDeskId), header);
    details->setObjectName(QStringLiteral("sessionDetails"));
    details->setFont(AppTheme::uiFont(AppTheme::FontSize::caption));
    AppTheme::setTextColor(details, AppTheme::textTertiary);
    titles->addWidget(details);
    titles->addStretch(1);
    row->addLayout(titles, 1);

    _statsChip = new RoundedPanel(QColor::fromRgba(AppTheme::sessionBody), QColor::fromRgba(AppTheme::border),
                                  AppTheme::Radius::field, header);
    _statsChip->setObjectName(QStringLiteral("statsChip"));
    auto *chip = new QHBoxLayout(_statsChip);
    chip->setContentsMargins(AppTheme::Padding::statsChip);
    chip->setSpacing(AppTheme::Gap::small);
    chip->addWidget(
        new IconView(QStringLiteral("speed"), QColor::fromRgba(AppTheme::live), AppTheme::IconSize::text, _statsChip));
    // Only a first text: _refresh() rewrites it each time it runs, and falls back to this same
    // form while there are no measured figures.
    _statsText = textLabel(QStringLiteral("%1 ms \u00b7 60 FPS").arg(_latencyMs),
                           AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::medium),
                           AppTheme::textSecondary, _statsChip);
    _statsText->setObjectName(QStringLiteral("statsText"));
    chip->addWidget(_statsText);
    chip->addWidget(textLabel(QStringLiteral("\u00b7"), AppTheme::uiFont(AppTheme::FontSize::caption),
                              AppTheme::textTertiary, _statsChip));
    _durationLabel = textLabel(QString(), AppTheme::monoFont(AppTheme::FontSize::caption, AppTheme::Weight::bold),
                               AppTheme::accent, _statsChip);
    _durationLabel->setObjectName(QStringLiteral("durationLabel"));
    chip->addWidget(_durationLabel);
    row->addWidget(_statsChip, 0, Qt::AlignVCenter);

    _endButton = new QPushButton(header);
    _endButton->setObjectName(QStringLiteral("endSessionButton"));
    Icons::setLeadingIcon(_endButton, QStringLiteral("close"), QColor::fromRgba(AppTheme::white), 16);
    AppTheme::setVariant(_endButton, AppTheme::Variant::danger);
    _endButton->setCursor(Qt::PointingHandCursor);
    _endButton->setFont(AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold));
    // One handler serves both texts of the button. As Cancel it may run before any session ID is
    // known, and then it only closes the dialog.
    connect(_endButton, &QPushButton::clicked, this, [this] { _endSession(); });
    row->addWidget(_endButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget *RemoteSessionDialog::_buildErrorPanel()
{
    _errorPanel = new QWidget(this);
    _errorPanel->setObjectName(QStringLiteral("errorPanel"));
    auto *column = new QVBoxLayout(_errorPanel);
    column->setContentsMargins(AppTheme::Padding::sessionMessage);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("error_outline"), AppTheme::danger, AppTheme::IconSize::emblem,
                                    AppTheme::BadgeSize::emblem, _errorPanel),
                      0, Qt::AlignHCenter);
    column->addSpacing(AppTheme::Gap::section);
    // Filled by _refresh(). It wraps because the text can include a reason or a message that came
    // through signaling, of any length.
    _errorLabel = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::cardHeading, AppTheme::Weight::semiBold),
                            AppTheme::white, _errorPanel);
    _errorLabel->setObjectName(QStringLiteral("errorText"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    column->addSpacing(AppTheme::Gap::page);
    auto *close = new QPushButton(QStringLiteral("Close"), _errorPanel);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setCursor(Qt::PointingHandCursor);
    close->setMinimumWidth(AppTheme::Size::closeButtonWidth);
    AppTheme::setVariant(close, AppTheme::Variant::secondary);
    // "Close" only closes: it never hangs up.
    connect(close, &QPushButton::clicked, this, [this] { _close(); });
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return _errorPanel;
}

// The box holds a stack of pages: the placeholder now, and the session's content once _startLive()
// has made it. The bar below the box stays hidden until _showContent() runs on the viewer's side.
QWidget *RemoteSessionDialog::_buildLiveView()
{
    _liveView = new QWidget(this);
    _liveView->setObjectName(QStringLiteral("liveView"));
    auto *outer = new QVBoxLayout(_liveView);
    outer->setContentsMargins(AppTheme::Padding::page);

    auto *box = new RoundedPanel(QColor::fromRgba(AppTheme::dialog), QColor::fromRgba(AppTheme::border),
                                 AppTheme::Radius::field, _liveView);
    box->setObjectName(QStringLiteral("liveBox"));
    box->setMaximumSize(AppTheme::Size::liveBoxMaxWidth, AppTheme::Size::liveBoxMaxHeight);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Other methods reach the stack through this box and cast its layout to QStackedLayout without
    // a check, so the box must keep that kind of layout.
    _liveBox = box;
    box->setAccessibleName(QStringLiteral("Live view"));
    // The placeholder, until a live session's content is ready to take its place in the box.
    auto *layers = new QStackedLayout(box);
    // A content inside keeps the box's border in sight.
    layers->setContentsMargins(1, 1, 1, 1);
    _placeholder = new QWidget(box);
    _placeholder->setObjectName(QStringLiteral("livePlaceholder"));
    // The first widget in a QStackedLayout becomes its current page. A content added later
    // therefore stays hidden behind the placeholder until _showContent() switches to it.
    layers->addWidget(_placeholder);
    auto *column = new QVBoxLayout(_placeholder);
    column->setContentsMargins(AppTheme::Padding::page);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("monitor"), AppTheme::accent, AppTheme::IconSize::liveEmblem,
                                    AppTheme::BadgeSize::liveEmblem, _placeholder),
                      0, Qt::AlignHCenter);
    column->addSpacing(AppTheme::Gap::section);
    auto *title = textLabel(QStringLiteral("Live Session with ") + _targetName,
                            AppTheme::uiFont(AppTheme::FontSize::sessionTitle, AppTheme::Weight::bold), AppTheme::white,
                            _placeholder);
    title->setObjectName(QStringLiteral("liveTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(AppTheme::Gap::related);
    auto *subtitle = textLabel(_isHost ? QStringLiteral("Your desktop is being shared with ") + _targetName
                                       : QStringLiteral("P2P WebRTC Data & Signaling Stream Active"),
                               AppTheme::uiFont(AppTheme::FontSize::large), AppTheme::textSecondary, _placeholder);
    subtitle->setObjectName(QStringLiteral("liveSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    // Why the call carries no media (no media library, a missing plugin, a failure): shown only then.
    _liveNotice =
        textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textTertiary, _placeholder);
    _liveNotice->setObjectName(QStringLiteral("liveNotice"));
    _liveNotice->setAlignment(Qt::AlignCenter);
    _liveNotice->setWordWrap(true);
    _liveNotice->setContentsMargins(0, AppTheme::Gap::group, 0, 0);
    _liveNotice->hide();
    column->addWidget(_liveNotice);
    column->addStretch(1);
    // Under the box once a content shows there: its full-screen toggle, shared by every kind.
    _liveBar = new QWidget(_liveView);
    _liveBar->setObjectName(QStringLiteral("liveBar"));
    auto *bar = new QHBoxLayout(_liveBar);
    bar->setContentsMargins(0, 8, 0, 0);
    bar->addStretch(1);
    _fullScreenButton = new IconButton(QStringLiteral("fullscreen"), QStringLiteral("Full screen (F11)"), _liveBar);
    _fullScreenButton->setObjectName(QStringLiteral("fullScreenButton"));
    _fullScreenButton->setAccessibleName(QStringLiteral("Full screen"));
    connect(_fullScreenButton, &QToolButton::clicked, this, [this] { _toggleFullScreen(); });
    bar->addWidget(_fullScreenButton);
    // The same limit as the box, so the button at the bar's right end stays under the box when the
    // window is wide.
    _liveBar->setMaximumWidth(box->maximumWidth());
    _liveBar->hide();
    // The box grows to 860 by 520 and stays centred when the body has more room; the bar keeps to its width.
    auto *stack = new QVBoxLayout;
    stack->setSpacing(0);
    stack->addWidget(box, 100);
    stack->addWidget(_liveBar);
    auto *middle = new QHBoxLayout;
    // The stretch of 100 against 1 on each side gives the box nearly all the room until it reaches
    // its maximum. With 510 pixels it gets about 500 and each side 5; with 1020 it stops at 860
    // and the sides share the other 160, 80 each.
    middle->addStretch(1);
    middle->addLayout(stack, 100);
    middle->addStretch(1);
    outer->addStretch(1);
    outer->addLayout(middle, 100);
    outer->addStretch(1);
    return _liveView;
}

QWidget *RemoteSessionDialog::_buildProgressView()
{
    _progressView = new QWidget(this);
    _progressView->setObjectName(QStringLiteral("progressView"));
    auto *column = new QVBoxLayout(_progressView);
    column->setContentsMargins(AppTheme::Padding::sessionMessage);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new Spinner(Spinner::Look{.colour = QColor::fromRgba(AppTheme::accent)}, _progressView), 0,
                      Qt::AlignHCenter);
    column->addSpacing(AppTheme::Gap::page);
    // Shows the dialing text first and the two-line ringing text after a calling status;
    // _refresh() copies either from _statusText.
    _statusLabel = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::larger, AppTheme::Weight::medium),
                             AppTheme::white, _progressView);
    _statusLabel->setObjectName(QStringLiteral("statusText"));
    _statusLabel->setAlignment(Qt::AlignCenter);
    _statusLabel->setWordWrap(true);
    column->addWidget(_statusLabel);
    column->addStretch(1);
    return _progressView;
}

// Only asks for the call; the answer arrives later through the handlers of _listenToSignaling().
// When offline nothing is sent and the error is merely stored, for the constructor's _refresh() to
// show.
void RemoteSessionDialog::_initiateCall()
{
    SignalingService &signaling = SignalingService::instance();
    if (signaling.isConnected())
        signaling.requestCall(_targetDeskId, _protocol);
    else
        _errorText = QStringLiteral("Cannot connect: Desktop is offline or disconnected from signaling server.");
}

// With "A" stored, an event for "A" or with an empty ID passes and one for "B" does not. With
// nothing stored, "B" passes too.
bool RemoteSessionDialog::_concerns(const QString &sessionId) const
{
    // An event of another session leaves this dialog alone. Events that name no session, and any event
    // while this dialog knows no session yet (an outgoing call before "calling"), still apply.
    return sessionId.isEmpty() || !_sessionId || *_sessionId == sessionId;
}

// The connections are kept so that _dispose() can cut them while the dialog still exists. Every
// handler first leaves if the dialog is not on screen, then changes the state, and then calls
// _refresh() to show it.
void RemoteSessionDialog::_listenToSignaling()
{
    SignalingService &signaling = SignalingService::instance();
    _subscriptions.append(signaling.onCallingStatus(this, [this](const CallingStatus &status) {
        if (!_isOnScreen() || !_concerns(status.sessionId))
            return;
        // With an ID stored, events that name another session are turned away, and Cancel has a
        // session to hang up.
        _sessionId = status.sessionId;
        _peerDeskId = status.targetDeskId;
        _statusText = QStringLiteral("Ringing %1 (%2)...\nWaiting for remote user to accept.")
                          .arg(status.targetName, status.targetDeskId);
        _refresh();
    }));
    _subscriptions.append(signaling.onCallAccepted(this, [this](const JsonObject &message) {
        if (!_isOnScreen())
            return;
        // A message that is not an object yields end(), the same as an object without the member,
        // so the tests below need only this one iterator.
        const auto member = message.is_object() ? message.find("sessionId") : message.end();
        // A null session ID reads as an absent one.
        std::optional<QString> sessionId;
        if (member != message.end() && member->is_string())
            sessionId = QString::fromStdString(member->get<std::string>());
        else if (member != message.end() && !member->is_null())
            return; // a session ID that is not text is not an answer the dialog can act on
        if (sessionId && !_concerns(*sessionId))
            return;
        _sessionId = sessionId;
        _isConnected = true;
        // _refresh() puts an error before the connection, so one left from earlier would keep the
        // live view out of sight.
        _errorText.reset();
        _refresh();
        _startTimer();
        _startLive();
    }));
    // A rejection brings a reason but no session ID, so being on screen is the only test it has to
    // pass. The same holds for a call error below.
    _subscriptions.append(signaling.onCallRejected(this, [this](const QString &reason) {
        if (!_isOnScreen())
            return;
        _errorText = QStringLiteral("Call was declined by remote device: ") + reason;
        _refresh();
    }));
    _subscriptions.append(signaling.onCallError(this, [this](const QString &message) {
        if (!_isOnScreen())
            return;
        _errorText = message;
        _refresh();
    }));
    _subscriptions.append(signaling.onCallEnded(this, [this](const QString &sessionId) {
        if (!_isOnScreen() || !_concerns(sessionId))
            return;
        _errorText = QStringLiteral("Session ended by remote device.");
        // Cleared before the refresh, so that the chip disappears and the button reads Cancel
        // beside the error panel. The timer keeps ticking, but its ticks no longer count.
        _isConnected = false;
        _endLive();
        _refresh();
    }));
}

// Replaces any earlier timer, since two running together would count each second twice.
// _elapsedSeconds is not reset, so a further acceptance goes on from the count already reached.
void RemoteSessionDialog::_startTimer()
{
    if (_durationTimer) {
        _durationTimer->stop();
        _durationTimer->deleteLater();
    }
    _durationTimer = new QTimer(this);
    _durationTimer->setInterval(1000);
    connect(_durationTimer, &QTimer::timeout, this, [this] {
        // Ticks while not live are ignored; the timer itself keeps running.
        if (!_isOnScreen() || !_isConnected)
            return;
        // The duration is a count of live ticks and not a clock reading: time spent disconnected
        // is not in it, and 65 counted ticks are shown as 65 seconds.
        ++_elapsedSeconds;
        _refresh();
    });
    _durationTimer->start();
}

// Runs from the constructor or from an acceptance, possibly more than once. A content once made is
// kept and reused, while the call is asked to start each time.
void RemoteSessionDialog::_startLive()
{
    if (!_liveCall || !_sessionId || _disposed)
        return;
    if (!_content) {
        const LiveContext context{_liveCall, _targetName, _isHost};
        // _kind needs no test, because a LiveCall exists only when a kind was found. If this side
        // has no maker, or the maker returns nothing, the placeholder stays and the call starts
        // all the same.
        if (auto make = _isHost ? _kind->host : _kind->viewer)
            _content = make(context, _liveBox);
        if (_content) {
            static_cast<QStackedLayout *>(_liveBox->layout())->addWidget(_content);
            connect(_content, &LiveContent::ready, this, &RemoteSessionDialog::_showContent);
            connect(_content, &LiveContent::figuresChanged, this, [this](const SessionStatistics &figures) {
                // Stored and not written straight to the chip, because _refresh() rewrites the
                // chip's text on every live tick and would overwrite it.
                _figures = figures;
                _refresh();
            });
            // Connected before start() below, so a session created as soon as the call starts
            // still reaches attach().
            connect(_liveCall, &LiveCall::sessionCreated, _content, &LiveContent::attach);
        }
    }
    _liveCall->start(*_sessionId, _peerDeskId);
    _describeMedia();
}

// Reached only from the live call's own signal or from _startLive() past its check, which is why
// _liveCall is used without a test.
void RemoteSessionDialog::_describeMedia()
{
    QString description;
    switch (_liveCall->state()) {
    case LiveCall::State::Waiting:
        description = QStringLiteral("Live media: waiting for the other desk");
        break;
    case LiveCall::State::Negotiating:
        description = QStringLiteral("Live media: connecting");
        break;
    case LiveCall::State::Connected:
        description = QStringLiteral("Live media: connected");
        break;
    case LiveCall::State::Ended:
        description = QStringLiteral("Live media: ended");
        break;
    case LiveCall::State::Failed:
        description = QStringLiteral("Live media: ") + _liveCall->problem();
        break;
    }
    _liveBox->setAccessibleDescription(description);
}

// Answers the content's ready signal. The first one switches the box from the placeholder to the
// content; a repeated one, or one after disposal, changes nothing.
void RemoteSessionDialog::_showContent()
{
    if (!_content || _disposed || _contentShown)
        return;
    _contentShown = true;
    static_cast<QStackedLayout *>(_liveBox->layout())->setCurrentWidget(_content);
    // The other desk's screen, terminal or files can be seen at full size; the host's own panel not.
    if (!_isHost)
        _liveBar->show();
}

// A content that exists but has not been shown yet is not handed out: the caller gets null until
// _showContent() has run.
LiveContent *RemoteSessionDialog::liveContent() const
{
    return _contentShown ? _content : nullptr;
}

bool RemoteSessionDialog::isFullScreen() const
{
    return !_fullScreen.isNull();
}

// RemoteScreenView ignores F11, so the press travels up through its parents to this dialog. The
// conditions match those under which the full-screen button is on show; in other states the key
// goes to the base class.
void RemoteSessionDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F11 && _contentShown && !_isHost && _isConnected && !_errorText) {
        _toggleFullScreen();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Moves the one content widget to a window of its own and back instead of making a second, so the
// content keeps its state across the switch.
void RemoteSessionDialog::_toggleFullScreen()
{
    if (_fullScreen) {
        _leaveFullScreen();
        return;
    }
    if (!_contentShown || !_content || _isHost || _disposed)
        return;
    auto *layers = static_cast<QStackedLayout *>(_liveBox->layout());
    // Taken out of the stack before the window receives it; the placeholder is then the only page
    // left in the box.
    layers->removeWidget(_content);
    _fullScreen = new LiveFullScreen(_content, this);
    connect(_fullScreen, &LiveFullScreen::exitRequested, this, [this] { _leaveFullScreen(); });
}

// Called by the toggle, by the window's exit request, by _refresh() when the live view ends and by
// _dispose(). Without a full-screen window it does nothing.
void RemoteSessionDialog::_leaveFullScreen()
{
    if (!_fullScreen)
        return;
    LiveFullScreen *window = _fullScreen;
    // Cleared before the window is touched, so a call that comes back here in the meantime finds
    // nothing left to do.
    _fullScreen = nullptr;
    // Put back only if the window returns the very widget this dialog holds. It must also be made
    // current again, since adding it to the stack leaves the placeholder in front.
    if (QWidget *content = window->takeContent(); content && content == _content) {
        auto *layers = static_cast<QStackedLayout *>(_liveBox->layout());
        layers->addWidget(content);
        layers->setCurrentWidget(content);
    }
    window->hide();
    // Deleted later because this can run inside the window's own exitRequested signal, and the
    // window must outlive that call.
    window->deleteLater();
    // The focus returns to the toggle, which was the way into full screen, but only if it can be
    // seen.
    if (!_disposed && _fullScreenButton->isVisible())
        _fullScreenButton->setFocus(Qt::OtherFocusReason);
}

// Runs when the other desk ends the session and again on disposal, so LiveCall::end() can be
// called more than once. Emptying the figures returns the chip to its fixed text.
void RemoteSessionDialog::_endLive()
{
    if (_liveCall)
        _liveCall->end();
    _figures = {};
}

// The hang-up goes out before _close() takes the dialog apart. Without a session ID there is
// nothing to name to signaling, so the dialog just closes.
void RemoteSessionDialog::_endSession()
{
    if (_sessionId)
        SignalingService::instance().hangup(*_sessionId);
    _close();
}

// Disposes first, so nothing reacts while the overlay closes; the overlay's closed signal then
// calls _dispose() again, to no effect. A dialog that sits in no overlay hides and deletes itself.
void RemoteSessionDialog::_close()
{
    _dispose();
    if (ModalOverlay *overlay = ModalOverlay::containing(this)) {
        overlay->close();
    } else {
        hide();
        deleteLater();
    }
}

void RemoteSessionDialog::_dispose()
{
    if (_disposed)
        return;
    // First of all, so that the content is back in this dialog's box before the call it shows is
    // ended.
    _leaveFullScreen();
    // Set before the call ends: from here on _startLive(), _showContent() and entering full screen
    // all refuse, even if ending the call sets off further signals.
    _disposed = true;
    if (_durationTimer)
        _durationTimer->stop();
    _endLive();
    for (const QMetaObject::Connection &subscription : std::as_const(_subscriptions))
        QObject::disconnect(subscription);
    _subscriptions.clear();
}

// Must run after each change of state, as the widgets are not updated elsewhere. The chip needs
// both measured figures: 23 ms and 29.6 pictures a second read "23 ms · 30 FPS", while either one
// alone leaves the fixed text.
void RemoteSessionDialog::_refresh()
{
    _statsChip->setVisible(_isConnected);
    _durationLabel->setText(_formatDuration(_elapsedSeconds));
    // Measured figures only while the content's stream runs; otherwise the fixed ones.
    if (_figures.roundTripMs && _figures.framesPerSecond)
        _statsText->setText(
            QStringLiteral("%1 ms \u00b7 %2 FPS").arg(*_figures.roundTripMs).arg(qRound(*_figures.framesPerSecond)));
    else
        _statsText->setText(QStringLiteral("%1 ms \u00b7 60 FPS").arg(_latencyMs));
    _endButton->setText(_isConnected ? QStringLiteral("End Session") : QStringLiteral("Cancel"));

    // The full-size view lasts as long as the live view it came from.
    if (_fullScreen && (_errorText || !_isConnected))
        _leaveFullScreen();
    // The order decides the page: an error comes before a connection, and a connection before
    // progress. A connected session with an error therefore shows the error panel.
    if (_errorText) {
        _errorLabel->setText(*_errorText);
        _body->setCurrentWidget(_errorPanel);
    } else if (_isConnected) {
        _body->setCurrentWidget(_liveView);
    } else {
        _statusLabel->setText(_statusText);
        _body->setCurrentWidget(_progressView);
    }
}

void RemoteSessionDialog::paintEvent(QPaintEvent *)
{
    // One rounded card: the header band, the body and the border are painted here so that the children
    // never show square corners. The soft shadow below it is drawn once per size and then only copied,
    // so the spinning ring does not cost a full blur on every frame.
    QPainter painter(this);
    const QRectF card = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // The size is the only key of this cache, so a change to the card's shape or the shadow's look
    // at the same size would not redraw it.
    if (_shadow.size() != size()) {
        _shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        _shadow.fill(Qt::transparent);
        QPainter shade(&_shadow);
        // Draws rings from the widest inwards, each over the last, so the shade builds up towards
        // the card. The outermost has strength 0 and adds nothing; at half the margin the strength
        // is 0.5, and squared it gives a quarter of the full alpha.
        for (int spread = shadowMargin; spread > 0; --spread) {
            const qreal strength = 1.0 - qreal(spread) / shadowMargin;
            RoundedPanel::paint(
                shade, card.translated(0, AppTheme::Session::shadowOffset).adjusted(-spread, -spread, spread, spread),
                {.fill = AppTheme::withOpacity(AppTheme::black,
                                               AppTheme::Session::shadowAlpha / 255.0 * strength * strength),
                 .radius = panelRadius + spread,
                 .edgeWidth = 0});
        }
    }
    painter.drawImage(0, 0, _shadow);

    painter.setRenderHint(QPainter::Antialiasing);
    const RoundedPanel::Look panel{.fill = QColor::fromRgba(AppTheme::windowBackground),
                                   .edge = QColor::fromRgba(AppTheme::border),
                                   .radius = panelRadius,
                                   .edgeWidth = AppTheme::Border::panel};
    // The returned outline becomes the clip below, which rounds the outer corners of the plain
    // rectangles filled there.
    const QPainterPath shape =
        RoundedPanel::paint(painter, card, {.fill = panel.fill, .radius = panel.radius, .edgeWidth = panel.edgeWidth});
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(card.left(), card.top(), card.width(), headerHeight), QColor::fromRgba(AppTheme::surface));
    // The last pixel row of the header band: the line that divides it from the body, drawn over
    // the band's fill.
    painter.fillRect(QRectF(card.left(), card.top() + headerHeight - 1, card.width(), 1),
                     QColor::fromRgba(AppTheme::border));
    painter.fillRect(QRectF(card.left(), card.top() + headerHeight, card.width(), card.height() - headerHeight),
                     QColor::fromRgba(AppTheme::sessionBody));
    // Drops the clip before the border is drawn, so that no part of its stroke is cut off at the
    // outline.
    painter.restore();
    // The border comes last because the band and body fills would cover it. It uses the same
    // radius and edge width as the first pass, so the two line up.
    RoundedPanel::paint(painter, card, {.edge = panel.edge, .radius = panel.radius, .edgeWidth = panel.edgeWidth});
}
