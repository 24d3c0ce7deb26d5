// The live view box of the session dialog as a kind's content uses it: the content is made when the call
// goes live, gets the peer session before it negotiates, replaces the placeholder only once it says it is
// ready, and may put its measured figures in the statistics chip.
#include "live/live_call.h"
#include "screens/live_content.h"
#include "screens/live_session_kinds.h"
#include "screens/remote_session_dialog.h"
#include "services/signaling_service.h"
#include "support/screen_fixture.h"
#include "support/scripted_server.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QtTest>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A content that shows one label and does what the test tells it.
class ProbeContent : public LiveContent {
public:
    explicit ProbeContent(QWidget *parent)
        : LiveContent(parent)
    {
        setObjectName(u"probeContent"_s);
        last = this;
    }
    void attach(PeerSession *session) override
    {
        attached = session;
        channel = session->channel(u"probe"_s);
    }
    void sayReady() { emit ready(); }
    void report(const SessionStatistics &figures) { emit figuresChanged(figures); }

    static inline QPointer<ProbeContent> last;
    QPointer<PeerSession> attached;
    QPointer<DataChannel> channel;
};

LiveContent *makeProbe(const LiveContext &, QWidget *parent)
{
    return new ProbeContent(parent);
}

const std::array<LiveSessionKind, 1> probeKinds = {{
    {QLatin1StringView("Probe Session"), QLatin1StringView(), nullptr, makeProbe},
}};

} // namespace

class TestLiveView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        LiveSessionKinds::replaceForTests(probeKinds);
        _screen = std::make_unique<ScreenFixture>(QSize(1200, 800));
        QVERIFY(_screen->show());
        _server = std::make_unique<ScriptedServer>();
        QVERIFY(_server->listen());
        QVERIFY(_server->connectService(u"700000001"_s));
        QVERIFY(_server->sendText(uR"({"type":"registered","deskId":"700000001","totalOnline":2,"iceServers":[]})"_s));
        QTRY_VERIFY(SignalingService::instance().relaysMedia());
    }
    void cleanup()
    {
        _screen.reset();
        _server.reset();
        SignalingService::instance().resetForTests();
        LiveSessionKinds::replaceForTests({});
    }

    void contentTakesThePlaceholdersPlaceWhenReady()
    {
        QPointer<RemoteSessionDialog> dialog =
            RemoteSessionDialog::open(_screen->window(), SessionRequest{.targetName = u"Studio Mac"_s,
                                                                        .targetDeskId = u"700 000 002"_s,
                                                                        .protocol = u"Probe Session"_s,
                                                                        .sessionId = u"s-4"_s,
                                                                        .isHost = true,
                                                                        .alreadyAccepted = true});
        QVERIFY(ProbeContent::last);
        ProbeContent *content = ProbeContent::last;
        auto *box = dialog->findChild<QWidget *>(u"liveBox"_s);
        auto *layers = qobject_cast<QStackedLayout *>(box->layout());
        auto *placeholder = dialog->findChild<QWidget *>(u"livePlaceholder"_s);
        QCOMPARE(layers->currentWidget(), placeholder);
        QVERIFY(!content->attached);

        // The other desk answers the host's "ready": the session exists, the content has it before the offer.
        QTRY_VERIFY(_server->received().join(u'\n').contains(uR"("type":"ready")"_s));
        QVERIFY(_server->sendText(
            uR"({"type":"ready","sessionId":"s-4","from":"700000002","version":1,"can":["data-channels"]})"_s));
        QTRY_VERIFY(content->attached);
        QCOMPARE(content->attached, dialog->liveCall()->session());
        QVERIFY(content->channel);
        QTRY_VERIFY(_server->received().join(u'\n').contains(uR"("type":"offer")"_s));
        QCOMPARE(layers->currentWidget(), placeholder);

        content->sayReady();
        QCOMPARE(layers->currentWidget(), content);
        QVERIFY(content->isVisible());
        QVERIFY(!placeholder->isVisible());

        auto *stats = dialog->findChild<QLabel *>(u"statsText"_s);
        QCOMPARE(stats->text(), u"12 ms \u00b7 60 FPS"_s);
        content->report({.roundTripMs = 23, .framesPerSecond = 57.6});
        QCOMPARE(stats->text(), u"23 ms \u00b7 58 FPS"_s);
        // A figure missing: the stream stopped, the fixed figures are back.
        content->report({.roundTripMs = 23});
        QCOMPARE(stats->text(), u"12 ms \u00b7 60 FPS"_s);

        // Ending the session ends the media with it.
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"endSessionButton"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
    }

    // A label outside the table gets no live call: its live view keeps the placeholder.
    void labelOutsideTheTableHasNoLiveCall()
    {
        QPointer<RemoteSessionDialog> dialog =
            RemoteSessionDialog::open(_screen->window(), SessionRequest{.targetName = u"Studio Mac"_s,
                                                                        .targetDeskId = u"700000002"_s,
                                                                        .protocol = u"Remote Desktop"_s,
                                                                        .sessionId = u"s-5"_s,
                                                                        .isHost = true,
                                                                        .alreadyAccepted = true});
        QVERIFY(!dialog->liveCall());
        QVERIFY(dialog->findChild<QWidget *>(u"livePlaceholder"_s)->isVisible());
        QVERIFY(dialog->findChild<QWidget *>(u"liveBox"_s)->accessibleDescription().isEmpty());
    }

private:
    std::unique_ptr<ScreenFixture> _screen;
    std::unique_ptr<ScriptedServer> _server;
};

MARLOX_TEST_MAIN(TestLiveView)
#include "tst_live_view.moc"
