// A live file session without a peer connection or a window: the host's FileShare and the viewer's
// FileClient over the two ends of a loopback channel, each with its own temporary folder. Trees copied both
// ways, read-only shares, names that are taken, interrupted copies that resume from what was verified, what a
// hostile viewer may send, and faults of a real file system (a file too large for it, a full disk, a
// read-only one).
#include "live/files/file_channel.h"
#include "live/files/file_client.h"
#include "live/files/file_share.h"
#include "live/files/file_wire.h"
#include "live/files/live_transfers.h"
#include "live/files/partial_file.h"
#include "support/file_trees.h"
#include "support/loopback_channel.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using FileWire::Code;
using FileWire::Message;
using FileWire::Type;

namespace {

constexpr int waitMs = 60000;

using FileTrees::makeFile;
using FileTrees::randomBytes;

// The two sides of a session over a loopback channel, each with a folder of its own.
struct Session {
    QTemporaryDir hostFolder;
    QTemporaryDir viewerFolder;
    LoopbackChannel::Pair channels = LoopbackChannel::pair();
    std::unique_ptr<FileShare> share;
    std::unique_ptr<FileClient> client;

    bool start(bool allowChanges = true)
    {
        share = std::make_unique<FileShare>(channels.host.get(), hostFolder.path());
        share->setAllowChanges(allowChanges);
        client = std::make_unique<FileClient>(channels.viewer.get());
        return QTest::qWaitFor([this] { return client->isReady(); }, waitMs);
    }
    QString host(const QString &path) const { return hostFolder.path() + u'/' + path; }
    QString viewer(const QString &path) const { return viewerFolder.path() + u'/' + path; }

    // The entries of a remote folder, all pages.
    FileClient::Entries remote(const QString &path, std::optional<FileProblem> *problem = nullptr)
    {
        FileClient::Entries all;
        bool done = false;
        QObject context;
        client->listRemote(path, &context,
                           [&](const FileClient::Entries &page, bool last, const std::optional<FileProblem> &why) {
                               all += page;
                               if (problem)
                                   *problem = why;
                               done = last;
                           });
        if (!QTest::qWaitFor([&] { return done; }, waitMs))
            qWarning("the listing did not end");
        return all;
    }
    FileClient::Entries named(const QString &folder, const QStringList &names)
    {
        FileClient::Entries chosen;
        for (const FileWire::Entry &entry : remote(folder)) {
            if (names.contains(entry.name))
                chosen << entry;
        }
        return chosen;
    }
    bool idle()
    {
        return QTest::qWaitFor([this] { return client->isIdle(); }, waitMs);
    }
    const LiveTransfer &row(const QString &name) const
    {
        static const LiveTransfer none;
        for (int i = 0; i < client->transfers()->rowCount(); ++i) {
            if (client->transfers()->at(i).name == name)
                return client->transfers()->at(i);
        }
        return none;
    }
};

// One message in a packet of its own, as a desk that speaks the wire itself sends it.
QByteArray packet(const QByteArray &written)
{
    QByteArray bytes;
    FileWire::appendFrame(bytes, written);
    return bytes;
}
QByteArray packet(const Message &message)
{
    return packet(FileWire::write(message));
}

// A viewer that speaks the wire itself: what a hostile desk could send, and what the host answers.
struct RawViewer {
    QList<Message> replies;
    DataChannel *channel;
    explicit RawViewer(DataChannel *channel)
        : channel(channel)
    {
        QObject::connect(channel, &DataChannel::received, channel, [this](const QByteArray &bytes) {
            for (const QByteArrayView frame : FileWire::frames(bytes).value_or(QList<QByteArrayView>())) {
                if (std::optional<Message> message = FileWire::read(frame))
                    replies << *message;
            }
        });
    }
    std::optional<Message> ask(const Message &request, int ms = 5000)
    {
        const qsizetype before = replies.size();
        channel->send(packet(request));
        for (QElapsedTimer clock; clock.isValid() ? clock.elapsed() < ms : (clock.start(), true);) {
            QTest::qWait(5);
            for (qsizetype i = before; i < replies.size(); ++i) {
                if (replies.at(i).id == request.id && replies.at(i).type != Type::Share)
                    return replies.at(i);
            }
        }
        return std::nullopt;
    }
};

} // namespace

Q_DECLARE_METATYPE(FileWire::Code)

class TestFileSession : public QObject {
    Q_OBJECT

private slots:
    // A tree of files (empty, one byte, 10 MB, names with blanks and beyond ASCII, an executable) goes to the
    // viewer and back to the host byte for byte, with its times and executable bits.
    void treeCopiesBothWays()
    {
        Session session;
        const QString tree = session.host(u"tree"_s);
        QVERIFY(FileTrees::makeTree(tree));
        QVERIFY(session.start());

        session.client->download(QString(), session.named(QString(), {u"tree"_s}), session.viewerFolder.path());
        QVERIFY(session.idle());
        QCOMPARE(session.client->transfers()->totals().doneFiles, FileTrees::treeFiles);
        QCOMPARE(FileTrees::difference(tree, session.viewer(u"tree"_s)), QString());

        QVERIFY(QDir().mkpath(session.host(u"back"_s)));
        session.client->upload({session.viewer(u"tree"_s)}, u"back"_s);
        QVERIFY(session.idle());
        QCOMPARE(FileTrees::difference(tree, session.host(u"back/tree"_s)), QString());
        // Nothing half-written was left on either side.
        QCOMPARE(FileTrees::partialFileBelow(session.hostFolder.path()), QString());
        QCOMPARE(FileTrees::partialFileBelow(session.viewerFolder.path()), QString());
    }

    // While the host does not allow changes, every change is refused and nothing changes; once it does,
    // they are made.
    void readOnlyRefusesWrites()
    {
        Session session;
        QVERIFY(makeFile(session.host(u"keep.txt"_s), "keep"));
        QVERIFY(makeFile(session.viewer(u"new.txt"_s), "new"));
        QVERIFY(session.start(false));
        QVERIFY(!session.client->allowsChanges());

        session.client->upload({session.viewer(u"new.txt"_s)}, QString());
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"new.txt"_s).state, LiveTransfer::State::Failed);
        QCOMPARE(session.row(u"new.txt"_s).message,
                 u"The other desk does not allow changes: \u201Cnew.txt\u201D was not changed."_s);
        std::vector<std::optional<FileProblem>> answers(3);
        QObject context;
        const auto keep = [&](int i) {
            return [&answers, i](const std::optional<FileProblem> &p) { answers[i] = p ? p : FileProblem{}; };
        };
        session.client->makeRemoteFolder(u"made"_s, &context, keep(0));
        session.client->renameRemote(u"keep.txt"_s, u"renamed.txt"_s, &context, keep(1));
        session.client->deleteRemote(u"keep.txt"_s, &context, keep(2));
        QTRY_VERIFY(answers[0] && answers[1] && answers[2]);
        for (const auto &answer : answers)
            QCOMPARE(answer->code, Code::ReadOnly);
        QCOMPARE(QDir(session.hostFolder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{u"keep.txt"_s});

        // Allowed: the same requests go through.
        QSignalSpy changed(session.client.get(), &FileClient::shareChanged);
        session.share->setAllowChanges(true);
        QTRY_VERIFY(session.client->allowsChanges());
        bool made = false;
        session.client->makeRemoteFolder(u"made"_s, &context, [&](const std::optional<FileProblem> &p) { made = !p; });
        QTRY_VERIFY(made);
        QVERIFY(QFileInfo(session.host(u"made"_s)).isDir());

        // Taken back while an upload runs: the upload stops.
        QVERIFY(makeFile(session.viewer(u"large.bin"_s), randomBytes(32 << 20)));
        session.client->upload({session.viewer(u"large.bin"_s)}, QString());
        QTRY_VERIFY(session.row(u"large.bin"_s).done > 0);
        session.share->setAllowChanges(false);
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"large.bin"_s).state, LiveTransfer::State::Failed);
        QVERIFY(!QFileInfo::exists(session.host(u"large.bin"_s)));
    }

    // A name that is taken is never overwritten without asking: keep both, replace or skip, for one file or
    // for all, both ways.
    void collisionAsks()
    {
        Session session;
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}) {
            QVERIFY(makeFile(session.host(name), "old " + name.toUtf8()));
            QVERIFY(makeFile(session.viewer(name), "new " + name.toUtf8()));
        }
        QVERIFY(session.start());
        QSignalSpy asked(session.client.get(), &FileClient::collision);
        session.client->upload({session.viewer(u"a.txt"_s), session.viewer(u"b.txt"_s), session.viewer(u"c.txt"_s)},
                               QString());
        QTRY_COMPARE(asked.size(), 3);
        QCOMPARE(TestSupport::readFile(session.host(u"a.txt"_s)), "old a.txt");
        const auto rowOf = [&](const QString &name) {
            for (int i = 0; i < session.client->transfers()->rowCount(); ++i) {
                if (session.client->transfers()->at(i).name == name)
                    return i;
            }
            return -1;
        };
        session.client->answer(rowOf(u"a.txt"_s), FileWire::Collision::KeepBoth, false);
        session.client->answer(rowOf(u"b.txt"_s), FileWire::Collision::Replace, false);
        session.client->answer(rowOf(u"c.txt"_s), std::nullopt, false);
        QVERIFY(session.idle());
        QCOMPARE(TestSupport::readFile(session.host(u"a.txt"_s)), "old a.txt");
        QCOMPARE(TestSupport::readFile(session.host(u"a (2).txt"_s)), "new a.txt");
        QCOMPARE(session.row(u"a.txt"_s).message, u"a (2).txt"_s);
        QCOMPARE(TestSupport::readFile(session.host(u"b.txt"_s)), "new b.txt");
        QCOMPARE(TestSupport::readFile(session.host(u"c.txt"_s)), "old c.txt");
        QCOMPARE(session.row(u"c.txt"_s).state, LiveTransfer::State::Skipped);

        // Downloads ask too; an answer for all answers the others and those still to come.
        asked.clear();
        session.client->download(QString(), session.named(QString(), {u"a.txt"_s}), session.viewerFolder.path());
        QTRY_COMPARE(asked.size(), 1);
        session.client->answer(asked.at(0).at(0).toInt(), FileWire::Collision::Replace, true);
        session.client->download(QString(), session.named(QString(), {u"b.txt"_s, u"c.txt"_s}),
                                 session.viewerFolder.path());
        QVERIFY(session.idle());
        QCOMPARE(asked.size(), 1);
        for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s})
            QCOMPARE(TestSupport::readFile(session.viewer(name)), TestSupport::readFile(session.host(name)));
    }

    // What an interrupted copy left is used when the same file is copied again, once both digests agree;
    // a partial file that is not the beginning of the file is started over. Both ways.
    void resumeFromWhatWasVerified_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("sameBeginning");
        QTest::newRow("download, verified") << true << true;
        QTest::newRow("download, other bytes") << true << false;
        QTest::newRow("upload, verified") << false << true;
        QTest::newRow("upload, other bytes") << false << false;
    }
    void resumeFromWhatWasVerified()
    {
        QFETCH(bool, download);
        QFETCH(bool, sameBeginning);
        Session session;
        const QByteArray content = randomBytes(8 << 20);
        const QString source = download ? session.host(u"big.bin"_s) : session.viewer(u"big.bin"_s);
        const QString target = download ? session.viewer(u"big.bin"_s) : session.host(u"big.bin"_s);
        QVERIFY(makeFile(source, content, 1600000000));
        const QString partial = QFileInfo(target).path() + u'/' + PartialFile::partialName(u"big.bin"_s);
        QByteArray left = content.left(3 << 20);
        if (!sameBeginning)
            left[1000] = char(left[1000] ^ 0xff);
        QVERIFY(makeFile(partial, left));
        QVERIFY(session.start());
        if (download)
            session.client->download(QString(), session.named(QString(), {u"big.bin"_s}), session.viewerFolder.path());
        else
            session.client->upload({source}, QString());
        QVERIFY(session.idle());
        const LiveTransfer &row = session.row(u"big.bin"_s);
        QCOMPARE(row.state, LiveTransfer::State::Done);
        QCOMPARE(row.resumedAt, sameBeginning ? quint64(3 << 20) : quint64(0));
        QCOMPARE(TestSupport::readFile(target), content);
        QVERIFY(!QFileInfo::exists(partial));
    }

    // The connection goes in the middle of a copy: the row says so, the partial file stays, and a new
    // session copying the same file goes on from it.
    void cutInTheMiddleResumes()
    {
        Session session;
        const QByteArray content = randomBytes(48 << 20);
        QVERIFY(makeFile(session.host(u"big.bin"_s), content));
        QVERIFY(session.start());
        session.client->download(QString(), session.named(QString(), {u"big.bin"_s}), session.viewerFolder.path());
        QTRY_VERIFY_WITH_TIMEOUT(session.row(u"big.bin"_s).done > (8 << 20), waitMs);
        session.channels.viewer->cut();
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"big.bin"_s).state, LiveTransfer::State::Failed);
        QVERIFY(session.row(u"big.bin"_s).message.contains(u"big.bin"_s));
        // The next session on the same folders; what was written until the viewer's side went is kept.
        session.client.reset();
        session.share.reset();
        const QString partial = session.viewer(PartialFile::partialName(u"big.bin"_s));
        const qint64 kept = QFileInfo(partial).size();
        QVERIFY(kept > 0);
        session.channels = LoopbackChannel::pair();
        QVERIFY(session.start());
        session.client->download(QString(), session.named(QString(), {u"big.bin"_s}), session.viewerFolder.path());
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"big.bin"_s).state, LiveTransfer::State::Done);
        QCOMPARE(session.row(u"big.bin"_s).resumedAt, quint64(kept));
        QCOMPARE(TestSupport::readFile(session.viewer(u"big.bin"_s)), content);
    }

    // Cancelled copies leave nothing behind, on either side; the others go on.
    void cancelLeavesNothing()
    {
        Session session;
        QVERIFY(makeFile(session.host(u"down.bin"_s), randomBytes(32 << 20)));
        QVERIFY(makeFile(session.viewer(u"up.bin"_s), randomBytes(32 << 20)));
        QVERIFY(makeFile(session.host(u"small.txt"_s), "small"));
        QVERIFY(session.start());
        session.client->download(QString(), session.named(QString(), {u"down.bin"_s, u"small.txt"_s}),
                                 session.viewerFolder.path());
        session.client->upload({session.viewer(u"up.bin"_s)}, QString());
        QTRY_VERIFY_WITH_TIMEOUT(session.row(u"down.bin"_s).done > 0 && session.row(u"up.bin"_s).done > 0, waitMs);
        for (int i = 0; i < session.client->transfers()->rowCount(); ++i) {
            if (session.client->transfers()->at(i).name.endsWith(u".bin"_s))
                session.client->cancel(i);
        }
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"down.bin"_s).state, LiveTransfer::State::Cancelled);
        QCOMPARE(session.row(u"small.txt"_s).state, LiveTransfer::State::Done);
        QTRY_VERIFY(!QFileInfo::exists(session.viewer(PartialFile::partialName(u"down.bin"_s))));
        QTRY_VERIFY(!QFileInfo::exists(session.host(PartialFile::partialName(u"up.bin"_s))));
        QVERIFY(!QFileInfo::exists(session.viewer(u"down.bin"_s)));
        QVERIFY(!QFileInfo::exists(session.host(u"up.bin"_s)));
    }

    // The host shares another folder: what ran stops, what waited is not sent to the new folder.
    void anotherFolderStopsWhatRuns()
    {
        Session session;
        QVERIFY(makeFile(session.viewer(u"up.bin"_s), randomBytes(32 << 20)));
        QVERIFY(session.start());
        QTemporaryDir other;
        session.client->upload({session.viewer(u"up.bin"_s)}, QString());
        QTRY_VERIFY_WITH_TIMEOUT(session.row(u"up.bin"_s).done > 0, waitMs);
        const quint32 before = session.share->generation();
        QVERIFY(session.share->setFolder(other.path()));
        QVERIFY(session.share->generation() > before);
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"up.bin"_s).state, LiveTransfer::State::Failed);
        QTRY_COMPARE(session.client->remoteLabel(), FileShare::label(other.path()));
        QVERIFY(QDir(other.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(!QFileInfo::exists(session.host(u"up.bin"_s)));
    }

    // A large file keeps memory bounded: the channel never holds more than the high water mark and a
    // message, whatever the file's size.
    void backPressureBoundsTheChannel()
    {
        Session session;
        QVERIFY(makeFile(session.host(u"big.bin"_s), randomBytes(64 << 20)));
        QVERIFY(session.start());
        session.client->download(QString(), session.named(QString(), {u"big.bin"_s}), session.viewerFolder.path());
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"big.bin"_s).state, LiveTransfer::State::Done);
        QVERIFY2(session.channels.host->peakBuffered() <= FileChannel::highWater + FileWire::maxMessageBytes,
                 qPrintable(QString::number(session.channels.host->peakBuffered())));
    }

    // A folder of many entries is listed in pages, none larger than a message.
    void aLargeFolderIsListedInPages()
    {
        Session session;
        for (int i = 0; i < 5000; ++i)
            QVERIFY(makeFile(session.host(u"many/entry number %1"_s.arg(i)), {}));
        QVERIFY(session.start());
        int pages = 0;
        bool done = false;
        int entries = 0;
        QObject context;
        session.client->listRemote(u"many"_s, &context,
                                   [&](const FileClient::Entries &page, bool last, const std::optional<FileProblem> &) {
                                       ++pages;
                                       entries += int(page.size());
                                       done = last;
                                   });
        QTRY_VERIFY(done);
        QCOMPARE(entries, 5000);
        QVERIFY(pages > 1);
    }

    // What a hostile viewer could send, one request at a time, and what the host answers: every way out of
    // the share refused, nothing outside touched, nothing special opened.
    void hostileRequestsAreRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Code>("expected");
        const auto row = [](const char *name, Type type, const QString &path, Code code) {
            QTest::newRow(name) << int(type) << path << code;
        };
        row("list ..", Type::List, u".."_s, Code::Outside);
        row("list a link to /etc", Type::List, u"etc"_s, Code::Outside);
        row("download /etc/passwd", Type::Download, u"/etc/passwd"_s, Code::Outside);
        row("download through a link to /etc", Type::Download, u"etc/passwd"_s, Code::Outside);
        row("download ../outside.txt", Type::Download, u"../outside.txt"_s, Code::Outside);
        row("download a FIFO", Type::Download, u"pipe"_s, Code::NotRegular);
        row("download /dev/zero", Type::Download, u"/dev/zero"_s, Code::Outside);
        row("download a link to /dev/zero", Type::Download, u"zero"_s, Code::Outside);
        row("upload over ..", Type::Upload, u"../planted.txt"_s, Code::Outside);
        row("upload through a link to /etc", Type::Upload, u"etc/planted"_s, Code::Outside);
        row("upload absolute", Type::Upload, u"/tmp/planted"_s, Code::Outside);
        row("make a folder outside", Type::MakeFolder, u"../planted"_s, Code::Outside);
        row("delete outside", Type::Delete, u"../outside.txt"_s, Code::Outside);
        row("delete through a link", Type::Delete, u"etc/passwd"_s, Code::Outside);
        row("delete the share", Type::Delete, QString(), Code::Permission);
        row("rename the share", Type::Rename, QString(), Code::Permission);
    }
    void hostileRequestsAreRefused()
    {
        QFETCH(int, type);
        QFETCH(QString, path);
        QFETCH(Code, expected);
        QTemporaryDir around;
        const QString folder = around.filePath(u"share"_s);
        QVERIFY(makeFile(around.filePath(u"outside.txt"_s), "outside"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(u"/etc"_s, folder + u"/etc"_s));
        QVERIFY(QFile::link(u"/dev/zero"_s, folder + u"/zero"_s));
        QCOMPARE(mkfifo(QFile::encodeName(folder + u"/pipe"_s).constData(), 0600), 0);
        LoopbackChannel::Pair channels = LoopbackChannel::pair();
        FileShare share(channels.host.get(), folder);
        share.setAllowChanges(true);
        RawViewer viewer(channels.viewer.get());
        Message request{.type = Type(type), .id = 9};
        request.share = share.generation();
        request.path = path;
        request.name = u"x"_s;
        request.size = 3;
        const std::optional<Message> reply = viewer.ask(request);
        QVERIFY(reply);
        QCOMPARE(reply->type, Type::Error);
        QCOMPARE(reply->code, expected);
        QTest::qWait(50);
        QCOMPARE(TestSupport::readFile(around.filePath(u"outside.txt"_s)), "outside");
        QVERIFY(!QFileInfo::exists(around.filePath(u"planted"_s)) && !QFileInfo::exists(u"/tmp/planted"_s));
        QVERIFY(!QFileInfo::exists(u"/etc/planted"_s));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System).size(),
                 3);
    }

    // Requests that break the rules of the wire or of the session: each refused with its reason, or
    // dropped when it belongs to nothing; a flood is answered within the bounds, and the host stays whole.
    void brokenRulesAndFloods()
    {
        QTemporaryDir folder;
        QVERIFY(makeFile(folder.filePath(u"a.txt"_s), "abc"));
        LoopbackChannel::Pair channels = LoopbackChannel::pair();
        FileShare share(channels.host.get(), folder.path());
        share.setAllowChanges(true);
        share.setLimits({.transfers = 4, .pending = 8});
        RawViewer viewer(channels.viewer.get());
        const quint32 generation = share.generation();

        Message stale{.type = Type::List, .id = 1};
        stale.share = generation + 1;
        QCOMPARE(viewer.ask(stale)->code, Code::ShareChanged);

        QByteArray otherVersion = FileWire::write(Message{.type = Type::List, .id = 2});
        otherVersion[0] = char(FileWire::version + 1);
        channels.viewer->send(packet(otherVersion));
        QTRY_VERIFY(!viewer.replies.isEmpty() && viewer.replies.last().id == 2);
        QCOMPARE(viewer.replies.last().code, Code::Version);

        // Chunks for nothing, and the host's own words from the viewer: dropped without an answer.
        const qsizetype before = viewer.replies.size();
        Message stray{.type = Type::Data, .id = 77};
        stray.bytes = "x";
        channels.viewer->send(packet(stray));
        channels.viewer->send(packet(Message{.type = Type::Share, .id = 0}));
        channels.viewer->send(QByteArray("\x01garbage"));
        QTest::qWait(100);
        QCOMPARE(viewer.replies.size(), before);

        // An upload that runs past its size, and one that runs past the window.
        Message upload{.type = Type::Upload, .id = 3};
        upload.share = generation;
        upload.path = u"grow.bin"_s;
        upload.size = 2;
        upload.flags = FileWire::wholeFlag;
        channels.viewer->send(packet(upload));
        Message begin{.type = Type::Begin, .id = 3};
        begin.size = 2;
        channels.viewer->send(packet(begin));
        Message data{.type = Type::Data, .id = 3};
        data.bytes = "abc";
        QCOMPARE(viewer.ask(data)->code, Code::Protocol);
        upload.id = 4;
        upload.size = 64 << 20;
        upload.path = u"window.bin"_s;
        channels.viewer->send(packet(upload));
        begin.id = 4;
        begin.size = upload.size;
        channels.viewer->send(packet(begin));
        data.id = 4;
        data.bytes = QByteArray(FileWire::chunkBytes, 'w');
        // All at once, heedless of the acknowledgements: past the window soon.
        for (int i = 0; i < 200; ++i) {
            data.offset = quint64(i) * FileWire::chunkBytes;
            channels.viewer->send(packet(data));
        }
        QTRY_VERIFY(std::any_of(viewer.replies.cbegin(), viewer.replies.cend(),
                                [](const Message &m) { return m.id == 4 && m.type == Type::Error; }));
        QVERIFY(!QFileInfo::exists(folder.filePath(u"window.bin"_s)));

        // A flood: every request gets an answer, those past the bound a Busy one, and the host goes on.
        viewer.replies.clear();
        for (quint32 id = 100; id < 1100; ++id) {
            Message list{.type = Type::List, .id = id};
            list.share = generation;
            channels.viewer->send(packet(list));
            Message download{.type = Type::Download, .id = id + 5000};
            download.share = generation;
            download.path = u"a.txt"_s;
            channels.viewer->send(packet(download));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::count_if(viewer.replies.cbegin(), viewer.replies.cend(),
                                               [](const Message &m) {
                                                   return m.type == Type::Entries || m.type == Type::Error ||
                                                          m.type == Type::End;
                                               }) == 2000,
                                 waitMs);
        QVERIFY(std::any_of(viewer.replies.cbegin(), viewer.replies.cend(),
                            [](const Message &m) { return m.code == Code::Busy && m.type == Type::Error; }));
        QVERIFY(share.transfers() <= 4);
        Message list{.type = Type::List, .id = 9999};
        list.share = generation;
        QTRY_COMPARE(share.transfers(), 0);
        QCOMPARE(viewer.ask(list)->type, Type::Entries);
    }

    // Faults of a real file system on the receiving side: the file they hit fails with words that name it,
    // and the others arrive.
    void fileSystemFaultsNameTheFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("too large") << u"size limit"_s
                                   << u"\u201Cbig.bin\u201D is too large for the file system it goes to."_s;
        QTest::newRow("full disk") << u"full"_s << u"There is not enough space on the disk for \u201Cbig.bin\u201D."_s;
        QTest::newRow("read-only") << u"read-only"_s << u"Permission denied for \u201Cbig.bin\u201D."_s;
    }
    void fileSystemFaultsNameTheFile()
    {
        QFETCH(QString, fault);
        QFETCH(QString, expected);
        Session session;
        QVERIFY(makeFile(session.host(u"big.bin"_s), randomBytes(3 << 20)));
        QVERIFY(makeFile(session.host(u"small.txt"_s), "small"));
        const QString target = session.viewer(u"target"_s);
        QVERIFY(QDir().mkpath(target));
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            if (fault != u"size limit"_s)
                umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        });
        if (fault == u"size limit"_s) {
            // A write past the limit fails with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = saved;
            limit.rlim_cur = 1 << 20;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else {
            // A file system of its own, in a mount namespace of this process only: nothing outlives the test.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                QSKIP("this process may not mount a file system of its own");
            const QByteArray where = QFile::encodeName(target);
            if (fault == u"full"_s)
                QCOMPARE(mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m"), 0);
            else
                QCOMPARE(mount("tmpfs", where.constData(), "tmpfs", MS_RDONLY, "size=1m"), 0);
        }
        QVERIFY(session.start());
        session.client->download(QString(), session.named(QString(), {u"big.bin"_s, u"small.txt"_s}), target);
        QVERIFY(session.idle());
        QCOMPARE(session.row(u"big.bin"_s).state, LiveTransfer::State::Failed);
        QCOMPARE(session.row(u"big.bin"_s).message, expected);
        QVERIFY(!QFileInfo::exists(target + u"/big.bin"_s));
        if (fault != u"read-only"_s) {
            QCOMPARE(session.row(u"small.txt"_s).state, LiveTransfer::State::Done);
            QCOMPARE(TestSupport::readFile(target + u"/small.txt"_s), "small");
        }
    }
};

MARLOX_TEST_MAIN(TestFileSession)
#include "tst_file_session.moc"
