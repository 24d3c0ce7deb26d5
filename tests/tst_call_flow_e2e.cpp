/*
 * Drives the application's window against a running signalling server, with a scripted peer as the
 * other desk. One server serves the whole run, while each test gets a new identity, window and
 * registered peer. A test steers the peer with JSON messages and the application with keys and
 * clicks on widgets found by object name. It then checks both what the peer received and what the
 * dialogs show. The session ID that the server gives a call ties the two sides together. Effects
 * that cross the server are waited for.
 */
#include "live/media_library.h"
#include "main.h"
#include "screens/desktop_shell.h"
#include "screens/incoming_call_prompt.h"
#include "screens/remote_session_dialog.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/peer_desk.h"
#include "support/signal_server_process.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/modal_overlay.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebSocket>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Reads the text of the page now showing, so one comparison checks both the page and its words.
// Any page other than the error panel and the live view is read through its status label. The
// dialog and these children must exist.
QString bodyText(const RemoteSessionDialog *dialog)
{
    const QString page = dialog->findChild<QStackedWidget *>(u"sessionBody"_s)->currentWidget()->objectName();
    const QString label = page == "errorPanel"_L1 ? u"errorText"_s
                          : page == "liveView"_L1 ? u"liveTitle"_s
                                                  : u"statusText"_s;
    return dialog->findChild<QLabel *>(label)->text();
}

} // namespace

class TestCallFlowE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialAPeerThroughTheServer();
    void acceptACallFromAPeer();
    void declineACallFromAPeer();
    void withoutTheMediaLibraryTheCallStays();

private:
    // The panel of the last overlay in the list, or null if none is open or that panel is of
    // another type. This lets a test poll until the dialog it expects is there.
    template <typename T> T *_top() const
    {
        const auto overlays = ModalOverlay::openOverlays(_app.get());
        return overlays.isEmpty() ? nullptr : qobject_cast<T *>(overlays.last()->panel());
    }

    // Declared before the window and the peer, so it is destroyed after them.
    SignalServerProcess _server;
    std::unique_ptr<QWidget> _app;
    std::unique_ptr<PeerDesk> _peer;
    QString _ownDeskId;
    // Gives each round's peer its own desk ID on the shared server: 900000001, then 900000002. The
    // IDs have nine digits up to round 9.
    int _round = 0;
};

void TestCallFlowE2E::initTestCase()
{
    // A failure here makes Qt Test skip the tests, as none can run without the server.
    QVERIFY2(QFile::exists(TestSupport::builtProgram(u"marlox-signal"_s)), "marlox-signal is not built");
    QVERIFY(_server.start());
}

void TestCallFlowE2E::init()
{
    // A fresh desk each round, pointed at the local server (ws on loopback with a port other than 443).
    QFile::remove(TestSupport::identityFilePath());
    // The identity file is removed before load(), so the last round's desk cannot be read back.
    // The server address is set and the signalling service reset before the window is made below.
    DeviceIdentity::instance().resetForTests();
    DeviceIdentity::instance().load();
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, _server.port());
    SignalingService::instance().resetForTests();
    _ownDeskId = DeviceIdentity::instance().deskId();

    _app.reset(marlox_app_main());
    _app->resize(1280, 800);
    _app->show();
    QVERIFY(QTest::qWaitForWindowExposed(_app.get()));
    auto *shell = _app->findChild<DesktopShell *>();
    // The tests place a call straight away, so this desk must be connected, and the peer
    // registered, before init() ends.
    QTRY_VERIFY_WITH_TIMEOUT(shell->isSignalingConnected(), 5000);

    _peer = std::make_unique<PeerDesk>(_server.desktopUrl(), u"90000000%1"_s.arg(++_round), u"Peer-Desk"_s);
    QCOMPARE(_peer->waitFor(u"registered"_s).value(u"deskId"_s).toString(), _peer->deskId);
}

void TestCallFlowE2E::cleanup()
{
    // Qt Test runs this after a failed test too. The window goes before the signalling service is
    // reset, so no widget of this round is left to see the reset.
    _peer.reset();
    _app.reset();
    SignalingService::instance().resetForTests();
}

// Follows an outgoing call through one dialog: dialing, ringing, live, ended by the peer, closed.
void TestCallFlowE2E::dialAPeerThroughTheServer()
{
    auto *shell = _app->findChild<DesktopShell *>();
    auto *input = shell->section(Section::Connect)->findChild<QLineEdit *>(u"dialInput"_s);
    const QString grouped = DeviceIdentity::formatDeskId(_peer->deskId);
    QTest::keyClicks(input, grouped);
    QTest::mouseClick(shell->section(Section::Connect)->findChild<QPushButton *>(u"connectButton"_s), Qt::LeftButton);

    // Read without waiting, so the click itself must have opened the dialog. The QPointer turns
    // null when the dialog is deleted, which the end of the test relies on.
    QPointer<RemoteSessionDialog> dialog = _top<RemoteSessionDialog>();
    QVERIFY(dialog);
    // No name is known yet, so the grouped ID stands in both places; arg() fills every %1 with it.
    QCOMPARE(bodyText(dialog), u"Dialing Desk %1 (%1)..."_s.arg(grouped));

    // The server rings the peer, and tells the dialog whose desk is ringing.
    const QJsonObject incoming = _peer->waitFor(u"incoming-call"_s);
    QCOMPARE(incoming.value(u"callerDeskId"_s).toString(), _ownDeskId);
    QCOMPARE(incoming.value(u"protocol"_s).toString(), u"Remote Desktop"_s);
    // The peer must quote this ID in its answer and its hangup.
    const QString sessionId = incoming.value(u"sessionId"_s).toString();
    QVERIFY(!sessionId.isEmpty());
    // Once the server has answered, the text carries the peer's name, and its ID without grouping.
    QTRY_COMPARE(bodyText(dialog),
                 u"Ringing Peer-Desk (%1)...\nWaiting for remote user to accept."_s.arg(_peer->deskId));

    // The peer accepts: live at 00:00, then 00:01 a second later.
    _peer->send({{u"type"_s, u"call-accepted"_s}, {u"sessionId"_s, sessionId}});
    QTRY_COMPARE(bodyText(dialog), u"Live Session with Desk %1"_s.arg(grouped));
    auto *duration = dialog->findChild<QLabel *>(u"durationLabel"_s);
    auto *chip = dialog->findChild<QWidget *>(u"statsChip"_s);
    QVERIFY(chip->isVisible());
    QCOMPARE(duration->text(), u"00:00"_s);
    // One second for the tick and half a second to spare. The 00:00 check above has to run within
    // the first second of the session.
    QTRY_COMPARE_WITH_TIMEOUT(duration->text(), u"00:01"_s, 1500);
    QCOMPARE(dialog->findChild<QPushButton *>(u"endSessionButton"_s)->text(), u"End Session"_s);

    // The peer hangs up: the dialog says so, stops counting and stays open.
    _peer->send({{u"type"_s, u"hangup"_s}, {u"sessionId"_s, sessionId}});
    QTRY_COMPARE(bodyText(dialog), u"Session ended by remote device."_s);
    // The peer only speaks the call messages: as the viewer, this desk said nothing of media to it.
    QVERIFY(!_peer->hasType(u"ready"_s));
    QVERIFY(!chip->isVisible());
    QCOMPARE(dialog->findChild<QPushButton *>(u"endSessionButton"_s)->text(), u"Cancel"_s);
    QVERIFY(!dialog.isNull());

    QTest::mouseClick(dialog->findChild<QPushButton *>(u"closeButton"_s), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull());
}

// The peer calls this desk, which accepts and becomes the host. The ID in the server's "calling"
// reply must come back in the acceptance, the ready message and the hangup.
void TestCallFlowE2E::acceptACallFromAPeer()
{
    // Counted before the request goes out; counted later, it could already include the reply.
    const int before = int(_peer->received.size());
    _peer->send({{u"type"_s, u"call-request"_s},
                 {u"targetDeskId"_s, _ownDeskId},
                 {u"callerDeskId"_s, _peer->deskId},
                 {u"callerName"_s, u"Peer-Desk"_s},
                 {u"protocol"_s, u"SSH Terminal"_s}});
    const QString sessionId = _peer->waitFor(u"calling"_s, before).value(u"sessionId"_s).toString();
    QVERIFY(!sessionId.isEmpty());

    QTRY_VERIFY(_top<IncomingCallPrompt>());
    QPointer<IncomingCallPrompt> prompt = _top<IncomingCallPrompt>();
    QCOMPARE(prompt->findChild<QLabel *>(u"callerName"_s)->text(), u"Peer-Desk"_s);
    QCOMPARE(prompt->findChild<QLabel *>(u"callerDeskId"_s)->text(), _peer->deskId);
    QCOMPARE(prompt->findChild<QLabel *>(u"requestedProtocol"_s)->text(), u"SSH Terminal"_s);

    QTest::mouseClick(prompt->findChild<QPushButton *>(u"acceptButton"_s), Qt::LeftButton);
    const QJsonObject accepted = _peer->waitFor(u"call-accepted"_s, before);
    QCOMPARE(accepted.value(u"sessionId"_s).toString(), sessionId);
    QTRY_VERIFY(prompt.isNull());

    // Not waited for: the session dialog must be open by the time the prompt is gone.
    QPointer<RemoteSessionDialog> dialog = _top<RemoteSessionDialog>();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QLabel *>(u"hostBadge"_s)->isVisible());
    QCOMPARE(bodyText(dialog), u"Live Session with Peer-Desk"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"liveSubtitle"_s)->text(), u"Your desktop is being shared with Peer-Desk"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"sessionDetails"_s)->text(), u"SSH Terminal \u00b7 %1"_s.arg(_peer->deskId));

    // As the host, this desk says it is ready for media; the peer never answers, so the placeholder stays and
    // the call goes on as before.
    const QJsonObject ready = _peer->waitFor(u"ready"_s, before);
    QCOMPARE(ready.value(u"sessionId"_s).toString(), sessionId);
    QCOMPARE(ready.value(u"from"_s).toString(), _ownDeskId);
    QCOMPARE(ready.value(u"version"_s).toInt(), 1);
    auto *box = dialog->findChild<QWidget *>(u"liveBox"_s);
    QCOMPARE(box->accessibleDescription(), u"Live media: waiting for the other desk"_s);
    QVERIFY(dialog->findChild<QLabel *>(u"liveTitle"_s)->isVisible());
    QVERIFY(!dialog->findChild<QLabel *>(u"liveNotice"_s)->isVisible());

    // Ending the host session hangs up that session at the peer.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
    // The click ends the session on both sides: the peer is told, and the dialog closes without a
    // further click, unlike when the peer hangs up.
    QCOMPARE(_peer->waitFor(u"hangup"_s, before).value(u"sessionId"_s).toString(), sessionId);
    QTRY_VERIFY(dialog.isNull());
}

void TestCallFlowE2E::declineACallFromAPeer()
{
    const int before = int(_peer->received.size());
    // The request leaves out the caller and the protocol, so the prompt has to show "Remote
    // Desktop" without being told.
    _peer->send({{u"type"_s, u"call-request"_s}, {u"targetDeskId"_s, _ownDeskId}});
    const QString sessionId = _peer->waitFor(u"calling"_s, before).value(u"sessionId"_s).toString();
    QTRY_VERIFY(_top<IncomingCallPrompt>());
    QPointer<IncomingCallPrompt> prompt = _top<IncomingCallPrompt>();
    QCOMPARE(prompt->findChild<QLabel *>(u"requestedProtocol"_s)->text(), u"Remote Desktop"_s);

    QTest::mouseClick(prompt->findChild<QPushButton *>(u"declineButton"_s), Qt::LeftButton);
    const QJsonObject rejected = _peer->waitFor(u"call-rejected"_s, before);
    QCOMPARE(rejected.value(u"sessionId"_s).toString(), sessionId);
    QCOMPARE(rejected.value(u"reason"_s).toString(), u"Declined by remote user"_s);
    QTRY_VERIFY(prompt.isNull());
    // Declining must not leave a session dialog behind.
    QVERIFY(ModalOverlay::openOverlays(_app.get()).isEmpty());
}

// A desk whose media library is missing says why in the live view, sends nothing of media, and keeps the
// call: it counts, and End Session hangs up.
void TestCallFlowE2E::withoutTheMediaLibraryTheCallStays()
{
    QTemporaryDir empty;
    // Set before the call is accepted, so the session looks for the library in a directory that
    // holds nothing.
    MediaLibrary::setPathForTests(empty.path());
    const int before = int(_peer->received.size());
    _peer->send({{u"type"_s, u"call-request"_s}, {u"targetDeskId"_s, _ownDeskId}});
    const QString sessionId = _peer->waitFor(u"calling"_s, before).value(u"sessionId"_s).toString();
    QTRY_VERIFY(_top<IncomingCallPrompt>());
    QTest::mouseClick(_top<IncomingCallPrompt>()->findChild<QPushButton *>(u"acceptButton"_s), Qt::LeftButton);
    QTRY_VERIFY(_top<RemoteSessionDialog>());
    QPointer<RemoteSessionDialog> dialog = _top<RemoteSessionDialog>();
    auto *notice = dialog->findChild<QLabel *>(u"liveNotice"_s);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), u"Live sessions are not installed on this desk (the media library is missing)."_s);
    // The request carried no name; this is the one the peer was given in init().
    QCOMPARE(bodyText(dialog), u"Live Session with Peer-Desk"_s);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->findChild<QLabel *>(u"durationLabel"_s)->text(), u"00:01"_s, 1500);

    QTest::mouseClick(dialog->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
    QCOMPARE(_peer->waitFor(u"hangup"_s, before).value(u"sessionId"_s).toString(), sessionId);
    // Checked once the hangup has arrived, so that the whole session is covered.
    QVERIFY(_peer->find(u"ready"_s, before).isEmpty());
    // The path is static and would outlive this test, so it is set back.
    MediaLibrary::setPathForTests(QString());
}

MARLOX_TEST_MAIN(TestCallFlowE2E)
#include "tst_call_flow_e2e.moc"
