#pragma once

// The messages of a live file session, on its "files" data channel: one binary reader and one writer.
// The viewer asks and the host answers, inside the folder it shares; file contents flow both ways.
//
// Every message starts with the wire version (1 byte), its type (1 byte) and an id (4 bytes, little
// endian): the viewer numbers its requests and transfers, and every answer and chunk carries the number of
// the request it belongs to. Integers are little endian; a text is its UTF-8 bytes after their length (1 byte
// for a name, 2 for a path or a message): invalid UTF-8 or a NUL is malformed.
// One data channel message (a packet, at most 64 KiB) carries one message or more, each after its length (2
// bytes): the many small messages of many small files go in few packets. No sockets and no files here, so
// the reader is tested and fuzzed alone.

#include "core_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace FileWire {

// The version this desk writes; a reader takes messages of this version only (a later one may change
// their layout) and the other desk is told so.
inline constexpr quint8 version = 1;
inline constexpr qsizetype maxPacketBytes = 64 * 1024;
inline constexpr qsizetype frameBytes = 2;
inline constexpr qsizetype maxMessageBytes = maxPacketBytes - frameBytes;
inline constexpr qsizetype headerBytes = 6;
// A chunk of file contents: what is left of one message after the header and the offset.
inline constexpr qsizetype chunkBytes = maxMessageBytes - headerBytes - 8;
inline constexpr qsizetype maxPathBytes = 4096;
inline constexpr qsizetype maxNameBytes = 255;
inline constexpr qsizetype maxDetailBytes = 512;
inline constexpr qsizetype digestBytes = 32; // SHA-256
inline constexpr int maxEntriesPerPage = 1024;

enum class Type : quint8 {
    Share = 1,  // host: the share's generation, whether changes are allowed, the folder's label
    List,       // viewer: one page of a folder's entries from `offset` (a cursor; 0 is the first page)
    Entries,    // host: the page; `offset` the cursor of the next, `flags` bit 0 set on the last page
    Download,   // viewer: send the file at `path`; `offset` bytes are here already, their SHA-256 `digest`
    Upload,     // viewer: a file for `path`, `size` bytes, `mtime`, `mode`; `flags` the collision rule
    Accept,     // host: ready for the upload; `offset` bytes of it are here already, their SHA-256 `digest`
    Begin,      // sender: the contents follow from `offset`; the file's `size`, `mtime` and `mode`
    Data,       // sender: `bytes` at `offset`
    End,        // sender: all `size` bytes sent, their SHA-256 `digest`
    Ack,        // receiver: `size` bytes of the file are written (the sender may run ahead of it by a window)
    Done,       // host: the request is done; for an upload, `name` is the name it was kept under
    Cancel,     // either side: stop this transfer (the receiver removes what it wrote)
    MakeFolder, // viewer: a new folder at `path`
    Rename,     // viewer: give `path` the name `name`, in the same folder
    Delete,     // viewer: remove `path`, a folder with everything in it
    Error,      // either side: the request or transfer failed; `code` and a `detail` for the log
};
inline constexpr quint8 lastType = quint8(Type::Error);

// What went wrong, in the words the receiving desk puts around the file's name (file_error.h).
enum class Code : quint8 {
    Failed = 1,   // anything else; the detail says what
    NotFound,     // no such file or folder
    Outside,      // the path leads outside the shared folder (.., absolute, a link out)
    NotRegular,   // a device, socket, FIFO: never opened
    ReadOnly,     // the host does not allow changes
    Exists,       // the target exists and the rule was to ask
    Permission,   // the file system refused access
    NoSpace,      // the disk (or quota) is full
    TooLarge,     // larger than the file system takes
    BadName,      // a name the file system cannot hold
    Changed,      // the source changed while it was read
    Verify,       // what arrived does not match the sender's SHA-256
    ShareChanged, // the request was made for a folder the host no longer shares
    Busy,         // too many requests at once
    Cancelled,    // stopped by a user
    Protocol,     // the other desk broke the rules of this wire
    Version,      // the other desk speaks another version
};
inline constexpr quint8 lastCode = quint8(Code::Version);

// What an upload does when its name is taken.
enum class Collision : quint8 {
    Ask = 0,      // refuse with Code::Exists, so the viewer can ask its user
    Replace = 1,  // the new file takes the old one's place (atomically)
    KeepBoth = 2, // the new file gets a free name beside it: "name (2).ext"
};
// Upload flags: the collision rule in the low bits; `whole` when the contents follow at once, without
// waiting for Accept (a small file: nothing worth resuming).
inline constexpr quint8 collisionMask = 0x03;
inline constexpr quint8 wholeFlag = 0x04;
inline constexpr quint8 lastPageFlag = 0x01;
inline constexpr quint8 allowChangesFlag = 0x01;

enum class EntryKind : quint8 {
    File = 0,
    Folder = 1,
    Other = 2, // a device, socket or FIFO, or a symbolic link that leads outside the share or nowhere
};

struct Entry {
    QString name;
    EntryKind kind = EntryKind::File;
    bool link = false; // a symbolic link (to `kind`, inside the share)
    quint64 size = 0;
    qint64 mtimeNs = 0; // since the epoch
    quint16 mode = 0;   // permission bits (0777)

    bool operator==(const Entry &) const = default;
};

struct Message {
    Type type = Type::Error;
    quint32 id = 0;
    quint32 share = 0;  // Share, and every request with a path: the share generation it was made for
    QString path;       // List, Download, Upload, MakeFolder, Rename, Delete
    QString name;       // Share: the folder's label; Rename: the new name; Done: the name kept
    quint64 offset = 0; // List, Entries: cursors; Download, Accept: bytes already there; Begin, Data: where
    quint64 size = 0;   // Upload, Begin, End: the file's size; Ack: bytes written
    qint64 mtimeNs = 0; // Upload, Begin
    quint16 mode = 0;   // Upload, Begin
    quint8 flags = 0;   // Share, Entries, Upload
    QByteArray digest;  // Download, Accept (empty when offset is 0), End: SHA-256
    QByteArray bytes;   // Data
    QList<Entry> entries;
    Code code = Code::Failed; // Error
    QString detail;           // Error

    bool operator==(const Message &) const = default;
};

// The message in `bytes`, or nothing when it is malformed (`why` then says how). Everything a message
// holds is within the bounds above: paths and names are valid UTF-8 without NUL, an entry's name is a
// single name (not empty, no "/", not "." or ".."), a digest has its 32 bytes, a Data chunk at most
// chunkBytes, an offset plus a chunk does not overflow.
MARLOX_CORE_EXPORT std::optional<Message> read(QByteArrayView bytes, QString *why = nullptr);
// The message as the wire carries it. A message that breaks the bounds (a path too long, too many entries)
// writes nothing: an empty array.
MARLOX_CORE_EXPORT QByteArray write(const Message &message);

// The messages of one packet, in order; nothing when its framing is broken (a length past its end, or one
// too short for a header). Each is then read by read().
MARLOX_CORE_EXPORT std::optional<QList<QByteArrayView>> frames(QByteArrayView packet, QString *why = nullptr);
// Adds a written message to a packet; false, and the packet unchanged, when it would pass maxPacketBytes.
MARLOX_CORE_EXPORT bool appendFrame(QByteArray &packet, const QByteArray &message);

// How many bytes an entry takes in an Entries message, to fill a page without passing the bound.
MARLOX_CORE_EXPORT qsizetype entryBytes(const Entry &entry);
// The room an Entries message has for entries.
inline constexpr qsizetype pageRoom = maxMessageBytes - headerBytes - 8 - 1 - 2;

// Whether `name` can be one entry of a folder on the wire: see read().
MARLOX_CORE_EXPORT bool isSingleName(const QString &name);
// A short name for a type, for log lines ("Download").
MARLOX_CORE_EXPORT QString typeName(Type type);

} // namespace FileWire
