/*
 * The channel's messages and the shell's signals meet here. _onMessage turns a viewer's message
 * into a call on the shell, and _pump carries the shell's output to the channel while _mayRead
 * allows it. The first Resize starts the shell, and _onShellFinished reports its end. _over is the
 * shared latch: once set, later messages and calls to end() do nothing.
 */
#include "terminal_host.h"

#include "live/peer_session.h"
#include "live/shell_process.h"

#include <QDebug>

TerminalHost::TerminalHost(DataChannel *channel, QObject *parent)
    : QObject(parent)
    , _channel(channel)
{
    // The gap between the two marks keeps _pump from waking for every few bytes: reading stops at
    // 256 KiB unsent and resumes when the channel has drained to 64 KiB.
    channel->setLowThreshold(lowWaterBytes);
    connect(channel, &DataChannel::received, this, &TerminalHost::_onMessage);
    connect(channel, &DataChannel::bufferedAmountLow, this, &TerminalHost::_pump);
    connect(channel, &DataChannel::closed, this, &TerminalHost::end);
}

TerminalHost::~TerminalHost()
{
    // The shell's session ends with its object (ShellProcess); the channel may already be gone.
    _over = true;
}

bool TerminalHost::isRunning() const
{
    // The shell object stays after its process has ended, so a non-null pointer alone does not
    // mean a running shell.
    return _shell && _shell->isRunning();
}

qint64 TerminalHost::shellPid() const
{
    return _shell ? _shell->pid() : -1;
}

void TerminalHost::end()
{
    if (_over)
        return;
    // _over stays false here, because the Exit message and finished() are left to
    // _onShellFinished. With no shell running, the latch alone keeps a later Resize from starting
    // one.
    if (_shell && _shell->isRunning()) {
        _shell->end();
        return;
    }
    _over = true;
}

void TerminalHost::_onMessage(const QByteArray &bytes)
{
    const std::optional<TerminalWire::Message> message = TerminalWire::read(bytes);
    // Output and Exit parse well but travel the other way, so they are dropped too. Only the first
    // drop is logged, or a stream of bad messages would fill the log.
    if (!message || !message->fromViewer()) {
        if (!_loggedDrop) {
            _loggedDrop = true;
            qDebug().noquote() << "[Terminal] dropped a message that is not one of a viewer";
        }
        return;
    }
    if (_over)
        return;
    switch (message->kind) {
    case TerminalWire::Kind::Resize:
        // Mind the argument order: _start takes columns first, ShellProcess::resize takes rows
        // first, and a swap would still compile.
        if (!_shell)
            _start(message->columns, message->rows);
        else
            _shell->resize(message->rows, message->columns);
        break;
    case TerminalWire::Kind::Input:
        // Input that comes before the first Resize is dropped, not kept for the shell.
        if (_shell)
            _shell->write(message->data);
        break;
    case TerminalWire::Kind::Ack:
        // An Ack larger than what is outstanding (5000 against 1000) counts as 0. A negative
        // balance would let the host send more than its window later.
        _unacknowledged = qMax<qint64>(0, _unacknowledged - message->acked);
        _pump();
        break;
    default:
        break;
    }
}

void TerminalHost::_start(int columns, int rows)
{
    _shell = new ShellProcess(this);
    connect(_shell, &ShellProcess::readyRead, this, &TerminalHost::_pump);
    connect(_shell, &ShellProcess::finished, this, &TerminalHost::_onShellFinished);
    QString error;
    // A shell that does not start still ends in finished(), without started() before it. _over is
    // set first, so a slot that calls end() returns at once.
    if (!_shell->start({.rows = rows, .columns = columns, .command = _command}, &error)) {
        qWarning().noquote() << "[Terminal]" << error;
        _over = true;
        if (_channel)
            _channel->send(TerminalWire::ended(TerminalWire::ExitHow::Failed, 0));
        emit finished(TerminalWire::ExitHow::Failed, 0);
        return;
    }
    emit started();
}

bool TerminalHost::_mayRead() const
{
    return _channel && _channel->isOpen() && _unacknowledged < windowBytes &&
           _channel->bufferedAmount() < highWaterBytes;
}

void TerminalHost::_pump()
{
    if (!_shell || !_shell->isRunning())
        return;
    // One wake-up moves at most 8 chunks of 16 KiB, 128 KiB. If more may be read after that,
    // setReading(true) below leaves reading on for the next wake-up.
    for (int chunk = 0; chunk < chunksPerWake && _mayRead(); ++chunk) {
        const QByteArray bytes = _shell->read(chunkBytes);
        if (bytes.isEmpty())
            break;
        _channel->send(TerminalWire::output(bytes));
        // Only the shell's bytes count, not the two header bytes, because the viewer acknowledges
        // output bytes.
        _unacknowledged += bytes.size();
    }
    // While the viewer or the channel is behind, the shell waits in its write: its terminal is not read.
    _shell->setReading(_mayRead());
}

void TerminalHost::_onShellFinished(TerminalWire::ExitHow how, int code)
{
    // After an end the host asked for, the rest of the output is left unsent. Otherwise it goes
    // out before the Exit message, and the byte limit ends the loop even if the terminal keeps
    // giving data.
    if (_channel && how != TerminalWire::ExitHow::Ended) {
        // The shell's last words are in its terminal still.
        for (qsizetype sent = 0; sent < lastOutputBytes;) {
            const QByteArray bytes = _shell->read(chunkBytes);
            if (bytes.isEmpty())
                break;
            _channel->send(TerminalWire::output(bytes));
            sent += bytes.size();
        }
    }
    _over = true;
    if (_channel)
        _channel->send(TerminalWire::ended(how, code));
    emit finished(how, code);
}
