#include "main.h"
#include "screens/desktop_shell.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/modal_overlay.h"
#include "widgets/notice_host.h"

#include <QLineEdit>

// A marlox:// link opened in the window: what the Connect section's dial input, the selected section and
// the notice show, and that nothing reaches the signaling server.
class TestLinkOpening : public QObject {
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup() for each case; the parent is only a second owner.
    ScriptedServer *_server = nullptr;
    std::unique_ptr<MarloxDesktopApp> _app;
    // Belongs to the window in _app, so it is looked up again for each new application.
    QLineEdit *_dialInput = nullptr;

private slots:
    void init()
    {
        // Both services are singletons that outlive a case, so they are reset before anything
        // reads them.
        DeviceIdentity::instance().resetForTests();
        SignalingService::instance().resetForTests();
        // The desk talks to a server of the test's, which records whatever it is sent.
        _server = new ScriptedServer(this);
        QVERIFY(_server->listen());
        DeviceIdentity::instance().load();
        // The address has to be in place before the application is created, or it would connect
        // elsewhere.
        DeviceIdentity::instance().updateSignalServer(QStringLiteral("127.0.0.1"), _server->port());
        _app.reset(qobject_cast<MarloxDesktopApp *>(marlox_app_main()));
        QVERIFY(_app);
        _app->resize(1280, 800);
        _app->show();
        QVERIFY(QTest::qWaitForWindowExposed(_app.get()));
        QTRY_COMPARE(_server->connectionCount(), 1);
        QVERIFY(_server->sendRegistered(DeviceIdentity::instance().deskId()));
        // Without a registered connection, "the server heard nothing" would also hold for a link
        // that did try to call.
        QTRY_VERIFY(_app->home()->isSignalingConnected());
        _dialInput = _app->findChild<QLineEdit *>(QStringLiteral("dialInput"));
        QVERIFY(_dialInput);
    }

    void cleanup()
    {
        // The application goes first, while the server it is connected to still exists; the
        // service is reset once both are gone.
        _app.reset();
        delete _server;
        SignalingService::instance().resetForTests();
    }

    void openLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("dialText"); // what the dial input holds afterwards
        QTest::addColumn<QString>("notice");

        // Must equal the text openLink() types beforehand, because that test tells valid rows from
        // rejected ones by comparing with it.
        const QString kept = QStringLiteral("typed before");
        // Nine digits are shown in groups of three: 824631908 becomes 824 631 908.
        QTest::newRow("valid") << "marlox://desk/connect?id=824631908&device=macOS-Desk"
                               << "824 631 908"
                               << "Desk 824 631 908 from a link is in the dial input. Press Connect to call it.";
        QTest::newRow("valid, long form") << "marlox://desk/connect?id=123456789&device=macOS-Desk&name=Office-Mac"
                                          << "123 456 789"
                                          << "Desk 123 456 789 from a link is in the dial input. Press Connect to "
                                             "call it.";
        QTest::newRow("missing id") << "marlox://desk/connect?device=macOS-Desk" << kept
                                    << "Cannot open the link: the link carries no desk ID.";
        QTest::newRow("non-digit id") << "marlox://desk/connect?id=82463190x&device=macOS-Desk" << kept
                                      << "Cannot open the link: the desk ID in the link is not nine digits.";
        QTest::newRow("other host") << "marlox://attacker.example/connect?id=824631908" << kept
                                    << "Cannot open the link: this Marlox link does not name a desk to connect to.";
        QTest::newRow("other scheme") << "https://desk/connect?id=824631908" << kept
                                      << "Cannot open the link: it is not a Marlox link.";
        // The desk ID is a good one, so only the length can be the reason for the refusal.
        QTest::newRow("overlong") << QStringLiteral("marlox://desk/connect?id=824631908&name=") + QString(4096, u'x')
                                  << kept << "Cannot open the link: it is too long to be a Marlox link.";
    }

    void openLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, dialText);
        QFETCH(QString, notice);
        // The user was elsewhere, with something typed in the dial input.
        _dialInput->setText(QStringLiteral("typed before"));
        // Starting in another section makes the switch to Connect visible, and equally its absence
        // when a link is rejected.
        _app->home()->showSection(Section::Settings);
        QCOMPARE(_app->home()->selectedIndex(), int(Section::Settings));

        _app->openLink(link);

        QCOMPARE(_dialInput->text(), dialText);
        NoticeHost *notices = NoticeHost::forWidget(_app.get());
        QVERIFY(notices);
        QTRY_COMPARE(notices->currentText(), notice);
        // Derived from the expected text, so the rows need no column of their own for this.
        const bool valid = dialText != QLatin1String("typed before");
        QCOMPARE(_app->home()->selectedIndex(), int(valid ? Section::Connect : Section::Settings));
        if (valid)
            QTRY_VERIFY(_dialInput->hasFocus());
        else
            QCOMPARE(notices->current()->background, QColor::fromRgba(AppTheme::orange));
        // A link never places a call: no dialog opened, and the server heard nothing.
        QVERIFY(ModalOverlay::openOverlays(_app.get()).isEmpty());
        // Gives anything the link might have queued a turn before the record is checked for being
        // empty.
        QCoreApplication::processEvents();
        QCOMPARE(_server->received(), QStringList());
    }

    void linkThenConnectDialsTheGroupedId()
    {
        // The user, not the link, starts the call: pressing Connect afterwards dials as typed.
        _app->openLink(QStringLiteral("marlox://desk/connect?id=824631908&device=macOS-Desk"));
        QCOMPARE(_server->received(), QStringList());
        // Return in the dial input has the same effect as the Connect button here.
        QTest::keyClick(_dialInput, Qt::Key_Return);
        QTRY_COMPARE(_server->received().size(), 1);
        // The input holds 824 631 908 with spaces, but the frame must carry the bare digits.
        QVERIFY2(_server->received().constFirst().contains(QLatin1String("\"targetDeskId\":\"824631908\"")),
                 qPrintable(_server->received().constFirst()));
    }
};

MARLOX_TEST_MAIN(TestLinkOpening)
#include "tst_link_opening.moc"
