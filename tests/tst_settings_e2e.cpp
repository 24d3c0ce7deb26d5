// End to end on loopback: the client registered on one real marlox-signal is moved by the Settings
// section to a second one. The identity file, both servers' view of the desk, the status chip and the
// shell's status line are checked as a user and a second desk would see them.
#include "screens/desktop_shell.h"
#include "screens/sections/settings_section.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/notice_host.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebSocket>

namespace {

const QString deskId = QStringLiteral("824631908");

QString chipText(const QWidget *root)
{
    const auto *chip = root->findChild<QWidget *>(QStringLiteral("statusChip"));
    const auto *label = chip ? chip->findChild<QLabel *>() : nullptr;
    return label ? label->text() : QString();
}

QString statusLine(const DesktopShell &shell)
{
    const auto *label = shell.findChild<QLabel *>(QStringLiteral("statusText"));
    return label ? label->text() : QString();
}

QPushButton *saveButton(const QWidget *root)
{
    for (QPushButton *button : root->findChildren<QPushButton *>())
        if (button->text().contains(QLatin1String("Reconnect")))
            return button;
    return nullptr;
}

QLineEdit *field(const QWidget *root, const QString &accessibleName)
{
    return TestSupport::findByAccessibleName<QLineEdit>(root, accessibleName);
}

} // namespace

class TestSettingsE2E : public QObject {
    Q_OBJECT

private slots:
    void moveToSecondServer();
};

void TestSettingsE2E::moveToSecondServer()
{
    SignalServerProcess first;
    SignalServerProcess second;
    QVERIFY2(first.start(), "marlox-signal did not start");
    QVERIFY2(second.start(), "marlox-signal did not start");

    QVERIFY(TestSupport::writeFile(
        TestSupport::identityFilePath(),
        QStringLiteral(R"({"deskId":"%1","signalHost":"127.0.0.1","signalPort":%2,"hostname":"test"})")
            .arg(deskId)
            .arg(first.port())
            .toUtf8()));
    DeviceIdentity::instance().resetForTests();
    SignalingService::instance().resetForTests();

    // Every connection state the service reports while the test runs, in order.
    QList<bool> reported;
    QObject recorder;
    SignalingService::instance().onConnectionChanged(&recorder, [&reported](bool connected) { reported << connected; });

    DesktopShell shell;
    shell.resize(1280, 800);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto *settings = qobject_cast<SettingsSection *>(shell.section(Section::Settings));
    QVERIFY(settings);
    QCOMPARE(chipText(settings), QStringLiteral("Connecting to Signal..."));
    QCOMPARE(statusLine(shell), QStringLiteral("Connecting..."));

    // Registered on the first server.
    QTRY_COMPARE_WITH_TIMEOUT(chipText(settings), QStringLiteral("Online & Registered"), 5000);
    QCOMPARE(statusLine(shell), QStringLiteral("Ready to connect"));
    QCOMPARE(reported, QList<bool>{true});
    {
        PeerDesk onFirst(first.desktopUrl(), QStringLiteral("111222333"), QStringLiteral("peer"));
        QTRY_VERIFY_WITH_TIMEOUT(onFirst.hasType(QStringLiteral("registered")), 5000);
        onFirst.call(deskId);
        QTRY_VERIFY_WITH_TIMEOUT(onFirst.hasType(QStringLiteral("calling")), 5000);
    }

    // The user points the client at the second server and saves.
    QTest::mouseClick(shell.findChild<QAbstractButton *>(QStringLiteral("nav:Settings")), Qt::LeftButton);
    QTRY_VERIFY(settings->isVisible());
    QLineEdit *port = field(settings, QStringLiteral("Port"));
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, QString::number(second.port()));
    QSignalSpy notices(NoticeHost::forWidget(&shell), &NoticeHost::noticeShown);
    QTest::mouseClick(saveButton(settings), Qt::LeftButton);

    const QJsonObject stored = QJsonDocument::fromJson(TestSupport::readFile(TestSupport::identityFilePath())).object();
    QCOMPARE(stored.value(QStringLiteral("signalPort")).toInteger(), qint64(second.port()));
    QCOMPARE(stored.value(QStringLiteral("signalHost")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(stored.value(QStringLiteral("deskId")).toString(), deskId);

    // While the old connection is replaced the chip and the status line keep saying online.
    QCOMPARE(chipText(settings), QStringLiteral("Online & Registered"));
    QCOMPARE(statusLine(shell), QStringLiteral("Ready to connect"));
    QVERIFY(notices.wait(1500));
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("Signaling server updated to 127.0.0.1:%1 (Reconnecting...)").arg(second.port()));
    QCOMPARE(chipText(settings), QStringLiteral("Online & Registered"));
    QCOMPARE(statusLine(shell), QStringLiteral("Ready to connect"));

    // The second server now knows the desk, and the first has let it go.
    QTRY_VERIFY_WITH_TIMEOUT(second.stderrText().contains(QStringLiteral("desk %1 registered").arg(deskId)), 5000);
    PeerDesk onSecond(second.desktopUrl(), QStringLiteral("111222334"), QStringLiteral("peer"));
    QTRY_VERIFY_WITH_TIMEOUT(onSecond.hasType(QStringLiteral("registered")), 5000);
    onSecond.call(deskId);
    QTRY_VERIFY_WITH_TIMEOUT(onSecond.hasType(QStringLiteral("calling")), 5000);
    {
        PeerDesk onFirst(first.desktopUrl(), QStringLiteral("111222335"), QStringLiteral("peer"));
        QTRY_VERIFY_WITH_TIMEOUT(onFirst.hasType(QStringLiteral("registered")), 5000);
        onFirst.call(deskId);
        QTRY_VERIFY_WITH_TIMEOUT(onFirst.hasType(QStringLiteral("call-error")), 5000);
        QVERIFY(!onFirst.hasType(QStringLiteral("calling")));
    }
    QCOMPARE(reported, QList<bool>{true});
    QCOMPARE(chipText(settings), QStringLiteral("Online & Registered"));

    // Only a failure of the new connection turns both orange.
    second.stop();
    QTRY_COMPARE_WITH_TIMEOUT(chipText(settings), QStringLiteral("Connecting to Signal..."), 5000);
    QCOMPARE(statusLine(shell), QStringLiteral("Connecting..."));
    QVERIFY(!reported.isEmpty() && reported.first() && !reported.last());
    QCOMPARE(reported.count(true), 1);
}

MARLOX_TEST_MAIN(TestSettingsE2E)
#include "tst_settings_e2e.moc"
