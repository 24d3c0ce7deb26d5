// The rules of a shared folder, on a real file system in a temporary folder: every way out of it is
// refused (with openat2 and with the walk that serves where the kernel lacks it), special files are never
// opened, hidden entries are listed, a large folder comes in pages, and a partial file only takes its
// name by the rule it was given.
#include "live/files/folder_access.h"
#include "live/files/partial_file.h"
#include "live/files/sha256.h"
#include "support/test_main.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using FileWire::Code;
using FileWire::EntryKind;

Q_DECLARE_METATYPE(FileWire::Code)

class TestFolderAccess : public QObject {
    Q_OBJECT

    QTemporaryDir _outside;
    QString _root;
    std::unique_ptr<FolderAccess> _access;

    static bool make(const QString &path, const QByteArray &content = {})
    {
        return TestSupport::writeFile(path, content);
    }

private slots:
    void initTestCase()
    {
        // The shared folder sits inside a folder with a secret beside it: what "outside" means here.
        QVERIFY(_outside.isValid());
        _root = _outside.filePath(u"share"_s);
        QVERIFY(make(_outside.filePath(u"secret.txt"_s), "secret"));
        QVERIFY(make(_root + u"/docs/report.txt"_s, "report"));
        QVERIFY(make(_root + u"/.hidden"_s, "h"));
        QVERIFY(QFile::link(u"/etc"_s, _root + u"/etc-link"_s));
        QVERIFY(QFile::link(u"/etc/passwd"_s, _root + u"/passwd-link"_s));
        QVERIFY(QFile::link(u"../secret.txt"_s, _root + u"/up-link"_s));
        QVERIFY(QFile::link(u"/proc/self/root/etc/passwd"_s, _root + u"/magic-link"_s));
        QVERIFY(QFile::link(u"docs/report.txt"_s, _root + u"/inside-link"_s));
        QVERIFY(QFile::link(u"nowhere"_s, _root + u"/broken-link"_s));
        QCOMPARE(mkfifo(QFile::encodeName(_root + u"/pipe"_s).constData(), 0600), 0);
        FileProblem problem;
        _access = FolderAccess::open(_root, FolderAccess::Rules::Beneath, &problem);
        QVERIFY2(_access, qPrintable(problem.detail));
    }

    void cleanup() { FolderAccess::setUseOpenat2(true); }

    // Every way out, by each resolver: refused before anything is opened. A link that stays inside is
    // followed by openat2; the walk follows no link at all.
    void escapesAreRefused_data()
    {
        QTest::addColumn<bool>("openat2");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Code>("expected");
        for (const bool openat2 : {true, false}) {
            const char *how = openat2 ? "openat2" : "walk";
            const auto row = [&](const char *name, const QString &path, Code code) {
                QTest::addRow("%s: %s", how, name) << openat2 << path << code;
            };
            row("..", u".."_s, Code::Outside);
            row("../secret.txt", u"../secret.txt"_s, Code::Outside);
            row("down and up out", u"docs/../../secret.txt"_s, Code::Outside);
            row("absolute", u"/etc/passwd"_s, Code::Outside);
            row("absolute inside the share", _root + u"/docs/report.txt"_s, Code::Outside);
            row("link to /etc", u"etc-link/passwd"_s, Code::Outside);
            row("link to /etc/passwd", u"passwd-link"_s, Code::Outside);
            row("relative link out", u"up-link"_s, Code::Outside);
            row("magic link", u"magic-link"_s, Code::Outside);
            row("FIFO", u"pipe"_s, Code::NotRegular);
            row("broken link", u"broken-link"_s, openat2 ? Code::NotFound : Code::Outside);
            row("link inside", u"inside-link"_s, openat2 ? Code(0) : Code::Outside);
            row("NUL", u"docs\0report.txt"_s, Code::BadName);
        }
    }
    void escapesAreRefused()
    {
        QFETCH(bool, openat2);
        QFETCH(QString, path);
        QFETCH(Code, expected);
        FolderAccess::setUseOpenat2(openat2);
        if (openat2 && !FolderAccess::openat2Available())
            QSKIP("this kernel has no openat2");
        FileProblem problem;
        QElapsedTimer clock;
        clock.start();
        const std::optional<FolderAccess::Readable> file = _access->openForReading(path, &problem);
        // A FIFO is never opened: nothing waits for a writer.
        QVERIFY(clock.elapsed() < 2000);
        if (expected == Code(0)) {
            QVERIFY2(file, qPrintable(problem.detail));
            QCOMPARE(file->size, quint64(6));
            return;
        }
        QVERIFY(!file);
        QCOMPARE(problem.code, expected);
        // The same rules for listing and for changing.
        FileProblem listed;
        QVERIFY(!_access->list(path, 0, FileWire::pageRoom, &listed));
        const std::atomic<bool> stop{false};
        FileProblem removed;
        if (expected == Code::Outside)
            QVERIFY(!_access->remove(path + u"/x"_s, stop, &removed));
        QVERIFY(QFile::exists(_outside.filePath(u"secret.txt"_s)));
    }

    // No change reaches outside either: not a new folder, not a rename, not a deletion through a link.
    void changesStayInside()
    {
        const std::atomic<bool> stop{false};
        FileProblem problem;
        QVERIFY(!_access->makeFolder(u"../made"_s, &problem));
        QCOMPARE(problem.code, Code::Outside);
        QVERIFY(!QFileInfo::exists(_outside.filePath(u"made"_s)));
        QVERIFY(!_access->rename(u"docs/report.txt"_s, u"../moved.txt"_s, &problem));
        QCOMPARE(problem.code, Code::BadName);
        QVERIFY(!_access->remove(u""_s, stop, &problem));
        QVERIFY(QFileInfo::exists(_root));
        // Removing a link removes the link, never what it leads to.
        QVERIFY(QFile::link(u"../secret.txt"_s, _root + u"/doomed-link"_s));
        QVERIFY2(_access->remove(u"doomed-link"_s, stop, &problem), qPrintable(problem.detail));
        QVERIFY(!QFileInfo(_root + u"/doomed-link"_s).isSymLink());
        QVERIFY(QFile::exists(_outside.filePath(u"secret.txt"_s)));
        // A folder goes with everything in it, links included, and nothing they point at.
        QVERIFY(make(_root + u"/tree/a/b/c.txt"_s, "c"));
        QVERIFY(QFile::link(u"/etc"_s, _root + u"/tree/a/etc"_s));
        QVERIFY2(_access->remove(u"tree"_s, stop, &problem), qPrintable(problem.detail));
        QVERIFY(!QFileInfo::exists(_root + u"/tree"_s));
        QVERIFY(QFileInfo::exists(u"/etc/passwd"_s));
    }

    // A listing shows hidden entries, and links for what they are: to something inside, or leading nowhere
    // this share may go.
    void listingShowsEverythingForWhatItIs()
    {
        FileProblem problem;
        const std::optional<FolderAccess::Page> page = _access->list(QString(), 0, FileWire::pageRoom, &problem);
        QVERIFY(page && page->last);
        QHash<QString, FileWire::Entry> byName;
        for (const FileWire::Entry &entry : page->entries)
            byName.insert(entry.name, entry);
        QVERIFY(byName.contains(u".hidden"_s));
        QCOMPARE(byName[u"docs"_s].kind, EntryKind::Folder);
        QCOMPARE(byName[u"pipe"_s].kind, EntryKind::Other);
        QCOMPARE(byName[u"inside-link"_s].kind, EntryKind::File);
        QVERIFY(byName[u"inside-link"_s].link);
        QCOMPARE(byName[u"inside-link"_s].size, quint64(6));
        for (const QString &out : {u"etc-link"_s, u"passwd-link"_s, u"up-link"_s, u"magic-link"_s, u"broken-link"_s}) {
            QCOMPARE(byName[out].kind, EntryKind::Other);
            QVERIFY(byName[out].link);
        }
    }

    // 100,000 entries come in pages that each fit a message, every entry once.
    void aLargeFolderComesInPages()
    {
        QTemporaryDir large;
        for (int i = 0; i < 100000; ++i) {
            const int fd = open(QFile::encodeName(large.filePath(u"entry-%1-with-a-longer-name"_s.arg(i))).constData(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            close(fd);
        }
        FileProblem problem;
        const std::unique_ptr<FolderAccess> access =
            FolderAccess::open(large.path(), FolderAccess::Rules::Beneath, &problem);
        QSet<QString> seen;
        quint64 cursor = 0;
        int pages = 0;
        for (;;) {
            const std::optional<FolderAccess::Page> page =
                access->list(QString(), cursor, FileWire::pageRoom, &problem);
            QVERIFY(page);
            ++pages;
            FileWire::Message entries{.type = FileWire::Type::Entries, .id = 1};
            entries.entries = page->entries;
            entries.offset = page->next;
            QVERIFY(!FileWire::write(entries).isEmpty());
            for (const FileWire::Entry &entry : page->entries)
                QVERIFY2(!seen.contains(entry.name), qPrintable(entry.name));
            for (const FileWire::Entry &entry : page->entries)
                seen.insert(entry.name);
            if (page->last)
                break;
            QVERIFY(!page->entries.isEmpty());
            cursor = page->next;
        }
        QCOMPARE(seen.size(), 100000);
        QVERIFY(pages >= 100000 / FileWire::maxEntriesPerPage);
    }

    // The rules a partial file takes its name by; nothing is ever replaced unless the rule says so.
    void partialFileTakesItsNameByTheRule()
    {
        QTemporaryDir folder;
        FileProblem problem;
        const std::unique_ptr<FolderAccess> access =
            FolderAccess::open(folder.path(), FolderAccess::Rules::Beneath, &problem);
        QVERIFY(make(folder.filePath(u"report.pdf"_s), "old"));
        const auto copy = [&](FileWire::Collision rule, const QByteArray &content) -> std::optional<QString> {
            std::optional<PartialFile> partial = PartialFile::open(*access, QString(), u"report.pdf"_s, &problem);
            if (!partial || !partial->truncate(&problem) || !partial->write(0, content, &problem) ||
                !partial->finish(1000000000LL * 1500000000, 0755, &problem))
                return std::nullopt;
            return partial->commit(rule, &problem);
        };
        QVERIFY(!copy(FileWire::Collision::Ask, "new"));
        QCOMPARE(problem.code, Code::Exists);
        QCOMPARE(TestSupport::readFile(folder.filePath(u"report.pdf"_s)), "old");
        QCOMPARE(copy(FileWire::Collision::KeepBoth, "both"), u"report (2).pdf"_s);
        QCOMPARE(copy(FileWire::Collision::KeepBoth, "three"), u"report (3).pdf"_s);
        QCOMPARE(copy(FileWire::Collision::Replace, "replaced"), u"report.pdf"_s);
        QCOMPARE(TestSupport::readFile(folder.filePath(u"report.pdf"_s)), "replaced");
        QCOMPARE(TestSupport::readFile(folder.filePath(u"report (2).pdf"_s)), "both");
        const QFileInfo kept(folder.filePath(u"report.pdf"_s));
        QCOMPARE(kept.lastModified().toSecsSinceEpoch(), 1500000000);
        QVERIFY(kept.permissions() & QFileDevice::ExeOwner);
        // No partial file is left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).size(), 3);

        // A name too long to stand beside its partial file still gets one, of a fixed length.
        const QString longest(FileWire::maxNameBytes, u'n');
        QVERIFY(PartialFile::partialName(longest).toUtf8().size() <= FileWire::maxNameBytes);
        QVERIFY(PartialFile::partialName(longest) != PartialFile::partialName(longest.chopped(1) + u'm'));
        QCOMPARE(PartialFile::partialName(u"a.txt"_s), u".a.txt.marlox-part"_s);
    }

    // The digest is SHA-256's, running or at once, wherever it is computed.
    void digestIsSha256()
    {
        QCOMPARE(Sha256::of("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        Sha256 running;
        running.add("ab");
        QCOMPARE(running.digest(), Sha256::of("ab"));
        running.add("c");
        QCOMPARE(running.digest(), Sha256::of("abc"));
    }
};

MARLOX_TEST_MAIN(TestFolderAccess)
#include "tst_folder_access.moc"
