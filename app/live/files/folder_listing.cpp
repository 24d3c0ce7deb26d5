/*
 * Holds the entries of one folder as rows of a flat list model and turns each entry into the
 * texts, icon and drag data a view asks for. A listing runs from begin(), which empties the rows,
 * through one or more addPage() calls. Rows stand in arrival order until the page marked last,
 * which clears the loading flag and sorts them. Sorting goes through _order(), which also moves
 * the view's persistent indexes to the rows their entries end up in. mimeData() and
 * remoteEntries() write and read the same text format, so they must change together.
 */
#include "folder_listing.h"

#include "live/files/live_transfers.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

using FileWire::Entry;
using FileWire::EntryKind;

namespace {

bool isFolder(const Entry &entry)
{
    return entry.kind == EntryKind::Folder;
}

// Case is ignored first and used only to settle a tie, so "a.txt" and "A.txt" still get a fixed
// order, "A.txt" first. Only identical names compare as 0.
int compareNames(const Entry &a, const Entry &b)
{
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded : a.name.compare(b.name);
}

} // namespace

FolderListing::FolderListing(Side side, QObject *parent)
    : QAbstractListModel(parent)
    , _side(side)
    , _now(QDateTime::currentDateTime())
{}

int FolderListing::rowCount(const QModelIndex &parent) const
{
    // Entries have no children: a valid parent is a row, and reporting rows below it would make
    // the list look like a tree.
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant FolderListing::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _entries.size())
        return {};
    const Entry &entry = _entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.name;
    case Qt::AccessibleDescriptionRole:
        // Asks data() again for the other roles, so the spoken description keeps the same wording
        // as the visible columns.
        return QStringLiteral("%1, %2").arg(data(index, SizeTextRole).toString(), data(index, DateTextRole).toString());
    case Qt::ToolTipRole:
        if (entry.kind == EntryKind::Other)
            return entry.link ? QStringLiteral("A link that leads outside the shared folder, or nowhere")
                              : QStringLiteral("Not a regular file or folder: it is not copied");
        return QStringLiteral("%1 \u2022 %2")
            .arg(data(index, SizeTextRole).toString(), data(index, DateTextRole).toString());
    case KindRole:
        return int(entry.kind);
    case LinkRole:
        return entry.link;
    case SizeTextRole:
        if (entry.kind == EntryKind::Folder)
            return QStringLiteral("Folder");
        if (entry.kind == EntryKind::Other)
            return entry.link ? QStringLiteral("Link") : QStringLiteral("Special");
        return sizeText(entry.size);
    case DateTextRole:
        return dateText(entry.mtimeNs, _now);
    case IconRole:
        return iconOf(entry);
    default:
        return {};
    }
}

Qt::ItemFlags FolderListing::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Special files and links of kind Other cannot be dragged, in line with the tooltip that says
    // they are not copied.
    if (index.isValid() && _entries.at(index.row()).kind != EntryKind::Other)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList FolderListing::mimeTypes() const
{
    // Must name the format mimeData() fills for the same side; setUrls() stores its list as
    // text/uri-list.
    return {_side == Side::Local ? QStringLiteral("text/uri-list") : QString::fromLatin1(remoteMimeType)};
}

// The caller takes ownership of the returned object, as Qt's models do it. Invalid or outdated
// indexes are left out.
QMimeData *FolderListing::mimeData(const QModelIndexList &indexes) const
{
    auto *data = new QMimeData;
    QStringList names;
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.row() >= _entries.size())
            continue;
        const QString name = _entries.at(index.row()).name;
        names << name;
        // The root "/" already ends in a slash, so "a.txt" there becomes "/a.txt" and not
        // "//a.txt".
        urls << QUrl::fromLocalFile(_folder.endsWith(QLatin1Char('/')) ? _folder + name
                                                                       : _folder + QLatin1Char('/') + name);
    }
    // For a.txt and b.txt in "docs", the remote side carries the three lines "docs", "a.txt" and
    // "b.txt".
    if (_side == Side::Local)
        data->setUrls(urls);
    else
        data->setData(QString::fromLatin1(remoteMimeType),
                      (QStringList{_folder} + names).join(QLatin1Char('\n')).toUtf8());
    return data;
}

std::optional<std::pair<QString, QStringList>> FolderListing::remoteEntries(const QMimeData *data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(remoteMimeType)))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(data->data(QString::fromLatin1(remoteMimeType))).split(QLatin1Char('\n'));
    // The first line is the folder even when it is empty, so "a.txt" in the share's top still
    // gives two lines. A single line means a folder without names, which is nothing to copy.
    if (lines.size() < 2)
        return std::nullopt;
    const QString folder = lines.takeFirst();
    return std::pair{folder, lines};
}

void FolderListing::begin(const QString &folder)
{
    beginResetModel();
    _entries.clear();
    _folder = folder;
    _loading = true;
    // Taken once per listing, so that all rows judge "Today" and "Yesterday" against the same
    // moment.
    _now = QDateTime::currentDateTime();
    endResetModel();
}

void FolderListing::addPage(const QList<Entry> &entries, bool last)
{
    // An empty page must not reach beginInsertRows(), whose last row would come before its first.
    // It can still be the last page and end the loading. With 200 rows held, a page of 50 is
    // announced as rows 200 to 249.
    if (!entries.isEmpty()) {
        beginInsertRows(QModelIndex(), int(_entries.size()), int(_entries.size() + entries.size() - 1));
        _entries += entries;
        endInsertRows();
    }
    if (last) {
        _loading = false;
        _order();
    }
}

void FolderListing::setSort(Sort sort)
{
    if (sort == _sort)
        return;
    _sort = sort;
    // While pages are still coming the choice is only remembered; addPage() applies it with the
    // last one.
    if (!_loading)
        _order();
}

// Sorts in place between the two layout signals, so that selection and current row stay with their
// entries. Names are the key for this: they are noted before the sort, while the old rows still
// match, and looked up afterwards. It relies on names being unique within a folder, since rowOf()
// stops at the first match.
void FolderListing::_order()
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QList<QString> names;
    for (const QModelIndex &index : before)
        names << _entries.at(index.row()).name;
    // The call is qualified because the local list `before` hides the function of that name.
    std::stable_sort(_entries.begin(), _entries.end(),
                     [sort = _sort](const Entry &a, const Entry &b) { return FolderListing::before(a, b, sort); });
    QModelIndexList after;
    for (const QString &name : names)
        after << index(rowOf(name));
    // Both lists must have the same length and order: each old index is replaced by the one at its
    // position.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int FolderListing::rowOf(const QString &name) const
{
    for (int row = 0; row < _entries.size(); ++row) {
        if (_entries.at(row).name == name)
            return row;
    }
    return -1;
}

// Folders are split off before the sort is looked at, so they lead in descending orders too. Equal
// entries give false both ways, as std::stable_sort requires.
bool FolderListing::before(const Entry &a, const Entry &b, Sort sort)
{
    if (isFolder(a) != isFolder(b))
        return isFolder(a);
    switch (sort) {
    case Sort::NameUp:
        return compareNames(a, b) < 0;
    case Sort::NameDown:
        return compareNames(a, b) > 0;
    case Sort::SizeDown:
    case Sort::SizeUp:
        if (a.size != b.size)
            return sort == Sort::SizeDown ? a.size > b.size : a.size < b.size;
        // Ties go by ascending name in both directions: two files of 10 bytes, a and b, stand as
        // a, b under SizeUp and SizeDown alike.
        return compareNames(a, b) < 0;
    case Sort::DateDown:
    case Sort::DateUp:
        if (a.mtimeNs != b.mtimeNs)
            return sort == Sort::DateDown ? a.mtimeNs > b.mtimeNs : a.mtimeNs < b.mtimeNs;
        return compareNames(a, b) < 0;
    }
    return false;
}

QString FolderListing::sizeText(quint64 bytes)
{
    return LiveTransfers::sizeText(bytes);
}

QString FolderListing::dateText(qint64 mtimeNs, const QDateTime &now)
{
    // Nanoseconds become milliseconds: 1500000000 gives 1500.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(mtimeNs / 1000000);
    const QLocale english(QLocale::English);
    // Calendar days are counted, not spans of 24 hours: 11:59 PM seen two minutes later is already
    // "Yesterday". A time on a later day gives a negative count and falls through to the plain
    // dates.
    const qint64 days = when.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("Today ") + english.toString(when.time(), QStringLiteral("h:mm AP"));
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (when.date().year() == now.date().year())
        return english.toString(when.date(), QStringLiteral("MMM d"));
    return english.toString(when.date(), QStringLiteral("MMM d, yyyy"));
}

QString FolderListing::iconOf(const Entry &entry)
{
    if (entry.kind == EntryKind::Folder)
        return QStringLiteral("folder");
    if (entry.kind == EntryKind::Other)
        return entry.link ? QStringLiteral("link_off") : QStringLiteral("block");
    // Only the part after the last dot counts: "backup.tar.gz" gives "gz", and ".env" gives "env".
    const QString suffix = entry.name.section(QLatin1Char('.'), -1).toLower();
    // Built on the first call and kept for later ones. Keys must be lower case, as the suffix is
    // lowered before the lookup.
    static const QHash<QString, QString> bySuffix = [] {
        QHash<QString, QString> icons;
        for (const char *archive : {"zip", "tar", "gz", "tgz", "xz", "bz2", "zst", "7z", "rar", "deb", "iso"})
            icons.insert(QLatin1String(archive), QStringLiteral("archive"));
        for (const char *code : {"c",    "cc",  "cpp", "h",  "hpp", "py",   "js",  "ts",   "json", "yml",
                                 "yaml", "sql", "sh",  "rs", "go",  "java", "xml", "html", "css",  "toml"})
            icons.insert(QLatin1String(code), QStringLiteral("code"));
        for (const char *image : {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "tif", "tiff"})
            icons.insert(QLatin1String(image), QStringLiteral("image"));
        for (const char *document : {"txt", "md", "pdf", "doc", "docx", "odt", "rtf", "env", "csv", "log"})
            icons.insert(QLatin1String(document), QStringLiteral("description"));
        for (const char *settings : {"conf", "cfg", "ini"})
            icons.insert(QLatin1String(settings), QStringLiteral("settings"));
        for (const char *secure : {"crt", "pem", "key", "pub", "gpg", "asc"})
            icons.insert(QLatin1String(secure), QStringLiteral("security"));
        return icons;
    }();
    // Without a dot, section() returns the whole name, so this check keeps a file called just
    // "zip" from getting the archive icon.
    return entry.name.contains(QLatin1Char('.')) ? bySuffix.value(suffix, QStringLiteral("insert_drive_file"))
                                                 : QStringLiteral("insert_drive_file");
}
