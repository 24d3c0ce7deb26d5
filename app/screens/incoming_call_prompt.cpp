/*
 * Asks the user to accept or decline an incoming call and sends the answer to the signalling
 * service. open() builds the prompt and puts it in a modal overlay; from there a button leads to
 * _accept() or _decline(). Both go through one flag, so a call is answered once, and both finish
 * in _close(). Accepting also opens the session dialog as host. The waiting count can be changed
 * while the prompt is up.
 */
#include "incoming_call_prompt.h"

#include "screens/remote_session_dialog.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"
#include "widgets/dialog_panel.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/modal_overlay.h"
#include "widgets/rounded_panel.h"
#include "widgets/text_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fixed width, the size hint and the room for the values all come from this one number.
constexpr int promptWidth = AppTheme::Size::promptWidth;

} // namespace

IncomingCallPrompt::IncomingCallPrompt(const IncomingCall &call, QWidget *parent)
    : QFrame(parent)
    , _call(call)
{
    setObjectName(QStringLiteral("incomingCallPrompt"));
    setAccessibleName(QStringLiteral("Incoming Connection Request"));
    setFixedWidth(promptWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(AppTheme::Padding::prompt);
    column->setSpacing(0);

    // The ringing telephone in a cyan ring.
    column->addWidget(
        new IconBadge(QStringLiteral("ring_volume"), QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::emblem,
                      AppTheme::BadgeSize::emblem,
                      IconBadge::Look{AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::badge),
                                      AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::emblemEdge)},
                      this),
        0, Qt::AlignHCenter);
    column->addSpacing(AppTheme::Gap::wide);

    auto *title =
        textLabel(QStringLiteral("Incoming Connection Request"),
                  AppTheme::uiFont(AppTheme::FontSize::sectionTitle, AppTheme::Weight::bold), AppTheme::white, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(AppTheme::Gap::small);
    auto *line = textLabel(QStringLiteral("A remote device is requesting access to this computer"),
                           AppTheme::uiFont(AppTheme::FontSize::body), AppTheme::textTertiary, this);
    line->setAlignment(Qt::AlignCenter);
    // Wrapping gives the layout a height that depends on its width. sizeHint() needs that:
    // QWidget::heightForWidth() returns -1 when nothing in the layout has such a height.
    line->setWordWrap(true);
    column->addWidget(line);
    // Starts empty and hidden, and takes no height of its own until setWaitingCount() shows it.
    _waiting = textLabel(QString(), AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold),
                         AppTheme::accent, this);
    _waiting->setObjectName(QStringLiteral("waitingCalls"));
    _waiting->setAlignment(Qt::AlignCenter);
    _waiting->hide();
    column->addSpacing(AppTheme::Gap::small);
    column->addWidget(_waiting);
    column->addSpacing(AppTheme::Gap::loose);

    auto *details = new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border),
                                     AppTheme::Radius::tile, this);
    details->setObjectName(QStringLiteral("callDetails"));
    auto *grid = new QGridLayout(details);
    grid->setContentsMargins(AppTheme::Padding::detailsBox);
    grid->setHorizontalSpacing(AppTheme::Gap::group);
    grid->setVerticalSpacing(AppTheme::Gap::group);
    // The value column takes the spare width, so captions stay left and values end at the right
    // edge.
    grid->setColumnStretch(1, 1);
    const QRgb secondary = AppTheme::textSecondary;
    // Adds one caption and value pair. The value must have its font and its full text before it
    // comes here, since the cut is measured with that font and the full text is read back from the
    // label.
    auto addRow = [&](int row, const QString &caption, QLabel *value) {
        // What the other desk sent may be long: cut it with an ellipsis, the whole text stays in the
        // tooltip and the accessible name.
        const QString full = value->text();
        // Half the prompt less 24 pixels: a width of 400 would leave 176 for the value, the rest
        // being for caption and margins.
        const int room = promptWidth / 2 - 24;
        value->setText(value->fontMetrics().elidedText(full, Qt::ElideRight, room));
        // A value that fits gets no tooltip, as it would only repeat what is on screen.
        if (value->text() != full)
            value->setToolTip(full);
        value->setAccessibleName(full);
        grid->addWidget(textLabel(caption, AppTheme::uiFont(AppTheme::FontSize::body), secondary, details), row, 0,
                        Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1, Qt::AlignRight | Qt::AlignVCenter);
    };
    auto *caller = textLabel(_call.callerName, AppTheme::uiFont(AppTheme::FontSize::body, AppTheme::Weight::semiBold),
                             AppTheme::white, details);
    caller->setObjectName(QStringLiteral("callerName"));
    addRow(0, QStringLiteral("Remote Device:"), caller);
    // Shown exactly as received: the prompt does not regroup the caller's ID.
    auto *deskId = textLabel(_call.callerDeskId, AppTheme::monoFont(AppTheme::FontSize::body, AppTheme::Weight::bold),
                             AppTheme::accent, details);
    deskId->setObjectName(QStringLiteral("callerDeskId"));
    addRow(1, QStringLiteral("Desk ID:"), deskId);
    auto *protocol = new QLabel(_call.protocol, details);
    // The text comes with the call. QLabel would otherwise guess the format and could render
    // markup in it.
    protocol->setTextFormat(Qt::PlainText);
    protocol->setObjectName(QStringLiteral("requestedProtocol"));
    protocol->setFont(AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold));
    AppTheme::setTag(protocol, AppTheme::Tag::accent);
    addRow(2, QStringLiteral("Requested Access:"), protocol);
    column->addWidget(details);
    column->addSpacing(AppTheme::Gap::page);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(AppTheme::Gap::loose);
    auto *decline = new QPushButton(QStringLiteral("Decline"), this);
    Icons::setLeadingIcon(decline, QStringLiteral("call_end"), QColor::fromRgba(AppTheme::redAccent), 18);
    decline->setObjectName(QStringLiteral("declineButton"));
    decline->setCursor(Qt::PointingHandCursor);
    decline->setFont(AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::semiBold));
    decline->setMinimumHeight(AppTheme::Size::tallControl);
    AppTheme::setVariant(decline, AppTheme::Variant::dangerOutline);
    // The prompt is the connection's context object, so the handler cannot run after the prompt is
    // destroyed.
    connect(decline, &QPushButton::clicked, this, [this] { _decline(); });
    auto *accept = new QPushButton(QStringLiteral("Accept"), this);
    Icons::setLeadingIcon(accept, QStringLiteral("check_circle"), QColor::fromRgba(AppTheme::white), 18);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setCursor(Qt::PointingHandCursor);
    accept->setFont(AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::bold));
    accept->setMinimumHeight(AppTheme::Size::tallControl);
    AppTheme::setVariant(accept, AppTheme::Variant::accept);
    connect(accept, &QPushButton::clicked, this, [this] { _accept(); });
    // Equal stretch gives both answers the same share of the row.
    buttons->addWidget(decline, 1);
    buttons->addWidget(accept, 1);
    column->addLayout(buttons);
}

QSize IncomingCallPrompt::sizeHint() const
{
    // As tall as the content needs at the prompt's width, so that every prompt is laid out alike: a height
    // guessed for the wrapped line below the title would be handed out as extra gaps.
    return {promptWidth, heightForWidth(promptWidth)};
}

// The prompt is made without a parent and handed to the overlay, which _close() later finds again
// from the prompt. It is returned so that the caller can keep its waiting count up to date.
IncomingCallPrompt *IncomingCallPrompt::open(QWidget *context, const IncomingCall &call)
{
    auto *prompt = new IncomingCallPrompt(call);
    // The call arrives while the user may be typing: the keyboard lands on the prompt itself, so only a
    // deliberate press on Accept or Decline answers it.
    ModalOverlay::open(context, prompt, {.dismissOnOutsideClick = false, .focusPanel = true});
    return prompt;
}

// The count leaves out the call being shown: 1 reads "1 more call waiting", 3 reads "3 more calls
// waiting", and 0 hides the line.
void IncomingCallPrompt::setWaitingCount(int count)
{
    _waiting->setText(count == 1 ? QStringLiteral("1 more call waiting")
                                 : QStringLiteral("%1 more calls waiting").arg(count));
    _waiting->setVisible(count > 0);
}

void IncomingCallPrompt::_decline()
{
    if (_answered)
        return;
    // Set before the service is called, so that a second click, or a call back into the prompt
    // meanwhile, finds it answered.
    _answered = true;
    SignalingService::instance().rejectCall(_call.sessionId);
    _close();
}

// Answers the service first, then closes the prompt, then opens the session dialog. The session ID
// ties the answer and the dialog to the same call.
void IncomingCallPrompt::_accept()
{
    if (_answered)
        return;
    _answered = true;
    SignalingService::instance().acceptCall(_call.sessionId);
    // The host session opens on the window the prompt was shown in, after the prompt has gone.
    QPointer<QWidget> window = this->window();
    // The window is looked up before this, while the prompt is still inside it. The guarded
    // pointer turns null if the window is destroyed during closing, and then no dialog opens.
    _close();
    // _call is still read here, after _close(), so closing must not delete the prompt on the spot.
    // alreadyAccepted is set because acceptCall() has been called above.
    if (window)
        RemoteSessionDialog::open(window, SessionRequest{
                                              .targetName = _call.callerName,
                                              .targetDeskId = _call.callerDeskId,
                                              .protocol = _call.protocol,
                                              .sessionId = _call.sessionId,
                                              .isHost = true,
                                              .alreadyAccepted = true,
                                          });
}

// Ends the prompt in either setting: through its overlay if it is in one, otherwise by itself.
void IncomingCallPrompt::_close()
{
    if (ModalOverlay *overlay = ModalOverlay::containing(this)) {
        overlay->close();
    } else {
        // This runs inside a button's clicked signal, so the prompt disappears now but is deleted
        // only once control is back in the event loop; deleting it here would destroy the button
        // in mid-signal.
        hide();
        deleteLater();
    }
}

// Replaces QFrame's own painting with the panel look that dialogs use.
void IncomingCallPrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedPanel::paint(painter, rect(), DialogPanel::dialogLook());
}
