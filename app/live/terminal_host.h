#pragma once

#include "core_export.h"
#include "live/terminal_wire.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class DataChannel;
class ShellProcess;

// The host's end of a live terminal: the session's "terminal" channel on one side, the user's shell in a
// pseudo-terminal (ShellProcess) on the other. The shell starts at the viewer's first size. What the shell
// writes is read only while the viewer keeps up: no more than windowBytes ahead of the viewer's
// acknowledgements, and nothing while the channel holds more than highWaterBytes unsent. Otherwise the
// shell is held back by its own terminal (a program that prints without end blocks in its write), so
// neither desk buffers more than that. The shell ends with the channel, with end() and with this object.
class MARLOX_CORE_EXPORT TerminalHost : public QObject {
    Q_OBJECT

public:
    TerminalHost(DataChannel *channel, QObject *parent = nullptr);
    ~TerminalHost() override;

    // Tests and benchmarks: a program in place of the login shell (ShellProcess::Options::command).
    void setCommand(const QStringList &command) { _command = command; }

    bool isRunning() const;
    qint64 shellPid() const;
    // Ends the shell (the host's button, the end of the call); the viewer is told.
    void end();

    static constexpr qsizetype chunkBytes = 16 * 1024;
    static constexpr qint64 windowBytes = 512 * 1024;
    static constexpr qint64 highWaterBytes = 256 * 1024;
    static constexpr qint64 lowWaterBytes = 64 * 1024;
    // Output read at one wake-up at most, so that a flood never holds the UI thread.
    static constexpr int chunksPerWake = 8;
    // What is still in the terminal when the shell exits, sent before the exit whatever the window.
    static constexpr qsizetype lastOutputBytes = 1024 * 1024;

signals:
    void started();
    void finished(TerminalWire::ExitHow how, int code);

private:
    void _onMessage(const QByteArray &bytes);
    void _start(int columns, int rows);
    void _pump();
    void _onShellFinished(TerminalWire::ExitHow how, int code);
    bool _mayRead() const;

    QPointer<DataChannel> _channel;
    ShellProcess *_shell = nullptr;
    QStringList _command;
    qint64 _unacknowledged = 0;
    bool _over = false;
    bool _loggedDrop = false;
};
