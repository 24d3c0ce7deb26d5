#pragma once

#include "core_export.h"
#include "live/files/file_wire.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>

class QMimeData;

// The entries of one folder as a pane lists them: folders first, then files, by name, size or date, hidden
// ones included. Pages of a large listing are added as they come and put in order once the last is in.
// Rows can be dragged: this desk's as file URLs (any file manager takes them), the other desk's in a type of
// their own that names the folder they are in.
class MARLOX_CORE_EXPORT FolderListing : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // FileWire::EntryKind as int
        LinkRole,
        SizeTextRole, // "1.4 MB"; "Folder" for a folder
        DateTextRole, // "Today 2:30 PM", "Yesterday", "Sep 25", "Sep 25, 2023"
        IconRole,     // the Material glyph
    };
    enum class Sort { NameUp, NameDown, SizeDown, SizeUp, DateDown, DateUp };
    enum class Side { Local, Remote };

    // The type a drag of the other desk's entries carries: the folder, then one name a line.
    static constexpr char remoteMimeType[] = "application/x-marlox-remote-entries";

    explicit FolderListing(Side side, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // A new listing of `folder` begins: the rows go.
    void begin(const QString &folder);
    void addPage(const QList<FileWire::Entry> &entries, bool last);
    bool isLoading() const { return _loading; }
    QString folder() const { return _folder; }

    Sort sort() const { return _sort; }
    void setSort(Sort sort);
    const FileWire::Entry &entry(int row) const { return _entries.at(row); }
    int rowOf(const QString &name) const;

    static QString sizeText(quint64 bytes);
    static QString dateText(qint64 mtimeNs, const QDateTime &now);
    static QString iconOf(const FileWire::Entry &entry);
    // The order of two entries under a sort: folders first, names to settle ties.
    static bool before(const FileWire::Entry &a, const FileWire::Entry &b, Sort sort);

    // What a drag of the other desk's entries carried: the folder and the names, or nothing.
    static std::optional<std::pair<QString, QStringList>> remoteEntries(const QMimeData *data);

private:
    void _order();

    const Side _side;
    QList<FileWire::Entry> _entries;
    QString _folder;
    Sort _sort = Sort::NameUp;
    bool _loading = false;
    QDateTime _now;
};
