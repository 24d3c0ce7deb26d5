// The media library on its own, without widgets: two peer sessions in this process, their negotiation
// relayed by the test, carrying data channels both ways; back pressure; teardown; relay-only through coturn.
#include "live/media_engine.h"
#include "live/media_library.h"
#include "support/session_pair.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/turn_server_process.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int connectMs = sessionConnectMs;

PeerSessionConfig config(PeerRole role)
{
    return PeerSessionConfig{.role = role};
}

} // namespace

class TestLiveMedia : public QObject {
    Q_OBJECT

private slots:
    // The library loads on a worker: the call returns before anything is loaded, and the answer comes
    // later on this thread. Once loaded, the answer is the same and still queued; a context gone before
    // its answer hears nothing.
    void initTestCase()
    {
        struct Answer {
            bool heard = false;
            MediaEngine *engine = nullptr;
            QString problem;
            QThread *thread = nullptr;
        };
        const auto listen = [](Answer &answer) {
            return [&answer](MediaEngine *engine, const QString &problem) {
                answer = {true, engine, problem, QThread::currentThread()};
            };
        };
        QObject context;
        Answer first;
        MediaLibrary::load(&context, listen(first));
        QVERIFY(!first.heard);
        QVERIFY(!MediaLibrary::isLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(first.heard, connectMs);
        QVERIFY2(first.engine, qPrintable(first.problem));
        QCOMPARE(first.thread, QThread::currentThread());
        QVERIFY(MediaLibrary::isLoaded());

        Answer toGone;
        Answer again;
        auto gone = std::make_unique<QObject>();
        MediaLibrary::load(gone.get(), listen(toGone));
        MediaLibrary::load(&context, listen(again));
        gone.reset();
        QVERIFY(!again.heard);
        QTRY_VERIFY(again.heard);
        QCOMPARE(again.engine, first.engine);
        QVERIFY(!toGone.heard);

        QString problem;
        _engine = MediaLibrary::engine(&problem);
        QCOMPARE(_engine, first.engine);
        QVERIFY2(!TestSupport::nonLoopbackAddress().isEmpty(), "ICE needs an address that is not loopback");
    }

    // A channel carries text and bytes both ways, and the same label gives the same object; a channel
    // asked for once the session is up opens too.
    void dataChannelsCarryMessagesBothWays()
    {
        SessionPair pair;
        QVERIFY(pair.create(_engine, config(PeerRole::Host), config(PeerRole::Viewer)));
        const ChannelPair chat{pair.host->channel(u"chat"_s), pair.viewer->channel(u"chat"_s)};
        QCOMPARE(pair.host->channel(u"chat"_s), chat.host);
        QVERIFY(!chat.viewer->isOpen());
        QVERIFY(!chat.viewer->sendText(u"too early"_s));
        QSignalSpy connected(pair.host, &PeerSession::stateChanged);
        pair.host->start();
        pair.viewer->start();
        QTRY_VERIFY_WITH_TIMEOUT(chat.host->isOpen() && chat.viewer->isOpen(), connectMs);
        QTRY_COMPARE_WITH_TIMEOUT(pair.host->state(), PeerSession::State::Connected, connectMs);
        QCOMPARE(chat.viewer->label(), u"chat"_s);

        QSignalSpy viewerText(chat.viewer, &DataChannel::textReceived);
        QSignalSpy hostBytes(chat.host, &DataChannel::received);
        QVERIFY(chat.host->sendText(u"Grüße vom Host"_s));
        const QByteArray binary("\x00\x01\xfe\xff", 4);
        QVERIFY(chat.viewer->send(binary));
        QTRY_COMPARE(viewerText.size(), 1);
        QCOMPARE(viewerText.at(0).at(0).toString(), u"Grüße vom Host"_s);
        QTRY_COMPARE(hostBytes.size(), 1);
        QCOMPARE(hostBytes.at(0).at(0).toByteArray(), binary);
        // Larger than one message may be: refused, not cut.
        QVERIFY(!chat.host->send(QByteArray(DataChannel::maxMessageBytes + 1, 'x')));

        const ChannelPair late = openChannel(pair, u"late"_s);
        QVERIFY(late.host);
        QSignalSpy lateText(late.host, &DataChannel::textReceived);
        QVERIFY(late.viewer->sendText(u"after the offer"_s));
        QTRY_COMPARE(lateText.size(), 1);

        // The host's candidates are direct ones on the machine's own address; no STUN server was named.
        QVERIFY(!pair.hostCandidates.isEmpty());
        QVERIFY(pair.hostCandidates.join(u'\n').contains(TestSupport::nonLoopbackAddress()));
        QVERIFY(!pair.hostCandidates.join(u'\n').contains(u"typ srflx"_s));
        pair.close();
    }

    // A sender that outruns the connection sees the buffered amount grow, hears when it fell to the low
    // threshold, and loses nothing: every message arrives, in order.
    void backPressure()
    {
        SessionPair pair;
        QVERIFY(pair.create(_engine, config(PeerRole::Host), config(PeerRole::Viewer)));
        pair.host->channel(u"bulk"_s);
        pair.host->start();
        pair.viewer->start();
        const ChannelPair bulk = openChannel(pair, u"bulk"_s);
        QVERIFY(bulk.host);

        constexpr qint64 threshold = 256 * 1024;
        constexpr int messages = 64;
        bulk.host->setLowThreshold(threshold);
        QSignalSpy low(bulk.host, &DataChannel::bufferedAmountLow);
        qint64 expected = 0;
        int inOrder = 0;
        connect(bulk.viewer, &DataChannel::received, this, [&](const QByteArray &bytes) {
            if (bytes.startsWith(QByteArray::number(inOrder) + ':'))
                ++inOrder;
        });
        qint64 peak = 0;
        for (int i = 0; i < messages; ++i) {
            QByteArray message = QByteArray::number(i) + ':';
            message.append(QByteArray(60 * 1024 - message.size(), char('a' + i % 26)));
            expected += message.size();
            QVERIFY(bulk.host->send(message));
            peak = qMax(peak, bulk.host->bufferedAmount());
        }
        QVERIFY2(peak > threshold, qPrintable(u"peak %1"_s.arg(peak)));
        QTRY_VERIFY_WITH_TIMEOUT(low.size() >= 1 && bulk.host->bufferedAmount() <= threshold, connectMs);
        QTRY_COMPARE_WITH_TIMEOUT(inOrder, messages, connectMs);
        pair.close();
    }

    // Closing returns at once; the pipelines go on a worker, and then nothing of the sessions is left:
    // no pipeline, no socket, no thread.
    void teardownLeavesNothing()
    {
        QTRY_COMPARE_WITH_TIMEOUT(_engine->pipelines(), 0, 10000);
        // What the process holds without a session (GStreamer started, earlier sessions gone).
        QTest::qWait(200);
        const int threadsBefore = TestSupport::threadCount();
        QCOMPARE(TestSupport::udpSocketCount(), 0);

        SessionPair pair;
        QVERIFY(connectWith(pair, _engine, u"control"_s));
        QVERIFY(TestSupport::udpSocketCount() > 0);
        QVERIFY(TestSupport::threadCount() > threadsBefore);
        QCOMPARE(_engine->pipelines(), 2);

        QSignalSpy closed(pair.host, &PeerSession::closed);
        QElapsedTimer clock;
        clock.start();
        pair.close();
        QVERIFY2(clock.elapsed() < 100, "closing waited for the teardown");
        QCOMPARE(closed.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(_engine->pipelines(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::udpSocketCount(), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::threadCount() <= threadsBefore, 20000);
    }

    // The application quits with sessions open: the engine ends them all and waits, within a bound, for their
    // teardown.
    void shutdownEndsEverySession()
    {
        SessionPair pair;
        QVERIFY(connectWith(pair, _engine, u"control"_s));
        QSignalSpy hostClosed(pair.host, &PeerSession::closed);
        QSignalSpy viewerClosed(pair.viewer, &PeerSession::closed);
        QVERIFY(_engine->shutdown(10000));
        QCOMPARE(hostClosed.size(), 1);
        QCOMPARE(viewerClosed.size(), 1);
        QCOMPARE(_engine->pipelines(), 0);
        QCOMPARE(TestSupport::udpSocketCount(), 0);
        pair.close();
    }

    // An offer that is not a session description is refused and changes nothing.
    void descriptionThatDoesNotParse_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::newRow("empty") << QString();
        QTest::newRow("words") << u"hello there"_s;
        QTest::newRow("no media") << u"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"_s;
    }
    void descriptionThatDoesNotParse()
    {
        QFETCH(QString, sdp);
        SessionPair pair;
        QVERIFY(pair.create(_engine, config(PeerRole::Host), config(PeerRole::Viewer)));
        pair.viewer->start();
        QSignalSpy failed(pair.viewer, &PeerSession::failed);
        QVERIFY(!pair.viewer->setRemoteDescription(u"offer"_s, sdp));
        QTest::qWait(100);
        QCOMPARE(failed.size(), 0);
        QCOMPARE(pair.viewer->state(), PeerSession::State::Connecting);
        pair.close();
    }

    // Both desks may reach each other only through a TURN server (coturn with use-auth-secret): the
    // credentials in the signaling server's form let them in, and the session connects over the relay.
    void relayOnlyThroughCoturn()
    {
        if (!TurnServerProcess::isInstalled())
            QSKIP("coturn (turnserver) is not installed");
        TurnServerProcess turn;
        QVERIFY(turn.start(TestSupport::nonLoopbackAddress(), u"relay-test-secret"_s));
        PeerSessionConfig host{
            .role = PeerRole::Host, .iceServers = {turn.iceServer(u"700000001"_s)}, .relayOnly = true};
        PeerSessionConfig viewer{
            .role = PeerRole::Viewer, .iceServers = {turn.iceServer(u"700000002"_s)}, .relayOnly = true};
        SessionPair pair;
        QVERIFY(pair.create(_engine, host, viewer));
        pair.host->channel(u"relayed"_s);
        pair.host->start();
        pair.viewer->start();
        const ChannelPair relayed = openChannel(pair, u"relayed"_s);
        QVERIFY2(relayed.host, qPrintable(turn.log().right(2000)));
        QSignalSpy text(relayed.viewer, &DataChannel::textReceived);
        QVERIFY(relayed.host->sendText(u"through the relay"_s));
        QTRY_COMPARE(text.size(), 1);
        for (const QString &candidate : pair.hostCandidates + pair.viewerCandidates)
            QVERIFY2(candidate.contains(u" typ relay"_s), qPrintable(candidate));
        QVERIFY(!pair.hostCandidates.isEmpty());
        pair.close();
        QTRY_COMPARE_WITH_TIMEOUT(_engine->pipelines(), 0, 10000);
    }

private:
    MediaEngine *_engine = nullptr;
};

MARLOX_TEST_MAIN(TestLiveMedia)
#include "tst_live_media.moc"
