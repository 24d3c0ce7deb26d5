// Feeds arbitrary bytes to the reader of a live file session's packets and messages, as either desk would
// receive them: whatever reads must be within the wire's bounds, write back to the same meaning, and give
// paths whose names never lead out of a shared folder.
#include "live/files/file_wire.h"
#include "live/files/folder_access.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkPath(const QString &path)
{
    FileProblem problem;
    const std::optional<QStringList> names = FolderAccess::names(path, &problem);
    if (!names) {
        check(problem.code == FileWire::Code::Outside || problem.code == FileWire::Code::BadName);
        return;
    }
    for (const QString &name : *names)
        check(FileWire::isSingleName(name));
}

void readOne(QByteArrayView bytes)
{
    QString why;
    const std::optional<FileWire::Message> message = FileWire::read(bytes, &why);
    if (!message) {
        check(!why.isEmpty());
        return;
    }
    check(message->bytes.size() <= FileWire::chunkBytes);
    check(message->entries.size() <= FileWire::maxEntriesPerPage);
    check(message->digest.isEmpty() || message->digest.size() == FileWire::digestBytes);
    check(message->path.toUtf8().size() <= FileWire::maxPathBytes && !message->path.contains(QChar(0)));
    for (const FileWire::Entry &entry : message->entries)
        check(FileWire::isSingleName(entry.name) && entry.mode <= 0777);
    checkPath(message->path);
    // What was read writes back to a message that reads the same.
    const QByteArray written = FileWire::write(*message);
    check(!written.isEmpty());
    const std::optional<FileWire::Message> again = FileWire::read(written);
    check(again && *again == *message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView packet(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why;
    const std::optional<QList<QByteArrayView>> frames = FileWire::frames(packet, &why);
    if (!frames) {
        check(!why.isEmpty());
        // A lone message as well: the corpus holds messages and packets alike.
        readOne(packet);
        return 0;
    }
    qsizetype total = 0;
    for (const QByteArrayView frame : *frames) {
        check(frame.size() >= FileWire::headerBytes);
        total += FileWire::frameBytes + frame.size();
        readOne(frame);
    }
    check(total == packet.size());
    return 0;
}
