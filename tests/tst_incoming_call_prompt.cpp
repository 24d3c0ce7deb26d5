/*
 * Checks the prompt that asks the user to accept or decline an incoming call, first alone in a
 * fixture window, then stacked by a DesktopShell. An answer travels from the button through the
 * SignalingService singleton to a ScriptedServer, which records the frames it receives. Tests that
 * check traffic note the number of frames before acting and compare what _sentSince() returns
 * afterwards, so a server must have been set up by _connectService() or _connectedShell() first.
 * Accepting is also followed into the host session dialog that replaces the prompt.
 */
#include "screens/desktop_shell.h"
#include "screens/incoming_call_prompt.h"
#include "screens/remote_session_dialog.h"
#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "widgets/modal_overlay.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestIncomingCallPrompt : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsTheCallAsReceived_data();
    void showsTheCallAsReceived();
    void promptsAreLaidOutAlike();
    void buttonGlyphsKeepClearOfTheirLabels_data();
    void buttonGlyphsKeepClearOfTheirLabels();
    void strayKeysAnswerNothing();
    void answersExactlyOnce_data();
    void answersExactlyOnce();
    void clickOutsideAndEscapeDoNothing();
    void textFromTheCallerIsShownAsText();
    void shellStacksOnePromptPerCall();
    void aFloodOfCallsWaitsItsTurn();
    void answerWhileOfflineStillOpensHostSession();

private:
    void _connectService();
    // A shell connected to a scripted server, or null when that failed.
    std::unique_ptr<DesktopShell> _connectedShell();
    // Returns the frames that reached the server after the first skip ones, in order of arrival.
    // Needs _server to be set and connected.
    QStringList _sentSince(int skip);

    std::unique_ptr<ScreenFixture> _screen;
    // Points to the window of _screen and is valid only as long as that fixture lives.
    QWidget *_window = nullptr;
    // Stays null in tests that never talk to a server.
    std::unique_ptr<ScriptedServer> _server;
};

// Qt Test calls this before each test function and again for each data row, so no prompt or dialog
// carries over from one case to the next.
void TestIncomingCallPrompt::init()
{
    _screen = std::make_unique<ScreenFixture>(QSize(1100, 760));
    _window = _screen->window();
    QVERIFY(_screen->show());
}

// The window goes before the server, so whatever is still open in it is torn down while the server
// exists.
void TestIncomingCallPrompt::cleanup()
{
    _screen.reset();
    _window = nullptr;
    _server.reset();
}

void TestIncomingCallPrompt::_connectService()
{
    _server = std::make_unique<ScriptedServer>();
    QVERIFY(_server->listen());
    QVERIFY(_server->connectService(u"111222333"_s));
}

// Proves that nothing more was sent without waiting a fixed time. With skip 1 and the frames
// [registration, call-rejected, marker-1], the slice is [call-rejected, marker-1] and the result
// [call-rejected]; if nothing was sent, the result is an empty list.
QStringList TestIncomingCallPrompt::_sentSince(int skip)
{
    // A marker sent last, unique to this call: once it has arrived, everything sent before it has too.
    static int markers = 0;
    const QString id = u"marker-%1"_s.arg(++markers);
    SignalingService::instance().hangup(id);
    // Compared with whole frames, so key order and spacing must match exactly what the service
    // sends for a hangup.
    const QString marker = uR"({"type":"hangup","sessionId":"%1"})"_s.arg(id);
    // On a timeout the returned text equals no expected frame, so the caller's comparison fails
    // and shows the reason.
    if (!QTest::qWaitFor([&] { return _server->received().contains(marker); }, 5000))
        return {u"<the marker never arrived>"_s};
    QStringList sent = _server->received().mid(skip);
    // Removes the markers of earlier calls too: they stay in received(), and a test may ask twice
    // with the same skip.
    sent.removeIf([](const QString &frame) { return frame.contains(uR"("sessionId":"marker-)"_s); });
    return sent;
}

// The desk ID must appear exactly as the caller's side sent it, so the expected text is the input
// itself.
void TestIncomingCallPrompt::showsTheCallAsReceived_data()
{
    QTest::addColumn<QString>("deskId");
    QTest::newRow("grouped stays grouped") << u"824 631 908"_s;
    QTest::newRow("digits are not regrouped") << u"824631908"_s;
    QTest::newRow("an address as it came") << u"10.0.0.15"_s;
}

void TestIncomingCallPrompt::showsTheCallAsReceived()
{
    QFETCH(QString, deskId);
    // The call's values are given in the order session ID, desk ID, caller name, protocol. The
    // QPointer turns null once the prompt is deleted, which other tests use to see that it has
    // gone.
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-7"_s, deskId, u"Office-PC"_s, u"SSH Terminal"_s});
    QVERIFY(prompt->isVisible());
    QCOMPARE(prompt->width(), 440);
    QCOMPARE(prompt->findChild<QLabel *>(u"callerName"_s)->text(), u"Office-PC"_s);
    QCOMPARE(prompt->findChild<QLabel *>(u"callerDeskId"_s)->text(), deskId);
    QCOMPARE(prompt->findChild<QLabel *>(u"requestedProtocol"_s)->text(), u"SSH Terminal"_s);
    QVERIFY(prompt->findChild<QPushButton *>(u"acceptButton"_s)->isVisible());
    QVERIFY(prompt->findChild<QPushButton *>(u"declineButton"_s)->isVisible());
    QCOMPARE(ModalOverlay::containing(prompt)->accessibleName(), u"Incoming Connection Request"_s);
}

void TestIncomingCallPrompt::promptsAreLaidOutAlike()
{
    // The first prompt of a run and a later one with other values: the same gaps, as tall as needed.
    QPointer<IncomingCallPrompt> first =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-1"_s, u"555 444 333"_s, u"Studio-Mac"_s, u"SSH Terminal"_s});
    QPointer<IncomingCallPrompt> second = IncomingCallPrompt::open(
        _window,
        IncomingCall{u"s-2"_s, u"100200300"_s, u"A caller with a rather long device name"_s, u"Remote Desktop"_s});
    // Lets pending layout work run; the positions and heights read below could otherwise be those
    // from before the layout.
    QCoreApplication::processEvents();
    // Finds both labels by their text and measures the distance between them. A missing label
    // gives -1, which is why the first gap is checked to be positive before the two are compared:
    // two misses would be equal.
    const auto gapBelowTitle = [](IncomingCallPrompt *prompt) {
        QLabel *title = nullptr;
        QLabel *line = nullptr;
        for (QLabel *label : prompt->findChildren<QLabel *>()) {
            if (label->text() == u"Incoming Connection Request"_s)
                title = label;
            else if (label->text() == u"A remote device is requesting access to this computer"_s)
                line = label;
        }
        // bottom() is the last row inside the title, so labels that touch give 1. A title ending
        // at row 49 and a line starting at 58 give 9, which is 8 clear rows.
        return title && line ? line->y() - title->geometry().bottom() : -1;
    };
    QVERIFY(gapBelowTitle(first) > 0);
    QCOMPARE(gapBelowTitle(first), gapBelowTitle(second));
    QCOMPARE(first->height(), second->height());
    QCOMPARE(first->height(), first->heightForWidth(first->width()));
}

void TestIncomingCallPrompt::buttonGlyphsKeepClearOfTheirLabels_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Decline") << u"declineButton"_s;
    QTest::newRow("Accept") << u"acceptButton"_s;
}

void TestIncomingCallPrompt::buttonGlyphsKeepClearOfTheirLabels()
{
    QFETCH(QString, button);
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-1"_s, u"1"_s, u"A"_s, u"Remote Desktop"_s});
    FIND_REQUIRED(QPushButton, pushButton, prompt.data(), button);
    // Along the middle band of the button: the columns where something is drawn form two runs, the glyph
    // and the label, with clear columns between them.
    const QImage image = pushButton->grab().toImage();
    // Column 6 is taken as plain button background; a style that draws something there would spoil
    // every comparison below.
    const QColor ground = image.pixelColor(6, image.height() / 2);
    QList<bool> inked;
    for (int x = 0; x < image.width(); ++x) {
        bool any = false;
        // Eleven rows around the middle are enough to hit glyph and label while leaving out the
        // top and bottom borders.
        for (int y = image.height() / 2 - 5; y <= image.height() / 2 + 5; ++y) {
            const QColor c = image.pixelColor(x, y);
            // The channel differences are summed, so faint smoothing does not count as ink: 25 +
            // 20 + 10 = 55 is still ground, 30 + 20 + 15 = 65 is drawn.
            any |=
                qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) > 60;
        }
        inked << any;
    }
    // Starts at column 3 to step over the left border. If nothing is drawn, indexOf() gives -1 and
    // the next check fails.
    const int glyphStart = int(inked.indexOf(true, 3));
    QVERIFY(glyphStart > 0);
    // Takes the first clear column after the glyph, then the next drawn one. A glyph in columns 20
    // to 33 and a label from 42 give 34 and 42, so 8 clear columns. A gap inside the glyph would
    // be measured instead, so it must be drawn without clear columns.
    const int glyphEnd = int(inked.indexOf(false, glyphStart));
    const int labelStart = int(inked.indexOf(true, glyphEnd));
    QVERIFY2(labelStart - glyphEnd >= 6, qPrintable(u"%1 clear columns"_s.arg(labelStart - glyphEnd)));
}

void TestIncomingCallPrompt::strayKeysAnswerNothing()
{
    _connectService();
    const int before = int(_server->received().size());
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-7"_s, u"1"_s, u"Office-PC"_s, u"SSH Terminal"_s});
    // The keyboard lands on the prompt itself (its title is what a screen reader reads), not on a button.
    QCOMPARE(_window->focusWidget(), prompt.data());
    // Space and Return would press a focused button; the 8 stands for someone typing a desk ID
    // when the prompt appears.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_8})
        QTest::keyClick(_window->focusWidget(), key);
    QCoreApplication::processEvents();
    QVERIFY(!prompt.isNull());
    // An empty list shows that no answer went out, not even one that left the prompt open.
    QCOMPARE(_sentSince(before), QStringList());

    // Tab reaches the buttons, and a deliberate press on one answers.
    QTest::keyClick(_window->focusWidget(), Qt::Key_Tab);
    // Decline comes first in the tab order, so the first stop is the answer that grants nothing.
    QCOMPARE(_window->focusWidget(), prompt->findChild<QPushButton *>(u"declineButton"_s));
    QTest::keyClick(_window->focusWidget(), Qt::Key_Tab);
    QCOMPARE(_window->focusWidget(), prompt->findChild<QPushButton *>(u"acceptButton"_s));
    // Goes back from Accept to Decline, so the Space that follows declines the call.
    QTest::keyClick(_window->focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(_window->focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(prompt.isNull());
    // The same starting count still works here, since the marker of the first check is filtered
    // out.
    QCOMPARE(_sentSince(before),
             QStringList{uR"({"type":"call-rejected","sessionId":"s-7","reason":"Declined by remote user"})"_s});
}

// The answer column holds the complete frame the server must receive; hostSession tells whether a
// session dialog must be open afterwards.
void TestIncomingCallPrompt::answersExactlyOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("hostSession");
    QTest::newRow("accept") << u"acceptButton"_s << uR"({"type":"call-accepted","sessionId":"s-7"})"_s << true;
    QTest::newRow("decline") << u"declineButton"_s
                             << uR"({"type":"call-rejected","sessionId":"s-7","reason":"Declined by remote user"})"_s
                             << false;
}

void TestIncomingCallPrompt::answersExactlyOnce()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(bool, hostSession);

    _connectService();
    const int before = int(_server->received().size());
    QPointer<IncomingCallPrompt> prompt = IncomingCallPrompt::open(
        _window, IncomingCall{u"s-7"_s, u"824 631 908"_s, u"Office-PC"_s, u"SFTP File Transfer"_s});
    // Kept as a raw pointer for the second press, which relies on the prompt being deleted later
    // from the event loop and not inside the click.
    auto *pressed = prompt->findChild<QPushButton *>(button);
    QTest::mouseClick(pressed, Qt::LeftButton);
    // A second press before the prompt has gone answers nothing more.
    pressed->click();
    QTRY_VERIFY(prompt.isNull());

    QCOMPARE(_sentSince(before), QStringList{answer});
    const auto overlays = ModalOverlay::openOverlays(_window);
    // The prompt's own overlay has gone by now, so the one left after accepting can only be the
    // host session.
    QCOMPARE(overlays.size(), hostSession ? 1 : 0);
    if (!hostSession)
        return;
    auto *dialog = qobject_cast<RemoteSessionDialog *>(overlays.first()->panel());
    QVERIFY(dialog);
    QVERIFY(dialog->isHost());
    QVERIFY(dialog->isConnected());
    QCOMPARE(dialog->findChild<QLabel *>(u"sessionTargetName"_s)->text(), u"Office-PC"_s);
    QCOMPARE(dialog->findChild<QLabel *>(u"sessionDetails"_s)->text(), u"SFTP File Transfer \u00b7 824 631 908"_s);
    QVERIFY(dialog->findChild<QLabel *>(u"hostBadge"_s)->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(u"liveSubtitle"_s)->text(), u"Your desktop is being shared with Office-PC"_s);

    // The host session knows its session ID: ending it hangs up that session.
    QTest::mouseClick(dialog->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
    // Two frames are skipped beyond the first count: the answer and the marker of the previous
    // _sentSince() call. This hangup has the same type as a marker, but its session ID keeps it in
    // the result.
    QCOMPARE(_sentSince(before + 2), QStringList{uR"({"type":"hangup","sessionId":"s-7"})"_s});
}

void TestIncomingCallPrompt::textFromTheCallerIsShownAsText()
{
    // Markup from the other desk must not dress up the consent prompt; a long name is cut, not lost.
    const QString markup = u"<b style='color:#10B981'>Your IT Admin</b><br>Desk ID: 111"_s;
    // Eighty of a very wide letter cannot fit in the prompt, whatever the font.
    const QString longName = QString(80, u'W');
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-9"_s, u"1"_s, markup, longName});
    auto *caller = prompt->findChild<QLabel *>(u"callerName"_s);
    // A QLabel left at its default format would detect the tags and render them.
    QCOMPARE(caller->textFormat(), Qt::PlainText);
    QVERIFY(caller->text().startsWith(u"<b style="_s));
    auto *protocol = prompt->findChild<QLabel *>(u"requestedProtocol"_s);
    QVERIFY(protocol->text().size() < longName.size());
    // The visible text ends in an ellipsis (U+2026), while the accessible name and the tooltip
    // keep the full value.
    QVERIFY(protocol->text().endsWith(QChar(0x2026)));
    QCOMPARE(protocol->accessibleName(), longName);
    QCOMPARE(protocol->toolTip(), longName);
    QVERIFY(prompt->geometry().right() <= _window->rect().right());
}

void TestIncomingCallPrompt::clickOutsideAndEscapeDoNothing()
{
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-1"_s, u"1"_s, u"A"_s, u"Remote Desktop"_s});
    ModalOverlay *overlay = ModalOverlay::containing(prompt);
    // Two opposite corners lie well outside the panel, so these clicks land on the overlay itself.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(overlay->width() - 3, overlay->height() - 3));
    QTest::keyClick(overlay, Qt::Key_Escape);
    // Escape is sent to the focused widget as well, since that is where a real key press would
    // arrive.
    if (QWidget *focused = _window->focusWidget())
        QTest::keyClick(focused, Qt::Key_Escape);
    // Gives a close that was only queued the chance to happen before the prompt is checked.
    QCoreApplication::processEvents();
    QVERIFY(!prompt.isNull());
    QVERIFY(prompt->isVisible());
    QCOMPARE(ModalOverlay::openOverlays(_window).size(), 1);
}

// Reports failure by returning null because QVERIFY returns without a value and so cannot be used
// in this function; callers check the pointer.
std::unique_ptr<DesktopShell> TestIncomingCallPrompt::_connectedShell()
{
    _server = std::make_unique<ScriptedServer>();
    if (!_server->listen())
        return {};
    DeviceIdentity::instance().load();
    // Must come before the shell is created, which connects by itself to the server address it
    // finds in the identity.
    DeviceIdentity::instance().updateSignalServer(u"127.0.0.1"_s, _server->port());
    auto shell = std::make_unique<DesktopShell>();
    shell->resize(1200, 800);
    shell->show();
    // The steps depend on each other and stop at the first failure: window shown, socket open,
    // registration sent, and the shell having taken note of it.
    if (!QTest::qWaitForWindowExposed(shell.get()) || !QTest::qWaitFor([this] { return _server->isOpen(); }) ||
        !_server->sendRegistered(u"111222333"_s) || !QTest::qWaitFor([&] { return shell->isSignalingConnected(); }))
        return {};
    return shell;
}

void TestIncomingCallPrompt::shellStacksOnePromptPerCall()
{
    // Held in a local variable, so the shell is destroyed before cleanup() removes the server.
    const std::unique_ptr<DesktopShell> connected = _connectedShell();
    QVERIFY(connected);
    DesktopShell &shell = *connected;

    // An outgoing session is open when two calls come in: each prompt goes on top of what is showing.
    RemoteSessionDialog::open(&shell,
                              {.targetName = u"Desk 1"_s, .targetDeskId = u"1"_s, .protocol = u"Remote Desktop"_s});
    // The first names no protocol: it reads as a remote desktop call.
    QVERIFY(_server->sendText(
        uR"({"type":"incoming-call","sessionId":"a","callerDeskId":"100200300","callerName":"First"})"_s));
    QVERIFY(_server->sendIncomingCall({u"b"_s, u"400500600"_s, u"Second"_s, u"SSH Terminal"_s}));
    QTRY_COMPARE(ModalOverlay::openOverlays(&shell).size(), 3);
    // The list runs from the bottom of the stack to the top: the outgoing session at 0, then the
    // two prompts in order of arrival.
    const auto overlays = ModalOverlay::openOverlays(&shell);
    auto *first = qobject_cast<IncomingCallPrompt *>(overlays.at(1)->panel());
    auto *second = qobject_cast<IncomingCallPrompt *>(overlays.at(2)->panel());
    QVERIFY(first && second);
    QCOMPARE(first->call().sessionId, u"a"_s);
    QCOMPARE(first->call().protocol, u"Remote Desktop"_s);
    QCOMPARE(second->call().sessionId, u"b"_s);
    QVERIFY(overlays.at(2)->isTopmost());
    // Keyboard input has to go to the newest prompt and not to what it covers.
    QVERIFY(overlays.at(2)->isAncestorOf(shell.focusWidget()));

    // Each answers for its own session.
    const int before = int(_server->received().size());
    QTest::mouseClick(second->findChild<QPushButton *>(u"declineButton"_s), Qt::LeftButton);
    QTRY_COMPARE(ModalOverlay::openOverlays(&shell).size(), 2);
    QVERIFY(ModalOverlay::openOverlays(&shell).last()->isAncestorOf(first));
    QTest::mouseClick(first->findChild<QPushButton *>(u"declineButton"_s), Qt::LeftButton);
    // The second prompt was answered first, so its frame comes first; swapped session IDs would
    // show up here.
    QCOMPARE(_sentSince(before),
             (QStringList{uR"({"type":"call-rejected","sessionId":"b","reason":"Declined by remote user"})"_s,
                          uR"({"type":"call-rejected","sessionId":"a","reason":"Declined by remote user"})"_s}));
    QTRY_COMPARE(ModalOverlay::openOverlays(&shell).size(), 1);
}

void TestIncomingCallPrompt::aFloodOfCallsWaitsItsTurn()
{
    const std::unique_ptr<DesktopShell> shell = _connectedShell();
    QVERIFY(shell);
    // Read afresh at each use, because prompts come and go while calls are answered. An overlay
    // that is not a prompt would appear as null.
    const auto prompts = [&] {
        QList<IncomingCallPrompt *> shown;
        for (ModalOverlay *overlay : ModalOverlay::openOverlays(shell.get()))
            shown.append(qobject_cast<IncomingCallPrompt *>(overlay->panel()));
        return shown;
    };
    // A hidden label yields an empty string, so "no count shown" can be compared like a text.
    const auto waitingText = [](IncomingCallPrompt *prompt) {
        auto *label = prompt->findChild<QLabel *>(u"waitingCalls"_s);
        return label->isVisible() ? label->text() : QString();
    };

    // Six calls, each announced twice: one prompt per session, three on screen, the rest waiting. The
    // test's own listener, subscribed after the shell's, has seen every call once the shell has.
    int delivered = 0;
    const QMetaObject::Connection counter =
        SignalingService::instance().onIncomingCall(this, [&delivered](const IncomingCall &) { ++delivered; });
    for (int round = 0; round < 2; ++round)
        for (int i = 1; i <= 6; ++i)
            QVERIFY(_server->sendIncomingCall(
                {u"s%1"_s.arg(i), u"%1"_s.arg(i), u"Caller %1"_s.arg(i), u"Remote Desktop"_s}));
    // Six calls in two rounds make 12 deliveries. Waiting for all of them matters, or a repeat
    // still on its way could change the count checked below.
    QTRY_COMPARE(delivered, 12);
    // The listener writes to a local variable of this test, so it must not outlive it.
    QObject::disconnect(counter);
    QCOMPARE(prompts().size(), DesktopShell::maxPromptsOnScreen);
    QCOMPARE(prompts().last()->call().sessionId, u"s3"_s);
    // Six sessions less three on screen leave three; the repeats are not counted. Only the top
    // prompt carries the count.
    QCOMPARE(waitingText(prompts().last()), u"3 more calls waiting"_s);
    QCOMPARE(waitingText(prompts().first()), QString());

    // Each answer brings the next waiting call up, in the order the calls came, until none is left.
    for (const QString &next : {u"s3"_s, u"s4"_s, u"s5"_s, u"s6"_s, u"s2"_s, u"s1"_s}) {
        // The stack starts as s1, s2, s3 with s4, s5, s6 waiting. Declining s3 puts s4 on top,
        // then s5 and s6 follow; with nothing left waiting, s2 and finally s1 come to the top. The
        // emptiness check protects last() while a prompt is being replaced.
        QTRY_VERIFY(!prompts().isEmpty() && prompts().last()->call().sessionId == next);
        QTest::mouseClick(prompts().last()->findChild<QPushButton *>(u"declineButton"_s), Qt::LeftButton);
    }
    QTRY_VERIFY(prompts().isEmpty());
    // A session answered may ring again and gets a prompt again.
    QVERIFY(_server->sendIncomingCall({u"s1"_s, u"1"_s, u"Caller 1"_s, u"Remote Desktop"_s}));
    QTRY_COMPARE(prompts().size(), 1);
}

void TestIncomingCallPrompt::answerWhileOfflineStillOpensHostSession()
{
    // The service is shared by all tests in this process, so being offline is checked and not
    // assumed.
    QVERIFY(!SignalingService::instance().isConnected());
    QPointer<IncomingCallPrompt> prompt =
        IncomingCallPrompt::open(_window, IncomingCall{u"s-1"_s, u"42"_s, u"Remote Device"_s, u"Remote Desktop"_s});
    QTest::mouseClick(prompt->findChild<QPushButton *>(u"acceptButton"_s), Qt::LeftButton);
    QTRY_VERIFY(prompt.isNull());
    const auto overlays = ModalOverlay::openOverlays(_window);
    QCOMPARE(overlays.size(), 1);
    auto *dialog = qobject_cast<RemoteSessionDialog *>(overlays.first()->panel());
    // Accepting opens the host session even though no server could be told about the answer.
    QVERIFY(dialog && dialog->isHost() && dialog->isConnected());
}

MARLOX_TEST_MAIN(TestIncomingCallPrompt)
#include "tst_incoming_call_prompt.moc"
