// Two real desks, a real marlox-signal and a live "SFTP File Transfer" session between them, driven through
// AT-SPI as their users would. The host shares its home (a temporary folder); the viewer browses it, copies a
// tree of files both ways, is asked when a name is taken, is refused every way out of the share and every
// change while the share is read-only, and, killed in the middle of a copy, goes on from what was verified
// once it copies the same file again.
#include "support/file_trees.h"
#include "support/test_main.h"
#include "support/test_support.h"
#include "support/two_desks.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int copyMs = 120000;

const QString remoteList = u"Remote files/Files on the other desk/"_s;
const QString localList = u"Local files/Files on this desk/"_s;

// Opens a folder in a pane by typing its path, as a person types into a location bar.
bool open(Desk &desk, const QString &pane, const QString &folder)
{
    return desk.type(pane + (pane == u"Remote files"_s ? u"/Remote folder"_s : u"/Local folder"_s), folder) &&
           desk.press(pane + u"/Open folder"_s);
}

} // namespace

class TestFilesE2E : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString missing = TwoDesks::missing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    // A tree goes to the viewer and back to the host, byte for byte, with its times and executable bits;
    // a name that is taken asks, and Keep Both keeps both.
    void treeBothWaysAndACollision()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        const QString host = desks.host.home();
        const QString viewer = desks.viewer.home();
        QVERIFY(FileTrees::makeTree(host + u"/tree"_s));
        QVERIFY(FileTrees::makeFile(host + u"/notes.txt"_s, "the host's notes"));
        QVERIFY(FileTrees::makeFile(viewer + u"/notes.txt"_s, "the viewer's notes"));
        QVERIFY(QDir().mkpath(host + u"/back"_s));
        QVERIFY(desks.call(u"SFTP Files"_s));

        QVERIFY(desks.viewer.waitFor(remoteList + u"tree"_s, 30000));
        desks.viewer.keepGrabs(u"viewer-panes"_s);
        desks.host.keepGrabs(u"host-share"_s);
        QVERIFY(desks.viewer.press(remoteList + u"tree"_s, 30000));
        QVERIFY(desks.viewer.press(u"Remote files/Get selected"_s));
        QVERIFY(desks.viewer.waitFor(u"Transfers/%1 of %1 files*"_s.arg(FileTrees::treeFiles), copyMs));
        QCOMPARE(FileTrees::difference(host + u"/tree"_s, viewer + u"/tree"_s), QString());

        // Back to the host, into its folder "back", once changes are allowed there.
        QVERIFY(desks.host.press(u"Allow changes"_s));
        QVERIFY(open(desks.viewer, u"Remote files"_s, u"back"_s));
        QVERIFY(desks.viewer.waitFor(u"Remote files/This folder is empty."_s));
        QVERIFY(desks.viewer.press(localList + u"tree"_s));
        QVERIFY(desks.viewer.press(u"Local files/Send selected"_s));
        QVERIFY(desks.viewer.waitFor(u"Transfers/%1 of %1 files*"_s.arg(2 * FileTrees::treeFiles), copyMs));
        QCOMPARE(FileTrees::difference(host + u"/tree"_s, host + u"/back/tree"_s), QString());
        QCOMPARE(FileTrees::partialFileBelow(host), QString());
        QCOMPARE(FileTrees::partialFileBelow(viewer), QString());

        // notes.txt is there already: the viewer is asked, and keeps both.
        QVERIFY(open(desks.viewer, u"Remote files"_s, QString()));
        QVERIFY(desks.viewer.press(localList + u"tree"_s)); // unselected again
        QVERIFY(desks.viewer.press(localList + u"notes.txt"_s));
        QVERIFY(desks.viewer.press(u"Local files/Send selected"_s));
        QVERIFY(desks.viewer.waitFor(u"\u201Cnotes.txt\u201D already exists"_s, 30000));
        desks.viewer.keepGrabs(u"viewer-collision"_s);
        QVERIFY(desks.viewer.press(u"\u201Cnotes.txt\u201D already exists/Keep Both"_s));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(host + u"/notes (2).txt"_s), QByteArray("the viewer's notes"),
                                  30000);
        QCOMPARE(TestSupport::readFile(host + u"/notes.txt"_s), QByteArray("the host's notes"));
        desks.viewer.keepGrabs(u"viewer-done"_s);
        desks.host.keepGrabs(u"host-done"_s);
        desks.stop();
    }

    // Every way out of the share is refused by the host, nothing special is opened, and while the share is
    // read-only nothing the viewer sends changes it.
    void escapesAndReadOnlyAreRefused()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        const QString host = desks.host.home();
        QVERIFY(QFile::link(u"/etc"_s, host + u"/etc-link"_s));
        QCOMPARE(mkfifo(QFile::encodeName(host + u"/pipe"_s).constData(), 0600), 0);
        QVERIFY(FileTrees::makeFile(desks.viewer.home() + u"/upload.txt"_s, "upload"));
        QVERIFY(desks.call(u"SFTP Files"_s));
        QVERIFY(desks.viewer.waitFor(remoteList + u"etc-link"_s, 30000));

        struct Escape {
            QString typed;
            QString refusal;
        };
        const Escape escapes[] = {
            {u".."_s, u"\u201C..\u201D is outside the shared folder."_s},
            {u"../.."_s, u"\u201C../..\u201D is outside the shared folder."_s},
            {u"/etc"_s, u"\u201C/etc\u201D is outside the shared folder."_s},
            {u"etc-link"_s, u"\u201Cetc-link\u201D is outside the shared folder."_s},
            {u"pipe"_s, u"\u201Cpipe\u201D is not a regular file or folder, so it is not opened."_s},
        };
        for (const Escape &escape : escapes) {
            QVERIFY(open(desks.viewer, u"Remote files"_s, escape.typed));
            QVERIFY2(desks.viewer.waitFor(u"Remote files/"_s + Desk::name(escape.refusal)), qPrintable(escape.typed));
        }
        QVERIFY(desks.host.log().contains(u"[Files] refused List \u201C/etc\u201D"_s));

        // Read-only: the upload is refused, with words that name the file; nothing arrives.
        QVERIFY(open(desks.viewer, u"Remote files"_s, QString()));
        QVERIFY(desks.viewer.press(localList + u"upload.txt"_s));
        QVERIFY(desks.viewer.press(u"Local files/Send selected"_s));
        QVERIFY(desks.viewer.waitFor(
            u"Transfers/The other desk does not allow changes: \u201Cupload.txt\u201D was not changed."_s, 30000));
        QVERIFY(!QFileInfo::exists(host + u"/upload.txt"_s));
        QCOMPARE(FileTrees::partialFileBelow(host), QString());
        QVERIFY(desks.host.log().contains(u"[Files] refused Upload \u201Cupload.txt\u201D: changes are not allowed"_s));
        desks.stop();
    }

    // The viewer is killed in the middle of a download, and again in the middle of an upload; started again
    // and copying the same files, it goes on from what both sides verified, and the files arrive whole.
    void killedViewerResumes()
    {
        TwoDesks desks;
        QVERIFY(desks.start());
        const QString host = desks.host.home();
        const QString viewer = desks.viewer.home();
        // Larger when screenshots are taken in the middle of the copy: they take a while.
        const QByteArray down =
            FileTrees::randomBytes(qEnvironmentVariableIsEmpty("MARLOX_GRABS") ? 96 << 20 : 512 << 20);
        const QByteArray up = FileTrees::randomBytes(80 << 20);
        QVERIFY(FileTrees::makeFile(host + u"/down.bin"_s, down, 1600000000));
        QVERIFY(FileTrees::makeFile(viewer + u"/up.bin"_s, up, 1600000001, 0755));

        // Kills the viewer once the partial file has `bytes` in it, and starts it again.
        const auto killWhen = [&](const QString &partial, qint64 bytes) {
            if (!QTest::qWaitFor([&] { return QFileInfo(partial).size() > bytes; }, copyMs))
                return false;
            desks.viewer.kill();
            // The host hears that the viewer left and ends its side; the viewer comes back.
            return desks.host.press(u"Close"_s, 30000) && desks.viewer.relaunch();
        };

        QVERIFY(desks.call(u"SFTP Files"_s));
        QVERIFY(desks.viewer.press(remoteList + u"down.bin"_s, 30000));
        QVERIFY(desks.viewer.press(u"Remote files/Get selected"_s));
        if (!qEnvironmentVariableIsEmpty("MARLOX_GRABS")) {
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(viewer + u"/.down.bin.marlox-part"_s).size() > (64 << 20); },
                                    copyMs));
            desks.viewer.keepGrabs(u"viewer-transfer"_s);
            desks.host.keepGrabs(u"host-transfer"_s);
        }
        QVERIFY(killWhen(viewer + u"/.down.bin.marlox-part"_s,
                         qEnvironmentVariableIsEmpty("MARLOX_GRABS") ? 16 << 20 : 200 << 20));
        QVERIFY(!QFileInfo::exists(viewer + u"/down.bin"_s));

        QVERIFY(desks.call(u"SFTP Files"_s));
        QVERIFY(desks.host.press(u"Allow changes"_s));
        QVERIFY(desks.viewer.press(remoteList + u"down.bin"_s, 30000));
        QVERIFY(desks.viewer.press(u"Remote files/Get selected"_s));
        QVERIFY(desks.viewer.waitFor(u"Transfers/1 of 1 files*"_s, copyMs));
        QCOMPARE(TestSupport::readFile(viewer + u"/down.bin"_s), down);
        QVERIFY2(desks.host.log().contains(u"[Files] sending \u201Cdown.bin\u201D from byte "_s),
                 "the download started over");

        QVERIFY(desks.viewer.press(localList + u"up.bin"_s));
        QVERIFY(desks.viewer.press(u"Local files/Send selected"_s));
        QVERIFY(killWhen(host + u"/.up.bin.marlox-part"_s, 16 << 20));
        QVERIFY(desks.call(u"SFTP Files"_s));
        QVERIFY(desks.host.press(u"Allow changes"_s));
        QVERIFY(desks.viewer.press(localList + u"up.bin"_s, 30000));
        QVERIFY(desks.viewer.press(u"Local files/Send selected"_s));
        QVERIFY(desks.viewer.waitFor(u"Transfers/1 of 1 files*"_s, copyMs));
        QTRY_COMPARE_WITH_TIMEOUT(TestSupport::readFile(host + u"/up.bin"_s), up, 10000);
        QVERIFY2(desks.host.log().contains(u"[Files] receiving \u201Cup.bin\u201D: "_s), "the upload started over");
        QCOMPARE(QFileInfo(host + u"/up.bin"_s).lastModified().toSecsSinceEpoch(), 1600000001);
        QVERIFY(QFileInfo(host + u"/up.bin"_s).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(FileTrees::partialFileBelow(host), QString());
        QCOMPARE(FileTrees::partialFileBelow(viewer), QString());
        desks.stop();
    }
};

MARLOX_TEST_MAIN(TestFilesE2E)
#include "tst_files_e2e.moc"
