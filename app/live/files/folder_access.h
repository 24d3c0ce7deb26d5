#pragma once

#include "core_export.h"
#include "live/files/file_problem.h"
#include "live/files/file_wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

#include <sys/types.h>

// An owned file descriptor.
class MARLOX_CORE_EXPORT UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : _fd(fd)
    {}
    ~UniqueFd();
    UniqueFd(UniqueFd &&other) noexcept
        : _fd(other.release())
    {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return _fd; }
    int release()
    {
        const int fd = _fd;
        _fd = -1;
        return fd;
    }
    explicit operator bool() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// A folder and everything reached from it by relative paths ("docs/report.pdf"), with the rules of the
// folder a host shares: under Rules::Beneath nothing outside it is ever reached, whatever the path or the
// links on the way ("..", an absolute path, a symbolic link out, /proc's magic links), and only regular
// files are opened (never a device, socket or FIFO). Paths are resolved with openat2(RESOLVE_BENEATH |
// RESOLVE_NO_MAGICLINKS); where the kernel lacks it, by a walk that follows no symbolic link at all.
// Rules::Anywhere is this desk's own files, seen from "/" and resolved as any program would; it still opens
// only regular files.
//
// Every call is synchronous: file sessions make them on their worker thread, never on the UI thread.
class MARLOX_CORE_EXPORT FolderAccess {
public:
    enum class Rules { Beneath, Anywhere };

    // The folder at the absolute path `root`, or null with the problem.
    static std::unique_ptr<FolderAccess> open(const QString &root, Rules rules, FileProblem *problem);
    ~FolderAccess();

    QString root() const { return _root; }
    Rules rules() const { return _rules; }
    int rootFd() const { return _rootFd.get(); }

    // Whether openat2 is used; false makes the walk serve where it would (for the tests of that walk).
    static bool openat2Available();
    static void setUseOpenat2(bool use);

    // The names of a relative path, the root being no name at all. Empty names and "." are passed over; an
    // absolute path or ".." anywhere is Outside, a NUL or a name longer than a file system takes BadName.
    static std::optional<QStringList> names(const QString &path, FileProblem *problem);

    struct Page {
        QList<FileWire::Entry> entries;
        quint64 next = 0; // the cursor of the next page
        bool last = true;
    };
    // One page of a folder's entries from `cursor` (0: the first), every hidden one included, filling at most
    // `room` bytes of an Entries message. A name that is not UTF-8 cannot be carried and is passed over.
    std::optional<Page> list(const QString &path, quint64 cursor, qsizetype room, FileProblem *problem) const;
    // One entry, as a listing shows it.
    std::optional<FileWire::Entry> entry(const QString &path, FileProblem *problem) const;

    struct Readable {
        UniqueFd fd;
        quint64 size = 0;
        qint64 mtimeNs = 0;
        quint16 mode = 0;
    };
    // A regular file, open for reading; anything else is refused before it is opened.
    std::optional<Readable> openForReading(const QString &path, FileProblem *problem) const;
    // A folder, open (O_DIRECTORY) to create and rename in.
    UniqueFd openFolder(const QString &path, FileProblem *problem) const;

    bool makeFolder(const QString &path, FileProblem *problem) const;
    // Gives the entry at `path` the name `newName` in the same folder; an entry of that name is never
    // replaced.
    bool rename(const QString &path, const QString &newName, FileProblem *problem) const;
    // Removes the entry at `path`, a folder with all it holds; a link is removed, never followed. The root
    // itself is not removed. Stops early once `stop` is set.
    bool remove(const QString &path, const std::atomic<bool> &stop, FileProblem *problem) const;

    // `name` in `folder`: "docs/a.txt" for "docs"; "a.txt" in a share's top ""; "/a.txt" in this desk's "/".
    static QString join(const QString &folder, const QString &name);

private:
    FolderAccess(const QString &root, Rules rules, UniqueFd fd);
    // Opens `names` below the root with `flags` by the rules.
    UniqueFd _resolve(const QStringList &names, int flags, FileProblem *problem) const;
    UniqueFd _parent(const QString &path, QString *name, FileProblem *problem) const;

    QString _root;
    Rules _rules;
    UniqueFd _rootFd;
};
