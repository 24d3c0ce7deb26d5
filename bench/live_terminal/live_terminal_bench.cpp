// Not a test: a live "SSH Terminal" session between two desks (a real marlox-signal, two marlox_desktop on
// their own X displays, as tests/support/two_desks.h starts them) against OpenSSH on the same machine
// (an sshd of its own on a free port, a key login) into xterm, side by side in one run. Both terminals have
// the same size in cells, the same face size and 10,000 lines of scroll-back; both shells are login bashes
// with no files of their own in their homes. Keys and the screen are the X server's (XTest, XGetImage), as
// a person's keyboard and eyes would meet them:
//   - keystroke echo: a key pressed until its echo is on the display, p50 and p90 over `keys` keys, the
//     two alternating in rounds of ten keys, and the median of the rounds' p50 ratios;
//   - the time to show the end of `cat` of a text file of `megabytes` (a red block printed after it), the
//     CPU seconds of each side's processes over it, and the viewer's resident memory after it;
//   - Ctrl+C while a program floods the terminal: from the key to the program's signal handler.
//   live_terminal_bench [keys=200] [megabytes=50] [pairs=3]
#include "support/test_support.h"
#include "support/two_desks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Measures on the steady clock, so a change of the system time during a run can't bend a latency.
// The result keeps its fraction of a millisecond.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy and interpolates between the two nearest ranks, so the caller's samples keep
// the order they were taken in. For {10, 20, 30, 40} and p = 0.5, `at` is 1.5 and the result is 20
// + (30 - 20) * 0.5 = 25. No samples give 0. `p` must lie between 0 and 1.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = p * double(values.size() - 1);
    const size_t low = size_t(at);
    // At p = 1 `low` is already the last index; the clamp keeps `high` from running past the end.
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

// One X display, as a person meets it: keys pressed on it, pixels read from it.
class XConnection {
public:
    // Opening may fail and leave a null display. The other methods use the display unchecked, so
    // `isOpen` has to be asked before any of them; main does so right after making both
    // connections.
    explicit XConnection(const QString &name)
        : _display(XOpenDisplay(name.toLocal8Bit().constData()))
    {}
    ~XConnection()
    {
        if (_display)
            XCloseDisplay(_display);
    }
    bool isOpen() const { return _display; }

    // Reads the pixels row by row into a flat vector, so two grabs of the same area can be
    // compared with `==`. A failed read gives an empty vector. The area must lie within the root
    // window, or the X server answers with an error instead of an image.
    std::vector<quint32> grab(const QRect &area)
    {
        XImage *image = XGetImage(_display, DefaultRootWindow(_display), area.x(), area.y(), uint(area.width()),
                                  uint(area.height()), AllPlanes, ZPixmap);
        std::vector<quint32> pixels;
        if (!image)
            return pixels;
        pixels.reserve(size_t(area.width()) * size_t(area.height()));
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x)
                pixels.push_back(quint32(XGetPixel(image, x, y)));
        }
        XDestroyImage(image);
        return pixels;
    }
    // Modifiers go down before the key and come up after it, in reverse order, so the program on
    // the display sees a complete chord and no modifier stays held for the next key.
    void key(KeySym symbol, bool ctrl = false, bool shift = false)
    {
        const KeyCode control = XKeysymToKeycode(_display, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(_display, XK_Shift_L);
        const KeyCode code = XKeysymToKeycode(_display, symbol);
        if (ctrl)
            XTestFakeKeyEvent(_display, control, True, 0);
        if (shift)
            XTestFakeKeyEvent(_display, shiftKey, True, 0);
        XTestFakeKeyEvent(_display, code, True, 0);
        XTestFakeKeyEvent(_display, code, False, 0);
        if (shift)
            XTestFakeKeyEvent(_display, shiftKey, False, 0);
        if (ctrl)
            XTestFakeKeyEvent(_display, control, False, 0);
        // Without the flush the events could wait in Xlib's buffer until a later request, and that
        // wait would count as latency in `measureKey`.
        XFlush(_display);
    }
    // Letters and digits are their own keysym names, so XStringToKeysym finds them directly.
    // Punctuation has names in words and goes through the switch, as the key and shift state of a
    // US layout: '%' becomes shift + 5. A command that needs another punctuation character needs a
    // case of its own here.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            KeySym symbol = XStringToKeysym(QString(c).toLatin1().constData());
            bool shift = c.isUpper();
            switch (c.unicode()) {
            case ' ':
                symbol = XK_space;
                break;
            case '\'':
                symbol = XK_apostrophe;
                break;
            case '"':
                symbol = XK_apostrophe;
                shift = true;
                break;
            case ';':
                symbol = XK_semicolon;
                break;
            case '$':
                symbol = XK_4;
                shift = true;
                break;
            case '%':
                symbol = XK_5;
                shift = true;
                break;
            case '/':
                symbol = XK_slash;
                break;
            case '.':
                symbol = XK_period;
                break;
            case '-':
                symbol = XK_minus;
                break;
            case '_':
                symbol = XK_minus;
                shift = true;
                break;
            case '=':
                symbol = XK_equal;
                break;
            case '\\':
                symbol = XK_backslash;
                break;
            case '[':
                symbol = XK_bracketleft;
                break;
            case '>':
                symbol = XK_period;
                shift = true;
                break;
            case '&':
                symbol = XK_7;
                shift = true;
                break;
            default:
                break;
            }
            // An upper-case letter is sent as the key of its lower-case form with shift held,
            // which was set above.
            if (c.isUpper())
                symbol = XStringToKeysym(QString(c.toLower()).toLatin1().constData());
            key(symbol, false, shift);
            // Paces the keys, so a line of 50 characters takes at least 100 ms to type. This is
            // why `measureCat` types its command before the clock starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Moves the pointer first and leaves it there. The -1 means the screen that the pointer is
    // already on.
    void clickAt(const QPoint &point)
    {
        XTestFakeMotionEvent(_display, -1, point.x(), point.y(), 0);
        XTestFakeButtonEvent(_display, 1, True, 0);
        XTestFakeButtonEvent(_display, 1, False, 0);
        XFlush(_display);
    }

private:
    ::Display *_display;
};

// One terminal under measure: its display, where its text is, what runs for it on each side.
struct Side {
    QString name;
    XConnection *display = nullptr;
    QRect area; // the terminal's cells on its display
    // In pixels. `measureKey` watches a band two of these high, so it must fit the font of this
    // side.
    int cellHeight = 14;
    // A function rather than a list, so that child processes started since the last call can be
    // found each time it is asked.
    std::function<QList<qint64>()> viewerProcesses;
    std::function<QList<qint64>()> hostProcesses;
    // One entry for each key whose echo was seen within the time limit, so it can be shorter than
    // the number of keys pressed.
    std::vector<double> echoMs;
    // This and the two CPU vectors grow together, one entry for each call of `measureCat`,
    // timeouts included.
    std::vector<double> catSeconds;
    std::vector<double> viewerCpu;
    std::vector<double> hostCpu;
    // From the key to the program's handler; a run that left no stamp adds nothing.
    std::vector<double> interruptMs;
    // Letters `measureKey` has typed since it last cleared the line; between its calls it stays
    // from 0 to 39.
    int typedOnLine = 0;
};

// CPU seconds of the processes, with what their reaped children used.
double cpuSeconds(const QList<qint64> &pids)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const qint64 pid : pids) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name sits in parentheses and may itself hold spaces or parentheses, so
        // splitting starts after the last ')'. Index 0 is then the state, and 11 to 14 are utime,
        // stime, cutime and cstime, in clock ticks.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 14)
            total +=
                (fields[11].toDouble() + fields[12].toDouble() + fields[13].toDouble() + fields[14].toDouble()) / tick;
    }
    return total;
}

// Sums the VmRSS lines, which the kernel gives in kB. Memory shared between processes of the list
// is counted once for each of them.
qint64 residentKib(const QList<qint64> &pids)
{
    qint64 total = 0;
    for (const qint64 pid : pids) {
        QFile status(u"/proc/%1/status"_s.arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // "VmRSS:    51200 kB" loses its label and padding, and the first word left is 51200.
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

// Waits until the area has not changed for `quietMs`.
void settle(Side &side, int quietMs = 300, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    std::vector<quint32> last = side.display->grab(side.area);
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs && !deadline.hasExpired()) {
        // Runs the Qt event loop while it waits, unlike a plain sleep.
        QTest::qWait(20);
        std::vector<quint32> now = side.display->grab(side.area);
        if (now != last) {
            last = std::move(now);
            quiet.restart();
        }
    }
}

void typeLine(Side &side, const QString &line)
{
    side.display->type(line);
    side.display->key(XK_Return);
}

// One key until its echo is on the display.
void measureKey(Side &side, char letter)
{
    // The line the cursor is on: the first, after "clear".
    const QRect band(side.area.x(), side.area.y(), side.area.width(), side.cellHeight * 2);
    const std::vector<quint32> before = side.display->grab(band);
    const Clock::time_point start = Clock::now();
    side.display->key(XStringToKeysym(std::string(1, letter).c_str()));
    while (msSince(start) < 2000) {
        if (side.display->grab(band) != before) {
            side.echoMs.push_back(msSince(start));
            break;
        }
    }
    // After 40 letters Ctrl+U empties the shell's line, which keeps the text from growing out of
    // the band being watched. The screen must settle after it, or the erasing would pass for the
    // next key's echo.
    if (++side.typedOnLine == 40) {
        side.display->key(XK_u, true);
        side.typedOnLine = 0;
        settle(side, 200);
    } else {
        // A pause of 15 to 39 ms, drawn at random so that the keys don't fall into step with a
        // fixed redraw interval of either terminal.
        QTest::qWait(15 + int(QRandomGenerator::global()->bounded(25)));
    }
}

// Looks for a pixel strong in red and weak in the other two channels. 0xCD0000 (205, 0, 0) passes;
// the light text 0xE2E8F0 fails on green (232) and the dark background 0x030712 on red (3), so
// ordinary text doesn't set it off.
bool hasRed(const std::vector<quint32> &pixels)
{
    return std::any_of(pixels.begin(), pixels.end(), [](quint32 pixel) {
        const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
        return red > 180 && green < 90 && blue < 90;
    });
}

// Times from Return to the first red pixel. The shell runs printf only after it has waited for
// cat, so the block marks the end of the file, and by then cat's CPU time has passed to the
// shell's reaped children, where `cpuSeconds` finds it.
void measureCat(Side &side, const QString &file)
{
    // The red block of the run before must be off the screen, or the first look would find it and
    // end the measurement at once.
    typeLine(side, u"clear"_s);
    settle(side);
    side.display->type(u"cat %1; printf '\\e[41m%%30s\\e[0m\\n' ''"_s.arg(file));
    // Lets the echo of the typed command finish, so that its drawing falls outside the CPU
    // readings.
    settle(side, 200);
    const double viewerBefore = cpuSeconds(side.viewerProcesses());
    const double hostBefore = cpuSeconds(side.hostProcesses());
    const Clock::time_point start = Clock::now();
    side.display->key(XK_Return);
    // Looks about every 20 ms, which bounds how finely the time is known. After 300 s it gives up
    // and the time reached is still recorded, so each call adds exactly one sample.
    while (msSince(start) < 300000) {
        QTest::qWait(20);
        if (hasRed(side.display->grab(side.area)))
            break;
    }
    side.catSeconds.push_back(msSince(start) / 1000);
    side.viewerCpu.push_back(cpuSeconds(side.viewerProcesses()) - viewerBefore);
    side.hostCpu.push_back(cpuSeconds(side.hostProcesses()) - hostBefore);
    // Output still being drawn must end before the other terminal has its turn, or it would take
    // CPU from that measurement.
    settle(side);
}

// The program under the flood writes the time its SIGINT handler ran into `stamp`, and the
// difference from the key press is the sample. Both times come from the wall clock of the same
// machine: a handler 12,500,000 ns after the key gives 12.5 ms.
void measureInterrupt(Side &side, const QString &script, const QString &stamp)
{
    // The wait below ends as soon as the file exists, so a stamp left by the run before would end
    // it at once with an old time.
    QFile::remove(stamp);
    typeLine(side, u"clear"_s);
    settle(side);
    typeLine(side, u"python3 %1 %2"_s.arg(script, stamp));
    // Gives Python time to start, install its handler and fill the buffers on the way to the
    // terminal. A Ctrl+C before the handler is installed would leave no stamp.
    QTest::qWait(1500);
    // The wall clock, as the program's handler reads it (time.time_ns()).
    const qint64 sent =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    side.display->key(XK_c, true);
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(stamp) && !deadline.hasExpired())
        QTest::qWait(5);
    // The file exists from the moment it is opened, before its digits are written; the pause lets
    // them arrive.
    QTest::qWait(50);
    QFile file(stamp);
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 handled = file.readAll().trimmed().toLongLong();
        side.interruptMs.push_back(double(handled - sent) / 1e6);
    }
    // Waits for a longer quiet than usual, since output of the flood may still be on its way to
    // the screen.
    settle(side, 500);
}

// Writes lines of 4 to 15 words with 2 to 9 letters each, so a line has 12 to 150 bytes with its
// newline. The file ends on a whole line and passes `bytes` by 149 at most. Only lower-case
// letters, spaces and newlines occur, so the text holds no escape sequence that could colour the
// screen red.
void writeTextFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The fixed seed gives the same text on each run, which keeps runs of one size comparable.
    QRandomGenerator random(42);
    QByteArray line;
    qint64 written = 0;
    while (written < bytes) {
        line.clear();
        const int words = 4 + int(random.bounded(12));
        for (int w = 0; w < words; ++w) {
            const int letters = 2 + int(random.bounded(8));
            for (int l = 0; l < letters; ++l)
                line.append(char('a' + random.bounded(26)));
            line.append(w + 1 < words ? ' ' : '\n');
        }
        file.write(line);
        written += line.size();
    }
}

// Listening on port 0 lets the system choose a free port. The socket closes on return, which
// leaves the number for sshd to bind.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// True only when the program ended within 30 s with exit code 0; a program that can't start also
// gives false.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// One line of the Markdown table, with both figures to two decimals. `ratio` and `target` go in
// with one call of `arg`, so a place marker inside one of them is not filled in.
QString row(const QString &figure, double openssh, double ours, const QString &ratio, const QString &target)
{
    return u"| %1 | %2 | %3 | %4 | %5 |"_s.arg(figure).arg(openssh, 0, 'f', 2).arg(ours, 0, 'f', 2).arg(ratio, target);
}

// With an even count this is the mean of the middle two: {1, 3} gives 2. No samples give 0, which
// matters where a median is a divisor.
double median(const std::vector<double> &values)
{
    return percentile(values, 0.5);
}

} // namespace

// Exits with 2 when a needed program is not installed and with 1 when a session or display doesn't
// come up. The phases share the two shells, so each must leave an empty prompt for the next.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int keys = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int megabytes = argc > 2 ? QByteArray(argv[2]).toInt() : 50;
    const int pairs = argc > 3 ? QByteArray(argv[3]).toInt() : 3;
    if (const QString missing = TwoDesks::missing(); !missing.isEmpty()) {
        std::fprintf(stderr, "live_terminal_bench: %s\n", qPrintable(missing));
        return 2;
    }
    for (const char *program : {"xterm", "ssh", "ssh-keygen"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::fprintf(stderr, "live_terminal_bench: %s is not installed\n", program);
            return 2;
        }
    }
    // An absolute path, because sshd executes itself again and refuses to start without one.
    const QString sshd = u"/usr/sbin/sshd"_s;
    // Holds the keys, the configuration, the text and the stamps, and is removed with them when
    // main returns.
    QTemporaryDir work;
    const QString big = work.filePath(u"text.txt"_s);
    writeTextFile(big, qint64(megabytes) * 1024 * 1024);
    const QString flood = work.filePath(u"flood.py"_s);
    // The handler runs between two writes of 8192 bytes ("y\n" 4096 times). CPython closes the
    // unnamed file as soon as the write statement ends, so the time is on disk before `os._exit`,
    // which flushes nothing.
    TestSupport::writeFile(flood, "import os, signal, sys, time\n"
                                  "def stop(*_):\n"
                                  "    open(sys.argv[1], 'w').write(str(time.time_ns()))\n"
                                  "    os._exit(0)\n"
                                  "signal.signal(signal.SIGINT, stop)\n"
                                  "lines = b'y\\n' * 4096\n"
                                  "while True:\n"
                                  "    os.write(1, lines)\n");

    // Our session: two desks and a live SSH Terminal call between them.
    TwoDesks desks;
    // The steps run in order and stop at the first failure; the last waits up to 30 s for the
    // terminal to show in the viewer.
    if (!desks.start() || !desks.call(u"SSH Terminal"_s) || !desks.viewer.waitFor(u"Live view/Terminal"_s, 30000)) {
        std::fprintf(stderr, "live_terminal_bench: the live session did not start\n");
        return 1;
    }
    QTest::qWait(1000);
    // Expects the columns as the first word and the rows as the third, as in "80 x 24". xterm's
    // geometry is built from these two numbers.
    const QStringList size = desks.viewer.description(u"Live view/Terminal"_s).split(u' ');
    const int columns = size.value(0).toInt();
    const int rows = size.value(2).toInt();
    const QRect terminal = desks.viewer.extents(u"Live view/Terminal"_s);

    // OpenSSH: an sshd of its own, a key login, into xterm on a display of its own, the same size in cells.
    const QString keyFile = work.filePath(u"key"_s);
    const QString hostKey = work.filePath(u"host_key"_s);
    run(u"ssh-keygen"_s, {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(), u"-f"_s, keyFile});
    run(u"ssh-keygen"_s, {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(), u"-f"_s, hostKey});
    QFile::copy(keyFile + u".pub"_s, work.filePath(u"authorized_keys"_s));
    const quint16 port = freePort();
    const QString config = work.filePath(u"sshd_config"_s);
    // The server listens on the loopback only and takes the key alone. StrictModes is off because
    // sshd would otherwise check the owner and mode of the key file and its folders; the pid file
    // stays in the work folder, apart from a system sshd's.
    TestSupport::writeFile(config, u"Port %1\nListenAddress 127.0.0.1\nHostKey %2\nAuthorizedKeysFile %3\n"
                                   "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                   "StrictModes no\nPidFile %4\nPermitRootLogin prohibit-password\n"_s.arg(port)
                                       .arg(hostKey, work.filePath(u"authorized_keys"_s), work.filePath(u"sshd.pid"_s))
                                       .toUtf8());
    QProcess server;
    // -D keeps sshd in the foreground, so the process started here is the listener itself and the
    // session's processes can be found below its pid.
    server.start(sshd, {u"-D"_s, u"-e"_s, u"-f"_s, config});
    if (!server.waitForStarted(5000)) {
        std::fprintf(stderr, "live_terminal_bench: sshd did not start\n");
        return 1;
    }
    // `waitForStarted` says only that the process runs, not that it listens yet.
    QTest::qWait(500);
    QProcess xvfb;
    // With -displayfd 1 the server picks a free display number and writes it to its standard
    // output once it is ready: "7" becomes ":7" below. -noreset keeps it from resetting when its
    // last client leaves.
    xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-noreset"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                           u"1280x800x24"_s});
    xvfb.waitForReadyRead(10000);
    const QString xtermDisplay = u":"_s + QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
    const QDir sshHome(work.filePath(u"ssh-home"_s));
    sshHome.mkpath(u"."_s);
    QProcess xterm;
    QProcessEnvironment xtermEnvironment = QProcessEnvironment::systemEnvironment();
    xtermEnvironment.insert(u"DISPLAY"_s, xtermDisplay);
    xterm.setProcessEnvironment(xtermEnvironment);
    // -e comes last because xterm takes everything after it as the command. ssh reads no user
    // configuration, and since the host key is new on each run it neither asks about it nor stores
    // it. -t forces a terminal on the far side, which ssh doesn't ask for by itself when it is
    // given a command.
    xterm.start(u"xterm"_s, {u"-geometry"_s,
                             u"%1x%2+0+0"_s.arg(columns).arg(rows),
                             u"-fa"_s,
                             u"DejaVu Sans Mono"_s,
                             u"-fs"_s,
                             u"9"_s,
                             u"-bg"_s,
                             u"#030712"_s,
                             u"-fg"_s,
                             u"#E2E8F0"_s,
                             u"-sl"_s,
                             u"10000"_s,
                             u"-b"_s,
                             u"6"_s,
                             u"-e"_s,
                             u"ssh"_s,
                             u"-F"_s,
                             u"/dev/null"_s,
                             u"-p"_s,
                             QString::number(port),
                             u"-i"_s,
                             keyFile,
                             u"-o"_s,
                             u"StrictHostKeyChecking=no"_s,
                             u"-o"_s,
                             u"UserKnownHostsFile=/dev/null"_s,
                             u"-o"_s,
                             u"LogLevel=ERROR"_s,
                             u"-t"_s,
                             u"127.0.0.1"_s,
                             u"HOME=%1 exec bash --login"_s.arg(sshHome.path())});
    QTest::qWait(3000);

    XConnection viewerScreen(desks.viewer.display());
    XConnection xtermScreen(xtermDisplay);
    if (!viewerScreen.isOpen() || !xtermScreen.isOpen()) {
        std::fprintf(stderr, "live_terminal_bench: cannot open the displays\n");
        return 1;
    }
    Side ours{.name = u"Marlox"_s, .display = &viewerScreen};
    // Moves the edges inwards, 6 pixels at the left, top and bottom and 16 at the right, so the
    // area is 22 pixels narrower and 12 lower than the widget.
    ours.area = terminal.adjusted(6, 6, -16, -6);
    ours.cellHeight = 14;
    const qint64 viewerPid = desks.viewer.pid();
    const qint64 hostPid = desks.host.pid();
    ours.viewerProcesses = [viewerPid] { return QList<qint64>{viewerPid}; };
    ours.hostProcesses = [hostPid] { return QList<qint64>{hostPid} + TestSupport::descendants(hostPid); };
    Side openssh{.name = u"OpenSSH + xterm"_s, .display = &xtermScreen};
    // The whole display: xterm sits at +0+0, so its first line falls within the top 30 pixels that
    // `measureKey` watches.
    openssh.area = QRect(0, 0, 1280, 800);
    openssh.cellHeight = 15;
    const qint64 xtermPid = xterm.processId();
    const qint64 sshdPid = server.processId();
    openssh.viewerProcesses = [xtermPid] { return QList<qint64>{xtermPid} + TestSupport::descendants(xtermPid); };
    // Only what sshd started for the session; the listener itself is left out.
    openssh.hostProcesses = [sshdPid] { return TestSupport::descendants(sshdPid); };

    // With no window manager, an X server by default sends keys to the window under the pointer,
    // so leaving it over the terminal matters as well as the click.
    viewerScreen.clickAt(terminal.center());
    xtermScreen.clickAt(QPoint(100, 100));
    for (Side *side : {&ours, &openssh}) {
        // The same two-cell prompt on both sides, whatever the shells would show by default, on a
        // cleared screen where the prompt is the first line.
        typeLine(*side, u"PS1='$ '; clear"_s);
        settle(*side);
    }
    // Read before the echo rounds, so the growth reported at the end covers those and the cats.
    const qint64 viewerBefore = residentKib(ours.viewerProcesses());

    // Echo, in rounds of ten keys that alternate between the two.
    std::vector<double> roundRatios;
    // Rounds up to whole rounds: 200 keys make 20 rounds, 25 make 3, so 30 keys on each side.
    for (int round = 0; round * 10 < keys; ++round) {
        // OpenSSH goes first in even rounds and ours in odd ones, so a drift in the machine's load
        // doesn't always fall on the same side.
        Side *first = round % 2 ? &ours : &openssh;
        Side *second = round % 2 ? &openssh : &ours;
        // Marks where this round's samples start. Counting back ten from the end would be wrong
        // when a key had no echo and added none.
        const size_t oursFrom = ours.echoMs.size();
        const size_t opensshFrom = openssh.echoMs.size();
        for (Side *side : {first, second}) {
            // Both sides get the same letters in a round, and the alphabet goes on from one round
            // to the next: round 2, k = 6 is 26 % 26 = 0, an 'a' again.
            for (int k = 0; k < 10; ++k)
                measureKey(*side, char('a' + (round * 10 + k) % 26));
        }
        const std::vector<double> oursRound(ours.echoMs.begin() + qsizetype(oursFrom), ours.echoMs.end());
        const std::vector<double> opensshRound(openssh.echoMs.begin() + qsizetype(opensshFrom), openssh.echoMs.end());
        // A round in which one side has no sample is skipped, since its median of 0 would make the
        // ratio meaningless.
        if (!oursRound.empty() && !opensshRound.empty())
            roundRatios.push_back(median(oursRound) / median(opensshRound));
    }
    for (Side *side : {&ours, &openssh}) {
        // Up to 39 letters may still stand on the line, and the "clear" that `measureCat` types
        // next would be joined to them.
        side->display->key(XK_u, true);
        settle(*side);
    }

    // The cat of the file, alternating, pair by pair.
    std::vector<double> catRatios;
    for (int pair = 0; pair < pairs; ++pair) {
        Side *first = pair % 2 ? &ours : &openssh;
        Side *second = pair % 2 ? &openssh : &ours;
        measureCat(*first, big);
        measureCat(*second, big);
        // Each call of `measureCat` adds one time, so the two last entries belong to this pair.
        catRatios.push_back(ours.catSeconds.back() / openssh.catSeconds.back());
    }
    // Taken before the floods, so the resident memory reflects the cats and not the Ctrl+C runs.
    const qint64 viewerAfter = residentKib(ours.viewerProcesses());
    const qint64 xtermAfter = residentKib(openssh.viewerProcesses());

    // Ctrl+C under a flood.
    for (int i = 0; i < 3; ++i) {
        // Both use the same stamp path one after the other, which works because `measureInterrupt`
        // removes the file first.
        measureInterrupt(openssh, flood, work.filePath(u"stamp"_s));
        measureInterrupt(ours, flood, work.filePath(u"stamp"_s));
    }

    std::printf("load: %s\n", qPrintable(QString::fromLatin1(TestSupport::readFile(u"/proc/loadavg"_s)).trimmed()));
    std::printf("terminal: %d x %d cells; %d keys each; cat of %d MB, %d pairs\n\n", columns, rows,
                int(ours.echoMs.size()), megabytes, pairs);
    std::printf("| figure | OpenSSH + xterm | Marlox | Marlox / OpenSSH | target |\n|---|---|---|---|---|\n");
    // Gives two ratios: that of the p50s over the whole run, and the median of the rounds' own
    // ratios, which a few disturbed rounds can hardly move.
    std::printf("%s\n",
                qPrintable(row(u"echo p50 (ms)"_s, percentile(openssh.echoMs, 0.5), percentile(ours.echoMs, 0.5),
                               u"%1 (median of %2 rounds: %3)"_s
                                   .arg(percentile(ours.echoMs, 0.5) / percentile(openssh.echoMs, 0.5), 0, 'f', 2)
                                   .arg(roundRatios.size())
                                   .arg(median(roundRatios), 0, 'f', 2),
                               u"<= 1.2"_s)));
    std::printf("%s\n",
                qPrintable(row(u"echo p90 (ms)"_s, percentile(openssh.echoMs, 0.9), percentile(ours.echoMs, 0.9),
                               QString::number(percentile(ours.echoMs, 0.9) / percentile(openssh.echoMs, 0.9), 'f', 2),
                               QString())));
    std::printf("%s\n",
                qPrintable(row(u"cat of %1 MB shown (s, median)"_s.arg(megabytes), median(openssh.catSeconds),
                               median(ours.catSeconds),
                               u"%1 (median of per-pair ratios)"_s.arg(median(catRatios), 0, 'f', 2), u"<= 1.0"_s)));
    std::printf("%s\n", qPrintable(row(u"CPU s, viewer side (xterm + ssh / viewer desk)"_s, median(openssh.viewerCpu),
                                       median(ours.viewerCpu),
                                       QString::number(median(ours.viewerCpu) / median(openssh.viewerCpu), 'f', 2),
                                       QString())));
    std::printf("%s\n",
                qPrintable(row(u"CPU s, host side (sshd + shell + cat / host desk + shell + cat)"_s,
                               median(openssh.hostCpu), median(ours.hostCpu),
                               QString::number(median(ours.hostCpu) / median(openssh.hostCpu), 'f', 2), QString())));
    // The kB figures become MiB by dividing by 1024. The growth is the Marlox viewer's alone.
    std::printf("%s\n", qPrintable(row(
                            u"viewer resident after (MiB)"_s, double(xtermAfter) / 1024, double(viewerAfter) / 1024,
                            u"grew %1 MiB over %2 x %3 MB"_s.arg(double(viewerAfter - viewerBefore) / 1024, 0, 'f', 1)
                                .arg(pairs)
                                .arg(megabytes),
                            u"bounded by the scroll-back"_s)));
    std::printf("%s\n", qPrintable(row(u"Ctrl+C under a flood, key to handler (ms, median of 3)"_s,
                                       median(openssh.interruptMs), median(ours.interruptMs),
                                       QString::number(median(ours.interruptMs) / median(openssh.interruptMs), 'f', 2),
                                       u"< 100 ms"_s)));
    // The tails and the single samples, so that an outlier hidden by the medians above can still
    // be seen.
    std::printf("\nraw: echo ms ours p10 %.2f p99 %.2f, openssh p10 %.2f p99 %.2f; cat s ours",
                percentile(ours.echoMs, 0.1), percentile(ours.echoMs, 0.99), percentile(openssh.echoMs, 0.1),
                percentile(openssh.echoMs, 0.99));
    for (const double s : ours.catSeconds)
        std::printf(" %.2f", s);
    std::printf(", openssh");
    for (const double s : openssh.catSeconds)
        std::printf(" %.2f", s);
    std::printf("; Ctrl+C ms ours");
    for (const double ms : ours.interruptMs)
        std::printf(" %.1f", ms);
    std::printf(", openssh");
    for (const double ms : openssh.interruptMs)
        std::printf(" %.1f", ms);
    std::printf("\n");

    // xterm ends before the sshd it is logged in to and the X server it draws on.
    TestSupport::endProcess(xterm);
    TestSupport::endProcess(server);
    TestSupport::endProcess(xvfb);
    desks.stop();
    return 0;
}
