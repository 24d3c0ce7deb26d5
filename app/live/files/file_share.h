#pragma once

#include "core_export.h"
#include "live/files/file_problem.h"
#include "live/files/file_wire.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class DataChannel;
class FileChannel;
class FileReceiver;
class FileSender;
class FileWorker;
class FolderAccess;
class ReplyGate;

// The host's side of a file session: it shares one folder on the session's "files" channel and answers
// what the viewer asks inside it only (FolderAccess's rules): listings page by page, files sent from where
// an interrupted copy stopped, and, only while changes are allowed, files received, new folders, renames
// and deletions. Every request is checked and bounded: its share generation, its path, how many are
// waiting; a request the host cannot serve gets an Error with its reason.
//
// Changing the folder starts a new generation of the share: what runs stops, and requests made for the old
// folder are refused, so nothing meant for one folder lands in another.
class MARLOX_CORE_EXPORT FileShare : public QObject {
    Q_OBJECT

public:
    // How much a viewer may ask at once.
    struct Limits {
        int transfers = 64; // files on their way, both ways
        int pending = 128;  // listings and changes waiting for the disk
    };

    FileShare(DataChannel *channel, const QString &folder, QObject *parent = nullptr);
    ~FileShare() override;

    void setLimits(const Limits &limits) { _limits = limits; }

    QString folder() const { return _folder; }
    // Shares `folder` from now on; false (and the old folder stays) when it cannot be opened.
    bool setFolder(const QString &folder, QString *problem = nullptr);
    bool allowsChanges() const { return _allowChanges; }
    void setAllowChanges(bool allow);
    // The share's generation: it grows with each change of folder.
    quint32 generation() const { return _generation; }
    // How the viewer sees the folder's name ("~/Documents", or the whole path outside the home).
    static QString label(const QString &folder);

    int transfers() const { return int(_senders.size() + _receivers.size()); }
    // File contents sent and received so far.
    quint64 bytesSent() const;
    quint64 bytesReceived() const;

signals:
    void changed();
    void activityChanged();
    // One line of what happened, for the host's own view ("Sent “report.pdf”").
    void activity(const QString &line);

private:
    void _receive(const FileWire::Message &message);
    void _refused(quint32 id, const QString &why, bool otherVersion);
    void _sendShare();
    void _error(quint32 id, const FileProblem &problem);
    bool _admit(const FileWire::Message &request, bool changes, bool transfer);
    void _list(const FileWire::Message &request);
    void _download(const FileWire::Message &request);
    void _upload(const FileWire::Message &request);
    void _change(const FileWire::Message &request);
    void _stopAll(const FileProblem &problem, bool uploadsOnly);
    void _endSender(quint32 id);
    void _endReceiver(quint32 id);
    void _log(const QString &line);

    FileChannel *_channel;
    FileWorker *_worker;
    std::shared_ptr<ReplyGate> _gate;
    std::shared_ptr<const FolderAccess> _access;
    QString _folder;
    quint32 _generation = 1;
    bool _allowChanges = false;
    Limits _limits;
    QHash<quint32, FileSender *> _senders;
    QHash<quint32, FileReceiver *> _receivers;
    int _pending = 0;
    int _logged = 0;
};
