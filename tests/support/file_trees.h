#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files and trees of files for the tests of live file sessions.
namespace FileTrees {

// `size` bytes that do not repeat (the same for the same size).
QByteArray randomBytes(qsizetype size);
// Writes a file (and the folders above it) with its modification time (seconds, and a fraction of one, so
// that nanoseconds are checked too) and permission bits.
bool makeFile(const QString &path, const QByteArray &content, qint64 mtimeSeconds = 0, mode_t mode = 0644);
// A tree of every kind of file a copy must carry: empty, one byte, 10 MB, names with blanks and beyond ASCII,
// an executable, a hidden file. Its files number `treeFiles`.
bool makeTree(const QString &folder);
inline constexpr int treeFiles = 7;
// What differs between every file below `a` and the same path below `b` (contents, time to the nanosecond,
// executable bits), or an empty text when nothing does.
QString difference(const QString &a, const QString &b);
// A partial file (".name.marlox-part") anywhere below `folder`, or an empty text.
QString partialFileBelow(const QString &folder);

} // namespace FileTrees
