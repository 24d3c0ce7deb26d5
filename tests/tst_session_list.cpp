/*
 * Checks the SessionList functions and the sample records on plain data, without building a
 * widget. Apart from samples(), the checks are table-driven: a _data slot fills the rows, and Qt
 * Test runs the slot of the same name without that suffix once per row. The text tables pick a
 * sample record by index, so their expected strings depend on the order and wording of the
 * samples.
 */
#include "models/session_records.h"
#include "rules/session_list.h"
#include "support/test_main.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Reduces a list to its IDs in list order, so one comparison covers which records are left, how
// many there are and how they are ordered.
QStringList ids(const QList<ActiveSession> &sessions)
{
    QStringList list;
    for (const ActiveSession &session : sessions)
        list << session.id;
    return list;
}

// Builds a record in which only the ID and target vary. The braces fill the fields by position and
// each value is a string, so reordering fields in ActiveSession would still compile but put these
// texts in the wrong places.
ActiveSession session(const QString &id, const QString &target)
{
    return {id, target, u"SSH Tunnel"_s, u"10.0.0.1"_s, u"1m"_s, u"N/A"_s, u"5ms"_s, u"AES"_s};
}

} // namespace

class TestSessionList : public QObject {
    Q_OBJECT

private slots:
    void samples()
    {
        const QList<ActiveSession> active = sampleActiveSessions();
        QCOMPARE(ids(active), (QStringList{u"sess_991"_s, u"sess_992"_s}));
        // Comparing a whole record also covers values that the detail line leaves out, such as the
        // address, "60 FPS" and "12ms".
        QCOMPARE(active.at(0),
                 (ActiveSession{u"sess_991"_s, u"Office-PC (Windows 11)"_s, u"Remote Desktop (WebRTC H.265)"_s,
                                u"192.168.1.10"_s, u"42m 15s"_s, u"60 FPS"_s, u"12ms"_s, u"AES-256-GCM"_s}));
        QCOMPARE(active.at(1),
                 (ActiveSession{u"sess_992"_s, u"Ubuntu-Server (Ubuntu 22.04)"_s, u"SSH Tunnel"_s, u"10.0.0.15"_s,
                                u"1h 10m"_s, u"N/A (TTY)"_s, u"24ms"_s, u"SSH2 / Curve25519"_s}));
        const QList<Recording> recordings = sampleRecordings();
        QCOMPARE(recordings.size(), 3);
        QCOMPARE(recordings.at(1),
                 (Recording{u"Production Ubuntu Server Emergency Patch #1039"_s, u"Ubuntu-Server (10.0.0.15)"_s,
                            u"8m 45s"_s, u"1.2 MB"_s, u"2 days ago"_s}));
        QCOMPARE(recordings.at(2).title, u"Dev-PC Windows 10 Code Review #1035"_s);
    }

    // Each row holds a start list, the IDs to disconnect one after another, the count each of
    // those calls must return, and the IDs left at the end. The second and third columns pair up
    // by index, so they need the same length.
    void disconnect_data()
    {
        QTest::addColumn<QList<ActiveSession>>("sessions");
        QTest::addColumn<QStringList>("disconnected");
        QTest::addColumn<QList<qsizetype>>("removed");
        QTest::addColumn<QStringList>("left");
        const QList<ActiveSession> sample = sampleActiveSessions();
        QTest::newRow("the first") << sample << QStringList{u"sess_991"_s} << QList<qsizetype>{1}
                                   << QStringList{u"sess_992"_s};
        QTest::newRow("the second") << sample << QStringList{u"sess_992"_s} << QList<qsizetype>{1}
                                    << QStringList{u"sess_991"_s};
        QTest::newRow("both") << sample << QStringList{u"sess_991"_s, u"sess_992"_s} << QList<qsizetype>{1, 1}
                              << QStringList();
        // The first call returns 1 and leaves sess_992; the repeat finds no match, returns 0 and
        // leaves the list as it is.
        QTest::newRow("twice the same") << sample << QStringList{u"sess_991"_s, u"sess_991"_s} << QList<qsizetype>{1, 0}
                                        << QStringList{u"sess_992"_s};
        QTest::newRow("an unknown ID") << sample << QStringList{u"sess_000"_s} << QList<qsizetype>{0}
                                       << QStringList{u"sess_991"_s, u"sess_992"_s};
        // From a, b, a, c, disconnecting "a" must return 2 and leave b, c. Stopping at the first
        // match would return 1 and leave b, a, c.
        QTest::newRow("every record with the ID, the rest in order")
            << QList<ActiveSession>{session(u"a"_s, u"A"_s), session(u"b"_s, u"B"_s), session(u"a"_s, u"A2"_s),
                                    session(u"c"_s, u"C"_s)}
            << QStringList{u"a"_s} << QList<qsizetype>{2} << QStringList{u"b"_s, u"c"_s};
        QTest::newRow("from an empty list")
            << QList<ActiveSession>() << QStringList{u"sess_991"_s} << QList<qsizetype>{0} << QStringList();
    }

    // Inside this class the slot's name hides QObject::disconnect. The call in the loop is
    // qualified, so it reaches the function under test.
    void disconnect()
    {
        QFETCH(QList<ActiveSession>, sessions);
        QFETCH(QStringList, disconnected);
        QFETCH(QList<qsizetype>, removed);
        QFETCH(QStringList, left);
        // SessionList::disconnect edits the list it is given, so each call works on what the
        // previous one left. QFETCH made a local copy, so the table row stays unchanged.
        for (int i = 0; i < disconnected.size(); ++i)
            QCOMPARE(SessionList::disconnect(sessions, disconnected.at(i)), removed.at(i));
        QCOMPARE(ids(sessions), left);
    }

    // Both labels are checked with the same count, and a count of zero is still written out as
    // "(0)".
    void tabLabels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("history");
        QTest::newRow("at start") << 2 << u"Active (2)"_s << u"History & Recordings (2)"_s;
        QTest::newRow("three") << 3 << u"Active (3)"_s << u"History & Recordings (3)"_s;
        QTest::newRow("none") << 0 << u"Active (0)"_s << u"History & Recordings (0)"_s;
    }

    void tabLabels()
    {
        QFETCH(int, count);
        QFETCH(QString, active);
        QFETCH(QString, history);
        QCOMPARE(SessionList::activeTabLabel(count), active);
        QCOMPARE(SessionList::historyTabLabel(count), history);
    }

    void sessionTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("notice");
        QTest::newRow("Office-PC") << 0
                                   << u"Remote Desktop (WebRTC H.265) \u2022 Duration: 42m 15s \u2022 AES-256-GCM"_s
                                   << u"Disconnected session with Office-PC (Windows 11)"_s;
        QTest::newRow("Ubuntu-Server") << 1 << u"SSH Tunnel \u2022 Duration: 1h 10m \u2022 SSH2 / Curve25519"_s
                                       << u"Disconnected session with Ubuntu-Server (Ubuntu 22.04)"_s;
    }

    void sessionTexts()
    {
        QFETCH(int, index);
        QFETCH(QString, detail);
        QFETCH(QString, notice);
        const ActiveSession session = sampleActiveSessions().at(index);
        QCOMPARE(SessionList::detailLine(session), detail);
        QCOMPARE(SessionList::disconnectedNotice(session), notice);
        // Whatever the session's own protocol.
        QCOMPARE(SessionList::switchProtocol(session), u"Remote Desktop"_s);
    }

    void recordingTexts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QString>("exporting");
        QTest::newRow("#1042")
            << 0 << u"Office MacBook (macOS Sonoma) \u2022 14m 20s \u2022 42.8 MB \u2022 Yesterday, 4:15 PM"_s
            << u"Playing Office MacBook Remote Desktop Session #1042..."_s
            << u"Exporting Office MacBook Remote Desktop Session #1042 to MP4..."_s;
        QTest::newRow("#1039") << 1 << u"Ubuntu-Server (10.0.0.15) \u2022 8m 45s \u2022 1.2 MB \u2022 2 days ago"_s
                               << u"Playing Production Ubuntu Server Emergency Patch #1039..."_s
                               << u"Exporting Production Ubuntu Server Emergency Patch #1039 to MP4..."_s;
        QTest::newRow("#1035") << 2 << u"Dev-PC (192.168.1.25) \u2022 35m 10s \u2022 98.4 MB \u2022 3 days ago"_s
                               << u"Playing Dev-PC Windows 10 Code Review #1035..."_s
                               << u"Exporting Dev-PC Windows 10 Code Review #1035 to MP4..."_s;
    }

    // detailLine takes a Recording here and an ActiveSession in sessionTexts(); the argument type
    // decides which text comes out.
    void recordingTexts()
    {
        QFETCH(int, index);
        QFETCH(QString, detail);
        QFETCH(QString, playing);
        QFETCH(QString, exporting);
        const Recording recording = sampleRecordings().at(index);
        QCOMPARE(SessionList::detailLine(recording), detail);
        QCOMPARE(SessionList::playingNotice(recording), playing);
        QCOMPARE(SessionList::exportingNotice(recording), exporting);
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included here,
// after the class definition.
MARLOX_TEST_MAIN(TestSessionList)
#include "tst_session_list.moc"
