/*
 * Runs two copies of the desktop program against one signaling server and operates them from
 * outside through short-lived helper programs. A Desk derives one environment from its temporary
 * HOME, its display and its bus address, and gives it to the program and to the helpers, which is
 * how they reach the same desk. Desk::start() fills these in order: identity file, display, bus,
 * program, and last the desk ID read back from the identity file. Actions on controls go through
 * _drive(), one run of the accessibility script each. TwoDesks starts the server before the desks,
 * and call() takes both through the dialogs of one session.
 */
#include "two_desks.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>

namespace {

const QString driver = QStringLiteral(MARLOX_SOURCE_DIR "/tests/support/atspi_driver.py");
// Debian's Python, which has python3-pyatspi, whatever python3 comes first on the PATH.
const QString python = QStringLiteral("/usr/bin/python3");

// The first line a process writes on stdout, waiting for it.
QString firstLine(QProcess &process, int timeoutMs)
{
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    // A line may arrive in pieces, so output is collected until a line break. Each wait gets only
    // the time that is left, which keeps the total within `timeoutMs`.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
        out += process.readAllStandardOutput();
    }
    return QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
}

} // namespace

Desk::~Desk()
{
    stop();
}

// Built anew on each call from the current members, so a process sees only what was known when it
// started: the bus gets an empty bus address, the program the real one.
QProcessEnvironment Desk::_environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("DISPLAY"), _display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _busAddress);
    // Inherited values of these two could send the program to the test's own Wayland session or
    // platform plugin instead of this desk's X display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Qt normally waits for a screen reader before it offers its controls over AT-SPI; these
    // settings make it do so at once, which the driver depends on.
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
    return env;
}

bool Desk::start(const QString &name, const QString &host, quint16 port, const QString &display)
{
    _name = name;
    if (!_home.isValid())
        return false;
    QDir(_home.path()).mkpath(QStringLiteral("run"));
    // The XDG base directory rules ask for a runtime folder that only its owner can enter.
    QFile::setPermissions(_home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The program finds its server in this file, so it must exist before the launch. The desk ID
    // isn't in it yet; it is read back from the same file afterwards.
    if (!TestSupport::writeFile(
            _home.filePath(QStringLiteral("Marlox/identity.json")),
            QJsonDocument(QJsonObject{{QStringLiteral("signalHost"), host}, {QStringLiteral("signalPort"), int(port)}})
                .toJson(QJsonDocument::Compact)))
        return false;

    if (!display.isEmpty())
        _display = display;
    else if (_xvfb.start())
        _display = _xvfb.name();
    else
        return false;

    // A session bus of its own: the accessibility bus is started on it when the program asks for it.
    _bus.setProcessEnvironment(_environment());
    // With --nofork the daemon stays this object's child, so that stop() can end it. It prints its
    // address on descriptor 1, its standard output, where firstLine() picks it up.
    _bus.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    _busAddress = firstLine(_bus, 10000);
    if (_busAddress.isEmpty())
        return false;

    if (!_launch())
        return false;
    const QJsonObject identity =
        QJsonDocument::fromJson(TestSupport::readFile(_home.filePath(QStringLiteral("Marlox/identity.json")))).object();
    _deskId = identity.value(QStringLiteral("deskId")).toString();
    return !_deskId.isEmpty();
}

// Shared by start() and relaunch(). The display and the bus address must be set by now, because
// the environment is made from them.
bool Desk::_launch()
{
    _program.setProcessEnvironment(_environment());
    _program.setProcessChannelMode(QProcess::SeparateChannels);
    _program.start(TestSupport::builtProgram(QStringLiteral("marlox_desktop")), {});
    if (!_program.waitForStarted(10000))
        return false;
    // Up once the Connect section's dial field can be reached and the desk has its ID.
    return waitFor(QStringLiteral("Desk ID or IP address"), 30000);
}

// The display, the bus and HOME stay as they are for relaunch(). What the program wrote to stderr
// is kept in _stderr before the QProcess is used again.
void Desk::kill()
{
    _program.kill();
    _program.waitForFinished(5000);
    _stderr += _program.readAllStandardError();
}

bool Desk::relaunch()
{
    return _launch();
}

// The program goes first, while the bus and display it uses are still there. log() still answers
// afterwards from what was collected.
void Desk::stop()
{
    TestSupport::endProcess(_program);
    _stderr += _program.readAllStandardError();
    // The bus first: the accessibility bus it started ends with it.
    TestSupport::endProcess(_bus);
    _xvfb.stop();
}

// A helper asks the window of this pid to close, and then the program has `timeoutMs` to end.
// NormalExit means that it didn't crash, whatever its exit code. After a false result the program
// may still be running, and stop() ends it.
bool Desk::quit(int timeoutMs)
{
    QProcess close;
    close.setProcessEnvironment(_environment());
    close.start(TestSupport::builtProgram(QStringLiteral("marlox_x_probe")),
                {QStringLiteral("--close"), QString::number(_program.processId())});
    if (!close.waitForFinished(10000) || close.exitCode() != 0)
        return false;
    if (!_program.waitForFinished(timeoutMs))
        return false;
    _stderr += _program.readAllStandardError();
    return _program.exitStatus() == QProcess::NormalExit;
}

QString Desk::log()
{
    // What the program wrote may still wait in the pipe: the test's event loop reads it only now and then.
    if (_program.state() == QProcess::Running) {
        // waitForReadyRead() watches the current read channel, which is standard output unless
        // changed. The loop ends once 50 ms pass with nothing new.
        _program.setReadChannel(QProcess::StandardError);
        while (_program.waitForReadyRead(50))
            _stderr += _program.readAllStandardError();
    }
    _stderr += _program.readAllStandardError();
    return QString::fromUtf8(_stderr);
}

// The environment decides which desk's accessibility bus the script talks to. An empty optional
// means that the action failed, while an empty string is a success that printed nothing.
std::optional<QString> Desk::_drive(const QStringList &arguments, int timeoutMs)
{
    QProcess run;
    run.setProcessEnvironment(_environment());
    run.start(python, QStringList{driver, QStringLiteral("--wait"), QString::number(timeoutMs)} + arguments);
    // The script gets `timeoutMs` to find the control, and 15 seconds more to start and answer.
    // With the default of 10000 it is killed after 25 seconds, so its own timeout message normally
    // comes first.
    if (!run.waitForFinished(timeoutMs + 15000)) {
        run.kill();
        run.waitForFinished(2000);
        return std::nullopt;
    }
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        qWarning().noquote() << "atspi_driver" << arguments << "on" << _name
                             << "failed:" << QString::fromUtf8(run.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    // Only the line break the driver ends with: a text's own blanks are part of it (a terminal's rows).
    QString output = QString::fromUtf8(run.readAllStandardOutput());
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}

bool Desk::waitFor(const QString &path, int timeoutMs)
{
    return _drive({QStringLiteral("find"), path}, timeoutMs).has_value();
}

bool Desk::press(const QString &path, int timeoutMs)
{
    return _drive({QStringLiteral("press"), path}, timeoutMs).has_value();
}

bool Desk::type(const QString &path, const QString &text, int timeoutMs)
{
    return _drive({QStringLiteral("type"), path, text}, timeoutMs).has_value();
}

// A failed read and a control without text both give an empty string; waitFor() tells the two
// apart.
QString Desk::text(const QString &path, int timeoutMs)
{
    return _drive({QStringLiteral("text"), path}, timeoutMs).value_or(QString());
}

QString Desk::description(const QString &path, int timeoutMs)
{
    return _drive({QStringLiteral("description"), path}, timeoutMs).value_or(QString());
}

QRect Desk::extents(const QString &path, int timeoutMs)
{
    // A failure becomes an empty string, which splits into one part and so gives the empty
    // rectangle. "10 20 300 40" is a control at (10, 20), 300 wide and 40 high.
    const QStringList parts = _drive({QStringLiteral("extents"), path}, timeoutMs).value_or(QString()).split(u' ');
    if (parts.size() != 4)
        return {};
    return QRect(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(), parts.at(3).toInt());
}

QString Desk::attributes(const QString &path, const QString &text, int timeoutMs)
{
    return _drive({QStringLiteral("attributes"), path, text}, timeoutMs).value_or(QString());
}

bool Desk::xdotool(const QStringList &arguments)
{
    QProcess run;
    run.setProcessEnvironment(_environment());
    run.start(QStringLiteral("xdotool"), arguments);
    // A program that can't be started makes waitForFinished() false as well, so that case also
    // ends in the warning.
    const bool done = run.waitForFinished(15000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    if (!done)
        qWarning().noquote() << "xdotool on" << _name << "failed:" << run.readAllStandardError();
    return done;
}

QByteArray Desk::grab(const QRect &region)
{
    QProcess grab;
    QProcessEnvironment env = _environment();
    grab.setProcessEnvironment(env);
    grab.start(TestSupport::builtProgram(QStringLiteral("marlox_display_grab")),
               {QString::number(region.x()), QString::number(region.y()), QString::number(region.width()),
                QString::number(region.height())});
    if (!grab.waitForFinished(15000) || grab.exitCode() != 0)
        return {};
    return grab.readAllStandardOutput();
}

bool Desk::resizeWindow(const QSize &size)
{
    // --all makes both the pid and the name count, where a match on either would otherwise do. The
    // name "." is a pattern for any title of at least one character, which leaves out untitled
    // windows. "%@" applies the size to all the windows found.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--all"),
                    QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"), QStringLiteral("."),
                    QStringLiteral("windowsize"), QStringLiteral("%@"), QString::number(size.width()),
                    QString::number(size.height())});
}

void Desk::keepGrabs(const QString &name)
{
    const QString folder = qEnvironmentVariable("MARLOX_GRABS");
    if (folder.isEmpty())
        return;
    // The display is taken as it stands; nothing here sets the window to 1280x800 first.
    TestSupport::writeFile(folder + u'/' + name + QStringLiteral("-1280x800.png"), grab(QRect(0, 0, 1280, 800)));
    if (resizeWindow(QSize(720, 520))) {
        // xdotool returns without waiting for the new size to take effect, so the program gets
        // time to lay out and paint again. The grab starts at the display's corner, so it matches
        // the window only if the window sits there.
        QTest::qWait(600);
        TestSupport::writeFile(folder + u'/' + name + QStringLiteral("-720x520.png"), grab(QRect(0, 0, 720, 520)));
        resizeWindow(QSize(1280, 800));
        QTest::qWait(300);
    }
}

// Gives the reason as text for the first thing found missing, and an empty text when the tests can
// run.
QString TwoDesks::missing()
{
    for (const char *program : {"Xvfb", "dbus-daemon", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QLatin1String(program));
    }
    QProcess probe;
    // The import is tried with the same interpreter that runs the driver, since another Python on
    // the machine may have different packages.
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return QStringLiteral("python3-pyatspi is not installed");
    if (TestSupport::nonLoopbackAddress().isEmpty())
        return QStringLiteral("this machine has no address but loopback");
    return {};
}

bool TwoDesks::start(const QStringList &serverArguments, const QString &hostDisplay, const QString &viewerDisplay)
{
    // The desks reach the server over plain ws, which they use for "local" hosts only (10. and 192.);
    // elsewhere the server stays on loopback: ICE meets on the machine's own address either way.
    address = TestSupport::nonLoopbackAddress();
    const bool local = address.startsWith(QLatin1String("10.")) || address.startsWith(QLatin1String("192."));
    // The server comes first because each desk's identity file needs its host and port.
    if (!server.startOn(local ? address : QStringLiteral("127.0.0.1"), serverArguments))
        return false;
    // The host desk isn't started when the viewer fails. After a false result, a desk that did
    // start runs on until stop() or its destructor.
    return viewer.start(QStringLiteral("viewer"), server.host(), server.port(), viewerDisplay) &&
           host.start(QStringLiteral("host"), server.host(), server.port(), hostDisplay);
}

// The desks end before the server, so that they close while it is still there.
void TwoDesks::stop()
{
    viewer.stop();
    host.stop();
    server.stop();
}

// Needs a successful start(), which is what gives the host the desk ID typed here. The steps
// follow the dialogs' order, and the first one that fails ends the call and leaves both desks as
// they are at that point.
bool TwoDesks::call(const QString &protocol)
{
    if (!viewer.press(QStringLiteral("Connect to Remote Device/") + protocol))
        return false;
    if (!viewer.type(QStringLiteral("Desk ID or IP address"), host.deskId()))
        return false;
    if (!viewer.press(QStringLiteral("Connect to Remote Device/Connect")))
        return false;
    if (!host.press(QStringLiteral("Incoming Connection Request/Accept"), 15000))
        return false;
    // Both sides are checked, since one may show the session before the other. The waits run one
    // after the other, so each desk gets its own 15 seconds.
    return viewer.waitFor(QStringLiteral("End Session"), 15000) && host.waitFor(QStringLiteral("End Session"), 15000);
}
