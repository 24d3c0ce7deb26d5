#pragma once

#include "app_export.h"
#include "models/transfer_entry.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QBoxLayout;
class QComboBox;
class QVBoxLayout;
class ElidedLabel;
class ScrollPage;
class TransferList;
class TransferModel;

// The File Transfer section: a listing of a local folder and one of the chosen remote machine, each entry
// with its Send or Get button, and the list of transfer activity below. Everything is simulated: the
// listings are fixed, no file is read or sent, and a transfer is only a record added to the list at once
// with a notice.
class MARLOX_APP_EXPORT FileTransferSection : public QWidget {
    Q_OBJECT

public:
    explicit FileTransferSection(QWidget *parent = nullptr);

    // How long the upload and download notices stay.
    static constexpr int noticeMs = 2000;
    // Below this width for content the two panes stand one above the other instead of side by side.
    static constexpr int sideBySideWidth = 640;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildPane(bool local);
    QWidget *_buildActivityCard();
    void _triggerUpload(const QString &name);
    void _triggerDownload(const QString &name);
    void _chooseTarget(int index);
    void _clearCompleted();
    void _refreshTransfers();
    void _updateLayout();

    QString _selectedTarget;
    QStringList _targets;
    QList<FileEntry> _localFiles;
    QList<FileEntry> _remoteFiles;
    TransferModel *_transfers = nullptr;

    ScrollPage *_scroll = nullptr;
    QBoxLayout *_headerLayout = nullptr;
    QWidget *_targetBox = nullptr;
    QComboBox *_targetChooser = nullptr;
    QBoxLayout *_panesLayout = nullptr;
    ElidedLabel *_remoteTitle = nullptr;
    TransferList *_transferList = nullptr;
    QWidget *_noTransfers = nullptr;
};
