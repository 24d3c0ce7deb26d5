/*
 * Carries one file from a reading end to a writing end, each split between its own thread and a
 * worker. FileSender opens the file, settles in start() where to begin, and fills a queue that the
 * caller empties with next() while hasNext() allows; FileReceiver checks the order of messages in
 * receive() and leaves writing and hashing to the worker. The jobs share a Reading or Writing, and
 * their results come back through the gate to update the members and send signals. open() comes
 * first, and a transfer's jobs must run in the order they were given.
 */
#include "file_transfer.h"

#include "live/files/file_worker.h"
#include "live/files/folder_access.h"
#include "live/files/partial_file.h"
#include "live/files/sha256.h"

#include <QList>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using FileWire::Code;
using FileWire::Message;
using FileWire::Type;

// ---- sending

// What only the worker touches: the open file, the running digest, how far it has read.
struct FileSender::Reading {
    std::optional<FolderAccess::Readable> file;
    // Covers the bytes from 0 up to position, a resumed beginning included, so the digest in End
    // is that of the whole file even when just its tail is sent.
    Sha256 hash;
    quint64 position = 0;
};

FileSender::FileSender(quint32 id, FileWorker *worker, std::shared_ptr<const FolderAccess> access, const QString &path,
                       QObject *parent)
    : QObject(parent)
    , _id(id)
    , _worker(worker)
    , _access(std::move(access))
    , _path(path)
    , _reading(std::make_shared<Reading>())
    , _gate(ReplyGate::to(this))
{}

FileSender::~FileSender()
{
    // Jobs still with the worker carry a raw pointer to this object for use in their replies, so
    // the gate is closed before the members go. The jobs' own state lives on through their shared
    // pointers.
    _gate->close();
}

void FileSender::open()
{
    _worker->run([this, gate = _gate, reading = _reading, access = _access, path = _path] {
        FileProblem problem;
        reading->file = access->openForReading(path, &problem);
        if (!reading->file) {
            gate->post([this, problem] {
                _failed = true;
                emit failed(problem);
            });
            return;
        }
        gate->post([this, size = reading->file->size, mtime = reading->file->mtimeNs, mode = reading->file->mode] {
            _size = size;
            _mtimeNs = mtime;
            _mode = mode;
            emit opened();
        });
    });
}

void FileSender::start(quint64 offset, const QByteArray &digest)
{
    _worker->run([this, gate = _gate, reading = _reading, offset, digest, stop = _worker->stopFlag()] {
        if (!reading->file)
            return;
        quint64 from = 0;
        // An offset past the file's end or a digest of the wrong length starts the copy at 0
        // without reading. For a file of 1000 bytes, an offset of 1000 is still tried and 1001 is
        // not.
        if (offset > 0 && offset <= reading->file->size && digest.size() == FileWire::digestBytes) {
            // The receiver's bytes are the file's own if their digests agree: go on after them.
            QByteArray buffer(1 << 20, Qt::Uninitialized);
            quint64 done = 0;
            while (done < offset && !stop->load()) {
                const ssize_t got = pread(reading->file->fd.get(), buffer.data(),
                                          size_t(qMin<quint64>(quint64(buffer.size()), offset - done)), off_t(done));
                if (got < 0 && errno == EINTR)
                    continue;
                // The end of the file or a read error leaves done short of offset. That is no
                // failure here: the copy starts over.
                if (got <= 0)
                    break;
                reading->hash.add(QByteArrayView(buffer.constData(), got));
                done += quint64(got);
            }
            // On a match the hash is kept, as later chunks are added to it. Otherwise it must be
            // emptied, or the digest in End would count these bytes twice.
            if (done == offset && reading->hash.digest() == digest)
                from = offset;
            else
                reading->hash = Sha256();
        }
        reading->position = from;
        gate->post([this, from] {
            _start = from;
            // The window counts from the resume point: with 10 MiB resumed and _acked left at 0,
            // the first chunk would end past the 4 MiB window and never go out.
            _acked = from;
            Message begin{.type = Type::Begin, .id = _id};
            begin.offset = from;
            begin.size = _size;
            begin.mtimeNs = _mtimeNs;
            begin.mode = _mode;
            _queue.push_back(begin);
            emit started(from);
            emit ready();
            _read();
        });
    });
}

void FileSender::_read()
{
    // One batch is on its way at a time, which keeps the chunks in file order. The limit is tested
    // before a batch, not inside it, so the queue may pass readAhead by up to chunksPerRead
    // chunks.
    if (_readPending || _readAll || _failed || _queuedBytes >= FileFlow::readAhead)
        return;
    _readPending = true;
    _worker->run([this, gate = _gate, reading = _reading, id = _id] {
        QList<Message> chunks;
        std::optional<FileProblem> problem;
        bool all = false;
        QByteArray digest;
        FolderAccess::Readable &file = *reading->file;
        for (int i = 0; i < FileFlow::chunksPerRead && reading->position < file.size; ++i) {
            const qsizetype length = qsizetype(qMin<quint64>(FileWire::chunkBytes, file.size - reading->position));
            QByteArray bytes(length, Qt::Uninitialized);
            qsizetype got = 0;
            while (got < length) {
                const ssize_t part = pread(file.fd.get(), bytes.data() + got, size_t(length - got),
                                           off_t(reading->position + quint64(got)));
                if (part < 0 && errno == EINTR)
                    continue;
                // pread gives 0 at the end of the file; as length was cut to the size noted at
                // opening, that means the file has shrunk.
                if (part <= 0) {
                    problem = part < 0 ? FileProblem::fromErrno(errno, "read")
                                       : FileProblem::of(Code::Changed, QStringLiteral("shorter than it was"));
                    break;
                }
                got += part;
            }
            if (problem)
                break;
            reading->hash.add(bytes);
            Message chunk{.type = Type::Data, .id = id};
            chunk.offset = reading->position;
            chunk.bytes = std::move(bytes);
            chunks.append(std::move(chunk));
            reading->position += quint64(length);
        }
        // An empty file, or one resumed at its very end, skips the loop and arrives here at once,
        // so End follows Begin with no chunk between.
        if (!problem && reading->position == file.size) {
            // Read whole: it must still be the file that was opened, unchanged.
            struct stat info {};
            // Times are compared in nanoseconds: 2 s and 5 ns make 2000000005. When a change is
            // found End is not queued, so the receiver does not complete a mixture of old and new
            // contents.
            if (fstat(file.fd.get(), &info) != 0)
                problem = FileProblem::fromErrno(errno, "stat");
            else if (quint64(info.st_size) != file.size ||
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec != file.mtimeNs)
                problem = FileProblem::of(Code::Changed, QStringLiteral("changed while it was read"));
            all = true;
            digest = reading->hash.digest();
        }
        gate->post([this, chunks = std::move(chunks), problem, all, digest]() mutable {
            _readPending = false;
            // A failure drops this batch and what was still queued, and _failed keeps hasNext()
            // false from then on.
            if (problem) {
                _failed = true;
                _queue.clear();
                emit failed(*problem);
                return;
            }
            // Asked before the queue grows, so that ready() goes out when there was nothing to
            // give and now there is.
            const bool wasReady = hasNext();
            for (Message &chunk : chunks) {
                _queuedBytes += chunk.bytes.size();
                _queue.push_back(std::move(chunk));
            }
            if (all) {
                _readAll = true;
                Message end{.type = Type::End, .id = _id};
                end.size = _size;
                end.digest = digest;
                _queue.push_back(end);
            }
            if (!wasReady && hasNext())
                emit ready();
            _read();
        });
    });
}

bool FileSender::hasNext() const
{
    if (_queue.empty() || _failed)
        return false;
    const Message &front = _queue.front();
    // With _acked at 1048576 a chunk may end at 5242880; one ending a byte later waits for the
    // next acknowledgement.
    return front.type != Type::Data || front.offset + quint64(front.bytes.size()) - _acked <= FileFlow::window;
}

Message FileSender::next()
{
    // Call this only after hasNext() has said yes: the queue is not tested here, and an empty one
    // has no front to take.
    Message message = std::move(_queue.front());
    _queue.pop_front();
    if (message.type == Type::Data) {
        _queuedBytes -= message.bytes.size();
        _read();
    } else if (message.type == Type::End) {
        _done = true;
        // After the caller has sent it.
        QMetaObject::invokeMethod(this, &FileSender::finished, Qt::QueuedConnection);
    }
    return message;
}

void FileSender::acknowledge(quint64 written)
{
    // A repeated or late acknowledgement is ignored, so _acked does not go back.
    if (written <= _acked || written > _size)
        return;
    const bool wasReady = hasNext();
    _acked = written;
    emit progressed();
    if (!wasReady && hasNext())
        emit ready();
}

// ---- receiving

// What only the worker touches: the partial file and the running digest of what it holds.
struct FileReceiver::Writing {
    std::optional<PartialFile> partial;
    Sha256 hash;
    // Once set, the Begin, Data and End jobs still waiting return without touching the partial
    // file.
    bool broken = false;
};

FileReceiver::FileReceiver(quint32 id, FileWorker *worker, std::shared_ptr<const FolderAccess> access,
                           const QString &folder, const QString &name, FileWire::Collision rule, bool whole,
                           QObject *parent)
    : QObject(parent)
    , _id(id)
    , _worker(worker)
    , _access(std::move(access))
    , _folder(folder)
    , _name(name)
    , _rule(rule)
    , _whole(whole)
    , _writing(std::make_shared<Writing>())
    , _gate(ReplyGate::to(this))
{}

FileReceiver::~FileReceiver()
{
    _gate->close();
}

void FileReceiver::open()
{
    _worker->run([this, gate = _gate, writing = _writing, access = _access, folder = _folder, name = _name,
                  rule = _rule, whole = _whole, stop = _worker->stopFlag()] {
        FileProblem problem;
        writing->partial = PartialFile::open(*access, folder, name, &problem);
        if (writing->partial && rule == FileWire::Collision::Ask && writing->partial->targetExists()) {
            problem = FileProblem::of(Code::Exists);
            // Nothing of this copy was written: a partial file made just now goes again.
            if (writing->partial->length() == 0)
                writing->partial->discard();
            writing->partial.reset();
        }
        if (!writing->partial) {
            writing->broken = true;
            gate->post([this, problem] { _fail(problem); });
            return;
        }
        quint64 length = 0;
        QByteArray digest;
        if (!whole && writing->partial->length() > 0) {
            // What an interrupted copy left: its digest lets the sender check it is the beginning of this file.
            if (writing->partial->hashPrefix(writing->hash, *stop, &problem)) {
                length = writing->partial->length();
                digest = writing->hash.digest();
            } else {
                writing->hash = Sha256();
            }
        }
        gate->post([this, length, digest] {
            _resumable = length;
            _resumeDigest = digest;
            emit opened();
        });
    });
}

void FileReceiver::_fail(const FileProblem &problem)
{
    // The first problem wins: later ones, and those that come after cancel(), send no second
    // failed().
    if (_failed)
        return;
    _failed = true;
    emit failed(problem);
}

void FileReceiver::_protocol(const QString &detail)
{
    _worker->run([writing = _writing] { writing->broken = true; });
    _fail(FileProblem::of(Code::Protocol, detail));
}

void FileReceiver::receive(const Message &message)
{
    if (_failed)
        return;
    switch (message.type) {
    case Type::Begin: {
        // A copy that offered 3000000 bytes may begin at 0 or at 3000000 and nowhere between: the
        // hash can be emptied or carried on, but not wound back.
        if (_begun || (_whole && message.offset != 0) ||
            (!_whole && message.offset != 0 && message.offset != _resumable))
            return _protocol(QStringLiteral("Begin out of turn"));
        _begun = true;
        _size = message.size;
        _start = message.offset;
        // _received counts what was accepted, _written what the worker reported as written,
        // _lastAck what was last acknowledged. They start equal, and then _lastAck <= _written <=
        // _received holds.
        _received = _written = _lastAck = message.offset;
        _mtimeNs = message.mtimeNs;
        _mode = message.mode;
        _worker->run([this, gate = _gate, writing = _writing, from = message.offset] {
            if (writing->broken || !writing->partial)
                return;
            FileProblem problem;
            if (from == 0 && writing->partial->length() > 0) {
                // Starting over: what was there is not the beginning of this file.
                if (!writing->partial->truncate(&problem)) {
                    writing->broken = true;
                    gate->post([this, problem] { _fail(problem); });
                    return;
                }
                writing->hash = Sha256();
            }
        });
        break;
    }
    case Type::Data: {
        const quint64 length = quint64(message.bytes.size());
        if (!_begun || _ended || message.offset != _received || message.offset + length > _size)
            return _protocol(QStringLiteral("a chunk out of place"));
        // The sender may run ahead of what it was told was written by the window, and no further.
        if (message.offset + length - _lastAck > FileFlow::window + FileWire::chunkBytes)
            return _protocol(QStringLiteral("a chunk past the window"));
        _received += length;
        _worker->run([this, gate = _gate, writing = _writing, offset = message.offset, bytes = message.bytes] {
            if (writing->broken || !writing->partial)
                return;
            FileProblem problem;
            if (!writing->partial->write(offset, bytes, &problem)) {
                writing->broken = true;
                gate->post([this, problem] { _fail(problem); });
                return;
            }
            writing->hash.add(bytes);
            gate->post([this, written = offset + quint64(bytes.size())] {
                // cancel() or a protocol error may have come while the chunk was being written; a
                // stopped transfer acknowledges nothing more.
                if (_failed)
                    return;
                _written = written;
                emit progressed();
                // The second test covers a tail shorter than ackEvery: a file of 300000 bytes sent
                // from 0 is acknowledged once, when it is complete.
                if (_written - _lastAck >= FileFlow::ackEvery || _written == _size) {
                    _lastAck = _written;
                    emit acknowledge(_written);
                }
            });
        });
        break;
    }
    case Type::End: {
        // The bytes must all have been accepted, though perhaps not yet written: the job below is
        // queued behind their writes, so its digest covers them.
        if (!_begun || _ended || message.size != _size || _received != _size)
            return _protocol(QStringLiteral("End out of turn"));
        _ended = true;
        _worker->run([this, gate = _gate, writing = _writing, digest = message.digest, mtime = _mtimeNs, mode = _mode,
                      rule = _rule] {
            if (writing->broken || !writing->partial)
                return;
            FileProblem problem;
            std::optional<QString> name;
            if (writing->hash.digest() != digest) {
                // Not what the sender read: it is not kept under any name, and not resumed from.
                writing->partial->discard();
                problem = FileProblem::of(Code::Verify);
            } else if (writing->partial->finish(mtime, mode, &problem)) {
                name = writing->partial->commit(rule, &problem);
            }
            writing->partial.reset();
            gate->post([this, name, problem] {
                // No name means that the digest, finish() or commit() failed, and problem carries
                // the reason.
                if (name)
                    emit committed(*name);
                else
                    _fail(problem);
            });
        });
        break;
    }
    default:
        break;
    }
}

void FileReceiver::cancel()
{
    // Set directly and not through _fail(), so a cancel sends no failed(), and messages still
    // arriving are ignored.
    _failed = true;
    _worker->run([writing = _writing] {
        writing->broken = true;
        if (writing->partial)
            writing->partial->discard();
        writing->partial.reset();
    });
}
