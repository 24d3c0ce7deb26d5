// One copy over a live file session, timed, with what each side cost: two processes on this machine, a host
// that shares a folder and a viewer that copies into it or out of it, each with the real session (webrtcbin,
// the "files" channel) and the real live view on an offscreen window, negotiating through this process.
//
//   live_files_bench pair download <host folder> <name in it> <viewer target folder>
//   live_files_bench pair upload <host folder> <viewer file or folder>
//   live_files_bench channel <megabytes> [channels=1] [connections=1]   the channel alone: bytes through it
//                                                                       and nothing else
//
// It prints one line of JSON: the seconds of the copy (from the request to the last file verified and
// named), the bytes, the connection time, each side's CPU seconds (user + system) and peak resident memory,
// and the viewer's input latency during the copy (an input event posted every 10 ms, timed until handled).
// bench/live_files/run.sh runs it against OpenSSH's sftp and scp.
#include "input_probe.h"
#include "live/files/file_client.h"
#include "live/files/live_transfers.h"
#include "live/media_engine.h"
#include "live/media_library.h"
#include "process_stats.h"
#include "screens/files/files_host_content.h"
#include "screens/files/files_viewer_content.h"
#include "theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// CPU time of the whole process since it started, over all its threads, user and system together.
// Whole seconds and microseconds are summed separately: 1 s + 2 s and 300000 us + 400000 us give 3
// + 0.7 = 3.7. A caller that wants one phase takes a reading before it and subtracts.
double cpuSeconds()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes one protocol or result line. The flush matters because stdout is a pipe when the parent
// runs this process, and stdio would otherwise hold the line in its buffer while the other side
// waits for it.
void say(const QByteArray &line)
{
    fputs(line.constData(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Lines from the other side, relayed by the parent: "sdp <type> <base64>", "ice <line> <base64>", "quit".
class Relay : public QObject {
public:
    // Reads stdin through the event loop, so negotiation never blocks the thread that also runs
    // the window. It works on the raw descriptor; buffered stdio reads elsewhere would take bytes
    // that the notifier then never reports.
    explicit Relay(std::function<void(const QByteArray &)> onLine)
        : _notifier(STDIN_FILENO, QSocketNotifier::Read)
        , _onLine(std::move(onLine))
    {
        connect(&_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[65536];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // End of input or a read error counts as "quit", so a side whose parent has gone still
            // ends. The notifier is switched off first because a closed pipe stays readable and
            // would fire again and again.
            if (got <= 0) {
                _notifier.setEnabled(false);
                _onLine("quit");
                return;
            }
            // A read may end in the middle of a line. With "ice 0 QUJ" received, the text waits
            // here until a later read brings the rest and the newline.
            _pending.append(buffer, got);
            for (qsizetype end; (end = _pending.indexOf('\n')) >= 0;) {
                const QByteArray line = _pending.left(end);
                // The line leaves the buffer before the handler runs, so the buffer is already
                // consistent if the handler does more than parse.
                _pending.remove(0, end + 1);
                _onLine(line);
            }
        });
    }

private:
    QSocketNotifier _notifier;
    QByteArray _pending;
    std::function<void(const QByteArray &)> _onLine;
};

// Connects a session to the process's stdin and stdout: local descriptions and candidates go out
// as lines, and lines coming in are applied to the session. Call it before session->start(), since
// a signal emitted before the connection exists is lost. The relay is handed back through the
// pointer, and onQuit runs on "quit" or when stdin ends.
void negotiate(PeerSession *session, Relay **relay, std::function<void()> onQuit)
{
    QObject::connect(session, &PeerSession::localDescription, session, [](const QString &type, const QString &sdp) {
        // SDP spans several lines, so it travels as base64 to keep to one message per line.
        say("sdp " + type.toUtf8() + ' ' + sdp.toUtf8().toBase64());
    });
    QObject::connect(session, &PeerSession::localCandidate, session, [](int line, const QString &candidate) {
        // Candidate text contains spaces. Base64 keeps the message at exactly three
        // space-separated fields, which the receiving side checks for.
        say("ice " + QByteArray::number(line) + ' ' + candidate.toUtf8().toBase64());
    });
    *relay = new Relay([session, onQuit](const QByteArray &line) {
        const QList<QByteArray> parts = line.split(' ');
        // The field count is checked before parts[1] and parts[2] are indexed. A line with another
        // first word or another number of fields is ignored.
        if (parts.value(0) == "sdp" && parts.size() == 3)
            session->setRemoteDescription(QString::fromUtf8(parts[1]),
                                          QString::fromUtf8(QByteArray::fromBase64(parts[2])));
        else if (parts.value(0) == "ice" && parts.size() == 3)
            session->addRemoteCandidate(parts[1].toInt(), QString::fromUtf8(QByteArray::fromBase64(parts[2])));
        else if (parts.value(0) == "quit")
            onQuit();
    });
}

QJsonObject figures(const InputProbe &probe)
{
    const InputProbe::Figures figures = probe.figures();
    return {{QStringLiteral("probes"), qint64(figures.probes)},
            {QStringLiteral("median_ms"), figures.median},
            {QStringLiteral("p99_ms"), figures.p99},
            {QStringLiteral("worst_ms"), figures.worst}};
}

// The process's media engine, or null with why on stderr.
MediaEngine *loadEngine()
{
    QString problem;
    MediaEngine *engine = MediaLibrary::engine(&problem);
    if (!engine)
        fprintf(stderr, "%s\n", qPrintable(problem));
    return engine;
}

// The sharing side. It runs until "quit" arrives, then reports its figures and leaves, so its CPU
// time and input latency cover the connection and the copy as well as idle time. The callbacks
// capture locals by reference, which holds because app.exec() runs inside this function.
int host(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    MediaEngine *engine = loadEngine();
    if (!engine)
        return 1;
    QWidget window;
    window.resize(860, 520);
    auto *content = new FilesHostContent(LiveContext{nullptr, QStringLiteral("Viewer"), true}, &window);
    content->resize(window.size());
    content->shareFolder(QString::fromLocal8Bit(argv[2]));
    // Lets the viewer change the shared folder, which the upload direction needs. The button is
    // found by its object name, so that name has to stay the same in the host view.
    content->findChild<QAbstractButton *>(QStringLiteral("allowChanges"))->setChecked(true);
    window.show();
    InputProbe probe(&window);
    PeerSession *session = engine->createSession(PeerSessionConfig{.role = PeerRole::Host}, &app);
    content->attach(session);
    Relay *relay = nullptr;
    negotiate(session, &relay, [&] {
        // The figures are taken before the session closes and the engine shuts down, so the
        // teardown is not counted.
        QJsonObject result{{QStringLiteral("cpu_s"), cpuSeconds()},
                           {QStringLiteral("peak_kib"), qint64(ProcessStats::peakResidentKib())},
                           {QStringLiteral("input"), figures(probe)}};
        say("result " + QJsonDocument(result).toJson(QJsonDocument::Compact));
        session->close();
        engine->shutdown(3000);
        app.quit();
    });
    session->start();
    return app.exec();
}

// The copying side. Once the client is ready it starts the copy, polls until the transfers are
// idle, prints its result and quits. Connection time and copy time are measured by separate
// clocks.
int viewer(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app);
    MediaEngine *engine = loadEngine();
    if (!engine)
        return 1;
    const QString direction = QString::fromLocal8Bit(argv[2]);
    // For an upload this is a local path; for a download it is the name of an entry in the listing
    // of the shared folder.
    const QString what = QString::fromLocal8Bit(argv[3]);
    const QString target = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    QWidget window;
    window.resize(860, 520);
    auto *content = new FilesViewerContent(LiveContext{nullptr, QStringLiteral("Host"), false}, &window);
    content->resize(window.size());
    window.show();
    // Measures from the copy's start.
    std::unique_ptr<InputProbe> probe;
    PeerSession *session = engine->createSession(PeerSessionConfig{.role = PeerRole::Viewer}, &app);
    content->attach(session);
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer copying;
    double connectSeconds = 0;
    double cpuBefore = 0;
    FileClient *client = content->client();
    QTimer watch;
    // The end of the copy is noticed by polling, so the measured seconds can include up to about
    // 20 ms of waiting for the next tick.
    watch.setInterval(20);
    const auto finish = [&] {
        // Stopped first, so that no further tick can report a second result.
        watch.stop();
        const double seconds = double(copying.nsecsElapsed()) / 1e9;
        const LiveTransfers::Totals totals = client->transfers()->totals();
        QJsonObject result{{QStringLiteral("seconds"), seconds},
                           {QStringLiteral("connect_s"), connectSeconds},
                           {QStringLiteral("bytes"), qint64(totals.bytes)},
                           {QStringLiteral("files"), totals.files},
                           {QStringLiteral("done"), totals.doneFiles},
                           {QStringLiteral("failed"), totals.failedFiles},
                           {QStringLiteral("cpu_s"), cpuSeconds()},
                           {QStringLiteral("cpu_copy_s"), cpuSeconds() - cpuBefore},
                           {QStringLiteral("peak_kib"), qint64(ProcessStats::peakResidentKib())},
                           {QStringLiteral("input"), figures(*probe)}};
        say("result " + QJsonDocument(result).toJson(QJsonDocument::Compact));
        session->close();
        engine->shutdown(3000);
        app.quit();
    };
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        // The client is also idle before anything has been queued. Requiring a row in the transfer
        // list keeps that state from being taken for a finished copy.
        if (client->isIdle() && client->transfers()->rowCount() > 0)
            finish();
    });
    QObject::connect(client, &FileClient::ready, &app, [&] {
        connectSeconds = double(sinceStart.nsecsElapsed()) / 1e9;
        // The baseline for cpu_copy_s: if 1.2 s were used before the copy and 5.0 s by its end,
        // cpu_s is 5.0 and cpu_copy_s is 3.8.
        cpuBefore = cpuSeconds();
        probe = std::make_unique<InputProbe>(&window);
        copying.start();
        if (direction == QLatin1String("upload")) {
            client->upload({what}, QString());
            watch.start();
            return;
        }
        // A download needs the entry as the host lists it, so the listing comes first, and its
        // time counts as part of the copy. The clock is already running when the request goes out.
        client->listRemote(
            QString(), &app,
            [&, what, target](const FileClient::Entries &page, bool last, const std::optional<FileProblem> &) {
                for (const FileWire::Entry &entry : page) {
                    if (entry.name == what)
                        client->download(QString(), {entry}, target);
                }
                // The listing can come in several pages. Polling starts after the last one, when
                // the wanted entry has had its chance to be queued.
                if (last)
                    watch.start();
            });
    });
    Relay *relay = nullptr;
    // The parent sends "quit" to the host alone, so here this mainly covers the parent closing the
    // pipe; the viewer then leaves without a result.
    negotiate(session, &relay, [&] { app.quit(); });
    session->start();
    return app.exec();
}

// The channel alone: `megabytes` of 64 KiB messages from host to viewer with the same back pressure the
// file sessions use, both ends in this process. The bytes may be shared among `channels` channels of one
// connection, and among `connections` connections side by side (each a host and a viewer session).
int channel(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MediaEngine *engine = loadEngine();
    if (!engine)
        return 1;
    // Megabytes are taken as MiB: 100 becomes 104857600 bytes. The widening to 64 bits comes
    // before the shift, so sizes of 2048 and above do not overflow an int.
    const qint64 total = qint64(atoi(argv[2])) << 20;
    const int channels = argc > 3 ? qMax(1, atoi(argv[3])) : 1;
    const int connections = argc > 4 ? qMax(1, atoi(argv[4])) : 1;
    const QByteArray chunk(64 * 1024 - 64, 'x');
    // One channel seen from both ends, with the bytes it has to carry and the bytes handed to it
    // so far.
    struct Stream {
        DataChannel *out = nullptr;
        DataChannel *in = nullptr;
        qint64 sent = 0;
        qint64 share = 0;
    };
    std::vector<Stream> streams;
    std::vector<PeerSession *> peers;
    for (int c = 0; c < connections; ++c) {
        PeerSession *host = engine->createSession(PeerSessionConfig{.role = PeerRole::Host}, &app);
        PeerSession *viewer = engine->createSession(PeerSessionConfig{.role = PeerRole::Viewer}, &app);
        // Both sessions live in this process, so each one's descriptions and candidates go
        // straight to the other, with no relay. All four connections are made before either
        // session starts.
        QObject::connect(
            host, &PeerSession::localDescription, viewer,
            [viewer](const QString &type, const QString &sdp) { viewer->setRemoteDescription(type, sdp); });
        QObject::connect(viewer, &PeerSession::localDescription, host,
                         [host](const QString &type, const QString &sdp) { host->setRemoteDescription(type, sdp); });
        QObject::connect(host, &PeerSession::localCandidate, viewer,
                         [viewer](int line, const QString &candidate) { viewer->addRemoteCandidate(line, candidate); });
        QObject::connect(viewer, &PeerSession::localCandidate, host,
                         [host](int line, const QString &candidate) { host->addRemoteCandidate(line, candidate); });
        for (int n = 0; n < channels; ++n)
            streams.push_back(
                {host->channel(QStringLiteral("bulk%1").arg(n)), nullptr, 0, total / (channels * connections)});
        host->start();
        viewer->start();
        // Streams are stored connection by connection: with 3 channels, channel 2 of connection 1
        // is at 1 * 3 + 2 = 5.
        for (int n = 0; n < channels; ++n)
            streams[size_t(c * channels + n)].in = viewer->channel(QStringLiteral("bulk%1").arg(n));
        peers.push_back(host);
        peers.push_back(viewer);
    }
    qint64 received = 0;
    qint64 expected = 0;
    bool finished = false;
    // Shares are rounded down, so the sum can be below the requested total: 104857600 bytes over 3
    // channels give 34952533 each, 104857599 together. Completion is judged against this sum,
    // which is what is really sent.
    for (const Stream &stream : streams)
        expected += stream.share;
    QElapsedTimer clock;
    // Fills a channel until its share is sent or 1 MiB is buffered, then returns. The
    // bufferedAmountLow signal calls it again once the buffer has drained, so memory stays
    // bounded. The check precedes the send, so one message can go past the limit.
    const auto pump = [&](Stream &stream) {
        while (stream.sent < stream.share && stream.out->bufferedAmount() < (1 << 20)) {
            // The last message is shorter: a share of 34952533 bytes is 533 full messages of 65472
            // bytes and one of 55957.
            const qint64 size = qMin<qint64>(chunk.size(), stream.share - stream.sent);
            stream.out->send(size == chunk.size() ? chunk : chunk.left(size));
            stream.sent += size;
        }
    };
    // Runs on every channel opening at either end, but sends nothing until all of them are open,
    // so that connecting is not timed. The valid clock doubles as the mark that sending has begun.
    const auto begin = [&] {
        if (clock.isValid())
            return;
        for (const Stream &stream : streams) {
            if (!stream.out->isOpen() || !stream.in->isOpen())
                return;
        }
        clock.start();
        for (Stream &stream : streams)
            pump(stream);
    };
    // The handlers keep references to elements of the vector, so it must not grow from here on; a
    // reallocation would leave them dangling.
    for (Stream &stream : streams) {
        stream.out->setLowThreshold(256 << 10);
        QObject::connect(stream.out, &DataChannel::bufferedAmountLow, &app, [&] { pump(stream); });
        QObject::connect(stream.out, &DataChannel::opened, &app, begin);
        QObject::connect(stream.in, &DataChannel::opened, &app, begin);
        QObject::connect(stream.in, &DataChannel::received, &app, [&](const QByteArray &bytes) {
            // One counter for all channels, since the result is the combined throughput. The
            // finished flag keeps the result from being printed twice.
            received += bytes.size();
            if (received < expected || finished)
                return;
            finished = true;
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            say("result " + QJsonDocument(QJsonObject{{QStringLiteral("seconds"), seconds},
                                                      {QStringLiteral("bytes"), received},
                                                      {QStringLiteral("cpu_s"), cpuSeconds()}})
                                .toJson(QJsonDocument::Compact));
            for (PeerSession *peer : peers)
                peer->close();
            engine->shutdown(3000);
            app.quit();
        });
    }
    return app.exec();
}

// Runs the two sides and passes their negotiation between them.
int pair(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString direction = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    QStringList viewerArguments{QStringLiteral("viewer"), direction, QString::fromLocal8Bit(argv[4])};
    if (direction == QLatin1String("download"))
        viewerArguments << QString::fromLocal8Bit(argv[5]);
    QProcess hostSide;
    QProcess viewerSide;
    QJsonObject hostResult;
    QJsonObject viewerResult;
    // Handles the output of one child: a result line is kept for the final report, and any other
    // line is passed on to the other child's stdin.
    const auto wire = [&](QProcess &from, QProcess &to, QJsonObject &result, bool isViewer) {
        // The children's error messages go straight to this process's stderr, which leaves their
        // stdout to the line protocol.
        from.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&from, &QProcess::readyReadStandardOutput, &app, [&from, &to, &result, isViewer, &hostSide] {
            // An incomplete line stays in the QProcess buffer until its newline arrives, so a
            // message is never forwarded in pieces.
            while (from.canReadLine()) {
                const QByteArray line = from.readLine().trimmed();
                if (line.startsWith("result ")) {
                    result = QJsonDocument::fromJson(line.mid(7)).object();
                    // The viewer knows when the copy is over, so its result is the cue for the
                    // host to report and exit. Stopping the host earlier would cut the session
                    // during the copy.
                    if (isViewer)
                        hostSide.write("quit\n");
                } else {
                    to.write(line + '\n');
                }
            }
        });
    };
    wire(hostSide, viewerSide, hostResult, false);
    wire(viewerSide, hostSide, viewerResult, true);
    // The two sides can end in either order. Whichever finishes last ends the loop, so the later
    // result is not lost.
    QObject::connect(&hostSide, &QProcess::finished, &app, [&] {
        if (viewerSide.state() == QProcess::NotRunning)
            app.quit();
    });
    QObject::connect(&viewerSide, &QProcess::finished, &app, [&] {
        if (hostSide.state() == QProcess::NotRunning)
            app.quit();
    });
    const QString self = QCoreApplication::applicationFilePath();
    // Both sides are this same program in its other modes, started after the wiring so that their
    // first lines are already handled.
    hostSide.start(self, {QStringLiteral("host"), folder});
    viewerSide.start(self, viewerArguments);
    app.exec();
    say(QJsonDocument(QJsonObject{{QStringLiteral("viewer"), viewerResult}, {QStringLiteral("host"), hostResult}})
            .toJson(QJsonDocument::Compact));
    // A side that exits without a readable result leaves an empty object, and that makes the run
    // fail.
    return viewerResult.isEmpty() || hostResult.isEmpty() ? 1 : 0;
}

} // namespace

// Picks the mode from the first argument. The argument counts guard the argv entries the modes
// read without checking. The host and viewer modes are started by pair and so are not listed in
// the usage text.
int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "host" && argc > 2)
        return host(argc, argv);
    if (mode == "viewer" && argc > 3)
        return viewer(argc, argv);
    if (mode == "channel" && argc > 2)
        return channel(argc, argv);
    if (mode == "pair" && argc > 4)
        return pair(argc, argv);
    fprintf(stderr, "usage: live_files_bench pair download <host folder> <name> <target>\n"
                    "       live_files_bench pair upload <host folder> <path>\n"
                    "       live_files_bench channel <megabytes> [channels] [connections]\n");
    // Distinct from 1, which the modes return when a run fails.
    return 2;
}
