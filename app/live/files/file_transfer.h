#pragma once

// The two ends of one file on its way, the same on both desks: a FileSender reads the file and gives the
// messages that carry it (Begin, Data chunks, End with the SHA-256 of what it read); a FileReceiver writes
// them to a partial file (partial_file.h), hashes what it wrote and gives the file its name only when both
// digests agree. Each is a small UI-thread object; the reading, writing and hashing run on the side's
// FileWorker. Memory stays bounded whatever the file's size: a sender reads ahead at most readAhead bytes
// and runs ahead of what the receiver has written by at most `window` bytes; the receiver acknowledges as
// it writes.

#include "core_export.h"
#include "live/files/file_problem.h"
#include "live/files/file_wire.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class FileWorker;
class ReplyGate;
class FolderAccess;

namespace FileFlow {

inline constexpr quint64 window = 4 << 20;
inline constexpr quint64 ackEvery = 1 << 20;
inline constexpr qsizetype readAhead = 1 << 20;
inline constexpr int chunksPerRead = 4;

} // namespace FileFlow

class MARLOX_CORE_EXPORT FileSender : public QObject {
    Q_OBJECT

public:
    FileSender(quint32 id, FileWorker *worker, std::shared_ptr<const FolderAccess> access, const QString &path,
               QObject *parent = nullptr);
    ~FileSender() override;

    quint32 id() const { return _id; }
    QString path() const { return _path; }

    // Opens the file: opened() with its size, time and mode, or failed().
    void open();
    quint64 size() const { return _size; }
    qint64 mtimeNs() const { return _mtimeNs; }
    quint16 mode() const { return _mode; }

    // The receiver holds `offset` bytes whose SHA-256 is `digest`: the copy goes on from there if they are
    // the file's own first bytes, and starts over otherwise. Begin, the chunks and End then come from next().
    void start(quint64 offset = 0, const QByteArray &digest = {});
    quint64 startOffset() const { return _start; }

    // Whether next() has a message now: Begin and End at once, a chunk only within the window.
    bool hasNext() const;
    FileWire::Message next();
    // The receiver has written the file up to `written`.
    void acknowledge(quint64 written);
    quint64 acknowledged() const { return _acked; }
    // Whether End was given.
    bool isDone() const { return _done; }

signals:
    void opened();
    void started(quint64 offset);
    // End was handed out: nothing more to send.
    void finished();
    // hasNext() turned true.
    void ready();
    void progressed();
    void failed(const FileProblem &problem);

private:
    struct Reading;
    void _read();

    const quint32 _id;
    FileWorker *_worker;
    std::shared_ptr<const FolderAccess> _access;
    const QString _path;
    std::shared_ptr<Reading> _reading;
    std::shared_ptr<ReplyGate> _gate;
    quint64 _size = 0;
    qint64 _mtimeNs = 0;
    quint16 _mode = 0;
    quint64 _start = 0;
    quint64 _acked = 0;
    std::deque<FileWire::Message> _queue;
    qsizetype _queuedBytes = 0;
    bool _readPending = false;
    bool _readAll = false;
    bool _done = false;
    bool _failed = false;
};

class MARLOX_CORE_EXPORT FileReceiver : public QObject {
    Q_OBJECT

public:
    // The file `name` for the folder `folder` of `access`; `rule` says what its name does when taken.
    // `whole`: the contents come at once from the start, nothing is resumed.
    FileReceiver(quint32 id, FileWorker *worker, std::shared_ptr<const FolderAccess> access, const QString &folder,
                 const QString &name, FileWire::Collision rule, bool whole, QObject *parent = nullptr);
    ~FileReceiver() override;

    quint32 id() const { return _id; }
    QString name() const { return _name; }

    // Finds or makes the partial file: opened() with what it holds (resumable(), resumeDigest()), or
    // failed() (Exists when the name is taken and the rule is to ask).
    void open();
    quint64 resumable() const { return _resumable; }
    QByteArray resumeDigest() const { return _resumeDigest; }

    // The sender's messages, in the order they came. One that breaks the rules (out of order, past the
    // announced size, past the window) ends the transfer with a Protocol problem.
    void receive(const FileWire::Message &message);
    // Stopped by a user: what was written goes.
    void cancel();

    quint64 size() const { return _size; }
    quint64 startOffset() const { return _start; }
    quint64 written() const { return _written; }
    bool hasBegun() const { return _begun; }

signals:
    void opened();
    // Send an Ack of `written` bytes.
    void acknowledge(quint64 written);
    void progressed();
    // Complete, verified and under its name.
    void committed(const QString &name);
    void failed(const FileProblem &problem);

private:
    struct Writing;
    void _fail(const FileProblem &problem);
    void _protocol(const QString &detail);

    const quint32 _id;
    FileWorker *_worker;
    std::shared_ptr<const FolderAccess> _access;
    const QString _folder;
    const QString _name;
    const FileWire::Collision _rule;
    const bool _whole;
    std::shared_ptr<Writing> _writing;
    std::shared_ptr<ReplyGate> _gate;
    quint64 _resumable = 0;
    QByteArray _resumeDigest;
    quint64 _size = 0;
    quint64 _start = 0;
    quint64 _received = 0;
    quint64 _written = 0;
    quint64 _lastAck = 0;
    qint64 _mtimeNs = 0;
    quint16 _mode = 0;
    bool _begun = false;
    bool _ended = false;
    bool _failed = false;
};
