#pragma once

#include "core_export.h"
#include "models/transfer_entry.h"

#include <QAbstractListModel>
#include <QList>

// The transfer activity as a list model, newest first: a Send or Get inserts one row at the top, and "Clear
// Completed" removes them all. A view shows only the rows on screen, so a list of thousands costs no more to
// add to than a short one.
class MARLOX_CORE_EXPORT TransferModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        StateRole = Qt::UserRole + 1, // "{status} • {speed}"
        ProgressRole,                 // the bar's filled part, in percent (0 to 100)
        UploadRole,                   // true for an upload, false for a download
        CompletedRole,                // true once the transfer is done
    };

    explicit TransferModel(const QList<TransferEntry> &transfers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole is "{name} ({target})"; a screen reader hears the title, the state and the progress.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<TransferEntry> &transfers() const { return _transfers; }
    // One row, on top.
    void addNewest(const TransferEntry &entry);
    // Every row goes, those still transferring included.
    void clearCompleted();

private:
    QList<TransferEntry> _transfers;
};
