/*
 * Presents the transfer activity as a flat list model. Rows come straight from the owned list, and
 * FileTransfers works out their texts and flags on each request, so nothing derived is stored.
 * Changes use the same rules, wrapped in the begin and end calls by which attached views learn of
 * them.
 */
#include "transfer_model.h"

#include "rules/file_transfers.h"

TransferModel::TransferModel(const QList<TransferEntry> &transfers, QObject *parent)
    : QAbstractListModel(parent)
    , _transfers(transfers)
{}

int TransferModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has rows only under the invalid root index, so a valid parent has none.
    return parent.isValid() ? 0 : int(_transfers.size());
}

QVariant TransferModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_transfers.size()))
        return {};
    const TransferEntry &entry = _transfers[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return FileTransfers::title(entry);
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1, %2, %3 %")
            .arg(FileTransfers::title(entry), FileTransfers::state(entry),
                 QString::number(FileTransfers::percent(entry)));
    case StateRole:
        return FileTransfers::state(entry);
    case ProgressRole:
        return FileTransfers::percent(entry);
    case UploadRole:
        return FileTransfers::isUpload(entry);
    case CompletedRole:
        return FileTransfers::isCompleted(entry);
    default:
        return {};
    }
}

void TransferModel::addNewest(const TransferEntry &entry)
{
    // Row 0 is announced before the list changes, and it has to match where the rule puts the
    // entry.
    beginInsertRows(QModelIndex(), 0, 0);
    FileTransfers::addNewest(_transfers, entry);
    endInsertRows();
}

void TransferModel::clearCompleted()
{
    if (_transfers.isEmpty())
        return;
    beginResetModel();
    FileTransfers::clearCompleted(_transfers);
    endResetModel();
}
