/*
 * Runs this desk's side of a file session: it lists and changes folders on the other desk and
 * copies files both ways. A remote request stays in _requests under its message id until
 * _receive() gets the answer. A copy is a row in _transfers, tied by id to a FileSender or
 * FileReceiver while it runs. _schedule() starts the rows within the limits, and the end of a run
 * leads back to it. Local folders are read on the worker, which posts its results through _gate
 * instead of touching the state here.
 */
#include "file_client.h"

#include "live/files/file_channel.h"
#include "live/files/file_transfer.h"
#include "live/files/file_worker.h"
#include "live/files/folder_access.h"
#include "live/files/live_transfers.h"
#include "live/peer_session.h"

#include <QDebug>

#include <deque>

using FileWire::Code;
using FileWire::Entry;
using FileWire::EntryKind;
using FileWire::Message;
using FileWire::Type;

namespace {

// Listings asked of the host at once; more wait their turn (a walk of many folders asks for many).
constexpr int maxListings = 16;
// Folders asked for at once while an upload walks a tree.
constexpr int maxFolderRequests = 64;
// Folders nested deeper than this are not walked.
constexpr int maxDepth = 128;

// This desk's absolute path as a path of its FolderAccess over "/".
QString local(const QString &absolute)
{
    // The leading slash is cut off: "/home/a" becomes "home/a", and "/" becomes the empty path.
    return absolute.startsWith(QLatin1Char('/')) ? absolute.mid(1) : absolute;
}

} // namespace

// A request that awaits its answer. A List uses `pages` and the changes use `done`; neither is
// called once `context` is gone, since the handler may refer to that object.
struct FileClient::Request {
    Type type = Type::List;
    QPointer<QObject> context;
    PageHandler pages;
    DoneHandler done;
    QString path;
    int entries = 0; // of the listing so far
};

FileClient::FileClient(DataChannel *channel, QObject *parent)
    : QObject(parent)
    , _channel(new FileChannel(channel, this))
    , _worker(new FileWorker(this))
    , _gate(ReplyGate::to(this))
    , _transfers(new LiveTransfers(this))
{
    FileProblem problem;
    _local = FolderAccess::open(QStringLiteral("/"), FolderAccess::Rules::Anywhere, &problem);
    connect(_channel, &FileChannel::received, this, &FileClient::_receive);
    // Rows are numbered anew when the finished ones are cleared.
    connect(_transfers, &QAbstractItemModel::modelReset, this, [this] { _nextQueued = 0; });
    connect(_channel, &FileChannel::refused, this, &FileClient::_refused);
    connect(_channel, &FileChannel::closed, this, [this] {
        _failAll(FileProblem::of(Code::Failed, QStringLiteral("the connection to the other desk was lost")));
        emit disconnected();
    });
}

FileClient::~FileClient()
{
    // Closed before anything is freed, because the jobs on the worker post calls that use this
    // object. The requests below are then deleted without a call to their handlers.
    _gate->close();
    qDeleteAll(_senders);
    qDeleteAll(_receivers);
    qDeleteAll(_requests);
    for (const Waiting &waiting : _waitingListings)
        delete waiting.request;
}

// ---- messages

void FileClient::_refused(quint32, const QString &why, bool)
{
    // The count goes on, but only the first 20 are logged, so that a stream of bad messages does
    // not fill the log.
    if (++_refusedCount <= 20)
        qDebug().noquote() << "[Files] dropped a malformed message:" << why;
}

void FileClient::_receive(const Message &message)
{
    if (message.type == Type::Share)
        return _onShare(message);
    // The id is looked up among the receivers, then the senders, then the requests. _endTransfer()
    // takes an ended run out of the first two, so a chunk or Ack that arrives late for it finds
    // nothing and is dropped.
    if (FileReceiver *receiver = _receivers.value(message.id)) {
        switch (message.type) {
        case Type::Begin: {
            const int row = _transfers->rowOf(message.id);
            if (row >= 0) {
                // Begin tells where the contents start: for an offset of 400 in a file of 1000
                // bytes, resumedAt and done both become 400, so the row goes on from there and not
                // from 0.
                LiveTransfer &transfer = _transfers->edit(row);
                transfer.size = message.size;
                transfer.resumedAt = message.offset;
                transfer.done = message.offset;
                _transfers->touch(row);
            }
            receiver->receive(message);
            return;
        }
        case Type::Data:
        case Type::End:
            receiver->receive(message);
            return;
        case Type::Error: {
            // The host could not send it: what was written so far stays, to go on from another time.
            const int row = _transfers->rowOf(message.id);
            if (row >= 0)
                _fail(row, FileProblem::of(message.code, message.detail));
            return;
        }
        default:
            break;
        }
    }
    if (FileSender *sender = _senders.value(message.id)) {
        const int row = _transfers->rowOf(message.id);
        switch (message.type) {
        case Type::Accept:
            // An upload that was not sent whole has only been announced so far. Accept brings the
            // offset and digest to start with, and the sender takes its turn in the channel from
            // here on.
            sender->start(message.offset, message.digest);
            _channel->add(sender);
            return;
        case Type::Ack:
            sender->acknowledge(message.size);
            return;
        case Type::Done:
            if (row >= 0) {
                const LiveTransfer &transfer = _transfers->at(row);
                // Copied out first, because _finish() updates the list and may start other rows
                // before the signal below needs the folder.
                const QString folder = transfer.targetFolder;
                // The row's message is the name the host reports, when it differs from the one
                // asked for: "a 2.txt" for "a.txt", say. An equal name leaves the message empty.
                _finish(row, int(LiveTransfer::State::Done),
                        message.name == transfer.targetName ? QString() : message.name);
                emit remoteFolderChanged(folder);
            }
            return;
        case Type::Error:
            if (row >= 0) {
                // A name that is taken does not fail the row. The run ends first, which frees its
                // sender and its place among the running ones; then the row is asked about or
                // queued again, to run under a new id.
                if (message.code == Code::Exists) {
                    _endTransfer(message.id);
                    _askOrApply(row);
                } else {
                    _fail(row, FileProblem::of(message.code, message.detail));
                }
            }
            return;
        default:
            break;
        }
    }
    Request *request = _requests.value(message.id);
    if (!request)
        return; // an answer to nothing of this side's, or to something it gave up: dropped
    if (message.type != Type::Entries && message.type != Type::Done && message.type != Type::Error)
        return;
    // Taken out of the table before a handler runs, since a handler may make new requests. The
    // unique_ptr then frees the request on each way out.
    _requests.remove(message.id);
    const std::unique_ptr<Request> owned(request);
    if (request->type == Type::List) {
        --_listings;
        std::optional<FileProblem> problem;
        if (message.type == Type::Error)
            problem = FileProblem::of(message.code, message.detail);
        else if (message.type != Type::Entries)
            problem = FileProblem::of(Code::Protocol, QStringLiteral("not a listing"));
        // An error ends the listing as a last page does. The entry limit is checked only after
        // this, which is why the handler is given last || problem.has_value() further down.
        const bool last = problem || (message.flags & FileWire::lastPageFlag);
        request->entries += int(message.entries.size());
        if (!problem && request->entries > _limits.entries)
            problem = FileProblem::of(Code::Failed, QStringLiteral("more than %1 entries").arg(_limits.entries));
        if (!last && !problem && request->context) {
            // The next page, under a new number, to the same handler.
            auto *next = new Request(*request);
            // The copied request carries the entry count so far, so the limit holds for the whole
            // listing: pages of 300 and 200 entries count as 500. The offset is the one this page
            // named for going on.
            Message list{.type = Type::List, .id = _nextId()};
            list.share = _generation;
            list.path = request->path;
            list.offset = message.offset;
            _sendListing(list, next);
        }
        // With a problem the entries are held back, even those of the page that went over the
        // limit, and the handler is told that nothing more comes.
        if (request->context)
            request->pages(problem ? Entries() : message.entries, last || problem.has_value(), problem);
        _sendWaitingListings();
        return;
    }
    if (request->context) {
        std::optional<FileProblem> problem;
        if (message.type == Type::Error)
            problem = FileProblem::of(message.code, message.detail);
        request->done(problem);
    }
    // Whether the folder was made or refused, its answer frees a place, and _schedule() can ask
    // for the next one.
    if (request->type == Type::MakeFolder) {
        --_folderRequests;
        _schedule();
    }
}

void FileClient::_onShare(const Message &message)
{
    // A generation of 0 means that no Share has come yet, so the first one emits ready() and fails
    // no rows. A later one with the same number may still bring another label or permission; that
    // is why shareChanged() does not depend on `changed`.
    const bool first = _generation == 0;
    const bool changed = !first && message.share != _generation;
    _generation = message.share;
    _allowChanges = message.flags & FileWire::allowChangesFlag;
    _label = message.name;
    if (changed) {
        // What waits was meant for the folder shared before.
        for (int row = 0; row < _transfers->rowCount(); ++row) {
            const LiveTransfer &transfer = _transfers->at(row);
            if (transfer.state == LiveTransfer::State::Queued || transfer.state == LiveTransfer::State::Asking)
                _finish(row, int(LiveTransfer::State::Failed),
                        FileProblems::describe(FileProblem::of(Code::ShareChanged), transfer.name));
        }
        _folderOps.clear();
    }
    if (first)
        emit ready();
    emit shareChanged();
}

// ---- requests

void FileClient::_sendListing(const Message &list, Request *request)
{
    // This method takes over `request`: it goes into the waiting queue or into _requests, or is
    // deleted below when the message cannot be sent.
    if (_listings >= maxListings) {
        _waitingListings.push_back(Waiting{list, request});
        return;
    }
    ++_listings;
    _requests.insert(list.id, request);
    // The request was entered before sending; on failure the entry and the count are taken back,
    // since no answer will come to do it. The handler hears of it before the request is deleted.
    if (!_channel->send(list)) {
        _requests.remove(list.id);
        --_listings;
        if (request->context)
            request->pages({}, true, FileProblem::of(Code::Failed, QStringLiteral("not connected")));
        delete request;
    }
}

void FileClient::_sendWaitingListings()
{
    // When a send fails, _sendListing() gives the place back, so the loop goes on and fails the
    // next ones too instead of leaving them in the queue.
    while (_listings < maxListings && !_waitingListings.empty()) {
        Waiting waiting = _waitingListings.front();
        _waitingListings.pop_front();
        // The generation may have changed while the listing waited, so it is set anew at the time
        // of sending.
        waiting.list.share = _generation;
        _sendListing(waiting.list, waiting.request);
    }
}

void FileClient::listRemote(const QString &path, QObject *context, PageHandler handler)
{
    // The path is kept in the request because each further page is asked for with it again.
    auto *request = new Request{.type = Type::List, .context = context, .pages = std::move(handler), .path = path};
    Message list{.type = Type::List, .id = _nextId()};
    list.share = _generation;
    list.path = path;
    _sendListing(list, request);
}

void FileClient::_change(Type type, const QString &path, const QString &name, QObject *context, DoneHandler handler)
{
    Message change{.type = type, .id = _nextId()};
    change.share = _generation;
    change.path = path;
    change.name = name;
    auto *request = new Request{.type = type, .context = context, .done = std::move(handler), .path = path};
    _requests.insert(change.id, request);
    // Counts all folder requests, those of an upload's walk and those made through
    // makeRemoteFolder() alike; _schedule() holds the walk's folders back by this number. It is
    // lowered by the answer in _receive(), or below when nothing was sent.
    if (type == Type::MakeFolder)
        ++_folderRequests;
    if (!_channel->send(change)) {
        _requests.remove(change.id);
        if (type == Type::MakeFolder)
            --_folderRequests;
        if (request->context)
            request->done(FileProblem::of(Code::Failed, QStringLiteral("not connected")));
        delete request;
    }
}

void FileClient::makeRemoteFolder(const QString &path, QObject *context, DoneHandler handler)
{
    _change(Type::MakeFolder, path, QString(), context, std::move(handler));
}

void FileClient::renameRemote(const QString &path, const QString &newName, QObject *context, DoneHandler handler)
{
    _change(Type::Rename, path, newName, context, std::move(handler));
}

void FileClient::deleteRemote(const QString &path, QObject *context, DoneHandler handler)
{
    _change(Type::Delete, path, QString(), context, std::move(handler));
}

void FileClient::listLocal(const QString &folder, QObject *context, PageHandler handler)
{
    // The context may be destroyed while a page is on its way from the worker, so it is tested
    // inside the posted call. The handler is shared because every page's call needs it.
    const QPointer<QObject> target(context);
    auto shared = std::make_shared<PageHandler>(std::move(handler));
    _worker->run([this, gate = _gate, access = _local, folder, target, shared, limit = _limits.entries] {
        quint64 cursor = 0;
        int count = 0;
        for (;;) {
            FileProblem problem;
            std::optional<FolderAccess::Page> page = access->list(local(folder), cursor, FileWire::pageRoom, &problem);
            count += page ? int(page->entries.size()) : 0;
            // A failed read, the last page or a count above the limit ends the reading. The page
            // that passes the limit is still handed over, marked as the last.
            const bool last = !page || page->last || count > limit;
            gate->post([target, shared, page, problem, last] {
                if (!target)
                    return;
                if (!page)
                    (*shared)({}, true, problem);
                else
                    (*shared)(page->entries, last, std::nullopt);
            });
            if (last)
                return;
            cursor = page->next;
        }
    });
}

// ---- copies

void FileClient::download(const QString &folder, const Entries &entries, const QString &target)
{
    // Files and refused entries become rows at once. A folder adds none here; its contents come
    // later, from the listing that _downloadEntry() asks for.
    QList<LiveTransfer> rows;
    for (const Entry &entry : entries)
        _downloadEntry(FolderAccess::join(folder, entry.name), entry.name, entry, target, 0, rows);
    _transfers->add(rows);
    _schedule();
}

// Makes one entry a queued row or a failed one, or, for a folder, asks for a listing whose entries
// come back through here one level deeper. `shown` grows on the way while the target name does
// not: a file may be listed as "photos/may/a.jpg" and still have "a.jpg" as its targetName.
void FileClient::_downloadEntry(const QString &path, const QString &shown, const Entry &entry,
                                const QString &localFolder, int depth, QList<LiveTransfer> &rows)
{
    LiveTransfer transfer;
    transfer.direction = LiveTransfer::Direction::Download;
    transfer.name = shown;
    transfer.source = path;
    transfer.targetFolder = localFolder;
    transfer.targetName = entry.name;
    transfer.size = entry.size;
    if (entry.kind == EntryKind::File) {
        rows.append(transfer);
        return;
    }
    // A link could lead back to a folder above it, so links are not walked. A chosen entry has
    // depth 0, so folders at depths 0 to 127 are walked.
    if (entry.kind == EntryKind::Folder && !entry.link && depth < maxDepth) {
        // The folder here first (on the worker, before any file of it is written), then what it holds.
        const QString here = FolderAccess::join(localFolder, entry.name);
        _worker->run([access = _local, here] {
            FileProblem ignored; // one that is there already is used as it is; any other problem shows per file
            access->makeFolder(local(here), &ignored);
        });
        listRemote(
            path, this,
            [this, path, shown, here, depth](const Entries &page, bool, const std::optional<FileProblem> &problem) {
                // This runs once for each page, so files can start to copy before their folder is
                // listed to the end. A problem comes without entries and becomes one failed row
                // under the folder's own name.
                QList<LiveTransfer> found;
                if (problem) {
                    LiveTransfer failed;
                    failed.direction = LiveTransfer::Direction::Download;
                    failed.name = shown;
                    failed.state = LiveTransfer::State::Failed;
                    failed.message = FileProblems::describe(*problem, shown);
                    found.append(failed);
                }
                for (const Entry &entry : page)
                    _downloadEntry(FolderAccess::join(path, entry.name), FolderAccess::join(shown, entry.name), entry,
                                   here, depth + 1, found);
                _transfers->add(found);
                _schedule();
            });
        return;
    }
    transfer.state = LiveTransfer::State::Failed;
    transfer.message =
        entry.kind == EntryKind::Folder
            ? QStringLiteral("\u201C%1\u201D is a link to a folder: it is not followed.").arg(shown)
            : FileProblems::describe(FileProblem::of(entry.link ? Code::Outside : Code::NotRegular), shown);
    rows.append(transfer);
}

bool FileClient::isIdle() const
{
    // Requests, folders still to be made and local walks may have no row yet, so the totals of the
    // list alone would report idle too early.
    if (!_requests.isEmpty() || !_waitingListings.empty() || !_folderOps.empty() || _localWalks > 0)
        return false;
    const LiveTransfers::Totals totals = _transfers->totals();
    return totals.running == 0 && totals.waiting == 0;
}

void FileClient::upload(const QStringList &paths, const QString &target)
{
    // Raised here and lowered by the batch marked last. The walk posts that batch with flush(true)
    // at its end, also when the stop flag or the limit cuts it short, so isIdle() does not stay
    // false.
    ++_localWalks;
    // The walk runs on the worker (a large tree takes a while to read) and hands back what it found in
    // batches: folders to make, files to send, and what cannot be sent.
    _worker->run([this, gate = _gate, access = _local, paths, target, stop = _worker->stopFlag(),
                  limit = _limits.entries] {
        struct Item {
            bool folder = false;
            QString path;   // this desk's
            QString shown;  // as the list shows it
            QString remote; // the folder it goes to on the other desk
            Entry entry;
            std::optional<FileProblem> problem;
        };
        QList<Item> batch;
        int count = 0;
        const auto flush = [&](bool last) {
            // std::exchange moves the items into the posted call and leaves an empty batch behind,
            // so the worker can go on filling it while this side reads the items.
            gate->post([this, items = std::exchange(batch, {}), last] {
                if (last)
                    --_localWalks;
                QList<LiveTransfer> rows;
                for (const Item &item : items) {
                    if (item.folder) {
                        _folderOps.push_back(FolderAccess::join(item.remote, item.entry.name));
                        continue;
                    }
                    LiveTransfer transfer;
                    transfer.direction = LiveTransfer::Direction::Upload;
                    transfer.name = item.shown;
                    transfer.source = item.path;
                    transfer.targetFolder = item.remote;
                    transfer.targetName = item.entry.name;
                    transfer.size = item.entry.size;
                    if (item.problem) {
                        transfer.state = LiveTransfer::State::Failed;
                        transfer.message =
                            item.entry.kind == EntryKind::Folder && item.entry.link
                                ? QStringLiteral("\u201C%1\u201D is a link to a folder: it is not followed.")
                                      .arg(item.shown)
                                : FileProblems::describe(*item.problem, item.shown);
                        rows.append(transfer);
                        continue;
                    }
                    // The ticket is the number of folders that must have been asked for before
                    // this file may start. With 10 asked for and 3 waiting it is 13, and
                    // _schedule() holds the row until _folderOpsQueued reaches 13. This works
                    // because the walk puts a folder into the batch before anything inside it.
                    transfer.folderTicket = _folderOpsQueued + quint64(_folderOps.size());
                    rows.append(transfer);
                }
                _transfers->add(rows);
                _schedule();
            });
        };
        // A stack of folders still to read: (this desk's path, as shown, the remote folder it goes to).
        struct Folder {
            QString path, shown, remote;
            int depth;
        };
        std::vector<Folder> folders;
        // Adds one entry to the batch and, if it is a folder to walk, also to the stack. The
        // remote path goes down with it: the contents of folder "b" sent to "x" have "x/b" as
        // their remote folder.
        const auto take = [&](const QString &path, const QString &shown, const QString &remote, const Entry &entry,
                              int depth) {
            Item item{.path = path, .shown = shown, .remote = remote, .entry = entry};
            if (entry.kind == EntryKind::Folder && !entry.link && depth < maxDepth) {
                item.folder = true;
                folders.push_back(Folder{path, shown, FolderAccess::join(remote, entry.name), depth + 1});
            } else if (entry.kind != EntryKind::File) {
                item.problem = FileProblem::of(entry.link ? Code::Outside : Code::NotRegular);
            }
            batch.append(item);
            // Handing over every 500 items lets copies start while a large tree is still being
            // read.
            if (++count % 500 == 0)
                flush(false);
        };
        for (const QString &path : paths) {
            FileProblem problem;
            std::optional<Entry> entry = access->entry(local(path), &problem);
            // The part after the last slash, so "/home/a/b.txt" gives "b.txt". It becomes the
            // entry's name and with it the name on the other desk. A path that cannot be read
            // still gets an item, so that the list can show why.
            const QString name = path.section(QLatin1Char('/'), -1);
            if (!entry) {
                batch.append(Item{
                    .path = path, .shown = name, .remote = target, .entry = Entry{.name = name}, .problem = problem});
                continue;
            }
            entry->name = name;
            take(path, name, target, *entry, 0);
        }
        // The stop flag and the limit are looked at between folders. A folder once begun is read
        // to its end, so the count may finish above the limit.
        while (!folders.empty() && !stop->load() && count <= limit) {
            const Folder folder = folders.back();
            folders.pop_back();
            quint64 cursor = 0;
            for (;;) {
                FileProblem problem;
                std::optional<FolderAccess::Page> page =
                    access->list(local(folder.path), cursor, FileWire::pageRoom, &problem);
                // The folder gets an item with the problem, and the walk goes on with the next
                // one. Entries from its earlier pages stay in the batch.
                if (!page) {
                    batch.append(Item{.path = folder.path,
                                      .shown = folder.shown,
                                      .remote = folder.remote,
                                      .entry = Entry{.name = folder.shown},
                                      .problem = problem});
                    break;
                }
                for (const Entry &entry : page->entries)
                    take(FolderAccess::join(folder.path, entry.name), FolderAccess::join(folder.shown, entry.name),
                         folder.remote, entry, folder.depth);
                if (page->last)
                    break;
                cursor = page->next;
            }
        }
        flush(true);
    });
}

void FileClient::_schedule()
{
    // Folders first, in the order the walk found them: the host makes each before any file in it arrives.
    while (_folderRequests < maxFolderRequests && !_folderOps.empty() && isReady()) {
        const QString path = _folderOps.front();
        _folderOps.pop_front();
        ++_folderOpsQueued;
        makeRemoteFolder(path, this, [](const std::optional<FileProblem> &) {
            // One that is there already is used as it is; any other problem shows on the files inside.
        });
    }
    // No row before _nextQueued is waiting to start, so the search does not begin at 0 each time.
    // Code that queues an earlier row again must lower it, as _askOrApply() and answer() do with
    // qMin, or that row would be passed over.
    const int rows = _transfers->rowCount();
    while (_nextQueued < rows) {
        const LiveTransfer &transfer = _transfers->at(_nextQueued);
        if (transfer.state != LiveTransfer::State::Queued) {
            ++_nextQueued;
            continue;
        }
        const bool small = transfer.size <= _limits.small;
        // All running copies count against runningSmall, and the large ones also against running.
        // If these were 8 and 2, two large copies would leave six places for small ones. Rows
        // start in list order: a third large one would end the loop here, and those after it would
        // wait with it.
        if (_running >= _limits.runningSmall || (!small && _runningLarge >= _limits.running) || !isReady())
            return;
        if (transfer.direction == LiveTransfer::Direction::Upload && transfer.folderTicket > _folderOpsQueued)
            return; // its folder is not asked for yet
        // The index moves on before _start() runs, so a call that comes back to _schedule() from
        // there does not start the same row twice.
        _start(_nextQueued++);
    }
}

void FileClient::_start(int row)
{
    LiveTransfer &transfer = _transfers->edit(row);
    transfer.state = LiveTransfer::State::Running;
    transfer.done = 0;
    transfer.resumedAt = 0;
    // Each run gets its own id. A message that is still on its way for an earlier run of this row
    // therefore does not reach the new one.
    const quint32 id = _nextId();
    _transfers->setId(row, id);
    const bool large = transfer.size > _limits.small;
    // Remembers how the run was counted. The row's size may change once the file is opened, and
    // _endTransfer() has to take off what was added here, not what the new size would suggest.
    _large.insert(id, large);
    ++_running;
    if (large)
        ++_runningLarge;
    _transfers->touch(row);
    if (transfer.direction == LiveTransfer::Direction::Download)
        _startDownload(row);
    else
        _startUpload(row);
}

void FileClient::_startDownload(int row)
{
    const LiveTransfer &transfer = _transfers->at(row);
    const quint32 id = transfer.id;
    auto *receiver = new FileReceiver(id, _worker, _local, local(transfer.targetFolder), transfer.targetName,
                                      transfer.rule, false, this);
    _receivers.insert(id, receiver);
    // Copied for the lambda below, which runs later, when the reference into the list may no
    // longer hold.
    const QString source = transfer.source;
    // The host is asked only when the target here is open, because the offset and digest in the
    // request come from what the receiver already has of the file.
    connect(receiver, &FileReceiver::opened, this, [this, receiver, source] {
        Message download{.type = Type::Download, .id = receiver->id()};
        download.share = _generation;
        download.path = source;
        download.offset = receiver->resumable();
        download.digest = receiver->resumeDigest();
        _channel->send(download);
    });
    connect(receiver, &FileReceiver::acknowledge, this, [this, receiver](quint64 written) {
        Message ack{.type = Type::Ack, .id = receiver->id()};
        ack.size = written;
        _channel->send(ack);
    });
    connect(receiver, &FileReceiver::progressed, this, [this, receiver] {
        // The row is looked up by id each time, since row numbers can change while a copy runs. A
        // negative result means that the run no longer has a row.
        const int at = _transfers->rowOf(receiver->id());
        if (at >= 0)
            _transfers->setDone(at, receiver->written());
    });
    connect(receiver, &FileReceiver::committed, this, [this, receiver](const QString &name) {
        const int at = _transfers->rowOf(receiver->id());
        if (at < 0)
            return;
        const LiveTransfer &done = _transfers->at(at);
        const QString folder = done.targetFolder;
        _finish(at, int(LiveTransfer::State::Done), name == done.targetName ? QString() : name);
        emit localFolderChanged(folder);
    });
    connect(receiver, &FileReceiver::failed, this, [this, receiver](const FileProblem &problem) {
        const int at = _transfers->rowOf(receiver->id());
        if (at < 0)
            return;
        // Before Begin nothing of the file has come, so a name that is taken can be put to the
        // user and the row run again. Once the contents have begun, the same code is a failure
        // like the others and the host is told of it.
        if (problem.code == Code::Exists && !receiver->hasBegun()) {
            _endTransfer(receiver->id());
            return _askOrApply(at);
        }
        // This desk could not take it (a full disk, say): the host stops sending.
        Message error{.type = Type::Error, .id = receiver->id()};
        error.code = problem.code;
        error.detail = problem.detail;
        _channel->send(error);
        _fail(at, problem);
    });
    // Opened after all the signals are connected, so that none of them is missed.
    receiver->open();
}

void FileClient::_startUpload(int row)
{
    const LiveTransfer &transfer = _transfers->at(row);
    const quint32 id = transfer.id;
    auto *sender = new FileSender(id, _worker, _local, local(transfer.source), this);
    _senders.insert(id, sender);
    connect(sender, &FileSender::opened, this, [this, sender] {
        const int at = _transfers->rowOf(sender->id());
        if (at < 0)
            return;
        LiveTransfer &transfer = _transfers->edit(at);
        // The file may have changed since the walk read its entry, so the size found on opening
        // replaces the earlier one. It also decides whether the file is sent whole.
        transfer.size = sender->size();
        _transfers->touch(at);
        // A small file goes at once, with no question of resuming it: one trip for the lot.
        const bool whole = sender->size() <= _limits.small;
        Message upload{.type = Type::Upload, .id = sender->id()};
        upload.share = _generation;
        upload.path = FolderAccess::join(transfer.targetFolder, transfer.targetName);
        upload.size = sender->size();
        upload.mtimeNs = sender->mtimeNs();
        upload.mode = sender->mode();
        // The rule for a name that is taken and the flag for a whole file travel in the same byte.
        // The rule is the row's own, so a row queued again after an answer sends the answer along.
        upload.flags = quint8(transfer.rule) | (whole ? FileWire::wholeFlag : 0);
        _channel->send(upload);
        // Chunks follow the request without waiting for Accept. Should the host refuse, its Error
        // ends the run, and _endTransfer() takes the sender out of the channel.
        if (whole) {
            sender->start();
            _channel->add(sender);
        }
    });
    connect(sender, &FileSender::started, this, [this, sender](quint64 offset) {
        const int at = _transfers->rowOf(sender->id());
        if (at < 0)
            return;
        _transfers->edit(at).resumedAt = offset;
        _transfers->edit(at).done = offset;
        _transfers->touch(at);
    });
    connect(sender, &FileSender::progressed, this, [this, sender] {
        const int at = _transfers->rowOf(sender->id());
        // The progress is what the other desk has acknowledged, not what was handed to the
        // channel, where chunks may still be waiting.
        if (at >= 0)
            _transfers->setDone(at, sender->acknowledged());
    });
    connect(sender, &FileSender::failed, this, [this, sender](const FileProblem &problem) {
        const int at = _transfers->rowOf(sender->id());
        if (at < 0)
            return;
        // Not readable here (any more): the host drops what it has of it.
        _channel->send(Message{.type = Type::Cancel, .id = sender->id()});
        _fail(at, problem);
    });
    sender->open();
}

void FileClient::_finish(int row, int state, const QString &message)
{
    LiveTransfer &transfer = _transfers->edit(row);
    const quint32 id = transfer.id;
    transfer.state = LiveTransfer::State(state);
    transfer.message = message;
    // Sets the full size, since the last progress report may have come before the final bytes.
    if (transfer.state == LiveTransfer::State::Done)
        transfer.done = transfer.size;
    _transfers->touch(row);
    // An id of 0 means that no run belongs to the row, so there is nothing to release. Otherwise
    // the run gives its place back before _schedule() looks for the next row.
    if (id)
        _endTransfer(id);
    _schedule();
}

void FileClient::_fail(int row, const FileProblem &problem)
{
    const LiveTransfer &transfer = _transfers->at(row);
    // The log gets the detail as it came, while the row gets the wording from describe().
    qDebug().noquote() << "[Files] could not copy" << transfer.name << ":" << problem.detail;
    _finish(row, int(LiveTransfer::State::Failed), FileProblems::describe(problem, transfer.name));
}

void FileClient::_endTransfer(quint32 id)
{
    // take() removes the entry as it reads it, so a second call with the same id finds neither
    // sender nor receiver and lowers no count.
    if (FileSender *sender = _senders.take(id)) {
        _channel->remove(sender);
        // Not deleted at once, because this is often reached from one of the sender's own signals,
        // while its code is still running. The same holds for the receiver.
        sender->deleteLater();
    }
    if (FileReceiver *receiver = _receivers.take(id))
        receiver->deleteLater();
    // _large has an entry for each running id, small ones too: its presence lowers _running, and
    // its value decides about _runningLarge.
    if (_large.contains(id)) {
        --_running;
        if (_large.take(id))
            --_runningLarge;
    }
    // Queued, because a caller may still have to change the row: after a collision, for one,
    // _askOrApply() gives it its new state only when this method has returned.
    QMetaObject::invokeMethod(this, &FileClient::_schedule, Qt::QueuedConnection);
}

void FileClient::_askOrApply(int row)
{
    LiveTransfer &transfer = _transfers->edit(row);
    // The row is cut off from the run that ended, so a late signal of that run finds no row by its
    // id.
    transfer.id = 0;
    // The answer has three states: unset, the user is asked; set but holding no rule, the row is
    // skipped; set with a rule, the row is queued again under that rule.
    if (_answerForAll) {
        if (!*_answerForAll) {
            transfer.state = LiveTransfer::State::Skipped;
        } else {
            transfer.rule = **_answerForAll;
            transfer.state = LiveTransfer::State::Queued;
            _nextQueued = qMin(_nextQueued, row);
        }
        _transfers->touch(row);
        _schedule();
        return;
    }
    transfer.state = LiveTransfer::State::Asking;
    _transfers->touch(row);
    emit collision(row);
}

void FileClient::answer(int row, std::optional<FileWire::Collision> rule, bool forAll)
{
    if (forAll)
        _answerForAll = rule;
    const int rows = _transfers->rowCount();
    // For a single answer the loop covers just `row`; for all, it runs from 0 to the end, and
    // _answerForAll settles later collisions without asking. Rows that are not in Asking are
    // passed over, so an answer that comes after a cancel changes nothing.
    for (int at = forAll ? 0 : row; at < (forAll ? rows : row + 1); ++at) {
        LiveTransfer &transfer = _transfers->edit(at);
        if (transfer.state != LiveTransfer::State::Asking)
            continue;
        if (!rule) {
            transfer.state = LiveTransfer::State::Skipped;
        } else {
            transfer.rule = *rule;
            transfer.state = LiveTransfer::State::Queued;
            // Brings the search in _schedule() back to this row: with _nextQueued at 9 and an
            // answer for row 4, it goes on from 4.
            _nextQueued = qMin(_nextQueued, at);
        }
        _transfers->touch(at);
    }
    _schedule();
}

void FileClient::cancel(int row)
{
    if (row < 0 || row >= _transfers->rowCount())
        return;
    const LiveTransfer &transfer = _transfers->at(row);
    if (LiveTransfers::isFinished(transfer.state))
        return;
    if (transfer.state == LiveTransfer::State::Running) {
        // Both sides drop what they wrote of it.
        _channel->send(Message{.type = Type::Cancel, .id = transfer.id});
        // The receiver is told before _finish() lets go of it. An upload needs no such call, since
        // _finish() takes its sender out of the channel.
        if (FileReceiver *receiver = _receivers.value(transfer.id))
            receiver->cancel();
    }
    _finish(row, int(LiveTransfer::State::Cancelled));
}

void FileClient::cancelAll()
{
    // Cleared first, because each cancel() runs _schedule(), which would otherwise go on asking
    // for these folders.
    _folderOps.clear();
    for (int row = 0; row < _transfers->rowCount(); ++row)
        cancel(row);
}

void FileClient::_failAll(const FileProblem &problem)
{
    _folderOps.clear();
    for (int row = 0; row < _transfers->rowCount(); ++row) {
        const LiveTransfer &transfer = _transfers->at(row);
        // Only a running row goes through _fail(), which also writes to the log; rows that had not
        // started get the same text without a log line for each.
        if (transfer.state == LiveTransfer::State::Running)
            _fail(row, problem);
        else if (!LiveTransfers::isFinished(transfer.state))
            _finish(row, int(LiveTransfer::State::Failed), FileProblems::describe(problem, transfer.name));
    }
    for (auto it = _requests.begin(); it != _requests.end(); it = _requests.erase(it)) {
        const std::unique_ptr<Request> request(it.value());
        if (!request->context)
            continue;
        // Requests in the table end as they would with an Error from the host: a listing gets an
        // empty last page with the problem, a change gets the problem alone.
        if (request->type == Type::List)
            request->pages({}, true, problem);
        else
            request->done(problem);
    }
    // The answers that would have lowered these counts will not come, so they are set back by
    // hand.
    _listings = 0;
    _folderRequests = 0;
}
