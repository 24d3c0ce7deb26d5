// The screen branch of a Remote Desktop session on its own, in this process: the host captures a virtual X
// display of the test's own (Xvfb) that an ordinary X client covers with a known picture, the viewer decodes
// what arrives; the viewer's input reaches that client through XTEST; a desk without a screen still holds
// its session; and nothing of the capture is left once the session ended.
#include "live/media_engine.h"
#include "live/media_library.h"
#include "live/screen_share.h"
#include "media/screen_pixels.h"
#include "support/session_pair.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/turn_server_process.h"
#include "support/x_display.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

PeerSessionConfig withScreen()
{
    return PeerSessionConfig{.mediaBranches = {u"screen"_s}};
}

QImage pictureOf(const ScreenFrame &frame)
{
    return QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32).copy();
}

// The display as it is now, read by an ordinary client (tests/tools/display_grab.cpp).
QImage grabDisplay(const QString &display, QSize size)
{
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.remove(u"QT_QPA_PLATFORM"_s);
    grab.setProcessEnvironment(env);
    grab.start(TestSupport::builtProgram(u"marlox_display_grab"_s),
               {u"0"_s, u"0"_s, QString::number(size.width()), QString::number(size.height())});
    if (!grab.waitForFinished(15000) || grab.exitCode() != 0)
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PNG");
}

// A session bus of the test's own (dbus-daemon), which only what the test puts there is on.
class SessionBus {
public:
    ~SessionBus() { TestSupport::endProcess(_daemon); }
    bool start()
    {
        _daemon.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!_daemon.waitForStarted(5000) || !_daemon.waitForReadyRead(10000))
            return false;
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        return !_address.isEmpty();
    }
    QString address() const { return _address; }

private:
    QProcess _daemon;
    QString _address;
};

// The desktop portal's ScreenCast interface as far as a host gets before PipeWire: it answers each request
// on its request object, as the real one does, and gives `startAnswer` to Start (0 shares, 1 the user
// declined, 2 it failed).
class FakePortal : public QDBusVirtualObject {
public:
    FakePortal(const QString &address, uint startAnswer)
        : _bus(QDBusConnection::connectToBus(address, u"fake-portal"_s))
        , _startAnswer(startAnswer)
    {
        _registered = _bus.registerVirtualObject(u"/org/freedesktop/portal/desktop"_s, this) &&
                      _bus.registerService(u"org.freedesktop.portal.Desktop"_s);
    }
    ~FakePortal() override
    {
        _bus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
        QDBusConnection::disconnectFromBus(u"fake-portal"_s);
    }
    bool registered() const { return _registered; }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != u"org.freedesktop.portal.ScreenCast")
            return false;
        calls << message.member();
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(sender, options.value(u"handle_token"_s).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        uint answer = 0;
        QVariantMap results;
        if (message.member() == u"CreateSession")
            results.insert(u"session_handle"_s, u"/org/freedesktop/portal/desktop/session/%1/s1"_s.arg(sender));
        else if (message.member() == u"Start")
            answer = _startAnswer;
        QDBusMessage response = QDBusMessage::createSignal(request, u"org.freedesktop.portal.Request"_s, u"Response"_s);
        response << answer << results;
        connection.send(response);
        return true;
    }

    QStringList calls;

private:
    QDBusConnection _bus;
    uint _startAnswer;
    bool _registered = false;
};

// The newest picture a viewer's stream delivered, and how many came.
struct Pictures {
    ScreenFrame latest;
    int count = 0;
    QElapsedTimer sinceLast;
};

} // namespace

class TestLiveScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString problem;
        _engine = MediaLibrary::engine(&problem);
        QVERIFY2(_engine, qPrintable(problem));
        if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty())
            QSKIP("Xvfb is not installed");
        QVERIFY(_display.start());
        // The host's capture and input go to the display of the process, as they would on a desk.
        qputenv("DISPLAY", _display.name().toUtf8());
    }

    // The conversion to the encoder's 4:4:4 and back keeps every colour within one step per channel, text
    // colours and greys included (a grey has no colour: Cb and Cr at 128), whatever the width of a row.
    void pixelsSurviveTheRoundTrip_data()
    {
        QTest::addColumn<QList<QRgb>>("colours");
        QTest::newRow("black, white, greys") << QList<QRgb>{0x000000, 0xFFFFFF, 0x1E1E1E, 0x808080, 0xD4D4D4};
        QTest::newRow("primaries") << QList<QRgb>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
        QTest::newRow("the theme") << QList<QRgb>{0x060A14, 0x0F172A, 0x00E5FF, 0x0066FF, 0xEF4444, 0x00F076};
        QList<QRgb> spread;
        for (int i = 0; i < 37; ++i)
            spread << QRgb((i * 0x6B4F37u) & 0xFFFFFF);
        QTest::newRow("37 colours, a row not a multiple of 8") << spread;
    }
    void pixelsSurviveTheRoundTrip()
    {
        QFETCH(QList<QRgb>, colours);
        const int width = int(colours.size());
        QImage picture(width, 1, QImage::Format_RGB32);
        for (int i = 0; i < width; ++i)
            picture.setPixel(i, 0, colours[i]);
        QByteArray y(width, 0);
        QByteArray cb(width, 0);
        QByteArray cr(width, 0);
        const auto plane = [](QByteArray &bytes) { return reinterpret_cast<uint8_t *>(bytes.data()); };
        ScreenPixels::toY444(picture.constBits(), width * 4, width, 1, {plane(y), plane(cb), plane(cr), width}, 0, 0);
        QImage back(width, 1, QImage::Format_RGB32);
        ScreenPixels::fromY444({plane(y), plane(cb), plane(cr), width}, 0, width, 1, back.bits(), width * 4);
        for (int i = 0; i < width; ++i) {
            const QColor meant = QColor::fromRgb(colours[i]);
            const QColor shown = back.pixelColor(i, 0);
            if (meant.red() == meant.green() && meant.green() == meant.blue())
                QVERIFY2(quint8(cb[i]) == 128 && quint8(cr[i]) == 128, qPrintable(meant.name()));
            QVERIFY2(qAbs(shown.red() - meant.red()) <= 1 && qAbs(shown.green() - meant.green()) <= 1 &&
                         qAbs(shown.blue() - meant.blue()) <= 1,
                     qPrintable(u"%1 comes back as %2"_s.arg(meant.name(), shown.name())));
            QCOMPARE(qAlpha(back.pixel(i, 0)), 255);
        }
    }

    // What the host's screen shows reaches the viewer: the first picture right away, and once the screen
    // stopped changing a refined one, near the screen's true colours.
    void screenReachesTheViewer()
    {
        XProbe probe;
        QVERIFY(probe.start(_display.name(), u"text"_s));
        const QImage truth = grabDisplay(_display.name(), QSize(1280, 800));
        QCOMPARE(truth.size(), QSize(1280, 800));

        SessionPair pair;
        QVERIFY(pair.create(_engine, PeerSessionConfig{.role = PeerRole::Host, .mediaBranches = {u"screen"_s}},
                            PeerSessionConfig{.role = PeerRole::Viewer, .mediaBranches = {u"screen"_s}}));
        auto *share = qobject_cast<ScreenShare *>(pair.host->branch(u"screen"_s));
        auto *stream = qobject_cast<ScreenStream *>(pair.viewer->branch(u"screen"_s));
        QVERIFY(share && stream);
        QCOMPARE(share->problem(), QString());
        QSignalSpy capturing(share, &ScreenShare::capturing);
        Pictures pictures;
        QImage first;
        connect(stream, &ScreenStream::frame, this, [&](const ScreenFrame &frame) {
            if (pictures.count++ == 0)
                first = pictureOf(frame);
            pictures.latest = frame;
            pictures.sinceLast.start();
        });
        pair.host->start();
        pair.viewer->start();
        QTRY_VERIFY_WITH_TIMEOUT(pictures.count > 0, sessionConnectMs);
        QCOMPARE(first.size(), QSize(1280, 800));
        // The first picture shows the patches in their colours, each one's middle within a few steps.
        for (const QPoint middle : {QPoint(160, 100), QPoint(480, 100), QPoint(800, 700), QPoint(1120, 700)}) {
            const QColor shown = first.pixelColor(middle);
            const QColor meant = truth.pixelColor(middle);
            QVERIFY2(qAbs(shown.red() - meant.red()) + qAbs(shown.green() - meant.green()) +
                             qAbs(shown.blue() - meant.blue()) <=
                         24,
                     qPrintable(u"%1 shows %2 for %3"_s.arg(QVariant(middle).toString(), shown.name(), meant.name())));
        }
        QTRY_COMPARE_WITH_TIMEOUT(capturing.size(), 1, 5000);
        QCOMPARE(capturing.at(0).at(0).toSize(), QSize(1280, 800));

        // The screen is still: a few more pictures refine it, then nothing more is sent.
        QTRY_VERIFY_WITH_TIMEOUT(pictures.count > 1 && pictures.sinceLast.elapsed() > 1000, 10000);
        const double still = TestSupport::psnr(pictureOf(pictures.latest), truth);
        QVERIFY2(still >= 40, qPrintable(u"still screen: %1 dB after %2 pictures"_s.arg(still).arg(pictures.count)));
        const int sent = pictures.count;
        QTest::qWait(600);
        QCOMPARE(pictures.count, sent);
        pair.close();
    }

    // The viewer's clicks and keys arrive at a program on the host's screen: positions scaled from the
    // viewer's picture to the screen and clamped to it, keys by their symbol whether this keyboard has them
    // or not (a spare key is bound to those it lacks).
    void inputReachesTheScreen()
    {
        XProbe probe;
        QVERIFY(probe.start(_display.name()));
        SessionPair pair;
        QVERIFY(pair.create(_engine, PeerSessionConfig{.role = PeerRole::Host, .mediaBranches = {u"screen"_s}},
                            PeerSessionConfig{.role = PeerRole::Viewer}));
        auto *share = qobject_cast<ScreenShare *>(pair.host->branch(u"screen"_s));
        QVERIFY(share);
        QCOMPARE(share->controlProblem(), QString());

        const auto event = [](const QByteArray &message) { return InputWire::read(message); };
        // A picture half the screen's size: (320, 200) is the middle of the screen.
        share->inject(event(InputWire::button(1, true, 320, 200, 640, 400)));
        share->inject(event(InputWire::button(1, false, 320, 200, 640, 400)));
        QVERIFY2(probe.waitForLine(u"button 1 640 400"_s), qPrintable(probe.lines().join(u'\n')));
        // Past the edges: clamped to the screen.
        share->inject(event(InputWire::button(3, true, -50, 5000, 640, 400)));
        share->inject(event(InputWire::button(3, false, -50, 5000, 640, 400)));
        QVERIFY2(probe.waitForLine(u"button 3 0 799"_s), qPrintable(probe.lines().join(u'\n')));

        struct Typed {
            quint32 keysym;
            bool shift;
            QString arrives;
        };
        const QList<Typed> keys = {
            {0x61, false, u"text a"_s},       // a key this keyboard has
            {0x41, true, u"text A"_s},        // the same key with Shift
            {0x21, true, u"text !"_s},        // a shifted symbol
            {0xE9, false, u"text é"_s},       // symbols the US keyboard lacks
            {0x20AC, false, u"text €"_s},     //
            {0x6F6, false, u"text Ж"_s},      // a legacy Cyrillic keysym
            {0x1004E2D, false, u"text 中"_s}, // a Unicode keysym
            {0xC9, true, u"text É"_s},        // lacking, with Shift held
            {0xE9, false, u"text é"_s},       // bound before: the binding is kept
            {0xFF0D, false, u"key Return"_s},
        };
        int code = 100;
        for (const Typed &typed : keys) {
            if (typed.shift)
                share->inject(event(InputWire::key(0xFFE1, 50, true)));
            share->inject(event(InputWire::key(typed.keysym, ++code, true)));
            share->inject(event(InputWire::key(typed.keysym, code, false)));
            if (typed.shift)
                share->inject(event(InputWire::key(0xFFE1, 50, false)));
        }
        QStringList expected;
        for (const Typed &typed : keys)
            expected << typed.arrives;
        // What the program reads as typed: the Shift presses say nothing.
        const auto typed = [&] { return probe.lines().filter(QRegularExpression(u"^(text |key (?!Shift))"_s)); };
        QTRY_VERIFY_WITH_TIMEOUT(typed().size() >= expected.size(), 10000);
        QVERIFY2(typed() == expected, qPrintable(typed().join(u", "_s)));
        pair.close();
    }

    // Both desks reach each other only through a real coturn: the screen arrives over the relay, in
    // packets small enough for it.
    void screenThroughARelay()
    {
        if (!TurnServerProcess::isInstalled())
            QSKIP("coturn (turnserver) is not installed");
        TurnServerProcess turn;
        QVERIFY(turn.start(TestSupport::nonLoopbackAddress(), u"relay-screen-secret"_s));
        XProbe probe;
        QVERIFY(probe.start(_display.name()));
        SessionPair pair;
        QVERIFY(pair.create(_engine,
                            PeerSessionConfig{.role = PeerRole::Host,
                                              .iceServers = {turn.iceServer(u"700000011"_s)},
                                              .mediaBranches = {u"screen"_s},
                                              .relayOnly = true},
                            PeerSessionConfig{.role = PeerRole::Viewer,
                                              .iceServers = {turn.iceServer(u"700000012"_s)},
                                              .mediaBranches = {u"screen"_s},
                                              .relayOnly = true}));
        auto *stream = qobject_cast<ScreenStream *>(pair.viewer->branch(u"screen"_s));
        QVERIFY(stream);
        QSignalSpy pictures(stream, &ScreenStream::frame);
        pair.host->start();
        pair.viewer->start();
        QVERIFY2(pictures.wait(sessionConnectMs), qPrintable(turn.log().right(2000)));
        const auto frame = pictures.first().first().value<ScreenFrame>();
        QCOMPARE(QSize(frame.width, frame.height), QSize(1280, 800));
        for (const QString &candidate : pair.hostCandidates + pair.viewerCandidates)
            QVERIFY2(candidate.contains(u" typ relay"_s), qPrintable(candidate));
        pair.close();
    }

    // A desk without an X server asks the desktop portal (ScreenCast) on its session bus; whatever becomes of
    // that (no portal, the local user declines, the portal fails), the view says why in words and the session
    // goes on: the call and its channels.
    void withoutAnXServerThePortalIsAsked_data()
    {
        QTest::addColumn<int>("portal"); // -1: none on the bus; otherwise its answer to Start
        QTest::addColumn<QString>("problem");
        QTest::newRow("no portal") << -1
                                   << u"This desk cannot share its screen: there is no X display to capture, and "
                                      "there is no screen-sharing portal (xdg-desktop-portal)."_s;
        QTest::newRow("declined") << 1
                                  << u"This desk cannot share its screen: the local user declined to share the "
                                     "screen."_s;
        QTest::newRow("failed") << 2
                                << u"This desk cannot share its screen: the screen-sharing portal could not share "
                                   "the screen."_s;
    }
    void withoutAnXServerThePortalIsAsked()
    {
        QFETCH(int, portal);
        QFETCH(QString, problem);
        SessionBus bus;
        QVERIFY(bus.start());
        std::unique_ptr<FakePortal> fake;
        if (portal >= 0) {
            fake = std::make_unique<FakePortal>(bus.address(), uint(portal));
            QVERIFY(fake->registered());
        }
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray sessionBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        SessionPair pair;
        const bool connected = connectWith(pair, _engine, u"control"_s, withScreen());
        qputenv("DISPLAY", display);
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus);
        QVERIFY(connected);
        auto *share = qobject_cast<ScreenShare *>(pair.host->branch(u"screen"_s));
        QVERIFY(share);
        QTRY_COMPARE_WITH_TIMEOUT(share->problem(), problem, 10000);
        QVERIFY(!share->controlProblem().isEmpty());
        if (fake)
            QCOMPARE(fake->calls, QStringList({u"CreateSession"_s, u"SelectSources"_s, u"Start"_s}));
        QCOMPARE(pair.host->state(), PeerSession::State::Connected);
        pair.close();
    }

    // Once the session is closed nothing of the capture is left: no X connection, no shared memory, no
    // capture thread.
    void endingLeavesNoCapture()
    {
        QTRY_COMPARE_WITH_TIMEOUT(_engine->pipelines(), 0, 10000);
        const int socketsBefore = TestSupport::unixSocketCount();
        QCOMPARE(TestSupport::sharedMemorySegments(), 0);

        SessionPair pair;
        QVERIFY(connectWith(pair, _engine, u"control"_s, withScreen(), withScreen()));
        auto *stream = qobject_cast<ScreenStream *>(pair.viewer->branch(u"screen"_s));
        QVERIFY(stream);
        QSignalSpy pictures(stream, &ScreenStream::frame);
        QVERIFY(pictures.wait(10000));
        QCOMPARE(TestSupport::sharedMemorySegments(), 1);
        QVERIFY(TestSupport::threadNames().contains(u"screen:src"_s));
        QVERIFY(TestSupport::unixSocketCount() >= socketsBefore + 2); // the capture's and the input's
        pictures.clear();

        QElapsedTimer clock;
        clock.start();
        pair.close();
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::sharedMemorySegments() == 0 &&
                                     !TestSupport::threadNames().contains(u"screen:src"_s) &&
                                     TestSupport::unixSocketCount() == socketsBefore,
                                 5000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(u"the capture stopped after %1 ms"_s.arg(clock.elapsed())));
        QCOMPARE(pictures.size(), 0);
    }

private:
    MediaEngine *_engine = nullptr;
    XDisplay _display;
};

MARLOX_TEST_MAIN(TestLiveScreen)
#include "tst_live_screen.moc"
