// Incoming-call flood benchmark: the whole application window receives N "incoming-call" messages (each
// announced twice) spread over one second from a WebSocket server in another thread, while a probe posts
// an input event every 10 ms and measures how long the window takes to handle it. Prints the input
// latency (median, p99, worst) against the target: the window keeps answering input within 100 ms.
//
//   incoming_flood [calls=1000]
// Runs with the platform it is given (QT_QPA_PLATFORM=offscreen when there is no display).
#include "bench_home.h"
#include "input_probe.h"
#include "main.h"
#include "services/device_identity.h"
#include "widgets/modal_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>

namespace {

// The signaling server, on its own thread so that its sending does not count against the window.
class Flood : public QObject {
public:
    Flood(int calls)
        : _calls(calls)
    {}

    quint16 listen()
    {
        _server = new QWebSocketServer(QStringLiteral("flood"), QWebSocketServer::NonSecureMode, this);
        _server->listen(QHostAddress::LocalHost, 0);
        connect(_server, &QWebSocketServer::newConnection, this, [this] { _start(_server->nextPendingConnection()); });
        return _server->serverPort();
    }

private:
    void _start(QWebSocket *socket)
    {
        socket->setParent(this);
        socket->sendTextMessage(QStringLiteral(R"({"type":"registered","deskId":"1","totalOnline":1})"));
        // Two announcements per call, spread evenly over one second.
        auto *timer = new QTimer(this);
        timer->setInterval(1);
        timer->setTimerType(Qt::PreciseTimer);
        auto *clock = new QElapsedTimer;
        clock->start();
        connect(timer, &QTimer::timeout, this, [this, socket, timer, clock] {
            const qint64 due = std::min<qint64>(2 * _calls, clock->elapsed() * 2 * _calls / 1000 + 1);
            for (; _sent < due; ++_sent) {
                const int call = _sent % _calls;
                socket->sendTextMessage(QStringLiteral(R"({"type":"incoming-call","sessionId":"s%1",)"
                                                       R"("callerDeskId":"%1","callerName":"Caller %1"})")
                                            .arg(call));
            }
            if (_sent >= 2 * _calls) {
                timer->stop();
                delete clock;
            }
        });
        timer->start();
    }

    QWebSocketServer *_server = nullptr;
    int _calls;
    qint64 _sent = 0;
};

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;

    QThread serverThread;
    auto *flood = new Flood(calls);
    flood->moveToThread(&serverThread);
    QObject::connect(&serverThread, &QThread::finished, flood, &QObject::deleteLater);
    serverThread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        flood, [&] { port = flood->listen(); }, Qt::BlockingQueuedConnection);

    DeviceIdentity::instance().load();
    DeviceIdentity::instance().updateSignalServer(QStringLiteral("127.0.0.1"), port);
    QWidget *root = marlox_app_main();
    root->resize(1280, 800);
    root->show();
    InputProbe probe(root);

    QElapsedTimer run;
    run.start();
    QTimer::singleShot(3000, &app, [&] {
        const InputProbe::Figures input = probe.figures();
        const int prompts = int(ModalOverlay::openOverlays(root).size());
        std::printf("incoming calls: %d (each announced twice) over 1 s; prompts on screen: %d\n", calls, prompts);
        std::printf(
            "input latency over %zu probes: median %.1f ms, p99 %.1f ms, worst %.1f ms (target: worst <= 100 ms)\n",
            input.probes, input.median, input.p99, input.worst);
        std::fflush(stdout);
        app.exit(input.probes == 0 || input.worst > 100 ? 1 : 0);
    });
    const int rc = app.exec();
    serverThread.quit();
    serverThread.wait();
    delete root;
    return rc;
}
