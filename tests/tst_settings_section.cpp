// The Settings section: the port rule, the save cycle and its notice, the switches, the status chip and
// what survives switching sections. Signaling goes to scripted servers on loopback only.
#include "rules/port_parser.h"
#include "screens/desktop_shell.h"
#include "screens/sections/settings_section.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/notice_host.h"
#include "widgets/toggle_switch.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// saveButton() recognises the button by these two texts, so a change of wording in the section has
// to be repeated here. They hold a single ampersand because they are compared with visibleText(),
// not with the raw button text.
const QString saveLabel = QStringLiteral("Save & Reconnect");
const QString busyLabel = QStringLiteral("Reconnecting...");
// The titles serve twice: as the accessible names toggle() looks up and as the texts
// labelWithText() finds for a click on the row. The position in this list is the `index` column of
// switchesToggleAlone.
const QStringList switchTitles = {QStringLiteral("Start Marlox at system login"),
                                  QStringLiteral("Keep running in system tray / menu bar"),
                                  QStringLiteral("Prefer direct WebRTC P2P (bypass relay)")};

// What the user reads on a button (a doubled ampersand shows as one).
QString visibleText(const QAbstractButton *button)
{
    // text() returns a copy, so the replacement leaves the button itself unchanged.
    QString text = button->text();
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The lookup goes by accessible name, so renaming a field for assistive tools means changing the
// names in these tests too.
QLineEdit *field(const QWidget *root, const QString &accessibleName)
{
    return TestSupport::findByAccessibleName<QLineEdit>(root, accessibleName);
}

// Accepts the idle and the busy label, so the same button is found in either phase of a save. Null
// when no button shows one of them.
QPushButton *saveButton(const QWidget *root)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        const QString text = visibleText(button);
        if (text == saveLabel || text == busyLabel)
            return button;
    }
    return nullptr;
}

ToggleSwitch *toggle(const QWidget *root, const QString &title)
{
    return TestSupport::findByAccessibleName<ToggleSwitch>(root, title);
}

// The text must match exactly, and the first match wins. Hidden labels count too.
QLabel *labelWithText(const QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Empty when the chip or its label is missing and also when the label is not visible. isVisible()
// is false until the whole chain of parents is shown, so the section needs show() before this is
// read.
QString chipText(const QWidget *root)
{
    const auto *chip = root->findChild<QWidget *>(QStringLiteral("statusChip"));
    const auto *label = chip ? chip->findChild<QLabel *>() : nullptr;
    return label && label->isVisible() ? label->text() : QString();
}

// Replaces the field's content through key events, as a user would, rather than with setText().
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    // Clears the selection even when `text` is empty. keyClicks() sends nothing for an empty
    // string, so without this key the "empty host" row of saveCycle would keep the old host.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Reads the disk on every call, so it shows what was really written rather than what
// DeviceIdentity holds in memory. Content that is no JSON object gives an empty object, whose port
// then reads as 0.
QJsonObject identityFile()
{
    return QJsonDocument::fromJson(TestSupport::readFile(TestSupport::identityFilePath())).object();
}

// The host goes into the JSON unescaped, so pass text without quotes, backslashes or place markers
// such as %2. The port is stored as a number, not as text.
void writeIdentity(const QString &host, qint64 port)
{
    const QByteArray json =
        QStringLiteral(R"({"deskId":"824631908","signalHost":"%1","signalPort":%2,"hostname":"test"})")
            .arg(host)
            .arg(port)
            .toUtf8();
    QVERIFY(TestSupport::writeFile(TestSupport::identityFilePath(), json));
    // Must follow the write: the next use of the singleton has to start from the new file, not
    // from an identity loaded earlier.
    DeviceIdentity::instance().resetForTests();
}

} // namespace

// Qt Test runs each private slot as a test, takes the rows from the slot of the same name ending
// in _data, and calls init() and cleanup() around every row. That matters here because the
// service, the identity and its file are shared by the whole process.
class TestSettingsSection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void portParsing_data();
    void portParsing();

    void fieldsShowStoredServer_data();
    void fieldsShowStoredServer();
    void accessibleAndLaidOut();

    void nothingIsCutOffAtAnyWidth_data();
    void nothingIsCutOffAtAnyWidth();
    void saveCycle_data();
    void saveCycle();
    void enterDoesNotSave();
    void switchesToggleAlone_data();
    void switchesToggleAlone();

    void chipFollowsConnection();
    void chipStaysOnlineWhileServerIsReplaced();
    void saveSurvivesSwitchingSections();
};

// The file goes before the identity is reset, so nothing of the previous row can be loaded again
// from disk. A test that needs a known server calls writeIdentity() afterwards.
void TestSettingsSection::init()
{
    SignalingService::instance().resetForTests();
    QFile::remove(TestSupport::identityFilePath());
    DeviceIdentity::instance().resetForTests();
}

// Runs after a failed test as well, so a connection one test opened does not reach into the next.
void TestSettingsSection::cleanup()
{
    SignalingService::instance().resetForTests();
}

void TestSettingsSection::portParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("port");
    // What parsePort() is expected to return for text that is not one whole number fitting in
    // qint64. A number outside the range of real ports is no reason for it: 0 and -5 come back as
    // they are.
    constexpr qint64 fallback = 4001;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();

    QTest::newRow("digits") << "8080" << qint64(8080);
    QTest::newRow("zero") << "0" << qint64(0);
    // Narrowing to 16 bits would turn 70000 into 4464 (70000 - 65536), so this row also guards the
    // width of the result.
    QTest::newRow("above 65535 is kept") << "70000" << qint64(70000);
    // With automatic base detection, as in toLongLong() with base 0, "010" would be read as 8.
    QTest::newRow("leading zeros are decimal, not octal") << "010" << qint64(10);
    QTest::newRow("blanks around") << "  4002 " << qint64(4002);
    QTest::newRow("tab and newline around") << "\t443\n" << qint64(443);
    QTest::newRow("plus") << "+22" << qint64(22);
    QTest::newRow("minus") << "-5" << qint64(-5);
    QTest::newRow("hex 0x1F") << "0x1F" << qint64(31);
    QTest::newRow("hex 0X1f") << "0X1f" << qint64(31);
    // The sign stands before the prefix and applies to the whole value: 0x10 is 16, so the result
    // is -16. The reverse order, "0x-5", is refused further down.
    QTest::newRow("signed hex") << "-0x10" << qint64(-16);
    QTest::newRow("plus hex") << "+0Xff" << qint64(255);
    QTest::newRow("hex blanks around") << " 0x50 " << qint64(80);
    // The largest qint64. The next row is greater by one and must give 4001, neither wrapping to a
    // negative number nor stopping at the maximum.
    QTest::newRow("2^63 - 1") << "9223372036854775807" << max;
    QTest::newRow("2^63") << "9223372036854775808" << fallback;
    // The negative side reaches one further than the positive: 2^63 does not fit but -2^63 does. A
    // parser that read the digits into a qint64 and negated them afterwards would fail here.
    QTest::newRow("-2^63") << "-9223372036854775808" << min;
    QTest::newRow("-2^63 - 1") << "-9223372036854775809" << fallback;
    QTest::newRow("hex 2^63 - 1") << "0x7FFFFFFFFFFFFFFF" << max;
    // As a bare 64-bit pattern this is the smallest qint64, but the text means a positive 2^63,
    // which does not fit.
    QTest::newRow("hex 2^63") << "0x8000000000000000" << fallback;
    QTest::newRow("hex -2^63") << "-0x8000000000000000" << min;
    QTest::newRow("far too long") << "123456789012345678901234567890" << fallback;
    // Longer than the 19 digits of 2^63 - 1, yet valid: the value decides, not the length of the
    // text.
    QTest::newRow("many leading zeros") << "000000000000000000000000042" << qint64(42);
    QTest::newRow("letters") << "abc" << fallback;
    QTest::newRow("digits then letter") << "80a" << fallback;
    QTest::newRow("hex digits without prefix") << "1F" << fallback;
    // Blanks are dropped at the ends only; one inside the number, after the sign or after the
    // prefix makes the text invalid.
    QTest::newRow("inner blank") << "80 80" << fallback;
    QTest::newRow("blank after sign") << "- 5" << fallback;
    QTest::newRow("blank after prefix") << "0x 1F" << fallback;
    QTest::newRow("empty") << "" << fallback;
    QTest::newRow("only blanks") << "   " << fallback;
    QTest::newRow("only sign") << "+" << fallback;
    QTest::newRow("two signs") << "+-5" << fallback;
    QTest::newRow("prefix without digits") << "0x" << fallback;
    QTest::newRow("sign after prefix") << "0x-5" << fallback;
    QTest::newRow("binary prefix") << "0b101" << fallback;
    QTest::newRow("octal prefix") << "0o17" << fallback;
    QTest::newRow("exponent") << "1e3" << fallback;
    QTest::newRow("decimal point") << "80.0" << fallback;
    QTest::newRow("digit separator") << "4_001" << fallback;
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0664\u0660\u0660\u0661") << fallback;
    // A full-width 8 and 0. QChar::isDigit() accepts them, so a parser built on it could return 80
    // here; only ASCII digits count.
    QTest::newRow("full-width digits") << QStringLiteral("\uFF18\uFF10") << fallback;
}

void TestSettingsSection::portParsing()
{
    QFETCH(QString, text);
    QFETCH(qint64, port);
    QCOMPARE(PortParser::parsePort(text), port);
}

void TestSettingsSection::fieldsShowStoredServer_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("portText");
    QTest::newRow("LAN address") << "192.168.100.200" << qint64(5005) << "5005";
    // The field shows the stored number without correcting it to a usable port.
    QTest::newRow("negative port stays as stored") << "desk.local" << qint64(-1) << "-1";
}

void TestSettingsSection::fieldsShowStoredServer()
{
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, portText);
    // The identity has to be in place before the section is built, so that its fields can start
    // from it.
    writeIdentity(host, port);

    SettingsSection section;
    section.show();
    QCOMPARE(field(&section, QStringLiteral("Signaling Host / IP"))->text(), host);
    QCOMPARE(field(&section, QStringLiteral("Port"))->text(), portText);
    // The ID written by writeIdentity(), 824631908, shown in groups of three digits.
    QVERIFY(labelWithText(&section, QStringLiteral("824 631 908")));
    // init() has reset the service and this test never connects, so this is the chip's text with
    // no connection at all.
    QCOMPARE(chipText(&section), QStringLiteral("Connecting to Signal..."));
}

void TestSettingsSection::accessibleAndLaidOut()
{
    SettingsSection section;
    section.resize(900, 800);
    section.show();
    // Positions and widths are compared below, so the window has to be on screen with its layout
    // applied first.
    QVERIFY(QTest::qWaitForWindowExposed(&section));

    QLineEdit *host = field(&section, QStringLiteral("Signaling Host / IP"));
    QLineEdit *port = field(&section, QStringLiteral("Port"));
    QVERIFY(host && port);
    // Host three quarters, Port one quarter of the row, side by side.
    QCOMPARE(host->mapTo(&section, QPoint()).y(), port->mapTo(&section, QPoint()).y());
    // The 16 pixels leave room for spacing and rounding. With a port field of 200, a host field of
    // 610 passes (off by 10) and one of 620 fails (off by 20).
    QVERIFY2(qAbs(host->width() - 3 * port->width()) <= 16,
             qPrintable(QStringLiteral("host %1, port %2").arg(host->width()).arg(port->width())));

    for (const QString &title : switchTitles) {
        ToggleSwitch *s = toggle(&section, title);
        QVERIFY2(s, qPrintable(title));
        // Asks for what a screen reader receives, which can differ from the widget's own
        // properties.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(s);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), title);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QVERIFY(iface->state().checked);
        // Masked because only the Tab part matters: StrongFocus passes too, while ClickFocus and
        // NoFocus fail.
        QCOMPARE(s->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    }

    QPushButton *save = saveButton(&section);
    QVERIFY(save);
    // Compared without visibleText(): the name read aloud must already have the single ampersand.
    QCOMPARE(QAccessible::queryAccessibleInterface(save)->text(QAccessible::Name), saveLabel);
    const auto *chipLabel = section.findChild<QWidget *>(QStringLiteral("statusChip"))->findChild<QLabel *>();
    QCOMPARE(QAccessible::queryAccessibleInterface(const_cast<QLabel *>(chipLabel))->text(QAccessible::Name),
             QStringLiteral("Connecting to Signal..."));
}

void TestSettingsSection::nothingIsCutOffAtAnyWidth_data()
{
    // Window widths the window allows, from its narrowest; the rail takes 220 of them.
    QTest::addColumn<int>("windowWidth");
    // With the rail taken off, the narrowest case leaves the section 500 pixels (720 - 220).
    for (const int width : {720, 760, 800, 900, 1034, 1280, 1600})
        QTest::addRow("%d", width) << width;
}

void TestSettingsSection::nothingIsCutOffAtAnyWidth()
{
    QFETCH(int, windowWidth);
    // The window is made as wide as the section would be inside the shell, so no shell or rail is
    // needed: a window width of 900 gives 680.
    ScreenFixture screen({windowWidth - 220, 800});
    auto *section = new SettingsSection(screen.window());
    section->resize(screen.window()->size());
    QVERIFY(screen.show());
    FIND_REQUIRED(QScrollArea, scroll, section, u"settingsScroll"_s);
    // Lets pending layout requests run; otherwise the widths below could be those from before the
    // resize.
    QCoreApplication::processEvents();
    // Measured against the viewport, since a scroll area clips content that is too wide instead of
    // letting it show as an error.
    const QStringList cut = TestSupport::cutOffOnTheRight(scroll->widget(), scroll->viewport());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    // The chip's text is shown whole, never cut with an ellipsis.
    FIND_REQUIRED(QLabel, chipText, section, u"statusChipText"_s);
    QVERIFY2(chipText->width() >= chipText->fontMetrics().horizontalAdvance(chipText->text()),
             qPrintable(QString::number(chipText->width())));
}

void TestSettingsSection::saveCycle_data()
{
    // "{port}" stands for the port of the scripted server the test starts.
    QTest::addColumn<QString>("hostText");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // The first two columns are typed, the last two are what must be stored. Blanks are dropped on
    // the way to the file but stay in the fields.
    QTest::newRow("blanks around both") << "  127.0.0.1  "
                                        << " {port} "
                                        << "127.0.0.1"
                                        << "{port}";
    QTest::newRow("letters give 4001") << "127.0.0.1"
                                       << "abc"
                                       << "127.0.0.1"
                                       << "4001";
    QTest::newRow("hex port") << "127.0.0.1"
                              << "0x1F"
                              << "127.0.0.1"
                              << "31";
    // An empty host is stored as empty, while the service keeps the host it already had.
    QTest::newRow("empty host") << ""
                                << "{port}"
                                << ""
                                << "{port}";
}

void TestSettingsSection::saveCycle()
{
    QFETCH(QString, hostText);
    QFETCH(QString, portText);
    QFETCH(QString, host);
    QFETCH(QString, port);
    ScriptedServer server;
    QVERIFY(server.listen());
    const QString serverPort = QString::number(server.port());
    // The rows are built before a server exists, so its port is filled in here, in the typed text
    // and in the expected one. " {port} " keeps its blanks.
    portText.replace(QStringLiteral("{port}"), serverPort);
    port.replace(QStringLiteral("{port}"), serverPort);
    // The client starts out pointed at the scripted server, so an empty host keeps it there.
    writeIdentity(QStringLiteral("127.0.0.1"), server.port());
    // Only configured, not connected, so a connection counted at the end comes from the save.
    SignalingService::instance().configure(QStringLiteral("824631908"), QStringLiteral("127.0.0.1"), server.port());

    SettingsSection section;
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    QLineEdit *hostField = field(&section, QStringLiteral("Signaling Host / IP"));
    QLineEdit *portField = field(&section, QStringLiteral("Port"));
    QPushButton *save = saveButton(&section);
    typeInto(hostField, hostText);
    typeInto(portField, portText);
    NoticeHost *notices = NoticeHost::forWidget(&section);
    // Set up before the click, so that a notice shown too early would be caught by the isEmpty()
    // check below.
    QSignalSpy shown(notices, &NoticeHost::noticeShown);

    QElapsedTimer clock;
    // Started before the click, so the measured time covers the whole busy phase.
    clock.start();
    QTest::mouseClick(save, Qt::LeftButton);

    // Busy at once, and the identity file is already written.
    QVERIFY(!save->isEnabled());
    // The click is handled before mouseClick() returns, so these checks need no waiting and would
    // fail if the busy state or the write came later.
    QCOMPARE(visibleText(save), busyLabel);
    QCOMPARE(identityFile().value(QStringLiteral("signalHost")).toString(), host);
    QCOMPARE(QString::number(identityFile().value(QStringLiteral("signalPort")).toInteger()), port);
    QCOMPARE(identityFile().value(QStringLiteral("deskId")).toString(), QStringLiteral("824631908"));
    // The identity in memory has to agree with the file just read.
    QCOMPARE(DeviceIdentity::instance().signalPort(), port.toLongLong());

    // A second press while busy is impossible.
    typeInto(portField, QStringLiteral("9999"));
    // If this press went through, the file would hold 9999 instead of the port saved first.
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(QString::number(identityFile().value(QStringLiteral("signalPort")).toInteger()), port);
    // Puts the typed text back for the check of the fields at the end.
    typeInto(portField, portText);

    // The notice belongs to the end of the busy phase, not to the click.
    QVERIFY(shown.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 1500);
    // The button must stay busy for at least 595 ms, even though the file was written at once.
    QVERIFY2(clock.elapsed() >= 595, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(visibleText(save), saveLabel);

    const QString expected = QStringLiteral("Signaling server updated to %1:%2 (Reconnecting...)").arg(host, port);
    QTRY_COMPARE_WITH_TIMEOUT(notices->currentText(), expected, 500);
    // Exactly one notice: the second press must not have queued another.
    QCOMPARE(shown.size(), 1);
    // The event loop does not run between here and the last check of the notice, so its 4000 ms
    // cannot run out while the pointer is in use.
    const Notice *notice = notices->current();
    QVERIFY(notice->floating);
    QCOMPARE(notice->icon, QStringLiteral("check_circle"));
    QVERIFY(notice->borderColor.isValid());
    // Colours are checked loosely, a greenish icon on a dark background (lightness runs from 0 to
    // 255), so the exact shades may change.
    QVERIFY(notice->iconColor.green() > notice->iconColor.red());
    QVERIFY(notice->background.lightness() < 60);
    QCOMPARE(notice->durationMs, 4000);

    // The fields keep what the user typed, blanks included.
    QCOMPARE(hostField->text(), hostText);
    QCOMPARE(portField->text(), portText);

    // The service was pointed at the new server and reconnected to it.
    QCOMPARE(SignalingService::instance().port(), port.toLongLong());
    // Only these rows end at the scripted server; ports 4001 and 31 have no server of this test to
    // ask.
    if (port == serverPort) {
        QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() >= 1, 3000);
        QCOMPARE(QUrlQuery(server.requestUrl()).queryItemValue(QStringLiteral("deskId")), QStringLiteral("824631908"));
    }
}

void TestSettingsSection::enterDoesNotSave()
{
    writeIdentity(QStringLiteral("127.0.0.1"), 4555);
    // Kept as raw bytes, so a rewrite that changed only the formatting would be noticed too.
    const QByteArray before = TestSupport::readFile(TestSupport::identityFilePath());
    SettingsSection section;
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    for (const QString &name : {QStringLiteral("Signaling Host / IP"), QStringLiteral("Port")}) {
        QLineEdit *edit = field(&section, name);
        // Differs from the stored host and from the stored port 4555, so a save from either field
        // would change the file.
        typeInto(edit, QStringLiteral("4666"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return and the keypad's Enter are separate keys in Qt, and neither may save.
        QTest::keyClick(edit, Qt::Key_Enter);
        // A save disables the button at once, so an enabled button shows that none began.
        QVERIFY(saveButton(&section)->isEnabled());
        QCOMPARE(TestSupport::readFile(TestSupport::identityFilePath()), before);
    }
}

void TestSettingsSection::switchesToggleAlone_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("how");
    // Three switches in four ways give twelve rows, each with a fresh section.
    for (int i = 0; i < switchTitles.size(); ++i)
        for (const char *how : {"switch", "row", "space", "accessibility action"})
            QTest::addRow("%s by %s", qPrintable(switchTitles[i]), how) << i << QString::fromLatin1(how);
}

void TestSettingsSection::switchesToggleAlone()
{
    QFETCH(int, index);
    QFETCH(QString, how);
    SettingsSection section;
    section.show();
    QVERIFY(QTest::qWaitForWindowExposed(&section));
    QList<ToggleSwitch *> switches;
    for (const QString &title : switchTitles)
        switches << toggle(&section, title);
    for (ToggleSwitch *s : switches)
        QVERIFY(s && s->isChecked()); // all on at every start

    ToggleSwitch *target = switches[index];
    const auto flip = [&] {
        if (how == QLatin1String("switch")) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (how == QLatin1String("row")) {
            QLabel *title = labelWithText(&section, switchTitles[index]);
            QVERIFY(title);
            // Clicks just inside the left edge at half height, where the text begins, however far
            // the label stretches to the right.
            QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(4, title->height() / 2));
        } else if (how == QLatin1String("space")) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Space);
        } else {
            TestSupport::activate(target, TestSupport::Activation::AccessibleAction);
        }
    };
    flip();
    // Only the chosen switch may be off: for index 1 the expected states are on, off, on.
    for (int i = 0; i < switches.size(); ++i)
        QCOMPARE(switches[i]->isChecked(), i != index);
    // The state told to assistive tools has to change together with the widget.
    QVERIFY(!QAccessible::queryAccessibleInterface(target)->state().checked);
    flip();
    for (ToggleSwitch *s : switches)
        QVERIFY(s->isChecked());

    // A fresh section (a restart) has all three on again.
    flip();
    // The first section is still alive with one switch off, so a state shared between sections
    // would show here.
    SettingsSection again;
    for (const QString &title : switchTitles)
        QVERIFY(toggle(&again, title)->isChecked());
}

void TestSettingsSection::chipFollowsConnection()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    SignalingService &signaling = SignalingService::instance();
    signaling.configure(QStringLiteral("824631908"), QStringLiteral("127.0.0.1"), server.port());
    signaling.connect();

    SettingsSection section;
    section.show();
    // Connecting has begun, but no event has been processed for it, so the chip must not turn
    // green on the attempt alone.
    QCOMPARE(chipText(&section), QStringLiteral("Connecting to Signal..."));

    // The server can send only once the client's socket is open.
    QTRY_VERIFY_WITH_TIMEOUT(server.isOpen(), 3000);
    QVERIFY(server.sendText(QStringLiteral(R"({"type":"registered","deskId":"824631908","totalOnline":1})")));
    QTRY_COMPARE_WITH_TIMEOUT(chipText(&section), QStringLiteral("Online & Registered"), 3000);

    // Drops the connection from the server's side; nobody asks the client to leave, so it has to
    // come back by itself.
    server.abortClient();
    QTRY_COMPARE_WITH_TIMEOUT(chipText(&section), QStringLiteral("Connecting to Signal..."), 3000);

    // A section that first appears while connected starts green without waiting for an event.
    QTRY_VERIFY_WITH_TIMEOUT(server.connectionCount() >= 2 && server.isOpen(), 6000);
    QVERIFY(server.sendText(QStringLiteral(R"({"type":"registered","deskId":"824631908","totalOnline":1})")));
    // Waits for the service rather than for a chip, because the next section must be created when
    // the connection already stands.
    QTRY_VERIFY_WITH_TIMEOUT(signaling.isConnected(), 3000);
    SettingsSection later;
    later.show();
    // Compared once, without retrying: the text has to be right at the first showing.
    QCOMPARE(chipText(&later), QStringLiteral("Online & Registered"));
}

void TestSettingsSection::chipStaysOnlineWhileServerIsReplaced()
{
    ScriptedServer first;
    ScriptedServer second;
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    writeIdentity(QStringLiteral("127.0.0.1"), first.port());
    SignalingService &signaling = SignalingService::instance();
    signaling.configure(QStringLiteral("824631908"), QStringLiteral("127.0.0.1"), first.port());
    signaling.connect();

    SettingsSection section;
    section.show();
    QTRY_VERIFY_WITH_TIMEOUT(first.isOpen(), 3000);
    QVERIFY(first.sendText(QStringLiteral(R"({"type":"registered","deskId":"824631908","totalOnline":1})")));
    QTRY_COMPARE_WITH_TIMEOUT(chipText(&section), QStringLiteral("Online & Registered"), 3000);

    typeInto(field(&section, QStringLiteral("Port")), QString::number(second.port()));
    QTest::mouseClick(saveButton(&section), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(second.isOpen(), 3000);
    // Both conditions are needed before the chip is read: the new connection open and the old one
    // closed. Otherwise the drop that must go unreported might still lie ahead.
    QTRY_VERIFY_WITH_TIMEOUT(!first.isOpen(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(saveButton(&section)->isEnabled(), 1500);
    // The old connection went away without a report, and the new one has not spoken yet.
    QCOMPARE(chipText(&section), QStringLiteral("Online & Registered"));

    // Losing the new connection does change the chip, which shows that it follows the second
    // server and was not merely stuck on its old text.
    second.abortClient();
    QTRY_COMPARE_WITH_TIMEOUT(chipText(&section), QStringLiteral("Connecting to Signal..."), 3000);
}

void TestSettingsSection::saveSurvivesSwitchingSections()
{
    ScriptedServer server;
    QVERIFY(server.listen());
    writeIdentity(QStringLiteral("127.0.0.1"), server.port());

    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    // The shell hands out its own section, so the test works on the same object the navigation
    // shows and hides.
    auto *settings = qobject_cast<SettingsSection *>(shell.section(Section::Settings));
    QVERIFY(settings);
    auto *toSettings = shell.findChild<QAbstractButton *>(QStringLiteral("nav:Settings"));
    auto *toConnect = shell.findChild<QAbstractButton *>(QStringLiteral("nav:Connect"));
    QVERIFY(toSettings && toConnect);

    QTest::mouseClick(toSettings, Qt::LeftButton);
    QTRY_VERIFY(settings->isVisible());
    QCOMPARE(field(settings, QStringLiteral("Port"))->text(), QString::number(server.port()));
    typeInto(field(settings, QStringLiteral("Port")), QStringLiteral("4777"));
    QSignalSpy shown(NoticeHost::forWidget(&shell), &NoticeHost::noticeShown);
    QTest::mouseClick(saveButton(settings), Qt::LeftButton);
    // Follows the save without any wait, so the section is hidden while the button is still busy.
    QTest::mouseClick(toConnect, Qt::LeftButton);
    QVERIFY(!settings->isVisible());

    // The busy phase has to finish and report although its section is hidden.
    QVERIFY(shown.wait(1500));
    QCOMPARE(shown.first().first().toString(),
             QStringLiteral("Signaling server updated to 127.0.0.1:4777 (Reconnecting...)"));
    // The notice is read from the shell's host, where it stays visible after the section has gone
    // from view.
    QCOMPARE(NoticeHost::forWidget(&shell)->currentText(), shown.first().first().toString());

    QTest::mouseClick(toSettings, Qt::LeftButton);
    QTRY_VERIFY(settings->isVisible());
    // The button returned to idle while hidden, so coming back must not find it stuck in the busy
    // state.
    QVERIFY(saveButton(settings)->isEnabled());
    QCOMPARE(visibleText(saveButton(settings)), saveLabel);
    // The typed port survives the switch because the section is kept, not rebuilt, and the file
    // holds the same number.
    QCOMPARE(field(settings, QStringLiteral("Port"))->text(), QStringLiteral("4777"));
    QCOMPARE(identityFile().value(QStringLiteral("signalPort")).toInteger(), 4777);
}

MARLOX_TEST_MAIN(TestSettingsSection)
#include "tst_settings_section.moc"
