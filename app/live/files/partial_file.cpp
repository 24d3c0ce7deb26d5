#include "partial_file.h"

#include "live/files/sha256.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using FileWire::Code;

namespace {

constexpr char suffix[] = ".marlox-part";

// The process's umask, read without changing it (umask() would, for every thread).
mode_t processUmask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Umask:", 0) == 0)
                return mode_t(std::stoul(line.substr(6), nullptr, 8));
        }
        return mode_t(022);
    }();
    return mask;
}

// "report (2).pdf" for "report.pdf"; ".bashrc (2)" for ".bashrc".
QString numbered(const QString &name, int number)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tag = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return name + tag;
    return name.left(dot) + tag + name.mid(dot);
}

} // namespace

QString PartialFile::partialName(const QString &name, long nameMax)
{
    const QString beside = QLatin1Char('.') + name + QLatin1String(suffix);
    if (beside.toUtf8().size() <= nameMax)
        return beside;
    return QStringLiteral(".marlox-%1%2")
        .arg(QString::fromLatin1(Sha256::of(name.toUtf8()).left(12).toHex()), QLatin1String(suffix));
}

std::optional<PartialFile> PartialFile::open(const FolderAccess &access, const QString &folder, const QString &name,
                                             FileProblem *problem)
{
    if (!FileWire::isSingleName(name)) {
        *problem = FileProblem::of(Code::BadName, QStringLiteral("not a single name"));
        return std::nullopt;
    }
    PartialFile partial;
    partial._folder = access.openFolder(folder, problem);
    if (!partial._folder)
        return std::nullopt;
    const long nameMax = fpathconf(partial._folder.get(), _PC_NAME_MAX);
    if (nameMax > 0 && name.toUtf8().size() > nameMax) {
        *problem =
            FileProblem::of(Code::BadName, QStringLiteral("longer than the file system's %1 bytes").arg(nameMax));
        return std::nullopt;
    }
    partial._name = name;
    partial._partial = partialName(name, nameMax > 0 ? nameMax : 255);
    // Never through a link, never a FIFO waited on: a partial file is a regular file of this desk's making.
    partial._file = UniqueFd(openat(partial._folder.get(), QFile::encodeName(partial._partial).constData(),
                                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!partial._file) {
        *problem = FileProblem::fromErrno(errno, "create");
        return std::nullopt;
    }
    struct stat info {};
    if (fstat(partial._file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *problem = FileProblem::of(Code::NotRegular, QStringLiteral("the partial file is not a regular file"));
        return std::nullopt;
    }
    partial._length = quint64(info.st_size);
    return partial;
}

bool PartialFile::targetExists() const
{
    struct stat info {};
    return fstatat(_folder.get(), QFile::encodeName(_name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PartialFile::hashPrefix(Sha256 &hash, const std::atomic<bool> &stop, FileProblem *problem) const
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    quint64 done = 0;
    while (done < _length) {
        if (stop.load())
            return false;
        const ssize_t got =
            pread(_file.get(), buffer.data(), size_t(qMin<quint64>(buffer.size(), _length - done)), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *problem = got < 0 ? FileProblem::fromErrno(errno, "read") : FileProblem::of(Code::Changed);
            return false;
        }
        hash.add(QByteArrayView(buffer.constData(), got));
        done += quint64(got);
    }
    return true;
}

bool PartialFile::truncate(FileProblem *problem)
{
    if (ftruncate(_file.get(), 0) != 0) {
        *problem = FileProblem::fromErrno(errno, "truncate");
        return false;
    }
    _length = 0;
    return true;
}

bool PartialFile::write(quint64 offset, QByteArrayView bytes, FileProblem *problem)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            pwrite(_file.get(), bytes.data() + done, size_t(bytes.size() - done), off_t(offset + quint64(done)));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *problem = FileProblem::fromErrno(put < 0 ? errno : ENOSPC, "write");
            return false;
        }
        done += put;
    }
    _length = qMax(_length, offset + quint64(bytes.size()));
    return true;
}

bool PartialFile::finish(qint64 mtimeNs, quint16 mode, FileProblem *problem)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(mtimeNs / 1000000000), long(mtimeNs % 1000000000)}};
    if (futimens(_file.get(), times) != 0) {
        *problem = FileProblem::fromErrno(errno, "set time");
        return false;
    }
    if (fchmod(_file.get(), mode_t(mode & 0777) & ~processUmask()) != 0) {
        *problem = FileProblem::fromErrno(errno, "set mode");
        return false;
    }
    return true;
}

std::optional<QString> PartialFile::commit(FileWire::Collision rule, FileProblem *problem)
{
    const QByteArray from = QFile::encodeName(_partial);
    const auto tryName = [&](const QString &name, bool replace) {
        const QByteArray to = QFile::encodeName(name);
        if (replace)
            return renameat(_folder.get(), from.constData(), _folder.get(), to.constData()) == 0;
        if (renameat2(_folder.get(), from.constData(), _folder.get(), to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without RENAME_NOREPLACE: a hard link fails as well when the name is taken.
        if (linkat(_folder.get(), from.constData(), _folder.get(), to.constData(), 0) != 0)
            return false;
        unlinkat(_folder.get(), from.constData(), 0);
        return true;
    };
    if (rule == FileWire::Collision::Replace) {
        if (tryName(_name, true))
            return _name;
        *problem = FileProblem::fromErrno(errno, "rename");
        return std::nullopt;
    }
    if (tryName(_name, false))
        return _name;
    if (errno != EEXIST || rule == FileWire::Collision::Ask) {
        *problem = FileProblem::fromErrno(errno, "rename");
        return std::nullopt;
    }
    for (int number = 2; number < 10000; ++number) {
        const QString name = numbered(_name, number);
        if (tryName(name, false))
            return name;
        if (errno != EEXIST) {
            *problem = FileProblem::fromErrno(errno, "rename");
            return std::nullopt;
        }
    }
    *problem = FileProblem::of(Code::Exists, QStringLiteral("no free name"));
    return std::nullopt;
}

void PartialFile::discard()
{
    if (_folder)
        unlinkat(_folder.get(), QFile::encodeName(_partial).constData(), 0);
}
