/*
 * Shows a shell session at both its ends and carries its bytes over a data channel. On the
 * viewer's side, messages go through _onMessage() to the view at once, or by way of the _output
 * queue that _takeIn() empties; the view's input and size go back as messages. Bytes are
 * acknowledged after they were fed, not on arrival. _showEnd() sets _ended, which stops input and
 * size messages for good. The host's side hands the channel to a TerminalHost and follows its
 * signals. Both are built first and get their session later, in attach().
 */
#include "terminal_contents.h"

#include "live/live_call.h"
#include "live/shell_process.h"
#include "live/terminal_emulator.h"
#include "live/terminal_host.h"
#include "live/terminal_library.h"
#include "live/terminal_wire.h"
#include "screens/terminal/terminal_view.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/icon_badge.h"
#include "widgets/text_label.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace TerminalContents {

LiveContent *viewer(const LiveContext &context, QWidget *parent)
{
    return new TerminalViewerContent(context, parent);
}

LiveContent *host(const LiveContext &context, QWidget *parent)
{
    return new TerminalHostContent(context, parent);
}

} // namespace TerminalContents

TerminalViewerContent::TerminalViewerContent(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _targetName(context.targetName)
{
    setObjectName(QStringLiteral("terminalViewer"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    _view = new TerminalView(this);
    column->addWidget(_view, 1);
    _notice = textLabel(QString(), AppTheme::uiFont(13), AppTheme::textSecondary, this);
    _notice->setObjectName(QStringLiteral("terminalNotice"));
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->hide();
    column->addWidget(_notice);
    _taking = new QTimer(this);
    // Armed for one slice at a time; a repeating timer would go on waking an idle terminal.
    _taking->setSingleShot(true);
    connect(_taking, &QTimer::timeout, this, &TerminalViewerContent::_takeIn);

    QString problem;
    std::unique_ptr<TerminalEmulator> emulator(
        TerminalLibrary::create(24, 80, TerminalView::scrollbackLimit, &problem));
    // Without an emulator the reason becomes the notice and the signals below stay unconnected.
    // attach() finds the view empty and leaves the channel alone.
    if (!emulator) {
        _showEnd(problem);
        return;
    }
    _view->setEmulator(std::move(emulator));
    connect(_view, &TerminalView::input, this, &TerminalViewerContent::_sendInput);
    connect(_view, &TerminalView::sizeChanged, this, &TerminalViewerContent::_sendSize);
    // The call is over: the screen stays as it was, and takes no more keys.
    connect(context.call, &LiveCall::stateChanged, this, [this](LiveCall::State state) {
        if (state == LiveCall::State::Ended || state == LiveCall::State::Failed)
            _showEnd(QStringLiteral("The session has ended."));
    });
}

void TerminalViewerContent::attach(PeerSession *session)
{
    if (!_view->emulator())
        return;
    _channel = session->channel(QString::fromLatin1(TerminalContents::channelLabel));
    connect(_channel, &DataChannel::received, this, &TerminalViewerContent::_onMessage);
    // Runs on the channel's signal, or straight away below when the channel was open before the
    // connection was made. The size goes out before the view takes the focus, so the host hears of
    // it ahead of what is typed from then on.
    const auto opened = [this] {
        // The call can end while the channel is still opening; the notice then stands and the
        // focus stays where it is.
        if (_ended)
            return;
        _sendSize();
        emit ready();
        _view->setFocus(Qt::OtherFocusReason);
    };
    connect(_channel, &DataChannel::opened, this, opened);
    connect(_channel, &DataChannel::closed, this, [this] { _showEnd(QStringLiteral("The session has ended.")); });
    if (_channel->isOpen())
        opened();
}

void TerminalViewerContent::_onMessage(const QByteArray &bytes)
{
    const std::optional<TerminalWire::Message> message = TerminalWire::read(bytes);
    // A message that belongs to the viewer's own direction is dropped like an unreadable one.
    // Logging just the first keeps a stream of them from filling the log.
    if (!message || message->fromViewer()) {
        if (!_loggedDrop) {
            _loggedDrop = true;
            qDebug().noquote() << "[Terminal] dropped a message that is not one of a host";
        }
        return;
    }
    if (message->kind == TerminalWire::Kind::Output) {
        // A little output on its own (a typed key's echo) is taken in at once; more waits for its slices.
        if (_output.isEmpty() && message->data.size() <= pieceBytes) {
            // That the queue is empty matters as much as the size: feeding this ahead of waiting
            // bytes would put the output out of order.
            _view->feed(message->data);
            if (_channel)
                _channel->send(TerminalWire::ack(quint32(message->data.size())));
            return;
        }
        _output.append(message->data);
        // An active timer means a slice is already due, and it will find this message in the
        // queue.
        if (!_taking->isActive())
            _taking->start(0);
        return;
    }
    // A host's message of a kind other than Output is read as an exit from here on, so a further
    // kind would need its own branch above.
    QString end;
    switch (message->how) {
    case TerminalWire::ExitHow::Exited:
        end = QStringLiteral("The shell on %1 has ended (exit status %2).").arg(_targetName).arg(message->code);
        break;
    case TerminalWire::ExitHow::Killed:
        end = QStringLiteral("The shell on %1 was ended by signal %2.").arg(_targetName).arg(message->code);
        break;
    case TerminalWire::ExitHow::Ended:
        end = QStringLiteral("%1 ended the terminal.").arg(_targetName);
        break;
    case TerminalWire::ExitHow::Failed:
        end = QStringLiteral("The terminal could not be opened on %1.").arg(_targetName);
        break;
    }
    // After what the shell wrote before it.
    if (_output.isEmpty())
        _showEnd(end);
    else
        _endAfterOutput = end;
}

void TerminalViewerContent::_takeIn()
{
    // The clock is read before each piece, so a slice can run over its limit by the time one piece
    // takes.
    QElapsedTimer slice;
    slice.start();
    qsizetype taken = 0;
    while (!_output.isEmpty() && slice.elapsed() < sliceMs) {
        const QByteArray &first = _output.first();
        // A message of 10000 bytes goes in as 4096, 4096 and 1808, perhaps over several slices;
        // _outputOffset keeps the place between them.
        const qsizetype size = qMin(pieceBytes, first.size() - _outputOffset);
        // The array borrows the queue's memory instead of copying it, so the message may be
        // removed only after feed() has returned.
        _view->feed(QByteArray::fromRawData(first.constData() + _outputOffset, size));
        taken += size;
        _outputOffset += size;
        if (_outputOffset == first.size()) {
            _output.removeFirst();
            _outputOffset = 0;
        }
    }
    // Taken in: the host may send as much again.
    if (taken > 0 && _channel)
        _channel->send(TerminalWire::ack(quint32(taken)));
    // Starting the timer again, rather than looping on, lets other events in between. A waiting
    // exit notice is shown once the queue is empty, and the exchange clears it.
    if (!_output.isEmpty())
        _taking->start(0);
    else if (_endAfterOutput)
        _showEnd(*std::exchange(_endAfterOutput, std::nullopt));
}

void TerminalViewerContent::_sendInput(const QByteArray &bytes)
{
    if (!_channel || _ended)
        return;
    // A long paste is cut to what one message may carry: two and a half times the limit goes as
    // three messages, in order.
    for (qsizetype at = 0; at < bytes.size(); at += TerminalWire::maxDataBytes)
        _channel->send(
            TerminalWire::input(QByteArrayView(bytes).sliced(at, qMin(TerminalWire::maxDataBytes, bytes.size() - at))));
}

void TerminalViewerContent::_sendSize()
{
    // A size that changes before the channel opens is dropped here, since the current one is sent
    // on opening.
    if (_channel && _channel->isOpen() && !_ended)
        _channel->send(TerminalWire::resize(_view->columns(), _view->rows()));
}

void TerminalViewerContent::_showEnd(const QString &text)
{
    // The first reason stands: a channel that closes after the exit notice was shown does not
    // replace the exit status by the general text.
    if (_ended)
        return;
    _ended = true;
    _view->setReadOnly(true);
    _notice->setText(text);
    _notice->show();
    // This also comes after a session that opened well, so a listener can get ready() twice.
    emit ready();
}

TerminalHostContent::TerminalHostContent(const LiveContext &context, QWidget *parent)
    : LiveContent(parent)
    , _targetName(context.targetName)
{
    setObjectName(QStringLiteral("terminalHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconBadge(QStringLiteral("terminal"), AppTheme::accent, 44, 88, this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    _title = textLabel(QStringLiteral("Opening a terminal on this desk for %1...").arg(_targetName),
                       AppTheme::uiFont(20, QFont::Bold), AppTheme::white, this);
    _title->setObjectName(QStringLiteral("terminalTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    column->addWidget(_title);
    column->addSpacing(8);
    // The shell is shown by its file name, so /bin/zsh reads as zsh.
    _detail = textLabel(QStringLiteral("%1 types into %2, which runs on this desk as %3 in %4.")
                            .arg(_targetName, QFileInfo(ShellProcess::loginShell()).fileName(),
                                 ShellProcess::userName(), ShellProcess::homeFolder()),
                        AppTheme::uiFont(14), AppTheme::textSecondary, this);
    _detail->setObjectName(QStringLiteral("terminalDetail"));
    _detail->setAlignment(Qt::AlignCenter);
    _detail->setWordWrap(true);
    column->addWidget(_detail);
    column->addSpacing(24);
    _endButton = new QPushButton(QStringLiteral("End Terminal"), this);
    _endButton->setObjectName(QStringLiteral("endTerminalButton"));
    Icons::setLeadingIcon(_endButton, QStringLiteral("close"), QColor::fromRgba(AppTheme::danger), 16);
    AppTheme::setVariant(_endButton, AppTheme::Variant::outlineDanger);
    _endButton->setCursor(Qt::PointingHandCursor);
    // Enabled from the host's started signal until its finished signal, while there is a shell to
    // end.
    _endButton->setEnabled(false);
    column->addWidget(_endButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The call is over (End Session, the other desk's hang-up, the dialog closing): so is the shell.
    connect(context.call, &LiveCall::stateChanged, this, [this](LiveCall::State state) {
        // _terminal is null until attach(), and the call can fail before that.
        if ((state == LiveCall::State::Ended || state == LiveCall::State::Failed) && _terminal)
            _terminal->end();
    });
}

void TerminalHostContent::attach(PeerSession *session)
{
    // Being a child of this widget, the host object is destroyed with it.
    _terminal = new TerminalHost(session->channel(QString::fromLatin1(TerminalContents::channelLabel)), this);
    connect(_terminal, &TerminalHost::started, this, [this] {
        _title->setText(QStringLiteral("A terminal is open on this desk for %1").arg(_targetName));
        _endButton->setEnabled(true);
    });
    connect(_terminal, &TerminalHost::finished, this, [this](TerminalWire::ExitHow how) {
        _title->setText(how == TerminalWire::ExitHow::Failed
                            ? QStringLiteral("The terminal for %1 could not be opened").arg(_targetName)
                            : QStringLiteral("The terminal for %1 has ended").arg(_targetName));
        _endButton->setEnabled(false);
    });
    connect(_endButton, &QPushButton::clicked, _terminal, &TerminalHost::end);
    // Sent without waiting for the shell, so the opening title stands until started or finished
    // changes it.
    emit ready();
}
