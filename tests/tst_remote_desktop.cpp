// The Remote Desktop contents of the live view and the dialog's full-screen toggle, driven as a user would,
// over a stand-in peer session: the viewer's picture and the input it sends in the picture's own pixels
// (keys by their symbol, the release chord, nothing while control is off); the host's switch "Allow control"
// by mouse, keyboard and screen reader, what it lets through (a budget against floods, releases always), and
// what it says; the live view at full size and back.
#include "live/input_wire.h"
#include "screens/live_content.h"
#include "screens/live_full_screen.h"
#include "screens/live_session_kinds.h"
#include "screens/remote_desktop/remote_desktop_host.h"
#include "screens/remote_desktop/remote_desktop_viewer.h"
#include "screens/remote_desktop/remote_screen_view.h"
#include "screens/remote_session_dialog.h"
#include "services/signaling_service.h"
#include "support/fake_peer_session.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/status_chip.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QToolButton>
#include <QtTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A picture of the other desk's screen: the left half red, the right half blue.
ScreenFrame frameOf(QSize size)
{
    auto image = std::make_shared<QImage>(size, QImage::Format_RGB32);
    image->fill(QColor(Qt::blue));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image->setPixel(x, y, qRgb(255, 0, 0));
    return ScreenFrame{image, image->constBits(), size.width(), size.height(), int(image->bytesPerLine()), {}};
}

QList<InputWire::Event> eventsIn(const QStringList &texts)
{
    QList<InputWire::Event> events;
    for (const QString &text : texts)
        events << InputWire::read(text.toUtf8());
    return events;
}

void sendKey(QWidget *target, QEvent::Type type, int key, const QString &text, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(type, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

// A content for the dialog's tests: it shows a colour and is ready when the test says so.
class ProbeContent : public LiveContent {
public:
    explicit ProbeContent(QWidget *parent)
        : LiveContent(parent)
    {
        setObjectName(u"probeContent"_s);
        setFocusPolicy(Qt::StrongFocus);
        last = this;
    }
    void attach(PeerSession *) override {}
    void sayReady() { emit ready(); }
    static inline QPointer<ProbeContent> last;
};

LiveContent *makeProbe(const LiveContext &, QWidget *parent)
{
    return new ProbeContent(parent);
}

const std::array<LiveSessionKind, 1> probeKinds = {{
    {QLatin1StringView("Probe Desktop"), QLatin1StringView(), makeProbe, makeProbe},
}};

} // namespace

class TestRemoteDesktop : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _screen = std::make_unique<ScreenFixture>(QSize(1280, 800));
        QVERIFY(_screen->show());
    }
    void cleanup()
    {
        _screen.reset();
        SignalingService::instance().resetForTests();
        LiveSessionKinds::replaceForTests({});
    }

    // The viewer shows the first picture scaled into its view with the aspect kept, and is ready then; a click
    // is sent in the picture's own pixels, wherever the picture is drawn, clamped to it.
    void viewerShowsThePictureAndSendsClicksInItsPixels()
    {
        FakePeerSession session(PeerRole::Viewer);
        ScreenStream stream;
        session.setBranch(u"screen"_s, &stream);
        RemoteDesktopViewer viewer(LiveContext{nullptr, u"Studio Mac"_s, false}, _screen->window());
        viewer.setGeometry(0, 0, 800, 400); // a 1280 by 800 picture shows at 640 by 400, bars on either side
        viewer.show();
        viewer.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        QSignalSpy ready(&viewer, &LiveContent::ready);

        emit stream.frame(frameOf({1280, 800}));
        QCOMPARE(ready.size(), 1);
        RemoteScreenView *view = viewer.view();
        QCOMPARE(view->pictureRect(), QRect(80, 0, 640, 400));
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown.pixelColor(200, 200), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(600, 200), QColor(Qt::blue));
        QCOMPARE(shown.pixelColor(20, 200), QColor::fromRgba(0xFF0F172A)); // the box's colour beside it

        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, 100));
        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(10, 399)); // on the bar: the picture's edge
        const QList<InputWire::Event> events = eventsIn(input->sentTexts);
        QList<QList<int>> buttons;
        for (const InputWire::Event &event : events) {
            if (event.kind == InputWire::Kind::Button)
                buttons << QList<int>{event.button, event.down, event.x, event.y, event.width, event.height};
        }
        QCOMPARE(buttons, (QList<QList<int>>{{1, 1, 640, 200, 1280, 800},
                                             {1, 0, 640, 200, 1280, 800},
                                             {3, 1, 0, 798, 1280, 800},
                                             {3, 0, 0, 798, 1280, 800}}));
    }

    // Keys go as the X keysyms of what they make, with the physical key's number; F11 stays the
    // full-screen toggle; Ctrl+Alt pressed together and let go gives the keyboard back.
    void viewerSendsKeysBySymbol_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("a letter") << int(Qt::Key_A) << u"a"_s << 0x61u;
        QTest::newRow("a capital") << int(Qt::Key_A) << u"A"_s << 0x41u;
        QTest::newRow("é") << int(Qt::Key_Eacute) << u"é"_s << 0xE9u;
        QTest::newRow("€") << int(Qt::Key_unknown) << u"€"_s << 0x010020ACu;
        QTest::newRow("中") << int(Qt::Key_unknown) << u"中"_s << 0x01004E2Du;
        QTest::newRow("Return") << int(Qt::Key_Return) << u"\r"_s << 0xFF0Du;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << u"\t"_s << 0xFF09u;
        QTest::newRow("Control") << int(Qt::Key_Control) << QString() << 0xFFE3u;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << u"\x03"_s << 0x63u;
        QTest::newRow("F5") << int(Qt::Key_F5) << QString() << 0xFFC2u;
    }
    void viewerSendsKeysBySymbol()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(quint32, keysym);
        FakePeerSession session(PeerRole::Viewer);
        ScreenStream stream;
        session.setBranch(u"screen"_s, &stream);
        RemoteDesktopViewer viewer(LiveContext{nullptr, u"Studio Mac"_s, false}, _screen->window());
        viewer.resize(640, 400);
        viewer.show();
        viewer.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        emit stream.frame(frameOf({1280, 800}));
        viewer.view()->setFocus();
        QVERIFY(viewer.view()->grabsKeyboard());
        input->sentTexts.clear();

        sendKey(viewer.view(), QEvent::KeyPress, key, text);
        sendKey(viewer.view(), QEvent::KeyRelease, key, text);
        const QList<InputWire::Event> events = eventsIn(input->sentTexts);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).kind, InputWire::Kind::Key);
        QCOMPARE(events.at(0).keysym, keysym);
        QVERIFY(events.at(0).down && !events.at(1).down);
        QCOMPARE(events.at(1).code, events.at(0).code);
    }

    void viewerKeepsF11AndGivesTheKeyboardBackOnCtrlAlt()
    {
        FakePeerSession session(PeerRole::Viewer);
        ScreenStream stream;
        session.setBranch(u"screen"_s, &stream);
        RemoteDesktopViewer viewer(LiveContext{nullptr, u"Studio Mac"_s, false}, _screen->window());
        viewer.resize(640, 400);
        auto *after = new QPushButton(u"After"_s, _screen->window());
        viewer.show();
        after->show();
        viewer.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        emit stream.frame(frameOf({1280, 800}));
        viewer.view()->setFocus();
        QVERIFY(viewer.view()->grabsKeyboard());
        QVERIFY(viewer.view()->showsHint());
        QCOMPARE(viewer.view()->accessibleDescription(), RemoteScreenView::releaseHint());
        input->sentTexts.clear();

        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_F11, QString());
        QVERIFY(input->sentTexts.isEmpty());
        // Tab is the other desk's while the keyboard is grabbed.
        QTest::keyClick(viewer.view(), Qt::Key_Tab);
        QVERIFY(viewer.view()->hasFocus());
        input->sentTexts.clear();
        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_Control, QString());
        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_Alt, QString(), Qt::ControlModifier);
        sendKey(viewer.view(), QEvent::KeyRelease, Qt::Key_Control, QString(), Qt::AltModifier);
        sendKey(viewer.view(), QEvent::KeyRelease, Qt::Key_Alt, QString());
        QVERIFY(!viewer.view()->grabsKeyboard());
        QVERIFY(!viewer.view()->hasFocus());
        // The four keys, and everything the viewer held let go of over there.
        const QList<InputWire::Event> events = eventsIn(input->sentTexts);
        QCOMPARE(events.size(), 5);
        QCOMPARE(events.last().kind, InputWire::Kind::Release);

        // Ctrl+Alt+Delete is a key for the other desk, not the chord.
        viewer.view()->setFocus();
        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_Control, QString());
        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_Alt, QString(), Qt::ControlModifier);
        sendKey(viewer.view(), QEvent::KeyPress, Qt::Key_Delete, QString(), Qt::ControlModifier | Qt::AltModifier);
        sendKey(viewer.view(), QEvent::KeyRelease, Qt::Key_Delete, QString(), Qt::ControlModifier | Qt::AltModifier);
        sendKey(viewer.view(), QEvent::KeyRelease, Qt::Key_Alt, QString(), Qt::ControlModifier);
        sendKey(viewer.view(), QEvent::KeyRelease, Qt::Key_Control, QString());
        QVERIFY(viewer.view()->grabsKeyboard());
    }

    // The host turned control off: the viewer says so and sends nothing; back on, it sends again.
    void viewerHearsControlOff()
    {
        FakePeerSession session(PeerRole::Viewer);
        ScreenStream stream;
        session.setBranch(u"screen"_s, &stream);
        RemoteDesktopViewer viewer(LiveContext{nullptr, u"Studio Mac"_s, false}, _screen->window());
        viewer.resize(640, 440);
        viewer.show();
        viewer.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        emit stream.frame(frameOf({1280, 800}));
        auto *notice = viewer.findChild<QLabel *>(u"controlNotice"_s);
        QVERIFY(!notice->isVisible());

        input->deliverText(QString::fromUtf8(InputWire::control(false)));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), u"Studio Mac has turned control off: you can watch, not use the mouse or keyboard."_s);
        input->sentTexts.clear();
        QTest::mouseClick(viewer.view(), Qt::LeftButton, {}, viewer.view()->rect().center());
        QTest::keyClick(viewer.view(), Qt::Key_A);
        QVERIFY2(eventsIn(input->sentTexts).size() <= 1, qPrintable(input->sentTexts.join(u'\n'))); // a release
        for (const InputWire::Event &event : eventsIn(input->sentTexts))
            QCOMPARE(event.kind, InputWire::Kind::Release);

        input->deliverText(QString::fromUtf8(InputWire::control(true)));
        QVERIFY(!notice->isVisible());
        QTest::keyClick(viewer.view(), Qt::Key_A);
        QVERIFY(!eventsIn(input->sentTexts).isEmpty());
    }

    // "Allow control" is on at first and tells the viewer so; turned off by mouse, keyboard or screen reader
    // it tells the viewer, lets go of what the viewer held and drops its input; back on, input passes again.
    void hostSwitchAllowsControl_data()
    {
        QTest::addColumn<TestSupport::Activation>("how");
        for (const auto how : {TestSupport::Activation::Click, TestSupport::Activation::Keyboard,
                               TestSupport::Activation::AccessibleAction})
            QTest::newRow(TestSupport::activationName(how)) << how;
    }
    void hostSwitchAllowsControl()
    {
        QFETCH(TestSupport::Activation, how);
        FakePeerSession session(PeerRole::Host);
        FakeScreenShare share;
        session.setBranch(u"screen"_s, &share);
        RemoteDesktopHost host(LiveContext{nullptr, u"Studio Mac"_s, true}, _screen->window());
        host.resize(860, 520);
        host.show();
        QSignalSpy ready(&host, &LiveContent::ready);
        host.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        share.startCapturing();
        QCOMPARE(ready.size(), 1);
        ToggleSwitch *allow = host.allowControl();
        QCOMPARE(TestSupport::accessibleName(allow), u"Allow control"_s);
        QVERIFY(allow->isChecked());
        QCOMPARE(eventsIn(input->sentTexts).last().allowed, true);
        QCOMPARE(host.status(), u"Studio Mac is watching this desk"_s);

        input->deliverText(QString::fromUtf8(InputWire::pointer(10, 20, 1280, 800)));
        QCOMPARE(share.injected.size(), 1);
        QCOMPARE(host.status(), u"Studio Mac is controlling this desk"_s);

        TestSupport::activate(allow, how);
        QVERIFY(!allow->isChecked());
        QCOMPARE(eventsIn(input->sentTexts).last().kind, InputWire::Kind::Control);
        QCOMPARE(eventsIn(input->sentTexts).last().allowed, false);
        QCOMPARE(share.releases, 1);
        QCOMPARE(host.status(), u"Studio Mac can watch, not control"_s);
        input->deliverText(QString::fromUtf8(InputWire::key(0x61, 38, true)));
        input->deliverText(QString::fromUtf8(InputWire::button(1, true, 5, 5, 1280, 800)));
        QCOMPARE(share.injected.size(), 1);

        TestSupport::activate(allow, how);
        QVERIFY(allow->isChecked());
        QCOMPARE(eventsIn(input->sentTexts).last().allowed, true);
        input->deliverText(QString::fromUtf8(InputWire::key(0x61, 38, true)));
        QCOMPARE(share.injected.size(), 2);
        // No input for a while: watched, not controlled.
        QTRY_COMPARE_WITH_TIMEOUT(host.status(), u"Studio Mac is watching this desk"_s,
                                  RemoteDesktopHost::controlledForMs + 1000);
    }

    // A flood of input reaches the screen only within the budget; a release always does, so nothing stays
    // held; what does not read is dropped.
    void hostBoundsWhatItApplies()
    {
        FakePeerSession session(PeerRole::Host);
        FakeScreenShare share;
        session.setBranch(u"screen"_s, &share);
        RemoteDesktopHost host(LiveContext{nullptr, u"Studio Mac"_s, true}, _screen->window());
        host.attach(&session);
        FakeChannel *input = session.fakeChannel(u"input"_s);
        input->open();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 5000; ++i)
            input->deliverText(QString::fromUtf8(InputWire::pointer(i % 1280, 7, 1280, 800)));
        // The burst, and what the steady rate added while the flood came in.
        const qint64 allowed = InputBudget::burst + clock.elapsed() * InputBudget::perSecond / 1000 + 1;
        QVERIFY2(share.injected.size() <= allowed,
                 qPrintable(u"%1 of 5000 applied, %2 allowed"_s.arg(share.injected.size()).arg(allowed)));
        QVERIFY(share.injected.size() >= InputBudget::burst);
        const qsizetype applied = share.injected.size();
        input->deliverText(QString::fromUtf8(InputWire::key(0x61, 38, false)));
        input->deliverText(QString::fromUtf8(InputWire::button(1, false, 1, 1, 1280, 800)));
        input->deliverText(QString::fromUtf8(InputWire::release()));
        QCOMPARE(share.injected.size(), applied + 3);
        input->deliverText(u"{\"type\":\"key\",\"version\":1,\"keysym\":0,\"code\":1,\"down\":true}"_s);
        input->deliverBytes(QByteArray(4096, 'x'));
        input->deliverText(QString::fromUtf8(InputWire::control(false))); // the viewer has no say in it
        QCOMPARE(share.injected.size(), applied + 3);
        QVERIFY(host.allowControl()->isChecked());
    }

    // A desk that cannot share its screen says why, in words, in the live view.
    void hostSaysWhyItDoesNotShare()
    {
        FakePeerSession session(PeerRole::Host);
        FakeScreenShare share;
        share.shareProblem = u"This desk cannot share its screen: there is no X display to capture."_s;
        session.setBranch(u"screen"_s, &share);
        RemoteDesktopHost host(LiveContext{nullptr, u"Studio Mac"_s, true}, _screen->window());
        host.resize(860, 520);
        host.show();
        QSignalSpy ready(&host, &LiveContent::ready);
        host.attach(&session);
        QCOMPARE(ready.size(), 1);
        auto *problem = host.findChild<QLabel *>(u"shareProblem"_s);
        QVERIFY(problem->isVisible());
        QCOMPARE(problem->text(), share.shareProblem);
        QCOMPARE(host.status(), u"Not sharing"_s);
    }

    // Once the viewer's content shows, a button under the box (by mouse, keyboard or screen reader) shows it at
    // full size; F11 and the full-size window's own button bring it back; the call ending does too.
    void liveViewGoesFullScreenAndBack_data() { hostSwitchAllowsControl_data(); }
    void liveViewGoesFullScreenAndBack()
    {
        QFETCH(TestSupport::Activation, how);
        LiveSessionKinds::replaceForTests(probeKinds);
        ScriptedServer server;
        QVERIFY(server.listen());
        QVERIFY(server.connectService(u"700000001"_s));
        QVERIFY(server.sendText(u"{\"type\":\"registered\",\"deskId\":\"700000001\",\"totalOnline\":2}"_s));
        QPointer<RemoteSessionDialog> dialog =
            RemoteSessionDialog::open(_screen->window(), SessionRequest{.targetName = u"Desk 700000002"_s,
                                                                        .targetDeskId = u"700000002"_s,
                                                                        .protocol = u"Probe Desktop"_s});
        QTRY_VERIFY(server.received().join(u'\n').contains(u"call-request"_s));
        QVERIFY(server.sendText(u"{\"type\":\"call-accepted\",\"sessionId\":\"s-9\"}"_s));
        QTRY_VERIFY(ProbeContent::last);
        QPointer<ProbeContent> content = ProbeContent::last;
        auto *button = dialog->findChild<QToolButton *>(u"fullScreenButton"_s);
        QVERIFY(!button->isVisible());
        content->sayReady();
        QVERIFY(button->isVisible());
        QCOMPARE(TestSupport::accessibleName(button), u"Full screen"_s);
        auto *box = dialog->findChild<QWidget *>(u"liveBox"_s);
        const QRect dialogGeometry = dialog->geometry();

        TestSupport::activate(button, how);
        QVERIFY(dialog->isFullScreen());
        auto *window = qobject_cast<LiveFullScreen *>(content->window());
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(dialog->geometry(), dialogGeometry);
        QTest::keyClick(window, Qt::Key_F11);
        QVERIFY(!dialog->isFullScreen());
        QCOMPARE(content->parentWidget(), box);
        QCOMPARE(static_cast<QStackedLayout *>(box->layout())->currentWidget(), content.data());

        // F11 in the dialog, and the full-size window's button.
        QTest::keyClick(dialog, Qt::Key_F11);
        QVERIFY(dialog->isFullScreen());
        window = qobject_cast<LiveFullScreen *>(content->window());
        QVERIFY(window && window->exitButton()->isVisible());
        QCOMPARE(window->exitButton()->text(), u"Exit full screen"_s);
        QTest::mouseClick(window->exitButton(), Qt::LeftButton);
        QVERIFY(!dialog->isFullScreen());

        // The other desk hangs up while the view is at full size: it comes back, the dialog says so.
        QTest::keyClick(dialog, Qt::Key_F11);
        QVERIFY(dialog->isFullScreen());
        QVERIFY(server.sendText(u"{\"type\":\"hangup\",\"sessionId\":\"s-9\"}"_s));
        QTRY_VERIFY(!dialog->isFullScreen());
        QVERIFY(dialog->findChild<QLabel *>(u"errorText"_s)->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"closeButton"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
    }

private:
    std::unique_ptr<ScreenFixture> _screen;
};

MARLOX_TEST_MAIN(TestRemoteDesktop)
#include "tst_remote_desktop.moc"
