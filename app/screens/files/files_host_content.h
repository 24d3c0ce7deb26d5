#pragma once

#include "app_export.h"
#include "screens/live_content.h"

class ElidedLabel;
class FileShare;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;
class ToggleSwitch;

// The host's live view of an "SFTP File Transfer" session: which folder the other desk may see (the home
// folder unless another is chosen, before or during the session), the switch "Allow changes" (off: the other
// desk may only browse and copy from it), and what the other desk has done so far.
class MARLOX_APP_EXPORT FilesHostContent : public LiveContent {
    Q_OBJECT

public:
    FilesHostContent(const LiveContext &context, QWidget *parent = nullptr);

    void attach(PeerSession *session) override;

    FileShare *share() const { return _share; }
    // Shares `folder` from now on (what the folder dialog does); false, and a notice, when it cannot be.
    bool shareFolder(const QString &folder);

private:
    void _chooseFolder();
    void _update();
    void _addActivity(const QString &line);

    QString _targetName;
    FileShare *_share = nullptr;
    QString _folder;
    ElidedLabel *_path;
    QPushButton *_choose;
    ToggleSwitch *_allowChanges;
    QLabel *_rights;
    QLabel *_figures;
    QLabel *_notice;
    QStringListModel *_activity;
    QListView *_activityList;
};
