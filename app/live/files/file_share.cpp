/*
 * Serves one folder of this desk to a viewer: it answers listings, sends and receives files, and
 * changes the folder when that is allowed. _receive() sorts the messages, _admit() checks those
 * that start something, and disk work goes to a worker whose results return through a gate, where
 * the answer is sent. Running transfers are kept in two tables by request id and report their
 * progress by signals. A generation number ties each request to the folder it was meant for, so
 * one that outlives a change of folder ends with ShareChanged.
 */
#include "file_share.h"

#include "live/files/file_channel.h"
#include "live/files/file_transfer.h"
#include "live/files/file_worker.h"
#include "live/files/folder_access.h"
#include "live/peer_session.h"

#include <QDebug>
#include <QDir>

using FileWire::Code;
using FileWire::Message;
using FileWire::Type;

namespace {

// Log lines about refused messages stop after this many, so a flood cannot fill the log.
constexpr int maxLoggedRefusals = 20;

QString quoted(const QString &text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// The folder part of a path and its last name ("a/b", "c" for "a/b/c").
std::pair<QString, QString> splitLast(const QStringList &names)
{
    // The list must not be empty, as takeLast() needs an element; _upload() checks that before it
    // calls. A single name "c" gives the folder "".
    QStringList folder = names;
    const QString name = folder.takeLast();
    return {folder.join(QLatin1Char('/')), name};
}

} // namespace

FileShare::FileShare(DataChannel *channel, const QString &folder, QObject *parent)
    : QObject(parent)
    , _channel(new FileChannel(channel, this))
    , _worker(new FileWorker(this))
    , _gate(ReplyGate::to(this))
{
    // A folder that cannot be opened leaves the object without one: _admit() then answers requests
    // with NotFound until a later setFolder() succeeds.
    setFolder(folder);
    connect(_channel, &FileChannel::opened, this, &FileShare::_sendShare);
    connect(_channel, &FileChannel::received, this, &FileShare::_receive);
    connect(_channel, &FileChannel::refused, this, &FileShare::_refused);
    connect(_channel, &FileChannel::closed, this, [this] {
        // The viewer is gone: what was on its way stays as partial files, to be resumed.
        _stopAll(FileProblem::of(Code::Failed, QStringLiteral("the connection ended")), false);
    });
    // A channel that opened before the connections above were made has already sent its signal, so
    // it is told about the share here, even if the folder could not be opened.
    if (_channel->isOpen())
        _sendShare();
}

FileShare::~FileShare()
{
    // Jobs on the worker hold their own reference to the gate and post replies that use this
    // object, so the gate is closed before anything they touch is taken down.
    _gate->close();
    // The transfers go before the worker they use.
    qDeleteAll(_senders);
    qDeleteAll(_receivers);
}

quint64 FileShare::bytesSent() const
{
    return _channel->dataBytesSent();
}

quint64 FileShare::bytesReceived() const
{
    return _channel->dataBytesReceived();
}

// The folder as the viewer is shown it, with the home folder shortened. With the home "/home/u",
// "/home/u/docs" becomes "~/docs"; "/home/user2" stays whole, because the slash is part of the
// comparison.
QString FileShare::label(const QString &folder)
{
    const QString home = QDir::homePath();
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

// Opens the new folder before it touches the old one, so on failure the former share, its
// generation and its transfers go on as they were. `problem` may be null. Setting the same folder
// again counts as a new share too.
bool FileShare::setFolder(const QString &folder, QString *problem)
{
    FileProblem why;
    std::unique_ptr<FolderAccess> access = FolderAccess::open(folder, FolderAccess::Rules::Beneath, &why);
    if (!access) {
        if (problem)
            *problem = FileProblems::describe(why, folder);
        return false;
    }
    // The first folder replaces nothing, so the generation stays and there is no transfer to stop.
    // Later the number grows at once: a listing begun under 4 finds 5 when its reply arrives and
    // is answered with ShareChanged instead of a page of the former folder.
    if (_access) {
        ++_generation;
        _stopAll(FileProblem::of(Code::ShareChanged), false);
    }
    // Jobs already handed to the worker hold their own copy of the old pointer, so the former
    // folder's access lives until the last of them is done.
    _access = std::move(access);
    _folder = folder;
    _log(QStringLiteral("[Files] sharing %1").arg(folder));
    _sendShare();
    emit changed();
    return true;
}

// Taking the permission back ends the uploads under way with ReadOnly, while downloads go on, as
// they change nothing here. The new flag is stored first because _sendShare() reads it.
void FileShare::setAllowChanges(bool allow)
{
    if (allow == _allowChanges)
        return;
    _allowChanges = allow;
    if (!allow)
        _stopAll(FileProblem::of(Code::ReadOnly), true);
    _sendShare();
    emit changed();
}

// Sends the state as it is now, not a difference, so calling it again does no harm. While the
// channel is closed nothing is kept for later: the opened signal leads here again.
void FileShare::_sendShare()
{
    if (!_channel->isOpen())
        return;
    Message share{.type = Type::Share};
    share.share = _generation;
    share.flags = _allowChanges ? FileWire::allowChangesFlag : 0;
    share.name = label(_folder);
    _channel->send(share);
}

void FileShare::_log(const QString &line)
{
    qDebug().noquote() << line;
}

void FileShare::_error(quint32 id, const FileProblem &problem)
{
    Message error{.type = Type::Error, .id = id};
    error.code = problem.code;
    error.detail = problem.detail;
    _channel->send(error);
}

// The viewer gets an answer only if the message was of another version and carried an id it can
// match to a request. In other cases the message is just dropped.
void FileShare::_refused(quint32 id, const QString &why, bool otherVersion)
{
    if (_logged < maxLoggedRefusals) {
        ++_logged;
        _log(QStringLiteral("[Files] dropped a malformed message: %1").arg(why));
    }
    if (otherVersion && id != 0)
        _error(id,
               FileProblem::of(Code::Version, QStringLiteral("this desk speaks version %1").arg(FileWire::version)));
}

// Checks a request before any work starts and sends the error itself, so on false the caller
// simply returns. The order decides which error is sent when several apply: an outdated share
// comes before ReadOnly, and Busy comes last.
bool FileShare::_admit(const Message &request, bool changes, bool transfer)
{
    // Ack, Data, Cancel and Error find their transfer by id alone, so a new request may not reuse
    // the id of a running one, not even across the two directions.
    if (request.id == 0 || _senders.contains(request.id) || _receivers.contains(request.id)) {
        _error(request.id, FileProblem::of(Code::Protocol, QStringLiteral("an id in use")));
        return false;
    }
    if (!_access) {
        _error(request.id, FileProblem::of(Code::NotFound, QStringLiteral("no folder is shared")));
        return false;
    }
    if (request.share != _generation) {
        _error(request.id, FileProblem::of(Code::ShareChanged));
        return false;
    }
    if (changes && !_allowChanges) {
        _log(QStringLiteral("[Files] refused %1 %2: changes are not allowed")
                 .arg(FileWire::typeName(request.type), quoted(request.path)));
        emit activity(QStringLiteral("Refused a change to %1: changes are not allowed").arg(quoted(request.path)));
        _error(request.id, FileProblem::of(Code::ReadOnly));
        return false;
    }
    // Transfers and worker jobs have separate limits, so listings do not use up places for files.
    // The new request is not counted yet, hence >=: with a pending limit of 4, the fourth is taken
    // and a fifth gets Busy.
    if ((transfer && transfers() >= _limits.transfers) || (!transfer && _pending >= _limits.pending)) {
        _error(request.id, FileProblem::of(Code::Busy));
        return false;
    }
    return true;
}

// Types that start something pass _admit() first. The others belong to a transfer under way and
// are ignored when their id is unknown, which happens in normal use: this side may end a transfer
// while messages for it are still coming.
void FileShare::_receive(const Message &message)
{
    switch (message.type) {
    case Type::List:
        if (_admit(message, false, false))
            _list(message);
        return;
    case Type::Download:
        if (_admit(message, false, true))
            _download(message);
        return;
    case Type::Upload:
        if (_admit(message, true, true))
            _upload(message);
        return;
    case Type::MakeFolder:
    case Type::Rename:
    case Type::Delete:
        if (_admit(message, true, false))
            _change(message);
        return;
    case Type::Ack:
        if (FileSender *sender = _senders.value(message.id))
            sender->acknowledge(message.size);
        return;
    case Type::Begin:
    case Type::Data:
    case Type::End:
        // Chunks of an upload that was refused or stopped find no receiver: they are dropped.
        if (FileReceiver *receiver = _receivers.value(message.id))
            receiver->receive(message);
        return;
    case Type::Cancel:
        if (FileReceiver *receiver = _receivers.value(message.id)) {
            // A cancel by the viewer is passed on to the receiver before it is removed. A lost
            // connection ends it without this call, since the partial file is then kept for
            // resuming.
            receiver->cancel();
            _endReceiver(message.id);
        }
        if (_senders.contains(message.id))
            _endSender(message.id);
        return;
    case Type::Error:
        // The viewer could not take what was sent (its disk is full, say): stop sending.
        if (_senders.contains(message.id))
            _endSender(message.id);
        if (_receivers.contains(message.id))
            _endReceiver(message.id);
        return;
    default:
        // Share, Entries, Accept, Done: the host's own words, never the viewer's.
        _refused(0, QStringLiteral("%1 from the viewer").arg(FileWire::typeName(message.type)), false);
        return;
    }
}

// Reads one page on the worker and answers from the posted reply. The job carries copies of the
// request, the access and the generation, because the members may change while it waits. No
// position is kept here between pages: page->next goes out as the offset, and the request for the
// following page has to bring its own.
void FileShare::_list(const Message &request)
{
    ++_pending;
    _worker->run([this, gate = _gate, access = _access, request, generation = _generation] {
        FileProblem problem;
        std::optional<FolderAccess::Page> page =
            access->list(request.path, request.offset, FileWire::pageRoom, &problem);
        gate->post([this, request, generation, page = std::move(page), problem] {
            // Lowered before any of the returns below; otherwise each failed or outdated listing
            // would hold its place in the pending limit for good.
            --_pending;
            if (generation != _generation)
                return _error(request.id, FileProblem::of(Code::ShareChanged));
            if (!page) {
                _log(QStringLiteral("[Files] refused List %1: %2").arg(quoted(request.path), problem.detail));
                return _error(request.id, problem);
            }
            Message entries{.type = Type::Entries, .id = request.id};
            entries.offset = page->next;
            entries.flags = page->last ? FileWire::lastPageFlag : 0;
            entries.entries = page->entries;
            _channel->send(entries);
        });
    });
}

// Builds a sender and lets its signals drive the rest: opened leads to start() with the offset and
// digest the viewer sent, started hands it to the channel, and finished or failed ends it. It is
// in the table and connected before open(), so that no signal is missed and a Cancel finds it.
void FileShare::_download(const Message &request)
{
    auto *sender = new FileSender(request.id, _worker, _access, request.path, this);
    _senders.insert(request.id, sender);
    connect(sender, &FileSender::opened, this, [sender, request] { sender->start(request.offset, request.digest); });
    // The offset is the one the sender settled on, and 0 means the file goes from its beginning.
    // The channel gets the sender only now that this is known.
    connect(sender, &FileSender::started, this, [this, sender](quint64 offset) {
        if (offset > 0)
            _log(QStringLiteral("[Files] sending %1 from byte %2 on: the other desk has the bytes before, verified")
                     .arg(quoted(sender->path()))
                     .arg(offset));
        emit activity(QStringLiteral("Sending %1").arg(quoted(sender->path())));
        _channel->add(sender);
    });
    connect(sender, &FileSender::finished, this, [this, sender] {
        emit activity(QStringLiteral("Sent %1").arg(quoted(sender->path())));
        _endSender(sender->id());
    });
    connect(sender, &FileSender::failed, this, [this, sender](const FileProblem &problem) {
        _log(QStringLiteral("[Files] refused Download %1: %2").arg(quoted(sender->path()), problem.detail));
        _error(sender->id(), problem);
        _endSender(sender->id());
    });
    emit activityChanged();
    sender->open();
}

// Builds a receiver for one file and turns its signals into answers: opened gives Accept, written
// bytes give Ack, and the end gives Done or Error. The chunks themselves arrive through
// _receive(), which finds the receiver by id.
void FileShare::_upload(const Message &request)
{
    FileProblem problem;
    const std::optional<QStringList> names = FolderAccess::names(request.path, &problem);
    // A path that names() turns down keeps the problem it reported; one that yields an empty list
    // has no file name to write to and becomes BadName.
    if (!names || names->isEmpty()) {
        _log(QStringLiteral("[Files] refused Upload %1: %2").arg(quoted(request.path), problem.detail));
        return _error(request.id, names ? FileProblem::of(Code::BadName, QStringLiteral("no name")) : problem);
    }
    // Named, not bound: lambdas below keep the folder.
    const std::pair<QString, QString> split = splitLast(*names);
    const QString folder = split.first;
    const QString name = split.second;
    const bool whole = request.flags & FileWire::wholeFlag;
    auto *receiver = new FileReceiver(request.id, _worker, _access, folder, name,
                                      FileWire::Collision(request.flags & FileWire::collisionMask), whole, this);
    _receivers.insert(request.id, receiver);
    // The failed handler runs after this call has returned, when the referenced request may be
    // gone, so it keeps its own copy of the path.
    const QString path = request.path;
    // Accept says how many bytes are here already and gives their digest, so the viewer can
    // compare them with the start of its own file. With 1000 bytes kept the offset is 1000, with
    // none it is 0. An upload flagged as whole gets no Accept.
    connect(receiver, &FileReceiver::opened, this, [this, receiver, whole] {
        if (whole)
            return;
        if (receiver->resumable() > 0)
            _log(QStringLiteral("[Files] receiving %1: %2 bytes are here from before")
                     .arg(quoted(receiver->name()))
                     .arg(receiver->resumable()));
        Message accept{.type = Type::Accept, .id = receiver->id()};
        accept.offset = receiver->resumable();
        accept.digest = receiver->resumeDigest();
        _channel->send(accept);
    });
    connect(receiver, &FileReceiver::acknowledge, this, [this, receiver](quint64 written) {
        Message ack{.type = Type::Ack, .id = receiver->id()};
        ack.size = written;
        _channel->send(ack);
    });
    // The name kept can differ from the one asked for when that was taken, so Done carries it back
    // and the activity line shows it.
    connect(receiver, &FileReceiver::committed, this, [this, receiver, folder](const QString &kept) {
        Message done{.type = Type::Done, .id = receiver->id()};
        done.name = kept;
        _channel->send(done);
        emit activity(
            QStringLiteral("Received %1").arg(quoted(folder.isEmpty() ? kept : folder + QLatin1Char('/') + kept)));
        _endReceiver(receiver->id());
    });
    connect(receiver, &FileReceiver::failed, this, [this, receiver, path](const FileProblem &problem) {
        _log(QStringLiteral("[Files] refused Upload %1: %2").arg(quoted(path), problem.detail));
        _error(receiver->id(), problem);
        _endReceiver(receiver->id());
    });
    // Emitted after the receiver is in the table, so a slot that reads the number of transfers
    // counts this one.
    emit activityChanged();
    receiver->open();
}

// Carries out one change on the worker, under the same pending limit as listings. The stop flag is
// fetched here and goes to remove() alone, so that deleting a large folder can be broken off.
void FileShare::_change(const Message &request)
{
    ++_pending;
    _worker->run([this, gate = _gate, access = _access, request, generation = _generation, stop = _worker->stopFlag()] {
        FileProblem problem;
        bool done = false;
        switch (request.type) {
        case Type::MakeFolder:
            done = access->makeFolder(request.path, &problem);
            break;
        case Type::Rename:
            done = access->rename(request.path, request.name, &problem);
            break;
        // Delete: _receive() passes no other type here than the three it lists.
        default:
            done = access->remove(request.path, *stop, &problem);
            break;
        }
        gate->post([this, request, generation, done, problem] {
            --_pending;
            if (!done) {
                _log(QStringLiteral("[Files] refused %1 %2: %3")
                         .arg(FileWire::typeName(request.type), quoted(request.path), problem.detail));
                return _error(request.id, problem);
            }
            // The change has been made by now, but in the folder shared before. ShareChanged
            // therefore does not tell the viewer that nothing was altered.
            if (generation != _generation)
                return _error(request.id, FileProblem::of(Code::ShareChanged));
            emit activity(request.type == Type::MakeFolder
                              ? QStringLiteral("Made the folder %1").arg(quoted(request.path))
                          : request.type == Type::Rename
                              ? QStringLiteral("Renamed %1 to %2").arg(quoted(request.path), quoted(request.name))
                              : QStringLiteral("Deleted %1").arg(quoted(request.path)));
            _channel->send(Message{.type = Type::Done, .id = request.id});
        });
    });
}

// Ends the running transfers and, while the channel is open, sends the viewer the same problem for
// each id. With uploadsOnly the senders are left running.
void FileShare::_stopAll(const FileProblem &problem, bool uploadsOnly)
{
    const bool tell = _channel->isOpen();
    // keys() returns a copy of the ids, which the loop needs because _endReceiver() removes
    // entries from the table as it goes.
    for (quint32 id : _receivers.keys()) {
        if (tell)
            _error(id, problem);
        _endReceiver(id);
    }
    if (uploadsOnly)
        return;
    for (quint32 id : _senders.keys()) {
        if (tell)
            _error(id, problem);
        _endSender(id);
    }
}

// take() empties the place first, so a second call for the same id does nothing. The channel must
// let go of the sender before it is deleted, and deleteLater() is needed because this often runs
// inside one of the sender's own signals.
void FileShare::_endSender(quint32 id)
{
    if (FileSender *sender = _senders.take(id)) {
        _channel->remove(sender);
        sender->deleteLater();
        emit activityChanged();
    }
}

// Works like _endSender(), but receivers were never added to the channel, so there is nothing to
// remove from it. From here on, chunks for this id are dropped.
void FileShare::_endReceiver(quint32 id)
{
    if (FileReceiver *receiver = _receivers.take(id)) {
        receiver->deleteLater();
        emit activityChanged();
    }
}
