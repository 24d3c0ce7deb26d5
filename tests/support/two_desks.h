#pragma once

#include "signal_server_process.h"
#include "x_display.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// One real marlox_desktop, as a person runs it: its own HOME (and identity file), its own X display (Xvfb,
// -noreset, the number from -displayfd), its own session bus with the accessibility bus on it. The test
// drives it only as a person would, through AT-SPI (atspi_driver.py): it types into fields, presses buttons
// and reads what the screen reader would say. Nothing in the program is there for the test.
class Desk {
public:
    Desk() = default;
    ~Desk();
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    // Starts the display, the bus and the program, pointed at the signaling server `host`:`port`; true once
    // its window is up and it has made its desk ID. With `display` given, the desk uses that X display (a
    // benchmark's) instead of one of its own.
    bool start(const QString &name, const QString &host, quint16 port, const QString &display = QString());
    void stop();
    // Quits the program as its user would, closing its window; true once it has exited by itself.
    bool quit(int timeoutMs = 10000);

    QString name() const { return _name; }
    QString deskId() const { return _deskId; }
    qint64 pid() const { return _program.processId(); }
    QString display() const { return _display; }
    // The desk's HOME: its files, and its identity under Marlox/.
    QString home() const { return _home.path(); }
    // The program killed at once (SIGKILL: no teardown, as when it crashes or the machine loses power to
    // it), and started again on the same display, bus and HOME; true once it is up.
    void kill();
    bool relaunch();
    // Everything the program wrote to stderr (its debug log) so far.
    QString log();

    // PATH as atspi_driver.py takes it: accessible names separated by "/", each looked for below the one
    // before ("Connect to Remote Device/Connect"); a "/" inside a name is written "\\/" (see name()). Each
    // waits up to `timeoutMs` for the control.
    static QString name(QString accessibleName)
    {
        return accessibleName.replace(QLatin1Char('/'), QLatin1String("\\/"));
    }
    bool waitFor(const QString &path, int timeoutMs = 10000);
    bool press(const QString &path, int timeoutMs = 10000);
    bool type(const QString &path, const QString &text, int timeoutMs = 10000);
    QString text(const QString &path, int timeoutMs = 10000);
    QString description(const QString &path, int timeoutMs = 10000);
    // Where the control is on the display, or an empty rectangle.
    QRect extents(const QString &path, int timeoutMs = 10000);
    // The text attributes (colours, weight) of the run of text where `text` first appears in the control.
    QString attributes(const QString &path, const QString &text, int timeoutMs = 10000);
    // A PNG of that region of the display.
    QByteArray grab(const QRect &region);
    // The keyboard and mouse of the display, as a person uses them (xdotool, with these arguments:
    // {"type", "ls"}, {"key", "ctrl+c"}, {"mousemove", "10", "20", "click", "1"}).
    bool xdotool(const QStringList &arguments);
    // Gives the program's window this size (xdotool), as a person dragging its corner would.
    bool resizeWindow(const QSize &size);
    // Screenshots of the display at 1280x800 and of the window at its narrowest (720x520), kept as
    // <name>-1280x800.png and <name>-720x520.png when MARLOX_GRABS names a folder, to be looked at.
    void keepGrabs(const QString &name);
    // The environment of a program on this desk's display and session bus (a test's own X client).
    QProcessEnvironment environment() const { return _environment(); }

private:
    bool _launch();
    // Runs the driver; its standard output, or an empty optional when it failed.
    std::optional<QString> _drive(const QStringList &arguments, int timeoutMs);
    QProcessEnvironment _environment() const;

    QString _name;
    QString _deskId;
    QString _display;
    QString _busAddress;
    QTemporaryDir _home;
    XDisplay _xvfb;
    QProcess _bus;
    QProcess _program;
    QByteArray _stderr;
};

// The two-desk set-up of the live-session tests: a real marlox-signal on this machine's non-loopback
// address (libnice gathers no loopback candidates) and two desks, a viewer that calls and a host that is
// called. Each test starts its own.
class TwoDesks {
public:
    // Whether this machine can run it (Xvfb, dbus-daemon, AT-SPI, python3-pyatspi, a non-loopback address).
    static QString missing();

    // Optionally on given X displays (the host's, the viewer's) instead of two of their own.
    bool start(const QStringList &serverArguments = {}, const QString &hostDisplay = QString(),
               const QString &viewerDisplay = QString());
    void stop();

    // The viewer dials the host and the host accepts, as each user would; true once both dialogs are live.
    bool call(const QString &protocol = QStringLiteral("Remote Desktop"));

    SignalServerProcess server;
    Desk viewer;
    Desk host;
    QString address;
};
