/*
 * Checks how a device list is narrowed by an OS key and a search text, and which texts the chips,
 * the header line and the cards show. Each test is paired with a function ending in _data: Qt Test
 * calls that one first to fill a table, then runs the test once per row, and QFETCH reads the
 * columns by name. The filter rows draw on two lists, the shared sample devices and a local one
 * with awkward spellings. No state passes from one row to the next.
 */
#include "models/device_model.h"
#include "rules/device_filter.h"
#include "support/test_main.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Besides the sample rows: a lower-case OS key, an address with capitals, a name beyond ASCII.
QList<ManagedDevice> mixedDevices()
{
    // Expected lists in filtered_data() follow this order. Names must stay unique, because
    // filtered() decides by name whether a single device should pass. FREEBSD matches none of the
    // three OS keys.
    return {
        {u"Studio-Mac"_s, u"macos"_s, u"Studio.LAN"_s},
        {u"ÖL-Server"_s, u"Linux"_s, u"10.1.1.1"_s},
        {u"Kiosk"_s, u"windows"_s, u"192.168.7.7"_s},
        {u"Router"_s, u"FREEBSD"_s, u"10.0.0.1"_s},
    };
}

// Keeps the order of the devices, so comparing the result also checks that filtering does not
// reorder them.
QStringList names(const QList<ManagedDevice> &devices)
{
    QStringList list;
    for (const ManagedDevice &device : devices)
        list << device.name;
    return list;
}

} // namespace

class TestDeviceFilter : public QObject {
    Q_OBJECT

private slots:
    // The sample column picks the list: true for sampleManagedDevices(), false for mixedDevices().
    // The OS key and the search text must both let a device through; the key ALL and an empty
    // search text each let everything through.
    void filtered_data()
    {
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QString>("filterKey");
        QTest::addColumn<QString>("searchQuery");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{u"Office-PC"_s, u"Dev-PC"_s, u"Ubuntu-Server"_s, u"Backup-Server"_s};
        QTest::newRow("all, no search") << true << u"ALL"_s << QString() << all;
        QTest::newRow("Windows") << true << u"WINDOWS"_s << QString() << QStringList{u"Office-PC"_s, u"Dev-PC"_s};
        QTest::newRow("Linux") << true << u"LINUX"_s << QString()
                               << QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s};
        QTest::newRow("macOS: none of the samples") << true << u"MACOS"_s << QString() << QStringList();
        QTest::newRow("server") << true << u"ALL"_s << u"server"_s
                                << QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s};
        QTest::newRow("pc: the name ignores case")
            << true << u"ALL"_s << u"pc"_s << QStringList{u"Office-PC"_s, u"Dev-PC"_s};
        QTest::newRow("PC in capitals too") << true << u"ALL"_s << u"PC"_s << QStringList{u"Office-PC"_s, u"Dev-PC"_s};
        QTest::newRow("10.0.0 by address")
            << true << u"ALL"_s << u"10.0.0"_s << QStringList{u"Ubuntu-Server"_s, u"Backup-Server"_s};
        QTest::newRow("192.168.1.2") << true << u"ALL"_s << u"192.168.1.2"_s << QStringList{u"Dev-PC"_s};
        QTest::newRow("192.168.1.1 is also in .10")
            << true << u"ALL"_s << u"192.168.1.1"_s << QStringList{u"Office-PC"_s};
        QTest::newRow("Linux and backup") << true << u"LINUX"_s << u"backup"_s << QStringList{u"Backup-Server"_s};
        QTest::newRow("Windows and server") << true << u"WINDOWS"_s << u"server"_s << QStringList();
        // Blanks count as part of the search text. Trimming " server" or "dev " would make them
        // match names, and these three rows would fail.
        QTest::newRow("a single blank hides all") << true << u"ALL"_s << u" "_s << QStringList();
        QTest::newRow("never trimmed: leading blank") << true << u"ALL"_s << u" server"_s << QStringList();
        QTest::newRow("never trimmed: trailing blank") << true << u"ALL"_s << u"dev "_s << QStringList();
        QTest::newRow("the OS is not searched") << true << u"ALL"_s << u"windows"_s << QStringList();
        // Only the device's OS is compared without regard to case. The key has to arrive in
        // capitals.
        QTest::newRow("a key is matched exactly") << true << u"Windows"_s << QString() << QStringList();

        QTest::newRow("lower-case OS matches its key")
            << false << u"MACOS"_s << QString() << QStringList{u"Studio-Mac"_s};
        QTest::newRow("mixed-case OS too") << false << u"LINUX"_s << QString() << QStringList{u"ÖL-Server"_s};
        QTest::newRow("an unknown family only under All")
            << false << u"ALL"_s << u"router"_s << QStringList{u"Router"_s};
        // Unlike the name, the address is compared as typed: studio.lan misses Studio.LAN, while
        // o.LAN is found in it.
        QTest::newRow("address is case-sensitive: no") << false << u"ALL"_s << u"studio.lan"_s << QStringList();
        QTest::newRow("address is case-sensitive: yes")
            << false << u"ALL"_s << u"o.LAN"_s << QStringList{u"Studio-Mac"_s};
        // Needs Unicode case conversion; an ASCII-only one would leave the capital Ö and miss the
        // match.
        QTest::newRow("name lower-cased beyond ASCII") << false << u"ALL"_s << u"öl"_s << QStringList{u"ÖL-Server"_s};
        QTest::newRow("name and address both count")
            << false << u"ALL"_s << u"10."_s << QStringList{u"ÖL-Server"_s, u"Router"_s};
    }

    void filtered()
    {
        QFETCH(bool, sample);
        QFETCH(QString, filterKey);
        QFETCH(QString, searchQuery);
        QFETCH(QStringList, shown);
        const QList<ManagedDevice> devices = sample ? sampleManagedDevices() : mixedDevices();
        QCOMPARE(names(DeviceFilter::filtered(devices, filterKey, searchQuery)), shown);
        // One device at a time agrees with the list.
        for (const ManagedDevice &device : devices)
            QCOMPARE(DeviceFilter::passes(device, filterKey, searchQuery), shown.contains(device.name));
    }

    void chipLabels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("allLabel");
        // Only the count in the All label varies between rows; zero gets no special text.
        QTest::newRow("the sample rows") << 4 << u"All (4)"_s;
        QTest::newRow("none") << 0 << u"All (0)"_s;
        QTest::newRow("a longer list") << 12 << u"All (12)"_s;
    }

    void chipLabels()
    {
        QFETCH(int, count);
        QFETCH(QString, allLabel);
        const QList<DeviceFilter::Chip> chips = DeviceFilter::chips(count);
        // Checked first because a failed QCOMPARE leaves the function, so the at() calls below
        // cannot run past the end of a shorter list.
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips.at(0).key, u"ALL"_s);
        QCOMPARE(chips.at(0).label, allLabel);
        // The OS labels are fixed texts, whatever the list holds.
        QCOMPARE(chips.at(1).key, u"WINDOWS"_s);
        QCOMPARE(chips.at(1).label, u"Windows (2)"_s);
        QCOMPARE(chips.at(2).key, u"LINUX"_s);
        QCOMPARE(chips.at(2).label, u"Linux (2)"_s);
        QCOMPARE(chips.at(3).key, u"MACOS"_s);
        QCOMPARE(chips.at(3).label, u"macOS (1)"_s);
        QCOMPARE(DeviceFilter::headerLine(count), u"%1 computers connected to this Marlox Torvane client"_s.arg(count));
    }

    void cardTexts_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("windows");
        QTest::newRow("WINDOWS") << u"WINDOWS"_s << u"WINDOWS \u2022 192.168.1.10"_s << true;
        // Case is ignored when deciding whether it is Windows, but the detail line keeps the
        // stored spelling.
        QTest::newRow("stored text shown unchanged") << u"windows"_s << u"windows \u2022 192.168.1.10"_s << true;
        QTest::newRow("LINUX") << u"LINUX"_s << u"LINUX \u2022 192.168.1.10"_s << false;
        QTest::newRow("MACOS") << u"MACOS"_s << u"MACOS \u2022 192.168.1.10"_s << false;
        QTest::newRow("anything else") << u"Plan 9"_s << u"Plan 9 \u2022 192.168.1.10"_s << false;
    }

    void cardTexts()
    {
        QFETCH(QString, os);
        QFETCH(QString, detail);
        QFETCH(bool, windows);
        const ManagedDevice device{u"Office-PC"_s, os, u"192.168.1.10"_s};
        QCOMPARE(DeviceFilter::detailLine(device), detail);
        QCOMPARE(DeviceFilter::isWindows(device), windows);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
MARLOX_TEST_MAIN(TestDeviceFilter)
#include "tst_device_filter.moc"
