// Two real desks on two X displays and a real marlox-signal, driven as their users would: the viewer dials,
// the host accepts, the live session's media connects, the viewer ends it, and nothing of it is left on the
// host.
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/two_desks.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestTwoDesksE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString missing = TwoDesks::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void liveSessionConnectsAndEndsCleanly()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        const qint64 host = desks.host.pid();
        QCOMPARE(TestSupport::udpSocketCount(host), 0);
        const QStringList hostThreads = TestSupport::threadNames(host);

        QVERIFY(desks.call());
        // What a screen reader says of the live view: the media connected on both sides.
        const auto media = [](Desk &desk) { return desk.description(u"Live view"_s, 2000); };
        QTRY_COMPARE_WITH_TIMEOUT(media(desks.viewer), u"Live media: connected"_s, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(media(desks.host), u"Live media: connected"_s, 10000);
        QVERIFY(TestSupport::udpSocketCount(host) > 0);

        // What each kind shows in the box is its own tests' (tst_remote_desktop_e2e for the screen).
        QVERIFY(desks.viewer.press(u"End Session"_s));
        QVERIFY(desks.host.waitFor(u"Session ended by remote device."_s, 15000));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::udpSocketCount(host), 0, 10000);
        // The media's threads are gone too. What may stay: the threads the program had before the call,
        // GStreamer's clock (it lives as long as the process once GStreamer started) and idle workers of Qt's
        // and GLib's thread pools, which end by themselves.
        const auto leftOver = [&] {
            QStringList left;
            for (const QString &name : TestSupport::threadNames(host)) {
                if (!hostThreads.contains(name) && name != u"GstSystemClock"_s && name != u"Thread (pooled)"_s &&
                    !name.startsWith(u"pool-"_s))
                    left << name;
            }
            return left;
        };
        QTRY_COMPARE_WITH_TIMEOUT(leftOver(), QStringList(), 10000);
        QVERIFY(!desks.host.log().contains(u"[Media] dropped"_s));
        desks.stop();
    }
};

MARLOX_TEST_MAIN(TestTwoDesksE2E)
#include "tst_two_desks_e2e.moc"
