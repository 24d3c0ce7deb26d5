/*
 * Builds the whole application window through marlox_app_main and drives its DesktopShell as a
 * user, a keyboard and a screen reader would. Widgets are found by object name, such as "nav:"
 * plus a label for the rail items. DeviceIdentity and SignalingService are singletons that outlive
 * each window, so init resets both before it builds one, and cleanup destroys the window before it
 * resets the service again. The connection tests replace that window with their own, one of them
 * against a real local server process.
 */
#include "main.h"
#include "screens/desktop_shell.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QWebSocket>

#include <functional>

class TestDesktopShell : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> _app;
    // Points into the widget tree that _app owns, so it has to be fetched again whenever _app is
    // rebuilt.
    DesktopShell *_shell = nullptr;

    // Returns null when no rail item has that label. The label is the untranslated text of the
    // section table, spaces and brackets included, as in "Terminal (SSH)".
    QAbstractButton *navItem(const QString &label) const
    {
        return _shell->findChild<QAbstractButton *>(QStringLiteral("nav:") + label);
    }
    QString statusText() const { return statusTextOf(_shell); }
    // Static and given its root, so that it also serves a window that is not held in _app.
    static QString statusTextOf(QWidget *root)
    {
        return root->findChild<QLabel *>(QStringLiteral("statusText"))->text();
    }

private slots:
    void init()
    {
        // Both singletons are reset before the window is built, because the shell hands the
        // identity's server and desk ID to the service.
        DeviceIdentity::instance().resetForTests();
        SignalingService::instance().resetForTests();
        _app.reset(marlox_app_main());
        _app->resize(1280, 800);
        _app->show();
        // Mouse clicks, focus and grabbed pixels need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(_app.get()));
        _shell = _app->findChild<DesktopShell *>();
        QVERIFY(_shell);
    }

    void cleanup()
    {
        // The window goes first, so no widget is left to react while the service is reset.
        _app.reset();
        SignalingService::instance().resetForTests();
    }

    void frameAtStart()
    {
        QCOMPARE(_app->windowTitle(), QStringLiteral("Marlox \u2014 Connect. Monitor. Control."));
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(_shell->selectedIndex(), 0);
        QVERIFY(navItem(QStringLiteral("Connect"))->isChecked());
        QCOMPARE(statusText(), QStringLiteral("Connecting..."));
        QCOMPARE(_shell->findChild<QWidget *>(QStringLiteral("navigationRail"))->width(), 220);
        // The shell pointed the service at the identity's server and desk.
        QCOMPARE(SignalingService::instance().deskId(), DeviceIdentity::instance().deskId());
        QCOMPARE(SignalingService::instance().host(), DeviceIdentity::instance().signalHost());
        QCOMPARE(_shell->devices().size(), 4);
        QCOMPARE(_shell->devices().at(2), (ManagedDevice{QStringLiteral("Ubuntu-Server"), QStringLiteral("LINUX"),
                                                         QStringLiteral("10.0.0.15")}));
    }

    void railItemsShowTheirSections_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("index");
        QTest::addColumn<TestSupport::Activation>("how");
        // Every section is paired with every way of pressing, which gives 3 × sectionCount rows.
        for (const auto how : {TestSupport::Activation::Click, TestSupport::Activation::Keyboard,
                               TestSupport::Activation::AccessibleAction}) {
            for (int i = 0; i < DesktopShell::sectionCount; ++i) {
                const char *label = DesktopShell::sectionTable[i].label;
                QTest::addRow("%s, %s", label, TestSupport::activationName(how))
                    << QString::fromLatin1(label) << i << how;
            }
        }
    }

    void railItemsShowTheirSections()
    {
        QFETCH(QString, label);
        QFETCH(int, index);
        QFETCH(TestSupport::Activation, how);
        auto *stack = _shell->findChild<QStackedWidget *>(QStringLiteral("sectionStack"));
        QAbstractButton *item = navItem(label);
        QVERIFY(item);
        // To screen readers one of a group of choices, named by its label, pressable, checked when shown.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        QCOMPARE(accessible->role(), QAccessible::RadioButton);
        QCOMPARE(accessible->text(QAccessible::Name), label);
        QVERIFY(accessible->actionInterface());

        // Another section first, so that every row changes what is shown.
        QTest::mouseClick(navItem(index == 1 ? QStringLiteral("Connect") : QStringLiteral("Devices")), Qt::LeftButton);
        TestSupport::activate(item, how);
        // The accessible interface was queried before the press, so this also shows that it
        // reports the live state and not the state at the time of the query.
        QVERIFY(accessible->state().checked);
        QCOMPARE(_shell->selectedIndex(), index);
        QCOMPARE(stack->currentWidget(), _shell->section(Section(index)));
        QVERIFY(_shell->section(Section(index))->isVisible());
        // Asking for the other sections must not move the selection, which the check after the
        // loop confirms.
        for (int i = 0; i < DesktopShell::sectionCount; ++i)
            QVERIFY(_shell->section(Section(i)));
        QVERIFY(item->isChecked());
        // Pressing the selected item again changes nothing.
        TestSupport::activate(item, how);
        QCOMPARE(_shell->selectedIndex(), index);
        QVERIFY(item->isChecked());
    }

    void statusLineFollowsTheRealServer()
    {
        SignalServerProcess server;
        QVERIFY(server.start());
        // A fresh window whose identity points at the local server.
        _app.reset();
        SignalingService::instance().resetForTests();
        DeviceIdentity::instance().resetForTests();
        // The file is written after the reset and before marlox_app_main, so that the new window
        // starts from it. The port goes in without quotes, as a JSON number.
        QVERIFY(
            TestSupport::writeFile(TestSupport::identityFilePath(),
                                   QStringLiteral(R"({"deskId":"824631908","signalHost":"127.0.0.1","signalPort":%1})")
                                       .arg(server.port())
                                       .toUtf8()));
        _app.reset(marlox_app_main());
        _app->show();
        _shell = _app->findChild<DesktopShell *>();
        auto *dot = _shell->findChild<QWidget *>(QStringLiteral("statusDot"));
        QCOMPARE(statusText(), QStringLiteral("Connecting..."));
        // Grabbed now because the wait below runs the event loop, after which the dot may already
        // have changed colour.
        const QColor orange = dot->grab().toImage().pixelColor(4, 4);

        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Ready to connect"), 5000);
        QVERIFY(_shell->isSignalingConnected());
        const QColor green = dot->grab().toImage().pixelColor(4, 4);
        QCOMPARE(green.name(), QStringLiteral("#00f076"));
        QCOMPARE(orange.name(), QStringLiteral("#ff9800"));

        QVERIFY(server.stop());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Connecting..."), 3000);
        // And back once the server is there again (the service retries every 4 s).
        QVERIFY(server.start({QStringLiteral("--port"), QString::number(SignalingService::instance().port())}));
        // Ten seconds leave room for two retries 4 s apart, so one missed attempt does not fail
        // the test.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Ready to connect"), 10000);
    }

    // The content is made in the window it goes into, as the program does, and the signaling connection
    // starts only once that window has painted its first frame.
    void contentIsMadeInItsWindowAndConnectsAfterTheFirstFrame()
    {
        _app.reset();
        SignalingService::instance().resetForTests();
        // Runs pending deleteLater calls before the list is taken. A socket freed later could
        // leave its address to a new one, which would then pass for an earlier socket.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWebSocket *> earlier = SignalingService::instance().findChildren<QWebSocket *>();
        // Compares addresses only and never dereferences the earlier sockets, so it stays valid if
        // the service deletes one of them.
        const auto newSocket = [&earlier] {
            for (QWebSocket *socket : SignalingService::instance().findChildren<QWebSocket *>()) {
                if (!earlier.contains(socket))
                    return true;
            }
            return false;
        };
        QMainWindow window;
        window.resize(1280, 800);
        QWidget *content = marlox_app_main(&window);
        QCOMPARE(content->parentWidget(), &window);
        QCOMPARE(window.windowTitle(), MarloxDesktopApp::title());
        window.setCentralWidget(content);
        QCOMPARE(content->parentWidget(), &window);
        // Gives a connection that starts too early the chance to show itself; without this turn of
        // the event loop the next check would prove little.
        QCoreApplication::processEvents();
        QVERIFY(!newSocket());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(newSocket());
        // Reads from content, since _shell belonged to the window destroyed at the top of this
        // test.
        QCOMPARE(statusTextOf(content), QStringLiteral("Connecting..."));
    }

    void tabStartsAtTheRailAndSkipsContainers()
    {
        _shell->window()->activateWindow();
        QTRY_VERIFY(_shell->window()->isActiveWindow());
        // With nothing focused, the first Tab goes to the start of the focus chain instead of to
        // the neighbour of some widget.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QTest::keyClick(_shell->window(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(navItem(QStringLiteral("Connect"))));
        // Every stop on the way round is a control, never a scroll area or a panel.
        QWidget *start = QApplication::focusWidget();
        // Sixty presses bound the walk; it ends sooner when the focus is back at the rail item it
        // started from.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            // A bare QWidget reports QWidget's own meta-object. So does a subclass without
            // Q_OBJECT, which therefore counts as a panel here too.
            QVERIFY2(!qobject_cast<QAbstractScrollArea *>(focused) &&
                         focused->metaObject() != &QWidget::staticMetaObject,
                     focused->metaObject()->className());
            if (focused == start)
                break;
        }
    }

    void noWidgetCarriesAStyleSheetOfItsOwn()
    {
        for (int i = 0; i < DesktopShell::sectionCount; ++i)
            QVERIFY(_shell->section(Section(i)));
        // styleSheet() returns only what was set on that very widget, so a sheet set on the
        // application or on _app does not trip this check.
        for (const QWidget *widget : _app->findChildren<QWidget *>())
            QVERIFY2(widget->styleSheet().isEmpty(), qPrintable(widget->objectName()));
    }

    // Whatever a screen reader can act on carries a name a person would say: never empty, never the
    // ligature of an icon ("content_copy"), in every section and on the rail.
    void everyControlIsNamed()
    {
        // Matches lower-case words joined by at least one underscore: "content_copy" matches,
        // while "Connect" and "Copy ID" do not.
        static const QRegularExpression glyphName(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+$"));
        QStringList unnamed;
        int controls = 0;
        // Walks the accessibility tree depth first. It is a std::function because the lambda has
        // to call itself by name, and a null or invisible node ends its whole branch.
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            if (!node || node->state().invisible)
                return;
            if (node->actionInterface() && !node->actionInterface()->actionNames().isEmpty()) {
                ++controls;
                const QString name = node->text(QAccessible::Name);
                if (name.trimmed().isEmpty() || glyphName.match(name).hasMatch()) {
                    QObject *object = node->object();
                    // An accessible node need not have a QObject behind it, hence the guards
                    // around the class and object names.
                    unnamed << QStringLiteral("%1 \"%2\" (%3)")
                                   .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
                                        name, object ? object->objectName() : QString());
                }
            }
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i));
        };
        for (int i = 0; i < DesktopShell::sectionCount; ++i) {
            // A section has to be shown before its walk, because the walk skips invisible nodes
            // and would find nothing in a hidden page.
            _shell->showSection(Section(i));
            walk(QAccessible::queryAccessibleInterface(_shell->section(Section(i))));
        }
        walk(QAccessible::queryAccessibleInterface(_shell));
        // Keeps the test from passing on an empty walk: with five sections, for instance, at least
        // 21 controls would have to be found.
        QVERIFY(controls > DesktopShell::sectionCount * 4);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void keyboardReachesTheRail()
    {
        QAbstractButton *settings = navItem(QStringLiteral("Settings"));
        settings->setFocus();
        QTest::keyClick(settings, Qt::Key_Space);
        // The enum values double as rail indexes, so the cast gives the position that
        // selectedIndex() reports.
        QCOMPARE(_shell->selectedIndex(), int(Section::Settings));
    }

    void sectionsKeepTypedTextAcrossSwitches()
    {
        // Both fields are held by pointer across the switches below, which relies on the shell
        // keeping a section alive while another one is shown.
        auto *connectField = _shell->section(Section::Connect)->findChild<QLineEdit *>();
        auto *settingsField = _shell->section(Section::Settings)->findChild<QLineEdit *>();
        QVERIFY(connectField && settingsField);
        QTest::keyClicks(connectField, QStringLiteral("824 631 908"));
        QTest::mouseClick(navItem(QStringLiteral("Terminal (SSH)")), Qt::LeftButton);
        QTest::mouseClick(navItem(QStringLiteral("Settings")), Qt::LeftButton);
        settingsField->setText(QStringLiteral("10.0.0.9"));
        QTest::mouseClick(navItem(QStringLiteral("Connect")), Qt::LeftButton);
        QCOMPARE(connectField->text(), QStringLiteral("824 631 908"));
        QTest::mouseClick(navItem(QStringLiteral("Settings")), Qt::LeftButton);
        QCOMPARE(settingsField->text(), QStringLiteral("10.0.0.9"));
    }
};

MARLOX_TEST_MAIN(TestDesktopShell)
#include "tst_desktop_shell.moc"
