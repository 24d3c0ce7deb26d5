/*
 * Reaches files and folders below one root, which stays open as a descriptor for as long as the
 * object lives. A path from outside is first split and checked by names(), then opened relative to
 * the root by _resolve(), the one place that applies the rules on links. Calls that create, rename
 * or remove open the parent folder through _parent() and act on the last name inside it, so a link
 * in that place is itself the target. Failures come back as an empty result or false, with the
 * reason in `problem`.
 */
#include "folder_access.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using FileWire::Code;
using FileWire::Entry;
using FileWire::EntryKind;

namespace {

// Folders nested deeper than this are not removed (nor walked): no stack grows without bound.
constexpr int maxDepth = 256;

// Shared by every FolderAccess in the process, hence atomic.
std::atomic<int> openat2State{-1}; // -1 not known yet, 0 missing or switched off, 1 used

bool kernelHasOpenat2()
{
    // Zeroed in full: the kernel rejects a call whose unused fields or bits are not zero.
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    const long fd = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (fd >= 0) {
        close(int(fd));
        return true;
    }
    return errno != ENOSYS && errno != EPERM; // EPERM: a seccomp filter that refuses what it does not know
}

QByteArray encoded(const QStringList &names)
{
    // The root itself is an empty list; openat fails on an empty path, so it becomes ".".
    return names.isEmpty() ? QByteArrayLiteral(".") : QFile::encodeName(names.join(QLatin1Char('/')));
}

qint64 nanoseconds(const struct timespec &time)
{
    // Holds before the epoch too, as tv_nsec always counts forward: half a second before it is -1
    // s and 500000000 ns, which gives -500000000.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    // A symbolic link ends here as well, so list() resolves links before it asks for their kind.
    return EntryKind::Other;
}

bool isUtf8Name(const char *name)
{
    const QByteArray bytes(name);
    // Bytes that are not UTF-8 decode to U+FFFD and encode back differently: a lone FF returns as
    // EF BF BD, so the comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Sets only what stat knows; `name` and `link` are left to the caller. The mask drops the file
// type and the setuid, setgid and sticky bits: 0104755 becomes 0755.
void fill(Entry &entry, const struct stat &info)
{
    entry.kind = kindOf(info.st_mode);
    entry.size = entry.kind == EntryKind::File ? quint64(info.st_size) : 0;
    entry.mtimeNs = nanoseconds(info.st_mtim);
    entry.mode = quint16(info.st_mode & 0777);
}

} // namespace

UniqueFd::~UniqueFd()
{
    // 0 is a valid descriptor; only a negative number means there is none.
    if (_fd >= 0)
        close(_fd);
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept
{
    // Without this check, assigning an object to itself would close its descriptor and then keep
    // the dead number.
    if (this != &other) {
        if (_fd >= 0)
            close(_fd);
        _fd = other.release();
    }
    return *this;
}

FolderAccess::FolderAccess(const QString &root, Rules rules, UniqueFd fd)
    : _root(root)
    , _rules(rules)
    , _rootFd(std::move(fd))
{}

FolderAccess::~FolderAccess() = default;

std::unique_ptr<FolderAccess> FolderAccess::open(const QString &root, Rules rules, FileProblem *problem)
{
    // A relative root would depend on the working directory of the process.
    if (!root.startsWith(QLatin1Char('/'))) {
        *problem = FileProblem::of(Code::NotFound, QStringLiteral("not an absolute path"));
        return nullptr;
    }
    // Links in the root's own path are followed: the rules apply only to what is asked for below
    // it.
    UniqueFd fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        *problem = FileProblem::fromErrno(errno, "open folder");
        return nullptr;
    }
    return std::unique_ptr<FolderAccess>(new FolderAccess(root, rules, std::move(fd)));
}

bool FolderAccess::openat2Available()
{
    int state = openat2State.load();
    if (state < 0) {
        // The kernel is asked once; later calls take the stored answer.
        state = kernelHasOpenat2() ? 1 : 0;
        openat2State.store(state);
    }
    return state == 1;
}

void FolderAccess::setUseOpenat2(bool use)
{
    // False forces the walk in _resolve(). True still asks the kernel, so openat2 is not switched
    // on where it is missing.
    openat2State.store(use && kernelHasOpenat2() ? 1 : 0);
}

// Splits a path into the names below the root: "a//./b/" gives "a" and "b", and an empty path
// gives an empty list, which stands for the root itself. Nothing on disk is looked at.
std::optional<QStringList> FolderAccess::names(const QString &path, FileProblem *problem)
{
    if (path.startsWith(QLatin1Char('/'))) {
        *problem = FileProblem::of(Code::Outside, QStringLiteral("an absolute path"));
        return std::nullopt;
    }
    // The system calls take C strings, which would end at the NUL and name another file.
    if (path.contains(QChar(0))) {
        *problem = FileProblem::of(Code::BadName, QStringLiteral("a NUL in the path"));
        return std::nullopt;
    }
    QStringList names;
    for (const QString &name : path.split(QLatin1Char('/'))) {
        if (name.isEmpty() || name == QLatin1String("."))
            continue;
        // Refused even where it would stay inside, as in "a/../b".
        if (name == QLatin1String("..")) {
            *problem = FileProblem::of(Code::Outside, QStringLiteral("\"..\" in the path"));
            return std::nullopt;
        }
        // The limit counts UTF-8 bytes, not characters: 128 times "é" is 256 bytes and too long.
        if (name.toUtf8().size() > FileWire::maxNameBytes) {
            *problem = FileProblem::of(Code::BadName, QStringLiteral("a name longer than 255 bytes"));
            return std::nullopt;
        }
        names << name;
    }
    return names;
}

QString FolderAccess::join(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Opens the names below the root in one of three ways: plain openat, which follows links anywhere;
// openat2, where the kernel keeps the whole lookup beneath the root; or a walk name by name. The
// walk is stricter than openat2: it refuses every link, also one that stays inside. On failure the
// result is empty and `problem` is set.
UniqueFd FolderAccess::_resolve(const QStringList &names, int flags, FileProblem *problem) const
{
    // openat2 refuses with O_PATH any flag O_PATH does not take.
    flags |= (flags & O_PATH) ? O_CLOEXEC : O_CLOEXEC | O_NOCTTY;
    if (_rules == Rules::Anywhere) {
        UniqueFd fd(openat(rootFd(), encoded(names).constData(), flags, 0600));
        if (!fd)
            *problem = FileProblem::fromErrno(errno, "open");
        return fd;
    }
    if (openat2Available()) {
        open_how how{};
        how.flags = quint64(flags);
        // openat2 fails with EINVAL when a mode comes without O_CREAT, where openat just ignores
        // it.
        how.mode = (flags & O_CREAT) ? 0600 : 0;
        // ".." or a link that would leave the root makes the call fail, and so does a /proc style
        // link, which jumps to an open file without a path.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        UniqueFd fd(int(syscall(SYS_openat2, rootFd(), encoded(names).constData(), &how, sizeof how)));
        if (!fd)
            *problem = FileProblem::fromErrno(errno, "open");
        return fd;
    }
    // The walk: one name at a time, each opened without following a link; a link anywhere on the way ends it.
    UniqueFd current;
    int at = rootFd();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray name = QFile::encodeName(names.at(i));
        const bool last = i == names.size() - 1;
        // For "a/b/c" opened for reading, "a" and "b" pass through here as O_PATH handles and only
        // "c" is opened with the caller's flags. With O_PATH the last name comes here too.
        if (!last || (flags & O_PATH)) {
            UniqueFd next(openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            if (!next || fstat(next.get(), &info) != 0) {
                *problem = FileProblem::fromErrno(errno, "open");
                return {};
            }
            // O_PATH with O_NOFOLLOW opens the link itself instead of failing, so it has to be
            // recognised by its type.
            if (S_ISLNK(info.st_mode)) {
                *problem = FileProblem::of(Code::Outside, QStringLiteral("a symbolic link on the way"));
                return {};
            }
            if (!last && !S_ISDIR(info.st_mode)) {
                *problem = FileProblem::fromErrno(ENOTDIR, "open");
                return {};
            }
            // The old handle closes only now, after `next` was opened relative to it.
            current = std::move(next);
            at = current.get();
            continue;
        }
        UniqueFd fd(openat(at, name.constData(), flags | O_NOFOLLOW, 0600));
        if (!fd)
            *problem = FileProblem::fromErrno(errno, "open");
        return fd;
    }
    // The loop had no name to open: the root itself is wanted.
    if (names.isEmpty()) {
        UniqueFd fd(openat(rootFd(), ".", flags));
        if (!fd)
            *problem = FileProblem::fromErrno(errno, "open");
        return fd;
    }
    return current; // O_PATH: the last one opened
}

// Reads one page, starting at `cursor` and ending when the next entry would pass `room` bytes or
// the entry limit. `room` must hold at least one entry, otherwise the page stays empty and the
// caller gets no further.
std::optional<FolderAccess::Page> FolderAccess::list(const QString &path, quint64 cursor, qsizetype room,
                                                     FileProblem *problem) const
{
    const std::optional<QStringList> folder = names(path, problem);
    if (!folder)
        return std::nullopt;
    // What it is, before it is opened: a FIFO or a device is never opened, not even as a folder.
    const UniqueFd handle = _resolve(*folder, O_PATH, problem);
    struct stat what {};
    if (!handle || fstat(handle.get(), &what) != 0) {
        // When there is no handle, _resolve() has already set the reason.
        if (handle)
            *problem = FileProblem::fromErrno(errno, "stat");
        return std::nullopt;
    }
    if (!S_ISDIR(what.st_mode)) {
        *problem = S_ISREG(what.st_mode)
                       ? FileProblem::of(Code::Failed, QStringLiteral("not a folder"))
                       : FileProblem::of(Code::NotRegular, QStringLiteral("not a regular file or folder"));
        return std::nullopt;
    }
    // A second lookup by name; O_DIRECTORY makes it fail if something other than a folder has
    // taken the place since.
    UniqueFd fd = _resolve(*folder, O_RDONLY | O_DIRECTORY, problem);
    if (!fd)
        return std::nullopt;
    DIR *stream = fdopendir(fd.get());
    if (!stream) {
        *problem = FileProblem::fromErrno(errno, "read folder");
        return std::nullopt;
    }
    // From here the stream owns the descriptor and closedir closes it; released any earlier, it
    // would leak when fdopendir fails.
    fd.release();
    const auto closeStream = qScopeGuard([stream] { closedir(stream); });
    if (cursor > 0)
        seekdir(stream, long(cursor));

    Page page;
    qsizetype used = 0;
    for (;;) {
        // Taken before the read, so that an entry that no longer fits is the first one of the next
        // page.
        const long before = telldir(stream);
        // readdir returns null both at the end and on an error; only errno tells them apart.
        errno = 0;
        const dirent *item = readdir(stream);
        if (!item) {
            if (errno != 0) {
                *problem = FileProblem::fromErrno(errno, "read folder");
                return std::nullopt;
            }
            page.last = true;
            page.next = 0;
            break;
        }
        // A name that is not UTF-8 cannot be carried as text on the wire, so it is left out of the
        // listing.
        if (!strcmp(item->d_name, ".") || !strcmp(item->d_name, "..") || !isUtf8Name(item->d_name))
            continue;
        Entry entry;
        entry.name = QString::fromUtf8(item->d_name);
        const qsizetype bytes = FileWire::entryBytes(entry);
        // The entry just read is dropped here, not lost: with 1024 entries on the page, the 1025th
        // ends it and `next` points back at it.
        if (page.entries.size() == FileWire::maxEntriesPerPage || used + bytes > room) {
            page.last = false;
            page.next = quint64(before);
            break;
        }
        struct stat info {};
        if (fstatat(dirfd(stream), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was read
        // A link shows the kind, size, time and mode of its target. Where _resolve() falls back to
        // the walk, it refuses links, so each one is listed as Other.
        if (S_ISLNK(info.st_mode)) {
            entry.link = true;
            FileProblem ignored;
            QStringList target = *folder;
            target << entry.name;
            // Where the link leads, if the rules let it lead there; otherwise it is shown as leading nowhere.
            UniqueFd resolved = _resolve(target, O_PATH, &ignored);
            struct stat to {};
            if (resolved && fstat(resolved.get(), &to) == 0) {
                fill(entry, to);
            } else {
                // The time is the link's own; size and mode stay 0.
                entry.kind = EntryKind::Other;
                entry.mtimeNs = nanoseconds(info.st_mtim);
            }
        } else {
            fill(entry, info);
        }
        used += bytes;
        page.entries.append(entry);
    }
    return page;
}

// A link that the rules let through is followed, so the entry describes its target and `link`
// stays false. The root has an empty name.
std::optional<Entry> FolderAccess::entry(const QString &path, FileProblem *problem) const
{
    const std::optional<QStringList> parts = names(path, problem);
    if (!parts)
        return std::nullopt;
    UniqueFd fd = _resolve(*parts, O_PATH, problem);
    struct stat info {};
    if (!fd)
        return std::nullopt;
    if (fstat(fd.get(), &info) != 0) {
        *problem = FileProblem::fromErrno(errno, "stat");
        return std::nullopt;
    }
    Entry entry;
    entry.name = parts->isEmpty() ? QString() : parts->last();
    fill(entry, info);
    return entry;
}

std::optional<FolderAccess::Readable> FolderAccess::openForReading(const QString &path, FileProblem *problem) const
{
    const std::optional<QStringList> parts = names(path, problem);
    if (!parts)
        return std::nullopt;
    // First a handle that opens nothing (O_PATH: no device is touched, no FIFO waited on), to see what it is.
    UniqueFd handle = _resolve(*parts, O_PATH, problem);
    if (!handle)
        return std::nullopt;
    struct stat info {};
    if (fstat(handle.get(), &info) != 0) {
        *problem = FileProblem::fromErrno(errno, "stat");
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        *problem = FileProblem::of(Code::Failed, QStringLiteral("a folder"));
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *problem = FileProblem::of(Code::NotRegular, QStringLiteral("not a regular file"));
        return std::nullopt;
    }
    // Then that very file opened for reading, through this process's own handle to it.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(handle.get());
    UniqueFd fd(::open(own.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    // errno is still that of the open just above; nothing may come between them.
    if (!fd && errno == ENOENT) {
        // No /proc: opened again by the rules, and it must still be the same regular file.
        fd = _resolve(*parts, O_RDONLY | O_NONBLOCK, problem);
        struct stat again {};
        // Device and inode together identify a file, so a new file under the same name is noticed.
        if (fd && (fstat(fd.get(), &again) != 0 || again.st_dev != info.st_dev || again.st_ino != info.st_ino)) {
            *problem = FileProblem::of(Code::Changed, QStringLiteral("replaced while it was opened"));
            return std::nullopt;
        }
        if (!fd)
            return std::nullopt;
    } else if (!fd) {
        *problem = FileProblem::fromErrno(errno, "open");
        return std::nullopt;
    }
    Readable readable;
    readable.fd = std::move(fd);
    // From the stat made before the file was opened for reading; a later change does not show in
    // them.
    readable.size = quint64(info.st_size);
    readable.mtimeNs = nanoseconds(info.st_mtim);
    readable.mode = quint16(info.st_mode & 0777);
    return readable;
}

UniqueFd FolderAccess::openFolder(const QString &path, FileProblem *problem) const
{
    const std::optional<QStringList> parts = names(path, problem);
    if (!parts)
        return {};
    return _resolve(*parts, O_RDONLY | O_DIRECTORY, problem);
}

// For "a/b/c" gives a handle to "a/b" and sets `name` to "c"; for "c" alone the handle is the
// root. The last name is not looked up, so it need not exist.
UniqueFd FolderAccess::_parent(const QString &path, QString *name, FileProblem *problem) const
{
    std::optional<QStringList> parts = names(path, problem);
    if (!parts)
        return {};
    // The root has no parent below itself, so it cannot be made, renamed or removed through here.
    if (parts->isEmpty()) {
        *problem = FileProblem::of(Code::Permission, QStringLiteral("the shared folder itself"));
        return {};
    }
    *name = parts->takeLast();
    return _resolve(*parts, O_RDONLY | O_DIRECTORY, problem);
}

bool FolderAccess::makeFolder(const QString &path, FileProblem *problem) const
{
    QString name;
    const UniqueFd parent = _parent(path, &name, problem);
    if (!parent)
        return false;
    // The umask of the process takes its bits off 0777. A name that is already taken, even by a
    // link, fails with EEXIST.
    if (mkdirat(parent.get(), QFile::encodeName(name).constData(), 0777) != 0) {
        *problem = FileProblem::fromErrno(errno, "make folder");
        return false;
    }
    return true;
}

bool FolderAccess::rename(const QString &path, const QString &newName, FileProblem *problem) const
{
    // A "/" in the new name would move the entry into another folder.
    if (!FileWire::isSingleName(newName)) {
        *problem = FileProblem::of(Code::BadName, QStringLiteral("not a single name"));
        return false;
    }
    QString name;
    const UniqueFd parent = _parent(path, &name, problem);
    if (!parent)
        return false;
    // RENAME_NOREPLACE lets the kernel check and rename in one step: a taken name fails with
    // EEXIST and is not overwritten.
    if (renameat2(parent.get(), QFile::encodeName(name).constData(), parent.get(),
                  QFile::encodeName(newName).constData(), RENAME_NOREPLACE) != 0) {
        *problem = FileProblem::fromErrno(errno, "rename");
        return false;
    }
    return true;
}

namespace {

// Removes `name` in the folder `parent`, never following a link; a folder with everything below it.
bool removeEntry(int parent, const QByteArray &name, int depth, const std::atomic<bool> &stop, FileProblem *problem)
{
    struct stat info {};
    if (fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *problem = FileProblem::fromErrno(errno, "remove");
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // The entry asked for is at depth 0, so folders at depths 0 to 255 are opened and one at
        // 256 is refused. What was removed before that point stays removed.
        if (depth >= maxDepth) {
            *problem = FileProblem::of(Code::Failed, QStringLiteral("folders nested too deep"));
            return false;
        }
        // O_NOFOLLOW again, in case a link has replaced the folder since the stat.
        UniqueFd folder(openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            *problem = FileProblem::fromErrno(errno, "remove");
            return false;
        }
        // closedir closes the stream's descriptor, while `folder` must stay open to remove the
        // children, hence the duplicate.
        DIR *stream = fdopendir(dup(folder.get()));
        if (!stream) {
            *problem = FileProblem::fromErrno(errno, "remove");
            return false;
        }
        // All names are read before the first is removed, so the removals do not disturb the
        // reading and no stream stays open during the recursion. They are kept as raw bytes: names
        // that list() leaves out are removed too.
        QList<QByteArray> children;
        while (const dirent *item = readdir(stream)) {
            if (strcmp(item->d_name, ".") && strcmp(item->d_name, ".."))
                children << QByteArray(item->d_name);
        }
        closedir(stream);
        for (const QByteArray &child : std::as_const(children)) {
            // Looked at before each child. A stop leaves the rest in place and returns false with
            // `problem` untouched.
            if (stop.load())
                return false;
            if (!removeEntry(folder.get(), child, depth + 1, stop, problem))
                return false;
        }
        // Removes only an empty folder: it fails if something was added after the names were read.
        if (unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0) {
            *problem = FileProblem::fromErrno(errno, "remove");
            return false;
        }
        return true;
    }
    // For a link this removes the link, not its target.
    if (unlinkat(parent, name.constData(), 0) != 0) {
        *problem = FileProblem::fromErrno(errno, "remove");
        return false;
    }
    return true;
}

} // namespace

bool FolderAccess::remove(const QString &path, const std::atomic<bool> &stop, FileProblem *problem) const
{
    QString name;
    const UniqueFd parent = _parent(path, &name, problem);
    if (!parent)
        return false;
    return removeEntry(parent.get(), QFile::encodeName(name), 0, stop, problem);
}
