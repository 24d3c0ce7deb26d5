#pragma once

#include "app_export.h"
#include "live/files/file_wire.h"
#include "live/files/folder_listing.h"
#include "widgets/rounded_panel.h"

#include <QListView>

class DropDown;
class ElidedLabel;
class IconButton;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QStackedLayout;

// The list of one pane: a painted row per entry (the File Transfer section's file rows, each with its Send
// or Get button), many of them selectable, dragged out, dropped on. Only the rows on screen are painted, so a
// folder of 100,000 entries lists as fast as a short one.
class MARLOX_APP_EXPORT FileListView : public QListView {
    Q_OBJECT

public:
    FileListView(FolderListing *listing, QWidget *parent = nullptr);

    FolderListing *listing() const { return _listing; }
    // Where the row's Send or Get button is drawn, in the viewport's coordinates.
    QRect buttonRect(const QRect &row) const;
    // Which drops this list takes: this desk's files (file URLs) or the other desk's entries.
    void setAcceptedDrops(FolderListing::Side from) { _dropsFrom = from; }

signals:
    // A row's own button was pressed.
    void buttonPressed(int row);
    void dropped(const QMimeData *data);
    void backRequested();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _takes(const QMimeData *data) const;

    FolderListing *_listing;
    std::optional<FolderListing::Side> _dropsFrom;
};

// One side of a live file session's viewer: a folder of this desk or of the other one, in the look of the File
// Transfer section's panes. Its header names the side; below it the folder's path (typed into, to go
// there), Up, Refresh and the sort, the entries, and the button that copies what is selected to the other
// side. The other desk's pane also has New folder, Rename and Delete, while the host allows changes.
class MARLOX_APP_EXPORT FilePane : public RoundedPanel {
    Q_OBJECT

public:
    FilePane(FolderListing::Side side, const QString &title, QWidget *parent = nullptr);

    FolderListing::Side side() const { return _side; }
    FolderListing *listing() const { return _listing; }
    FileListView *list() const { return _list; }
    QString folder() const { return _listing->folder(); }

    void setTitle(const QString &title);
    // How the other desk names the folder it shares ("~"): the path field says so while at its top.
    void setShareLabel(const QString &label);
    // A new listing of `folder` starts (its path is shown, the rows go).
    void beginListing(const QString &folder);
    void addPage(const QList<FileWire::Entry> &entries, bool last);
    // In place of the rows: why the folder cannot be shown.
    void showProblem(const QString &text);
    void setChangesAllowed(bool allowed);
    // The entries selected, in their order on screen.
    QList<FileWire::Entry> selectedEntries() const;

    // The parent of a folder of this side ("" for the share's top; "/" for this desk's root).
    static QString parentOf(FolderListing::Side side, const QString &folder);

signals:
    void navigateRequested(const QString &folder);
    void copyRequested(const QList<FileWire::Entry> &entries);
    void dropped(const QMimeData *data);
    void newFolderRequested();
    void renameRequested(const FileWire::Entry &entry);
    void deleteRequested(const QList<FileWire::Entry> &entries);

private:
    void _open(const QModelIndex &index);
    void _updateState();
    void _setNote(const QString &text);

    const FolderListing::Side _side;
    FolderListing *_listing;
    ElidedLabel *_title;
    QLineEdit *_path;
    IconButton *_up;
    IconButton *_refresh;
    IconButton *_newFolder = nullptr;
    IconButton *_rename = nullptr;
    IconButton *_delete = nullptr;
    DropDown *_sort;
    QStackedLayout *_body;
    FileListView *_list;
    QLabel *_note;
    QPushButton *_copy;
    bool _changesAllowed = false;
};
