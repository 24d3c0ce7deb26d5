/*
 * Drives RemoteSessionDialog the way a user and a signaling server would, then compares the
 * widgets it shows and the frames the client sends with the expected ones. Frames go from the
 * scripted server through the SignalingService singleton to the open dialogs and to this test's
 * own counting listeners. A test therefore opens its dialogs, subscribes with a first wait for 0
 * events, sends frames, waits for the total and only then looks. What the client sent is read back
 * from the server's record, closed off by a marker frame. Window, server and listeners are made
 * afresh for a test and torn down in a fixed order, because the service outlives them.
 */
#include "screens/remote_session_dialog.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "widgets/modal_overlay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Text that is not a JSON object gives an empty object here, so a malformed frame shows up as a
// failed comparison of its fields and not as a crash.
QJsonObject parse(const QString &frame)
{
    return QJsonDocument::fromJson(frame.toUtf8()).object();
}

// What the dialog shows, read from its widgets.
struct Shown {
    QString body;   // "errorPanel", "liveView" or "progressView"
    QString text;   // the error text, the live title or the progress text
    QString button; // the header button
    bool chip;      // the statistics chip
};

// Takes the stack's current page as the body and reads the one label that belongs to it. The chip
// counts as shown only if its ancestors are visible too, so the window must already be on screen,
// which init() sees to. The widgets must exist under these object names, since the lookups are
// dereferenced directly.
Shown shown(const RemoteSessionDialog *dialog)
{
    const QString body = dialog->findChild<QStackedWidget *>(u"sessionBody"_s)->currentWidget()->objectName();
    // The last choice is the fallback: with "progressView" as the body neither comparison matches,
    // so the text comes from "statusText".
    const char *textName = body == "errorPanel"_L1 ? "errorText" : body == "liveView"_L1 ? "liveTitle" : "statusText";
    return {body, dialog->findChild<QLabel *>(QLatin1String(textName))->text(),
            dialog->findChild<QPushButton *>(u"endSessionButton"_s)->text(),
            dialog->findChild<QWidget *>(u"statsChip"_s)->isVisible()};
}

} // namespace

// Tests that need signaling call _connectService() first; the others run the dialog without a
// server. init() and cleanup() surround each data row as well as each plain test, so no row sees
// the dialogs or counts of the one before.
class TestRemoteSessionDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatDuration_data();
    void formatDuration();
    void offlineAtStartShowsErrorAndSendsNothing();
    void dialingSendsOneRequestWithoutSpaces();
    void eventSequences_data();
    void eventSequences();
    void hostSessionOpensLiveAndCounts();
    void countingStopsWhenPeerHangsUp();
    void eachDialogKeepsToItsOwnSession();
    void hangupOfItsSessionEndsTheHost();
    void clickOutsideAndEscapeDoNotClose();

private:
    void _connectService();
    // Waits until the test's own listeners, subscribed after the dialogs, have seen `count` call events:
    // every dialog has handled them by then, since queued events are delivered in order.
    void _waitForEvents(int count);
    // The frames the client sent after the first `skip`, up to a marker this test sends last.
    QStringList _sentSince(int skip);
    RemoteSessionDialog *_dial(const QString &target = u"824 631 908"_s);
    // The host side of call "s-9" from Studio Mac, as the incoming call prompt opens it.
    static SessionRequest _hostRequest(const QString &deskId = u"555444333"_s,
                                       const QString &protocol = u"Remote Desktop"_s)
    {
        // The ID "s-9" differs from the "s-1" and "s-2" the server hands to dialed calls, so a
        // frame or a hangup can be traced to the host side. With `alreadyAccepted` set, the dialog
        // opens live without waiting for a frame.
        return {.targetName = u"Studio Mac"_s,
                .targetDeskId = deskId,
                .protocol = protocol,
                .sessionId = u"s-9"_s,
                .isHost = true,
                .alreadyAccepted = true};
    }

    // Owns the window; resetting it is what ends the life of `_window`.
    std::unique_ptr<ScreenFixture> _screen;
    // Borrowed from `_screen`, so it is valid only between init() and cleanup().
    QWidget *_window = nullptr;
    // Stays null in tests that never go online; _sentSince() needs it set.
    std::unique_ptr<ScriptedServer> _server;
    // Running total of call events of the five subscribed kinds since init(), not since the last
    // wait.
    int _events = 0;
    // Also tells whether this test has subscribed yet: while it is empty, the next
    // _waitForEvents() subscribes.
    QList<QMetaObject::Connection> _listeners;
};

void TestRemoteSessionDialog::init()
{
    _screen = std::make_unique<ScreenFixture>(QSize(1200, 800));
    _window = _screen->window();
    QVERIFY(_screen->show());
    _events = 0;
}

void TestRemoteSessionDialog::cleanup()
{
    // The subscriptions are bound to the test object, which lives through all the tests, so they
    // would not end by themselves. Left connected, they would count along with the next test's new
    // set, and a single frame would raise the total by two.
    for (const auto &listener : std::as_const(_listeners))
        QObject::disconnect(listener);
    _listeners.clear();
    // The screen goes before the server, so whatever is still open on the window is torn down
    // while the connection is up.
    _screen.reset();
    _window = nullptr;
    _server.reset();
}

// Call this before _dial() when the request matters: a dialog that starts while the service is not
// connected shows an error and sends no request.
void TestRemoteSessionDialog::_connectService()
{
    _server = std::make_unique<ScriptedServer>();
    QVERIFY(_server->listen());
    QVERIFY(_server->connectService(u"111222333"_s));
}

// `count` is the total since init(), so successive waits in one test ask for 1, 2, 3 and so on.
// Call it with 0 after opening the dialogs and before the first frame: that call returns at once
// but puts the listeners in place. Subscribing later would miss events, and subscribing before a
// dialog would count an event that dialog has yet to handle.
void TestRemoteSessionDialog::_waitForEvents(int count)
{
    if (_listeners.isEmpty()) {
        SignalingService &s = SignalingService::instance();
        _listeners << s.onCallingStatus(this, [this](const CallingStatus &) { ++_events; })
                   << s.onCallAccepted(this, [this](const JsonObject &) { ++_events; })
                   << s.onCallRejected(this, [this](const QString &) { ++_events; })
                   << s.onCallError(this, [this](const QString &) { ++_events; })
                   << s.onCallEnded(this, [this](const QString &) { ++_events; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(_events, count, 3000);
}

// The marker takes the same way out as real frames, which is why its arrival proves that nothing
// is still under way. Callers that have dialed pass 1 to step over the call request.
QStringList TestRemoteSessionDialog::_sentSince(int skip)
{
    // A marker sent last, unique to this call: once it has arrived, everything sent before it has too.
    static int markers = 0;
    const QString id = u"marker-%1"_s.arg(++markers);
    SignalingService::instance().hangup(id);
    const QString marker = uR"({"type":"hangup","sessionId":"%1"})"_s.arg(id);
    // On a timeout the result is a line that matches no expected list, so the caller's comparison
    // fails and says why.
    if (!QTest::qWaitFor([&] { return _server->received().contains(marker); }, 5000))
        return {u"<the marker never arrived>"_s};
    QStringList sent = _server->received().mid(skip);
    // Markers of earlier calls are dropped too. After one dial, a first call with 0 and a second
    // with 1, the record is request, marker, marker; skipping one leaves two markers, and the
    // result is empty. Session IDs used in tests must not start with "marker-" or they would
    // vanish here.
    sent.removeIf([](const QString &frame) { return frame.contains(uR"("sessionId":"marker-)"_s); });
    return sent;
}

// The default target gives the name "Desk 824 631 908", which the expected live titles repeat. The
// session ID is left unset, so the dialog learns it from the server's frames.
RemoteSessionDialog *TestRemoteSessionDialog::_dial(const QString &target)
{
    return RemoteSessionDialog::open(
        _window,
        SessionRequest{.targetName = u"Desk "_s + target, .targetDeskId = target, .protocol = u"Remote Desktop"_s});
}

// Minutes are whole sixties and are never folded into hours; two digits are a minimum, not a
// limit. 75 is 1 * 60 + 15 and reads 01:15, while 6000 is 100 * 60 and reads 100:00.
void TestRemoteSessionDialog::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << u"00:00"_s;
    QTest::newRow("75 s") << 75 << u"01:15"_s;
    QTest::newRow("59:59") << 3599 << u"59:59"_s;
    QTest::newRow("an hour has no hours field") << 3600 << u"60:00"_s;
    QTest::newRow("three digits of minutes") << 6000 << u"100:00"_s;
}

void TestRemoteSessionDialog::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(RemoteSessionDialog::_formatDuration(seconds), text);
}

void TestRemoteSessionDialog::offlineAtStartShowsErrorAndSendsNothing()
{
    // A server that accepted the socket but has not spoken: the client does not count itself connected.
    _server = std::make_unique<ScriptedServer>();
    QVERIFY(_server->listen());
    SignalingService::instance().configure(u"111222333"_s, u"127.0.0.1"_s, _server->port());
    SignalingService::instance().connect();
    // Waiting for the open socket first makes the next check meaningful: the client is attached to
    // the server, yet still does not report itself connected.
    QTRY_VERIFY(_server->isOpen());
    QVERIFY(!SignalingService::instance().isConnected());

    QPointer<RemoteSessionDialog> dialog = _dial();
    // The very first frame already shows the error.
    const Shown first = shown(dialog);
    QCOMPARE(first.body, u"errorPanel"_s);
    QCOMPARE(first.text, u"Cannot connect: Desktop is offline or disconnected from signaling server."_s);
    QCOMPARE(first.button, u"Cancel"_s);
    QVERIFY(!first.chip);

    // Registration comes after the dialog has given up, so a request it had merely held back would
    // now go out and appear in the list below.
    QVERIFY(_server->sendRegistered(u"111222333"_s));
    QTRY_VERIFY(SignalingService::instance().isConnected());
    QCOMPARE(_sentSince(0), QStringList());
}

// Shows the two forms of the desk ID side by side: the dialog keeps the spaces in its texts, while
// the request carries 824631908.
void TestRemoteSessionDialog::dialingSendsOneRequestWithoutSpaces()
{
    _connectService();
    QPointer<RemoteSessionDialog> dialog = RemoteSessionDialog::open(
        _window,
        {.targetName = u"Desk 824 631 908"_s, .targetDeskId = u"824 631 908"_s, .protocol = u"SSH Terminal"_s});
    const Shown s = shown(dialog);
    QCOMPARE(s.body, u"progressView"_s);
    QCOMPARE(s.text, u"Dialing Desk 824 631 908 (824 631 908)..."_s);
    QCOMPARE(s.button, u"Cancel"_s);
    QVERIFY(!s.chip);
    QCOMPARE(dialog->findChild<QLabel *>(u"sessionDetails"_s)->text(), u"SSH Terminal \u00b7 824 631 908"_s);
    // An outgoing session has no badge widget at all; it is not just hidden.
    QVERIFY(!dialog->findChild<QWidget *>(u"hostBadge"_s));

    const QStringList sent = _sentSince(0);
    QCOMPARE(sent.size(), 1);
    const QJsonObject request = parse(sent.first());
    QCOMPARE(request.value(u"type"_s).toString(), u"call-request"_s);
    QCOMPARE(request.value(u"targetDeskId"_s).toString(), u"824631908"_s);
    QCOMPARE(request.value(u"protocol"_s).toString(), u"SSH Terminal"_s);

    // Cancel before any "calling": no session ID is known, so nothing more is sent.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
    // The dialog is deleted some time after the click, so the test waits for the QPointer to turn
    // null.
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(_sentSince(1), QStringList());
    QVERIFY(ModalOverlay::openOverlays(_window).isEmpty());
}

// A row lists the frames the server sends, what the dialog then shows, the button to press and
// what the client sends after the press. Since the test waits for as many events as there are
// frames, a frame put here must raise exactly one event, even where the dialog ignores it.
void TestRemoteSessionDialog::eventSequences_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chip");
    QTest::addColumn<QString>("press"); // "endSessionButton" or "closeButton"
    QTest::addColumn<QStringList>("sentAfterPress");

    // This frame gives the dialog its session ID, "s-1". Frames that name another session are
    // ignored from then on, and a later hangup carries this ID.
    const QString calling =
        uR"({"type":"calling","sessionId":"s-1","targetDeskId":"824631908","targetName":"Office"})"_s;
    const QString accepted = uR"({"type":"call-accepted","sessionId":"s-1"})"_s;
    // While ringing, the name and ID come from the server's frame: "Office (824631908)". The live
    // title goes back to the name that was dialed.
    const QString ringing = u"Ringing Office (824631908)...\nWaiting for remote user to accept."_s;
    const QString live = u"Live Session with Desk 824 631 908"_s;
    // Serves in both directions: as the peer's hangup among the incoming frames and as the frame
    // expected from the client.
    const QString hangup1 = uR"({"type":"hangup","sessionId":"s-1"})"_s;
    const QString ended = u"Session ended by remote device."_s;

    QTest::newRow("calling: ringing, cancel hangs up")
        << QStringList{calling} << u"progressView"_s << ringing << u"Cancel"_s << false << u"endSessionButton"_s
        << QStringList{hangup1};
    QTest::newRow("accepted: live, end session hangs up")
        << QStringList{calling, accepted} << u"liveView"_s << live << u"End Session"_s << true << u"endSessionButton"_s
        << QStringList{hangup1};
    // The close button stays silent although the session ID is known; the next row gets a hangup
    // from the same state by pressing the header button.
    QTest::newRow("rejected with reason; close sends nothing")
        << QStringList{calling, uR"({"type":"call-rejected","reason":"Busy right now"})"_s} << u"errorPanel"_s
        << u"Call was declined by remote device: Busy right now"_s << u"Cancel"_s << false << u"closeButton"_s
        << QStringList{};
    QTest::newRow("rejected without reason")
        << QStringList{calling, uR"({"type":"call-rejected"})"_s} << u"errorPanel"_s
        << u"Call was declined by remote device: Declined by remote user"_s << u"Cancel"_s << false
        << u"endSessionButton"_s << QStringList{hangup1};
    // Without a "calling" frame there is no session ID, so there is nothing a hangup could name.
    QTest::newRow("error before calling; cancel sends nothing")
        << QStringList{uR"({"type":"call-error","message":"Desk 824631908 is not online"})"_s} << u"errorPanel"_s
        << u"Desk 824631908 is not online"_s << u"Cancel"_s << false << u"endSessionButton"_s << QStringList{};
    QTest::newRow("error without message")
        << QStringList{uR"({"type":"call-error"})"_s} << u"errorPanel"_s << u"Call error occurred"_s << u"Cancel"_s
        << false << u"closeButton"_s << QStringList{};
    // The end reported by the peer does not clear the stored ID, which is why Cancel still sends a
    // hangup for "s-1".
    QTest::newRow("ended by peer; cancel hangs up once more")
        << QStringList{calling, accepted, hangup1} << u"errorPanel"_s << ended << u"Cancel"_s << false
        << u"endSessionButton"_s << QStringList{hangup1};
    QTest::newRow("peer left") << QStringList{calling, accepted, uR"({"type":"peer-left"})"_s} << u"errorPanel"_s
                               << ended << u"Cancel"_s << false << u"closeButton"_s << QStringList{};
    // An error is not final. No ID was known, so the acceptance is taken whatever session it
    // names, and the hangup then carries "s-2".
    QTest::newRow("accepted after an error returns to live")
        << QStringList{uR"({"type":"call-error","message":"Relay hiccup"})"_s,
                       uR"({"type":"call-accepted","sessionId":"s-2"})"_s}
        << u"liveView"_s << live << u"End Session"_s << true << u"endSessionButton"_s
        << QStringList{uR"({"type":"hangup","sessionId":"s-2"})"_s};
    // The error replaces the body alone: the header button and the chip still belong to a live
    // session, and ending it hangs up "s-1".
    QTest::newRow("error while live keeps the session")
        << QStringList{calling, accepted, uR"({"type":"call-error","message":"Relay hiccup"})"_s} << u"errorPanel"_s
        << u"Relay hiccup"_s << u"End Session"_s << true << u"endSessionButton"_s << QStringList{hangup1};
    // An acceptance that names no session is not filtered out, but it overwrites "s-1" with
    // nothing. The dialog goes live, and End Session has no ID left to send.
    QTest::newRow("accepted without session ID forgets it")
        << QStringList{calling, uR"({"type":"call-accepted"})"_s} << u"liveView"_s << live << u"End Session"_s << true
        << u"endSessionButton"_s << QStringList{};
    QTest::newRow("accepted with a null session ID reads as absent")
        << QStringList{calling, uR"({"type":"call-accepted","sessionId":null})"_s} << u"liveView"_s << live
        << u"End Session"_s << true << u"endSessionButton"_s << QStringList{};
    QTest::newRow("acceptance of another session changes nothing")
        << QStringList{calling, uR"({"type":"call-accepted","sessionId":"s-7"})"_s} << u"progressView"_s << ringing
        << u"Cancel"_s << false << u"endSessionButton"_s << QStringList{hangup1};
    QTest::newRow("hangup of another session leaves the call live")
        << QStringList{calling, accepted, uR"({"type":"hangup","sessionId":"s-7"})"_s} << u"liveView"_s << live
        << u"End Session"_s << true << u"endSessionButton"_s << QStringList{hangup1};
    // A number is neither absent nor a match for "s-1", so it is treated like a foreign session.
    // Compare the null in the row above the two foreign ones, which does go live.
    QTest::newRow("accepted with a session ID that is not text changes nothing")
        << QStringList{calling, uR"({"type":"call-accepted","sessionId":42})"_s} << u"progressView"_s << ringing
        << u"Cancel"_s << false << u"endSessionButton"_s << QStringList{hangup1};
}

// The order matters: connect, open the dialog, subscribe, let the request arrive, and only then
// play the frames.
void TestRemoteSessionDialog::eventSequences()
{
    QFETCH(QStringList, frames);
    QFETCH(QString, body);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(bool, chip);
    QFETCH(QString, press);
    QFETCH(QStringList, sentAfterPress);

    _connectService();
    QPointer<RemoteSessionDialog> dialog = _dial();
    _waitForEvents(0);
    // With the request known to be in the record, index 1 is where the frames sent after the press
    // begin.
    QTRY_COMPARE(_server->received().size(), 1); // the call request

    for (const QString &frame : std::as_const(frames))
        QVERIFY(_server->sendText(frame));
    _waitForEvents(int(frames.size()));

    const Shown s = shown(dialog);
    QCOMPARE(s.body, body);
    QCOMPARE(s.text, text);
    QCOMPARE(s.button, button);
    QCOMPARE(s.chip, chip);
    // The chip and the connected state go together in all these rows, including the one where an
    // error covers a live session.
    QCOMPARE(dialog->isConnected(), chip);

    auto *target = dialog->findChild<QPushButton *>(press);
    QVERIFY(target && target->isVisible());
    QTest::mouseClick(target, Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(_sentSince(1), sentAfterPress);
}

// No server is involved: the request alone, marked as host and accepted, puts the dialog into the
// live view.
void TestRemoteSessionDialog::hostSessionOpensLiveAndCounts()
{
    QPointer<RemoteSessionDialog> dialog =
        RemoteSessionDialog::open(_window, _hostRequest(u"555 444 333"_s, u"SFTP File Transfer"_s));
    const Shown s = shown(dialog);
    QCOMPARE(s.body, u"liveView"_s);
    QCOMPARE(s.text, u"Live Session with Studio Mac"_s);
    QCOMPARE(s.button, u"End Session"_s);
    QVERIFY(s.chip);
    QVERIFY(dialog->findChild<QLabel *>(u"hostBadge"_s)->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(u"hostBadge"_s)->text(), u"HOST"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"liveSubtitle"_s)->text(), u"Your desktop is being shared with Studio Mac"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"sessionDetails"_s)->text(), u"SFTP File Transfer \u00b7 555 444 333"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"statsText"_s)->text(), u"12 ms \u00b7 60 FPS"_s);

    // The keyboard lands on the dialog, so a stray key never ends the session.
    QCOMPARE(_window->focusWidget(), dialog.data());
    QTest::keyClick(_window->focusWidget(), Qt::Key_Space);
    QTest::keyClick(_window->focusWidget(), Qt::Key_Return);
    QVERIFY(!dialog.isNull());
    // One Tab from the dialog reaches End Session, so it is still within reach of the keyboard.
    QTest::keyClick(_window->focusWidget(), Qt::Key_Tab);
    QCOMPARE(_window->focusWidget(), dialog->findChild<QPushButton *>(u"endSessionButton"_s));

    auto *duration = dialog->findChild<QLabel *>(u"durationLabel"_s);
    QCOMPARE(duration->text(), u"00:00"_s);
    // The count goes up once a second; 1500 ms per step leaves half a second of slack.
    QTRY_COMPARE_WITH_TIMEOUT(duration->text(), u"00:01"_s, 1500);
    QTRY_COMPARE_WITH_TIMEOUT(duration->text(), u"00:02"_s, 1500);
}

void TestRemoteSessionDialog::countingStopsWhenPeerHangsUp()
{
    _connectService();
    QPointer<RemoteSessionDialog> dialog = RemoteSessionDialog::open(_window, _hostRequest());
    auto *duration = dialog->findChild<QLabel *>(u"durationLabel"_s);
    // Waiting for the first second proves the counter was running before the peer leaves.
    QTRY_COMPARE_WITH_TIMEOUT(duration->text(), u"00:01"_s, 1500);

    _waitForEvents(0);
    QVERIFY(_server->sendForSession(u"peer-left"_s, u"s-9"_s));
    _waitForEvents(1);
    // Read after the event has been handled, so this is the value at which counting stopped.
    const int counted = dialog->elapsedSeconds();
    QCOMPARE(shown(dialog).text, u"Session ended by remote device."_s);
    QVERIFY(!shown(dialog).chip);

    // The timer keeps ticking, but nothing is counted any more.
    auto *timer = dialog->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    // The lookup takes an unnamed search among the dialog's direct children, so it relies on the
    // one-second timer being the first QTimer there.
    QVERIFY(timer && timer->isActive() && timer->interval() == 1000);
    QSignalSpy ticks(timer, &QTimer::timeout);
    // Two further ticks make sure a full interval passes after the end; a single one could already
    // have been almost due.
    QVERIFY(ticks.wait(1500));
    QVERIFY(ticks.wait(1500));
    QCOMPARE(dialog->elapsedSeconds(), counted);
}

// Two dialogs hear the same service, one holding "s-9" and one with no ID yet. The steps check
// which of them reacts to a frame, and the event totals 1 to 4 carry on through the whole test.
void TestRemoteSessionDialog::eachDialogKeepsToItsOwnSession()
{
    _connectService();
    QPointer<RemoteSessionDialog> host = RemoteSessionDialog::open(_window, _hostRequest());
    QPointer<RemoteSessionDialog> outgoing = _dial();
    QTRY_COMPARE(_server->received().size(), 1); // the call request

    // The outgoing call rings as another session: only the dialog that knew none takes it.
    _waitForEvents(0);
    QVERIFY(_server->sendCalling({u"s-2"_s, u"824631908"_s, u"Office"_s}));
    _waitForEvents(1);
    QCOMPARE(shown(outgoing).body, u"progressView"_s);
    QVERIFY(shown(outgoing).text.startsWith(u"Ringing Office"_s));
    QCOMPARE(shown(host).body, u"liveView"_s);

    // A hangup of another session leaves both alone; one that names none reaches both.
    QVERIFY(_server->sendForSession(u"hangup"_s, u"someone-else"_s));
    _waitForEvents(2);
    QCOMPARE(shown(host).body, u"liveView"_s);
    QCOMPARE(shown(outgoing).body, u"progressView"_s);
    // A frame without a session ID cannot be matched against one, so it counts for both dialogs.
    QVERIFY(_server->sendText(uR"({"type":"peer-left"})"_s));
    _waitForEvents(3);
    QCOMPARE(shown(host).text, u"Session ended by remote device."_s);
    QCOMPARE(shown(outgoing).text, u"Session ended by remote device."_s);

    // The host's own button hangs up its own session, once.
    QTest::mouseClick(host->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
    QTRY_VERIFY(host.isNull());
    // Skipping the outgoing dialog's request leaves exactly the host's hangup; a second one, or
    // one for "s-2", would make the lists differ.
    QCOMPARE(_sentSince(1), QStringList{uR"({"type":"hangup","sessionId":"s-9"})"_s});

    // The remaining dialog still listens; an acceptance of its own session brings it live.
    QVERIFY(_server->sendForSession(u"call-accepted"_s, u"s-2"_s));
    // The dialog had been told its session ended, yet it kept "s-2", so a matching acceptance
    // brings it back to the live view.
    _waitForEvents(4);
    QCOMPARE(shown(outgoing).body, u"liveView"_s);
}

// The counterpart of the peer-left case: a hangup naming the host's own session must end it as
// well.
void TestRemoteSessionDialog::hangupOfItsSessionEndsTheHost()
{
    _connectService();
    QPointer<RemoteSessionDialog> host = RemoteSessionDialog::open(_window, _hostRequest());
    _waitForEvents(0);
    QVERIFY(_server->sendForSession(u"hangup"_s, u"s-9"_s));
    _waitForEvents(1);
    QCOMPARE(shown(host).text, u"Session ended by remote device."_s);
    QCOMPARE(shown(host).button, u"Cancel"_s);
}

// Runs offline, so the dialog shows its error; closing must still take a deliberate press of one
// of its buttons.
void TestRemoteSessionDialog::clickOutsideAndEscapeDoNotClose()
{
    QPointer<RemoteSessionDialog> dialog = _dial();
    ModalOverlay *overlay = ModalOverlay::containing(dialog);
    QVERIFY(overlay);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Lets whatever the click and the key have queued run before the dialog is checked.
    QCoreApplication::processEvents();
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QCOMPARE(ModalOverlay::openOverlays(_window).size(), 1);

    // The keyboard reaches the dialog's own buttons.
    auto *close = dialog->findChild<QPushButton *>(u"closeButton"_s);
    QVERIFY(close->isVisible());
    close->setFocus();
    // Space presses the focused button, so this closes the dialog without the mouse.
    QTest::keyClick(close, Qt::Key_Space);
    QTRY_VERIFY(dialog.isNull());
}

MARLOX_TEST_MAIN(TestRemoteSessionDialog)
#include "tst_remote_session_dialog.moc"
