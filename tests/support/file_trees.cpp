/*
 * Builds files with repeatable content, times and modes, and compares two trees of them. Because
 * contents depend on fixed sizes and seeds, makeTree gives the same files on each run, and
 * difference can then check a copy against its source.
 */
#include "file_trees.h"

#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>

namespace FileTrees {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding with the size makes two calls for the same size return equal bytes.
    QRandomGenerator generator{quint32(size)};
    for (qsizetype i = 0; i < size; i += 4) {
        const quint32 value = generator.generate();
        // The last copy may be shorter than a word: size 10 is filled as 4, 4 and 2 bytes.
        memcpy(bytes.data() + i, &value, size_t(qMin<qsizetype>(4, size - i)));
    }
    return bytes;
}

bool makeFile(const QString &path, const QByteArray &content, qint64 mtimeSeconds, mode_t mode)
{
    if (!TestSupport::writeFile(path, content))
        return false;
    // Zero keeps the time that writing gave the file. Otherwise the time is set after the content,
    // since writing would change it again; the first entry is the access time, the second the
    // modification time.
    if (mtimeSeconds) {
        const struct timespec times[2] = {{time_t(mtimeSeconds), 0}, {time_t(mtimeSeconds), 123456789}};
        if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
            return false;
    }
    // Set explicitly because the mode a file is created with is subject to the umask.
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeTree(const QString &folder)
{
    return makeFile(folder + QStringLiteral("/empty"), {}, 1500000000) &&
           makeFile(folder + QStringLiteral("/one byte"), "x", 1500000001) &&
           makeFile(folder + QStringLiteral("/ten MB.bin"), randomBytes(10 << 20), 1500000002) &&
           makeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\necho ran\n", 1500000003, 0755) &&
           makeFile(folder + QStringLiteral("/.hidden"), "h", 1500000004) &&
           makeFile(folder + QStringLiteral("/names with spaces/naïve façade — ünïcödé.txt"), "é", 1500000005) &&
           makeFile(folder + QStringLiteral("/names with spaces/日本語/中文 文件.txt"), randomBytes(70000), 1500000006);
}

QString difference(const QString &a, const QString &b)
{
    QDirIterator it(a, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Swaps the root: with `a` as /t/one, /t/one/x is looked up as x below `b`. Only `a` is
        // walked, so extra files in `b` are not reported.
        const QString other = b + path.mid(a.size());
        if (!QFile::exists(other) || TestSupport::readFile(path) != TestSupport::readFile(other))
            return QStringLiteral("contents of ") + other;
        struct stat one {
        }, two{};
        lstat(QFile::encodeName(path).constData(), &one);
        lstat(QFile::encodeName(other).constData(), &two);
        if (one.st_mtim.tv_sec != two.st_mtim.tv_sec || one.st_mtim.tv_nsec != two.st_mtim.tv_nsec)
            return QStringLiteral("time of ") + other;
        // Only the execute bits of owner, group and others count; read and write bits may differ.
        if ((one.st_mode & 0111) != (two.st_mode & 0111))
            return QStringLiteral("mode of ") + other;
        ++files;
    }
    // Finding nothing to compare is itself a difference, so an empty or missing `a` cannot pass as
    // a match.
    return files ? QString() : QStringLiteral("no files in ") + a;
}

QString partialFileBelow(const QString &folder)
{
    QDirIterator it(folder, {QStringLiteral("*.marlox-part")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

} // namespace FileTrees
