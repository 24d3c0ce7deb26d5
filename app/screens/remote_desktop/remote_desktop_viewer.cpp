/*
 * Shows the other desk's screen and sends this user's input back. The view hands its messages to
 * _send, which writes them to the input channel; on the same channel the host reports whether
 * control is allowed, and _onInput passes that to the view and the notice. Each frame goes to the
 * view and then to _onFrame, whose time stamps give the frame rate. The first frame emits ready()
 * and starts the timer for the figures, which runs until the session closes.
 */
#include "remote_desktop_viewer.h"

#include "live/input_wire.h"
#include "live/live_call.h"
#include "live/screen_share.h"
#include "screens/remote_desktop/clipboard_bridge.h"
#include "screens/remote_desktop/remote_screen_view.h"
#include "theme/app_theme.h"
#include "widgets/text_label.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString inputLabel = QStringLiteral("input");
const QString screenBranch = QStringLiteral("screen");

} // namespace

RemoteDesktopViewer::RemoteDesktopViewer(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _context(context)
    , _view(new RemoteScreenView(
          context.targetName, [this](const QByteArray &message) { _send(message); }, this))
    , _notice(textLabel(QString(), AppTheme::uiFont(13, QFont::Medium), AppTheme::amber, this))
    , _figures(new QTimer(this))
{
    setObjectName(QStringLiteral("remoteDesktopViewer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _notice->setObjectName(QStringLiteral("controlNotice"));
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->setContentsMargins(12, 6, 12, 6);
    _notice->hide();
    column->addWidget(_notice);
    column->addWidget(_view, 1);
    // Focus given to this content is passed on to the view.
    setFocusProxy(_view);
    _clock.start();
    _figures->setInterval(1000);
    connect(_figures, &QTimer::timeout, this, &RemoteDesktopViewer::_updateFigures);
}

RemoteDesktopViewer::~RemoteDesktopViewer()
{
    // The view goes first, while this content is whole: losing the focus as it goes, it lets go of the keys
    // over there, through this content.
    delete _view;
}

void RemoteDesktopViewer::attach(PeerSession *session)
{
    _input = session->channel(inputLabel);
    connect(_input, &DataChannel::textReceived, this, [this](const QString &text) { _onInput(text.toUtf8()); });
    connect(_input, &DataChannel::received, this, &RemoteDesktopViewer::_onInput);

    bridgeClipboard(session, this, _context.targetName);

    if (auto *stream = qobject_cast<ScreenStream *>(session->branch(screenBranch))) {
        connect(stream, &ScreenStream::frame, this, [this](const ScreenFrame &frame) {
            _view->setFrame(frame);
            _onFrame();
        });
    }
    if (_context.call)
        connect(_context.call, &LiveCall::roundTripChanged, this, &RemoteDesktopViewer::_updateFigures);
    connect(session, &PeerSession::closed, this, [this] {
        _figures->stop();
        emit figuresChanged({});
    });
}

void RemoteDesktopViewer::_send(const QByteArray &message)
{
    // Input made while the channel is not open is dropped, not queued for later.
    if (_input && _input->isOpen())
        _input->sendText(QString::fromUtf8(message));
}

void RemoteDesktopViewer::_onInput(const QByteArray &message)
{
    const InputWire::Event event = InputWire::read(message);
    if (event.kind == InputWire::Kind::Malformed) {
        qDebug().noquote() << "[Media] dropped an input message:" << event.error;
        return;
    }
    // The viewer acts on nothing but Control; input events from the other side have no effect
    // here.
    if (event.kind != InputWire::Kind::Control)
        return;
    _view->setControlAllowed(event.allowed);
    _notice->setText(QStringLiteral("%1 has turned control off: you can watch, not use the mouse or keyboard.")
                         .arg(_context.targetName));
    // The text is set either way, but shown only while control is off.
    _notice->setVisible(!event.allowed);
}

void RemoteDesktopViewer::_onFrame()
{
    _frameTimes.push_back(_clock.elapsed());
    // The cap bounds the queue and with it the figure: more than 240 frames in a second still read
    // as 240.
    while (_frameTimes.size() > 240)
        _frameTimes.pop_front();
    if (!_ready) {
        // Set before the calls below, since _updateFigures returns at once without it.
        _ready = true;
        _figures->start();
        emit ready();
        _updateFigures();
    }
}

int RemoteDesktopViewer::framesPerSecond() const
{
    // Times are in milliseconds of _clock: at 5000 a frame from 4001 counts and one from 4000 does
    // not.
    const qint64 since = _clock.elapsed() - 1000;
    return int(std::count_if(_frameTimes.cbegin(), _frameTimes.cend(), [since](qint64 at) { return at > since; }));
}

void RemoteDesktopViewer::_updateFigures()
{
    // The round-trip signal can come before the first picture; nothing is reported until then.
    if (!_ready || !_context.call)
        return;
    emit figuresChanged({.roundTripMs = _context.call->roundTripMs(), .framesPerSecond = framesPerSecond()});
}
