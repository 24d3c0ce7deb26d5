/*
 * Shows the sharing side of a desktop session and passes the viewer's input on to the screen
 * share. The constructor builds the view; attach then takes the input channel and the screen
 * branch from the session, so _input and _share are null until then. _onInput parses a message,
 * checks the switch and the budget and injects it, while _sendControl reports the switch back over
 * the same channel. _refresh derives the status line and problem text from the share, the switch
 * and the time of the last input, and a timer repeats it from the start of capturing until the
 * session closes.
 */
#include "remote_desktop_host.h"

#include "live/input_wire.h"
#include "live/live_call.h"
#include "live/screen_share.h"
#include "screens/remote_desktop/clipboard_bridge.h"
#include "theme/app_theme.h"
#include "widgets/icon_badge.h"
#include "widgets/status_chip.h"
#include "widgets/text_label.h"
#include "widgets/toggle_switch.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString inputLabel = QStringLiteral("input");
const QString screenBranch = QStringLiteral("screen");

} // namespace

RemoteDesktopHost::RemoteDesktopHost(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _context(context)
    , _status(new StatusChip(StatusChip::Look{}, this))
    , _problem(textLabel(QString(), AppTheme::uiFont(13), AppTheme::textSecondary, this))
    , _allow(nullptr)
    , _tick(new QTimer(this))
{
    setObjectName(QStringLiteral("remoteDesktopHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("monitor"), AppTheme::accent, 44, 88, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *title = textLabel(QStringLiteral("Live Session with ") + context.targetName,
                            AppTheme::uiFont(20, QFont::Bold), AppTheme::white, this);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(8);
    auto *subtitle = textLabel(QStringLiteral("Your desktop is being shared with ") + context.targetName,
                               AppTheme::uiFont(14), AppTheme::textSecondary, this);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(20);
    _status->setObjectName(QStringLiteral("controlStatus"));
    column->addWidget(_status, 0, Qt::AlignHCenter);
    _problem->setObjectName(QStringLiteral("shareProblem"));
    _problem->setAlignment(Qt::AlignCenter);
    _problem->setWordWrap(true);
    _problem->setContentsMargins(0, 12, 0, 0);
    _problem->hide();
    column->addWidget(_problem);
    column->addSpacing(20);

    auto *row =
        new ToggleSwitchRow(QStringLiteral("Allow control"),
                            context.targetName + QStringLiteral(" can use this desk's mouse and keyboard"), this);
    row->setObjectName(QStringLiteral("allowControlRow"));
    // Wide enough for its subtitle on one or two lines, at the narrowest window too.
    row->setMinimumWidth(340);
    row->setMaximumWidth(460);
    _allow = row->toggle();
    _allow->setObjectName(QStringLiteral("allowControl"));
    _allow->setAccessibleName(QStringLiteral("Allow control"));
    // Set before the connection below, so this first change sends and refreshes nothing.
    _allow->setChecked(true);
    // The checked state, whichever way it changed (a click, Space, a screen reader's toggle).
    connect(_allow, &ToggleSwitch::toggled, this, [this](bool allowed) {
        // Once the switch is off, _onInput drops releases as well, so keys and buttons still held
        // have to be let go here.
        if (!allowed && _share)
            _share->releaseAll();
        _sendControl();
        _refresh();
    });
    column->addWidget(row, 0, Qt::AlignHCenter);
    column->addStretch(1);

    _clock.start();
    // The status line follows the viewer's input as it comes and goes.
    _tick->setInterval(250);
    // The controlled state lapses with time alone and no event announces it, so the timer has to
    // look again.
    connect(_tick, &QTimer::timeout, this, [this] {
        _refresh();
        if (_share && _context.call)
            emit figuresChanged(
                {.roundTripMs = _context.call->roundTripMs(), .framesPerSecond = _share->framesPerSecond()});
    });
    _refresh();
}

void RemoteDesktopHost::attach(PeerSession *session)
{
    _input = session->channel(inputLabel);
    connect(_input, &DataChannel::textReceived, this, [this](const QString &text) { _onInput(text.toUtf8()); });
    connect(_input, &DataChannel::received, this, &RemoteDesktopHost::_onInput);
    // _sendControl does nothing while the channel is closed, so a switch changed before it opened
    // is reported at this point.
    connect(_input, &DataChannel::opened, this, &RemoteDesktopHost::_sendControl);

    bridgeClipboard(session, this, _context.targetName);

    _share = qobject_cast<ScreenShare *>(session->branch(screenBranch));
    // Without a screen branch ready() is never emitted and the placeholder stays.
    if (_share) {
        connect(_share, &ScreenShare::capturing, this, [this] {
            _tick->start();
            emit ready();
        });
        // A failure counts as ready too: the problem text is part of this view, which the
        // placeholder would otherwise keep out of sight.
        connect(_share, &ScreenShare::failed, this, [this] {
            _refresh();
            emit ready();
        });
        // Nothing to capture: the view says why at once.
        if (!_share->problem().isEmpty())
            emit ready();
    }
    // Empty figures bring the chip's fixed text back, and the stopped timer keeps later ticks from
    // overwriting it.
    connect(session, &PeerSession::closed, this, [this] {
        _tick->stop();
        emit figuresChanged({});
    });
    _refresh();
}

void RemoteDesktopHost::_onInput(const QByteArray &message)
{
    const InputWire::Event event = InputWire::read(message);
    if (event.kind == InputWire::Kind::Malformed) {
        // Only the first malformed message is logged, so a stream of them cannot fill the log.
        if (!std::exchange(_loggedMalformed, true))
            qDebug().noquote() << "[Media] dropped an input message:" << event.error;
        return;
    }
    // Control messages go from host to viewer, so one arriving here is ignored.
    if (event.kind == InputWire::Kind::Control || !_share || !_allow->isChecked())
        return;
    // A release never harms: it lets go of what is held, so a flood of presses cannot leave a key down.
    const bool release = event.kind == InputWire::Kind::Release ||
                         ((event.kind == InputWire::Kind::Key || event.kind == InputWire::Kind::Button) && !event.down);
    // Releases are tested first and so take nothing from the budget.
    if (!release && !_budget.take(_clock.elapsed()))
        return;
    _share->inject(event);
    if (event.kind != InputWire::Kind::Release) {
        // Worked out before _lastInputAt moves on. Only a change to controlled refreshes at once:
        // after input at 5000 ms, input at 6500 does not, and the next at 9000 does.
        const bool wasControlled = _lastInputAt >= 0 && _clock.elapsed() - _lastInputAt < controlledForMs;
        _lastInputAt = _clock.elapsed();
        if (!wasControlled)
            _refresh();
    }
}

void RemoteDesktopHost::_sendControl()
{
    if (_input && _input->isOpen())
        _input->sendText(QString::fromUtf8(InputWire::control(_allow->isChecked())));
}

QString RemoteDesktopHost::status() const
{
    return _status->text();
}

void RemoteDesktopHost::_refresh()
{
    const QString problem = _share ? _share->problem() : QString();
    const QString controlProblem = _share ? _share->controlProblem() : QString();
    _problem->setText(problem.isEmpty() ? controlProblem : problem);
    _problem->setVisible(!_problem->text().isEmpty());
    // -1 means no input yet; without that test the first two seconds of the clock would count as
    // controlled.
    const bool controlled = _lastInputAt >= 0 && _clock.elapsed() - _lastInputAt < controlledForMs;
    // The first case that holds wins: with the switch off the line says the viewer can only watch,
    // even if input came a second ago.
    if (!problem.isEmpty())
        _status->setStatus(AppTheme::danger, QStringLiteral("Not sharing"));
    else if (!_allow->isChecked())
        _status->setStatus(AppTheme::textSecondary, _context.targetName + QStringLiteral(" can watch, not control"));
    else if (controlled)
        _status->setStatus(AppTheme::amber, _context.targetName + QStringLiteral(" is controlling this desk"));
    else
        _status->setStatus(AppTheme::live, _context.targetName + QStringLiteral(" is watching this desk"));
    _allow->setEnabled(controlProblem.isEmpty());
}
