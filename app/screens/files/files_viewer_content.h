#pragma once

#include "app_export.h"
#include "live/files/file_problem.h"
#include "live/files/file_wire.h"
#include "screens/live_content.h"

#include <QPointer>

class FileClient;
class FilePane;
class LiveTransferList;
class ProgressLine;
class QLabel;
class QMimeData;
class QPushButton;
class QTimer;

// The viewer's live view of an "SFTP File Transfer" session: this desk's files and the folder the other desk
// shares, side by side in the File Transfer section's look, and under them the transfer list with each
// file's progress, speed and time left and a bar for all of them. Files and folders go both ways by the
// panes' buttons and by dragging them between the panes or from the desktop's file manager; what changes the
// other desk (sending, new folders, renames, deletions) is offered only while its host allows changes. A name
// that is taken is asked about. Everything from the other desk runs through a FileClient on the session's
// "files" channel.
class MARLOX_APP_EXPORT FilesViewerContent : public LiveContent {
    Q_OBJECT

public:
    FilesViewerContent(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;

    FileClient *client() const { return _client; }
    FilePane *localPane() const { return _local; }
    FilePane *remotePane() const { return _remote; }

    // Opens a folder in a pane: this desk's by absolute path, the other desk's by its path in the share.
    void showLocal(const QString &folder);
    void showRemote(const QString &folder);

private:
    QWidget *_buildTransfers();
    void _onReady();
    void _onShareChanged();
    void _download(const QList<FileWire::Entry> &entries);
    void _upload(const QList<FileWire::Entry> &entries);
    void _dropOnRemote(const QMimeData *data);
    void _dropOnLocal(const QMimeData *data);
    void _askNext();
    void _updateTotals();
    void _newFolder();
    void _rename(const FileWire::Entry &entry);
    void _delete(const QList<FileWire::Entry> &entries);
    void _changeDone(const std::optional<FileProblem> &problem, const QString &name);

    QString _targetName;
    FileClient *_client = nullptr;
    FilePane *_local;
    FilePane *_remote;
    LiveTransferList *_list = nullptr;
    ProgressLine *_overall = nullptr;
    QLabel *_summary = nullptr;
    QLabel *_problem = nullptr;
    QLabel *_empty = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_cancelAll = nullptr;
    QPushButton *_clear = nullptr;
    QWidget *_transfersCard = nullptr;
    // Each listing has a token; pages of a listing that was replaced go to a token that is gone.
    QPointer<QObject> _localListing;
    QPointer<QObject> _remoteListing;
    QList<int> _collisions;
    bool _asking = false;
    QTimer *_refreshLocal;
    QTimer *_refreshRemote;
    bool _ready = false;
    quint32 _generation = 0;
};
