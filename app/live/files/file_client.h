#pragma once

#include "core_export.h"
#include "live/files/file_problem.h"
#include "live/files/file_wire.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class DataChannel;
class FileChannel;
class FileReceiver;
class FileSender;
class FileWorker;
class FolderAccess;
class LiveTransfers;
class ReplyGate;

// The viewer's side of a file session: it browses the folder the other desk shares, changes it when the
// host allows, and copies files and folders both ways through a queue (LiveTransfers) in which a few files
// run at once (more when they are small). It also reads this desk's own folders for the local pane, on the
// same worker, so nothing of either side blocks the window.
//
// What the host says is checked too: its pages are bounded in number, its chunks and answers must belong to
// a request of this side.
class MARLOX_CORE_EXPORT FileClient : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int running = 3;       // files at once
        int runningSmall = 32; // files at once while they are small ones
        quint64 small = 256 * 1024;
        int entries = 1000000; // of one listing
    };
    using Entries = QList<FileWire::Entry>;
    // One page of a listing; the last one says so. A problem ends the listing.
    using PageHandler = std::function<void(const Entries &page, bool last, const std::optional<FileProblem> &problem)>;
    using DoneHandler = std::function<void(const std::optional<FileProblem> &problem)>;

    explicit FileClient(DataChannel *channel, QObject *parent = nullptr);
    ~FileClient() override;

    void setLimits(const Limits &limits) { _limits = limits; }
    LiveTransfers *transfers() const { return _transfers; }

    // The host's share: known once it said so (ready()); it may change at any time (shareChanged()).
    bool isReady() const { return _generation != 0; }
    bool allowsChanges() const { return _allowChanges; }
    QString remoteLabel() const { return _label; }
    // Grows each time the host shares another folder.
    quint32 generation() const { return _generation; }

    // Lists a folder of the other desk (a path inside the share, "" for the share itself), page by page.
    void listRemote(const QString &path, QObject *context, PageHandler handler);
    void makeRemoteFolder(const QString &path, QObject *context, DoneHandler handler);
    void renameRemote(const QString &path, const QString &newName, QObject *context, DoneHandler handler);
    void deleteRemote(const QString &path, QObject *context, DoneHandler handler);
    // Lists a folder of this desk (an absolute path), page by page, on the worker.
    void listLocal(const QString &folder, QObject *context, PageHandler handler);

    // Copies entries of the remote folder `folder` (files, and folders with all they hold) into this desk's
    // folder `target`.
    void download(const QString &folder, const Entries &entries, const QString &target);
    // Copies this desk's files and folders (absolute paths) into the remote folder `target`.
    void upload(const QStringList &paths, const QString &target);

    void cancel(int row);
    void cancelAll();
    // Nothing waits and nothing runs: no listing, no walk, no file queued or on its way.
    bool isIdle() const;
    // The answer to a name that is taken (collision()): keep both, replace, or skip the file (nullopt);
    // `forAll` answers every other file waiting the same way, and those still to come.
    void answer(int row, std::optional<FileWire::Collision> rule, bool forAll);

signals:
    void ready();
    void shareChanged();
    // A file waits for its user's answer: its name is taken.
    void collision(int row);
    // A copy or change ended in this folder: a pane that shows it may read it again.
    void remoteFolderChanged(const QString &folder);
    void localFolderChanged(const QString &folder);
    // The channel closed: nothing more can be asked.
    void disconnected();

private:
    struct Request;
    struct Waiting {
        FileWire::Message list;
        Request *request;
    };
    quint32 _nextId() { return ++_lastId; }
    void _receive(const FileWire::Message &message);
    void _refused(quint32 id, const QString &why, bool otherVersion);
    void _onShare(const FileWire::Message &message);
    void _sendListing(const FileWire::Message &list, Request *request);
    void _sendWaitingListings();
    void _change(FileWire::Type type, const QString &path, const QString &name, QObject *context, DoneHandler handler);

    void _downloadEntry(const QString &path, const QString &shown, const FileWire::Entry &entry,
                        const QString &localFolder, int depth, QList<struct LiveTransfer> &rows);
    void _schedule();
    void _start(int row);
    void _startDownload(int row);
    void _startUpload(int row);
    void _finish(int row, int state, const QString &message = {});
    void _fail(int row, const FileProblem &problem);
    void _endTransfer(quint32 id);
    void _askOrApply(int row);
    void _failAll(const FileProblem &problem);

    FileChannel *_channel;
    FileWorker *_worker;
    std::shared_ptr<ReplyGate> _gate;
    std::shared_ptr<const FolderAccess> _local;
    LiveTransfers *_transfers;
    Limits _limits;
    quint32 _generation = 0;
    bool _allowChanges = false;
    QString _label;
    quint32 _lastId = 0;
    QHash<quint32, Request *> _requests;
    std::deque<Waiting> _waitingListings;
    int _listings = 0;
    QHash<quint32, FileSender *> _senders;
    QHash<quint32, FileReceiver *> _receivers;
    // Running transfers by id: whether each is a large one.
    QHash<quint32, bool> _large;
    int _runningLarge = 0;
    int _running = 0;
    int _nextQueued = 0;
    std::optional<std::optional<FileWire::Collision>> _answerForAll;
    // Folders an upload walk found, to be made on the other desk before the files in them are sent; each
    // upload row waits until the folders found before it were asked for (its ticket).
    std::deque<QString> _folderOps;
    quint64 _folderOpsQueued = 0;
    int _folderRequests = 0;
    int _refusedCount = 0;
    int _localWalks = 0;
};
