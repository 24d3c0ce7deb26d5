#pragma once

#include "core_export.h"
#include "live/files/file_problem.h"
#include "live/files/folder_access.h"

#include <QString>

#include <atomic>
#include <optional>

class Sha256;

// A file on its way in: written under a name of its own in its target folder (".report.pdf.marlox-part"),
// and given its real name only once it is complete and verified, so nothing half-written ever carries the
// real name. The same file copied again finds the partial one and may go on from it.
class MARLOX_CORE_EXPORT PartialFile {
public:
    // The partial file of `name` in the folder `folder` (a path of `access`), made if there is none. A name
    // the folder's file system cannot hold is refused here, before anything is written.
    static std::optional<PartialFile> open(const FolderAccess &access, const QString &folder, const QString &name,
                                           FileProblem *problem);
    // The name a partial file of `name` has: beside it, hidden, or a digest of the name when that is too long.
    static QString partialName(const QString &name, long nameMax = 255);

    PartialFile(PartialFile &&) noexcept = default;
    PartialFile &operator=(PartialFile &&) noexcept = default;

    QString name() const { return _name; }
    // What the partial file holds already.
    quint64 length() const { return _length; }
    // Whether an entry of the real name is there.
    bool targetExists() const;

    // Hashes the first `length` bytes (what is already there) into `hash`.
    bool hashPrefix(Sha256 &hash, const std::atomic<bool> &stop, FileProblem *problem) const;
    bool truncate(FileProblem *problem);
    bool write(quint64 offset, QByteArrayView bytes, FileProblem *problem);
    // The file's modification time and permission bits (the executable ones included, as far as the umask
    // lets them), set on the partial file before it takes its name.
    bool finish(qint64 mtimeNs, quint16 mode, FileProblem *problem);
    // Gives it its real name. Ask never replaces anything (Exists); Replace takes the old one's place in one
    // step; KeepBoth takes the first free "name (2).ext". The name it got.
    std::optional<QString> commit(FileWire::Collision rule, FileProblem *problem);
    // Removes the partial file (a cancelled or broken copy).
    void discard();

private:
    PartialFile() = default;

    UniqueFd _folder;
    UniqueFd _file;
    QString _name;
    QString _partial;
    quint64 _length = 0;
};
