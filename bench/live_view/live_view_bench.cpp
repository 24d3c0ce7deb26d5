// Not a test: the live view of a Remote Desktop session against the remote-desktop programs people use
// today, side by side in one run on the same two X displays (1280x800, -noreset): Marlox, TigerVNC
// (X0tigervnc with vncviewer), x11vnc with vncviewer, and FreeRDP's shadow server with xfreerdp. Each
// viewer shows the host's screen full size, pixel for pixel, so that a spot of the host's screen is the
// same spot of the viewer's. This program draws on the host's display and reads the viewer's (Xlib):
//   latency      a patch on the host changes colour; the time until the viewer's screen shows the new
//                colour (30 flips, p50 and p90)
//   frames       full-screen text scrolls a line at 60 Hz with the frame's number in a bar code; the numbers
//                that the viewer's screen shows, per 60 drawn
//   Mbit/s       bytes on the wire while the text scrolls (the network namespace's loopback holds only
//                this pair's traffic)
//   CPU          milliseconds of CPU of each side's processes (the sharing or viewing program and its X
//                server) per frame delivered
//   still PSNR   of the viewer's screen against the host's, 1.5 s after the text stopped
// Peers alternate; each round runs every peer, in an order that turns every round. Medians over the rounds,
// and the median of the per-round ratios against TigerVNC. Run it through run.sh, which makes the network
// namespace; see bench/README.md.
//   live_view_bench [--rounds N] [--peers marlox,tigervnc,x11vnc,freerdp] [--flips N] [--scroll SECONDS]
//                   [--grabs FOLDER]   (the still pictures of both sides, as PPM files)
#include "support/test_support.h"
#include "support/two_desks.h"
#include "support/x_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;
// The patch that flips for the latency, well away from the bar code.
constexpr int patchX = 608, patchY = 368, patchSize = 64;
// The frame number: eight bits and their complement as sixteen blocks along the top edge.
constexpr int codeBlock = 24;
constexpr int codeBlocks = 16;
constexpr int textTop = 40;
constexpr int lineHeight = 14;
constexpr unsigned long background = 0x1E1E1E;
constexpr const char *address = "10.77.0.1";

double seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void sleepUntil(double moment)
{
    timespec at{};
    at.tv_sec = time_t(moment);
    at.tv_nsec = long((moment - double(at.tv_sec)) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const double rank = fraction * double(values.size() - 1);
    const std::size_t low = std::size_t(std::floor(rank));
    const std::size_t high = std::min(values.size() - 1, low + 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

// CPU time of a process and all its threads, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Bytes sent on the namespace's loopback so far.
qint64 wireBytes()
{
    QFile dev(u"/proc/net/dev"_s);
    if (!dev.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : dev.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("lo:"))
            continue;
        const QList<QByteArray> fields = trimmed.mid(3).simplified().split(' ');
        // receive: bytes packets errs drop fifo frame compressed multicast, then transmit: bytes ...
        return fields.size() > 8 ? fields.at(8).toLongLong() : 0;
    }
    return 0;
}

// The host's screen, drawn by this program in a window above everything else there.
class HostScene {
public:
    explicit HostScene(const QString &display)
    {
        _display = XOpenDisplay(display.toLocal8Bit().constData());
        if (!_display)
            return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = background;
        _window =
            XCreateWindow(_display, DefaultRootWindow(_display), 0, 0, screenWidth, screenHeight, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(_display, _window);
        _gc = XCreateGC(_display, _window, 0, nullptr);
        // The pointer out of the way, in the corner.
        XWarpPointer(_display, None, DefaultRootWindow(_display), 0, 0, 0, 0, screenWidth - 1, screenHeight - 1);
        XSync(_display, False);
        // Lines of words, a few of them coloured like a program's source in a terminal.
        std::mt19937 random(20261219);
        const char *words[] = {"const",     "return", "window", "session", "frame",   "pixel",  "value",
                               "static",    "buffer", "update", "screen",  "signal",  "struct", "import",
                               "delivered", "42",     "0x1F",   "true",    "nullptr", "if",     "for",
                               "while",     "else",   "{",      "}",       "();"};
        for (int i = 0; i < 4096; ++i) {
            std::string text;
            while (text.size() < 200)
                text += std::string(words[random() % std::size(words)]) + ' ';
            _lines.push_back(text);
        }
    }
    ~HostScene()
    {
        if (_display)
            XCloseDisplay(_display);
    }
    bool valid() const { return _display != nullptr; }

    // The still scene: the text, a code, the patch.
    void reset(int code)
    {
        XRaiseWindow(_display, _window);
        XSetForeground(_display, _gc, background);
        XFillRectangle(_display, _window, _gc, 0, 0, screenWidth, screenHeight);
        for (int row = 0; textTop + (row + 1) * lineHeight <= screenHeight; ++row)
            _drawLine(row, row);
        _first = 0;
        drawCode(code);
        flip(false);
    }

    void drawCode(int code)
    {
        for (int bit = 0; bit < codeBlocks; ++bit) {
            const bool set = bit < 8 ? (code >> bit) & 1 : !((code >> (bit - 8)) & 1);
            XSetForeground(_display, _gc, set ? 0xFFFFFF : 0x000000);
            XFillRectangle(_display, _window, _gc, bit * codeBlock, 0, codeBlock, codeBlock);
        }
    }

    // The patch in white or black; returns once the X server has drawn it.
    void flip(bool white)
    {
        XSetForeground(_display, _gc, white ? 0xFFFFFF : 0x000000);
        XFillRectangle(_display, _window, _gc, patchX, patchY, patchSize, patchSize);
        XSync(_display, False);
    }

    // One frame of scrolling: everything below the code moves up a line, a new line comes in at the foot.
    void scroll(int frame)
    {
        const int rows = (screenHeight - textTop) / lineHeight;
        XCopyArea(_display, _window, _window, _gc, 0, textTop + lineHeight, screenWidth, rows * lineHeight - lineHeight,
                  0, textTop);
        ++_first;
        _drawLine(rows - 1, _first + rows - 1);
        drawCode(frame & 0xFF);
        XSync(_display, False);
    }

private:
    void _drawLine(int row, int index)
    {
        const int y = textTop + row * lineHeight;
        XSetForeground(_display, _gc, background);
        XFillRectangle(_display, _window, _gc, 0, y, screenWidth, lineHeight);
        const std::string &text = _lines[std::size_t(index) % _lines.size()];
        int x = 4;
        std::size_t start = 0;
        int word = 0;
        while (start < text.size() && x < screenWidth) {
            const std::size_t end = std::min(text.find(' ', start), text.size());
            const unsigned long colours[] = {0xD4D4D4, 0xD4D4D4, 0x569CD6, 0xD4D4D4, 0xCE9178, 0xD4D4D4, 0x6A9955};
            XSetForeground(_display, _gc, colours[(index + word++) % std::size(colours)]);
            XDrawString(_display, _window, _gc, x, y + lineHeight - 3, text.c_str() + start, int(end - start));
            x += int(end - start + 1) * 6;
            start = end + 1;
        }
    }

    Display *_display = nullptr;
    Window _window = 0;
    GC _gc = nullptr;
    std::vector<std::string> _lines;
    int _first = 0;
};

// The viewer's screen, read as it is shown.
class ViewerScreen {
public:
    explicit ViewerScreen(const QString &display) { _display = XOpenDisplay(display.toLocal8Bit().constData()); }
    ~ViewerScreen()
    {
        if (_display)
            XCloseDisplay(_display);
    }
    bool valid() const { return _display != nullptr; }

    // The mean brightness (0 to 255) of a small square in the middle of the patch.
    double patch()
    {
        XImage *image = XGetImage(_display, DefaultRootWindow(_display), patchX + patchSize / 2 - 4,
                                  patchY + patchSize / 2 - 4, 8, 8, AllPlanes, ZPixmap);
        if (!image)
            return -1;
        double sum = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                sum += (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0;
            }
        }
        XDestroyImage(image);
        return sum / 64;
    }

    // The frame number the bar code shows, or -1 when it does not read (a picture between two).
    int code()
    {
        XImage *image = XGetImage(_display, DefaultRootWindow(_display), 0, 0, codeBlock * codeBlocks, codeBlock,
                                  AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int bits = 0;
        bool clear = true;
        for (int bit = 0; bit < codeBlocks; ++bit) {
            double sum = 0;
            for (int dy = -3; dy <= 3; dy += 3) {
                for (int dx = -3; dx <= 3; dx += 3) {
                    const unsigned long pixel =
                        XGetPixel(image, bit * codeBlock + codeBlock / 2 + dx, codeBlock / 2 + dy);
                    sum += (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3.0;
                }
            }
            const double mean = sum / 9;
            clear = clear && (mean < 64 || mean > 192);
            if (mean > 128)
                bits |= 1 << bit;
        }
        XDestroyImage(image);
        const int value = bits & 0xFF;
        return clear && ((bits >> 8) & 0xFF) == (~value & 0xFF) ? value : -1;
    }

    Display *display() const { return _display; }

private:
    Display *_display = nullptr;
};

// Writes an X image as a PPM file (for a look at what each side showed).
void savePicture(XImage *image, const QString &path)
{
    QFile file(path);
    if (!image || !file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray("P6\n") + QByteArray::number(image->width) + ' ' + QByteArray::number(image->height) +
               "\n255\n");
    QByteArray rgb;
    rgb.reserve(image->width * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb += char((pixel >> 16) & 0xFF);
            rgb += char((pixel >> 8) & 0xFF);
            rgb += char(pixel & 0xFF);
        }
    }
    file.write(rgb);
}

// The PSNR of the viewer's screen against the host's, both read whole; with `save` given, both pictures are
// written beside it ("<save>-host.ppm", "<save>-viewer.ppm").
double screenPsnr(const QString &hostDisplay, const QString &viewerDisplay, const QString &save = QString())
{
    Display *host = XOpenDisplay(hostDisplay.toLocal8Bit().constData());
    Display *viewer = XOpenDisplay(viewerDisplay.toLocal8Bit().constData());
    double result = 0;
    if (host && viewer) {
        XImage *a = XGetImage(host, DefaultRootWindow(host), 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
        XImage *b = XGetImage(viewer, DefaultRootWindow(viewer), 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
        if (!save.isEmpty()) {
            savePicture(a, save + u"-host.ppm"_s);
            savePicture(b, save + u"-viewer.ppm"_s);
        }
        if (a && b && a->bits_per_pixel == 32 && b->bits_per_pixel == 32) {
            double squares = 0;
            for (int y = 0; y < screenHeight; ++y) {
                const auto *rowA = reinterpret_cast<const uint8_t *>(a->data + y * a->bytes_per_line);
                const auto *rowB = reinterpret_cast<const uint8_t *>(b->data + y * b->bytes_per_line);
                for (int x = 0; x < screenWidth * 4; ++x) {
                    if (x % 4 == 3)
                        continue;
                    const double difference = double(rowA[x]) - double(rowB[x]);
                    squares += difference * difference;
                }
            }
            const double mean = squares / (3.0 * screenWidth * screenHeight);
            result = mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
        }
        if (a)
            XDestroyImage(a);
        if (b)
            XDestroyImage(b);
    }
    if (host)
        XCloseDisplay(host);
    if (viewer)
        XCloseDisplay(viewer);
    return result;
}

// One program pair: how it starts, which processes are its host side and its viewer side.
class Peer {
public:
    virtual ~Peer() = default;
    virtual QString name() const = 0;
    virtual bool start(const QString &hostDisplay, const QString &viewerDisplay, quint16 port) = 0;
    virtual void stop() = 0;
    virtual std::vector<qint64> hostPids() const = 0;
    virtual std::vector<qint64> viewerPids() const = 0;
};

QProcessEnvironment onDisplay(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.remove(u"WAYLAND_DISPLAY"_s);
    return env;
}

// A server and a viewer, each one program.
class ProgramPeer : public Peer {
public:
    struct Programs {
        QString name;
        QString server;
        std::function<QStringList(const QString &display, quint16 port)> serverArguments;
        QString viewer;
        std::function<QStringList(quint16 port)> viewerArguments;
    };
    explicit ProgramPeer(Programs programs)
        : _programs(std::move(programs))
    {}
    QString name() const override { return _programs.name; }
    bool start(const QString &hostDisplay, const QString &viewerDisplay, quint16 port) override
    {
        _server.setProcessEnvironment(onDisplay(hostDisplay));
        _server.setProcessChannelMode(QProcess::MergedChannels);
        _server.setStandardOutputFile(QProcess::nullDevice());
        _server.start(_programs.server, _programs.serverArguments(hostDisplay, port));
        if (!_server.waitForStarted(5000))
            return false;
        QThread::msleep(1500);
        _viewer.setProcessEnvironment(onDisplay(viewerDisplay));
        _viewer.setProcessChannelMode(QProcess::MergedChannels);
        _viewer.setStandardOutputFile(QProcess::nullDevice());
        _viewer.start(_programs.viewer, _programs.viewerArguments(port));
        return _viewer.waitForStarted(5000);
    }
    void stop() override
    {
        for (QProcess *process : {&_viewer, &_server}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    std::vector<qint64> hostPids() const override { return {_server.processId()}; }
    std::vector<qint64> viewerPids() const override { return {_viewer.processId()}; }

private:
    Programs _programs;
    QProcess _server;
    QProcess _viewer;
};

// Two Marlox desks through a marlox-signal of their own, the viewer's live view at full size.
class MarloxPeer : public Peer {
public:
    QString name() const override { return u"Marlox"_s; }
    bool start(const QString &hostDisplay, const QString &viewerDisplay, quint16) override
    {
        _desks = std::make_unique<TwoDesks>();
        if (!_desks->start({}, hostDisplay, viewerDisplay) || !_desks->call())
            return false;
        const QString screen = u"Screen of Desk %1"_s.arg(_desks->host.deskId());
        if (!_desks->viewer.waitFor(screen, 30000) || !_desks->viewer.press(u"Full screen"_s))
            return false;
        return true;
    }
    void stop() override
    {
        if (_desks) {
            _desks->viewer.press(u"Exit full screen"_s, 2000);
            _desks->viewer.press(u"End Session"_s, 5000);
            _desks->stop();
        }
        _desks.reset();
    }
    std::vector<qint64> hostPids() const override { return {_desks ? _desks->host.pid() : 0}; }
    std::vector<qint64> viewerPids() const override { return {_desks ? _desks->viewer.pid() : 0}; }

private:
    std::unique_ptr<TwoDesks> _desks;
};

struct Figures {
    std::vector<double> latencies; // ms
    double latencyP50 = std::nan("");
    double latencyP90 = std::nan("");
    double framesPer60 = std::nan("");
    double mbits = std::nan("");
    // CPU per delivered frame of each side: its program alone, and with its X server.
    double hostCpuPerFrame = std::nan("");
    double viewerCpuPerFrame = std::nan("");
    double hostAllPerFrame = std::nan("");
    double viewerAllPerFrame = std::nan("");
    double stillPsnr = std::nan("");
    bool ok = false;
};

struct Options {
    int rounds = 3;
    int flips = 30;
    double scrollSeconds = 5;
    QStringList peers = {u"marlox"_s, u"tigervnc"_s, u"x11vnc"_s, u"freerdp"_s};
    QString grabs; // a folder for the still pictures of each side, or none
};

std::unique_ptr<Peer> makePeer(const QString &key)
{
    const QString viewer = QStandardPaths::findExecutable(u"vncviewer"_s);
    if (key == u"marlox")
        return std::make_unique<MarloxPeer>();
    if (key == u"tigervnc")
        return std::make_unique<ProgramPeer>(ProgramPeer::Programs{
            u"TigerVNC"_s, u"X0tigervnc"_s,
            [](const QString &display, quint16 port) {
                return QStringList{u"-display"_s,       display,   u"-rfbport"_s,    QString::number(port),
                                   u"-SecurityTypes"_s, u"None"_s, u"-localhost=0"_s};
            },
            viewer,
            [](quint16 port) {
                return QStringList{u"-FullScreen"_s, u"-SecurityTypes"_s, u"None"_s,
                                   u"%1::%2"_s.arg(QLatin1String(address)).arg(port)};
            }});
    if (key == u"x11vnc")
        return std::make_unique<ProgramPeer>(ProgramPeer::Programs{
            u"x11vnc"_s, u"x11vnc"_s,
            [](const QString &display, quint16 port) {
                return QStringList{u"-display"_s, display,      u"-rfbport"_s, QString::number(port),  u"-nopw"_s,
                                   u"-forever"_s, u"-shared"_s, u"-listen"_s,  QLatin1String(address), u"-q"_s};
            },
            viewer,
            [](quint16 port) {
                return QStringList{u"-FullScreen"_s, u"-SecurityTypes"_s, u"None"_s,
                                   u"%1::%2"_s.arg(QLatin1String(address)).arg(port)};
            }});
    if (key == u"freerdp")
        return std::make_unique<ProgramPeer>(ProgramPeer::Programs{
            u"FreeRDP"_s, u"freerdp-shadow-cli"_s,
            [](const QString &, quint16 port) {
                return QStringList{u"/port:%1"_s.arg(port), u"-auth"_s};
            },
            u"xfreerdp"_s,
            [](quint16 port) {
                return QStringList{u"/v:%1:%2"_s.arg(QLatin1String(address)).arg(port), u"/f"_s, u"/cert:ignore"_s};
            }});
    return nullptr;
}

// Waits until the viewer's screen shows `code` in the bar code: the pair is up and shows the host's screen
// pixel for pixel.
bool waitForCode(ViewerScreen &viewer, int code, double timeoutSeconds)
{
    const double deadline = seconds() + timeoutSeconds;
    while (seconds() < deadline) {
        if (viewer.code() == code)
            return true;
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    return false;
}

struct Displays {
    QString host;
    QString viewer;
    qint64 hostServer;
    qint64 viewerServer;
};

Figures measure(Peer &peer, const Displays &displays, quint16 port, const Options &options, int round)
{
    const QString &hostDisplay = displays.host;
    const QString &viewerDisplay = displays.viewer;
    Figures figures;
    HostScene scene(hostDisplay);
    ViewerScreen viewer(viewerDisplay);
    if (!scene.valid() || !viewer.valid())
        return figures;
    scene.reset(0xA5);
    if (!peer.start(hostDisplay, viewerDisplay, port)) {
        std::fprintf(stderr, "  %s did not start\n", qPrintable(peer.name()));
        peer.stop();
        return figures;
    }
    // Above the windows the peer opened on the host's display.
    scene.reset(0xA5);
    if (!waitForCode(viewer, 0xA5, 40)) {
        std::fprintf(stderr, "  %s never showed the host's screen pixel for pixel\n", qPrintable(peer.name()));
        peer.stop();
        return figures;
    }
    // Let the viewer settle: windows mapped, hints gone, the picture refined.
    QThread::msleep(6000);

    // Latency: the patch flips; the time until the viewer shows it.
    std::mt19937 random(7);
    bool white = false;
    for (int i = 0; i < options.flips; ++i) {
        QThread::msleep(200 + random() % 200);
        white = !white;
        scene.flip(white);
        const double start = seconds();
        double shown = -1;
        while (seconds() - start < 2.0) {
            const double brightness = viewer.patch();
            if (white ? brightness > 160 : (brightness >= 0 && brightness < 96)) {
                shown = seconds();
                break;
            }
            usleep(200);
        }
        if (shown > 0)
            figures.latencies.push_back((shown - start) * 1000);
    }
    figures.latencyP50 = percentile(figures.latencies, 0.5);
    figures.latencyP90 = percentile(figures.latencies, 0.9);

    // Frames: the text scrolls at 60 Hz on one thread, the viewer's bar code is read on another.
    QThread::msleep(500);
    std::vector<qint64> pids = peer.hostPids();
    std::vector<qint64> viewerPids = peer.viewerPids();
    const auto total = [](const std::vector<qint64> &list) {
        double sum = 0;
        for (const qint64 pid : list)
            sum += cpuMs(pid);
        return sum;
    };
    std::atomic<bool> scrolling{true};
    std::vector<bool> seen(256, false);
    std::thread reader([&] {
        ViewerScreen screen(viewerDisplay);
        while (scrolling) {
            const int code = screen.code();
            if (code >= 0)
                seen[std::size_t(code)] = true;
            usleep(1000);
        }
    });
    const int frames = int(std::lround(options.scrollSeconds * 60));
    const double hostBefore = total(pids);
    const double viewerBefore = total(viewerPids);
    const double hostServerBefore = cpuMs(displays.hostServer);
    const double viewerServerBefore = cpuMs(displays.viewerServer);
    const qint64 bytesBefore = wireBytes();
    const double begin = seconds();
    for (int frame = 1; frame <= frames; ++frame) {
        sleepUntil(begin + frame / 60.0);
        scene.scroll(frame);
    }
    const double end = seconds();
    // The last pictures on their way.
    QThread::msleep(300);
    scrolling = false;
    reader.join();
    const double hostCpu = total(pids) - hostBefore;
    const double viewerCpu = total(viewerPids) - viewerBefore;
    const double hostServerCpu = cpuMs(displays.hostServer) - hostServerBefore;
    const double viewerServerCpu = cpuMs(displays.viewerServer) - viewerServerBefore;
    const qint64 bytes = wireBytes() - bytesBefore;
    int delivered = 0;
    for (int frame = 1; frame <= frames; ++frame)
        delivered += seen[std::size_t(frame & 0xFF)] ? 1 : 0;
    figures.framesPer60 = 60.0 * delivered / frames;
    figures.mbits = double(bytes) * 8 / 1e6 / (end - begin + 0.3);
    figures.hostCpuPerFrame = delivered ? hostCpu / delivered : std::nan("");
    figures.viewerCpuPerFrame = delivered ? viewerCpu / delivered : std::nan("");
    figures.hostAllPerFrame = delivered ? (hostCpu + hostServerCpu) / delivered : std::nan("");
    figures.viewerAllPerFrame = delivered ? (viewerCpu + viewerServerCpu) / delivered : std::nan("");

    // Still: 1.5 s after the text stopped.
    QThread::msleep(1200);
    figures.stillPsnr =
        screenPsnr(hostDisplay, viewerDisplay,
                   options.grabs.isEmpty() ? QString() : u"%1/%2-%3"_s.arg(options.grabs, peer.name()).arg(round + 1));
    figures.ok = true;
    peer.stop();
    return figures;
}

QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    XInitThreads();
    QCoreApplication app(argc, argv);
    Options options;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--rounds")
            options.rounds = arguments[i + 1].toInt();
        else if (arguments[i] == u"--flips")
            options.flips = arguments[i + 1].toInt();
        else if (arguments[i] == u"--scroll")
            options.scrollSeconds = arguments[i + 1].toDouble();
        else if (arguments[i] == u"--peers")
            options.peers = arguments[i + 1].split(u',');
        else if (arguments[i] == u"--grabs")
            options.grabs = arguments[i + 1];
    }
    if (TestSupport::nonLoopbackAddress() != QLatin1String(address))
        std::fprintf(stderr, "live_view_bench: run it through bench/live_view/run.sh (its network namespace)\n");

    XDisplay host;
    XDisplay viewer;
    if (!host.start() || !viewer.start()) {
        std::fprintf(stderr, "live_view_bench: Xvfb does not start\n");
        return 1;
    }
    const Displays displays{host.name(), viewer.name(), host.pid(), viewer.pid()};
    std::printf("load average before: %s\n", qPrintable(loadAverage()));
    std::printf("host display %s, viewer display %s, %d rounds, %d flips, %.0f s of scrolling\n",
                qPrintable(host.name()), qPrintable(viewer.name()), options.rounds, options.flips,
                options.scrollSeconds);
    std::fflush(stdout);

    // Per peer, one entry a round (in round order).
    std::map<QString, std::vector<Figures>> results;
    std::map<QString, QString> names;
    quint16 port = 5910;
    for (int round = 0; round < options.rounds; ++round) {
        for (qsizetype i = 0; i < options.peers.size(); ++i) {
            const QString key = options.peers[(i + round) % options.peers.size()];
            std::unique_ptr<Peer> peer = makePeer(key);
            if (!peer)
                continue;
            names[key] = peer->name();
            const Figures figures = measure(*peer, displays, ++port, options, round);
            results[key].push_back(figures);
            std::printf("round %d %-9s latency p50 %6.1f p90 %6.1f ms  frames %5.1f/60  %6.2f Mbit/s  "
                        "CPU/frame host %5.2f (%5.2f) viewer %5.2f (%5.2f) ms  still %5.1f dB\n",
                        round + 1, qPrintable(peer->name()), figures.latencyP50, figures.latencyP90,
                        figures.framesPer60, figures.mbits, figures.hostCpuPerFrame, figures.hostAllPerFrame,
                        figures.viewerCpuPerFrame, figures.viewerAllPerFrame, figures.stillPsnr);
            std::fflush(stdout);
        }
    }

    // Medians over the rounds, and the median of each round's ratio against TigerVNC's figure of that round.
    using Pick = double (*)(const Figures &);
    const std::vector<std::pair<const char *, Pick>> columns = {
        {"latency p50 ms", [](const Figures &f) { return f.latencyP50; }},
        {"latency p90 ms", [](const Figures &f) { return f.latencyP90; }},
        {"frames /60", [](const Figures &f) { return f.framesPer60; }},
        {"Mbit/s", [](const Figures &f) { return f.mbits; }},
        {"CPU ms/frame host", [](const Figures &f) { return f.hostAllPerFrame; }},
        {"CPU ms/frame viewer", [](const Figures &f) { return f.viewerAllPerFrame; }},
        {"CPU ms/frame both", [](const Figures &f) { return f.hostAllPerFrame + f.viewerAllPerFrame; }},
        {"CPU ms/frame programs", [](const Figures &f) { return f.hostCpuPerFrame + f.viewerCpuPerFrame; }},
        {"still PSNR dB", [](const Figures &f) { return f.stillPsnr; }},
    };
    std::printf("\nMedians over %d rounds (CPU: each side's program and its X server; \"programs\": without the X "
                "servers). In brackets: median of the per-round ratios against TigerVNC.\n\n",
                options.rounds);
    std::printf("| peer |");
    for (const auto &column : columns)
        std::printf(" %s |", column.first);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < columns.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    const std::vector<Figures> &baseline = results[u"tigervnc"_s];
    for (const QString &key : options.peers) {
        const std::vector<Figures> &rows = results[key];
        std::printf("| %s |", qPrintable(names[key]));
        for (const auto &column : columns) {
            std::vector<double> values;
            std::vector<double> ratios;
            for (std::size_t round = 0; round < rows.size(); ++round) {
                if (!rows[round].ok)
                    continue;
                values.push_back(column.second(rows[round]));
                if (round < baseline.size() && baseline[round].ok)
                    ratios.push_back(column.second(rows[round]) / column.second(baseline[round]));
            }
            if (key == u"tigervnc" || ratios.empty())
                std::printf(" %.2f |", median(values));
            else
                std::printf(" %.2f (%.2fx) |", median(values), median(ratios));
        }
        std::printf("\n");
    }
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
