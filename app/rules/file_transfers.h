#pragma once

#include "core_export.h"
#include "models/transfer_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The simulated file transfer screen: its sample listings and targets, and what Send, Get and Clear
// Completed do to the activity list. No file is read, written or sent.
namespace FileTransfers {

// The chooser's entries: a machine name, a blank and its address in parentheses; the first is chosen
// at start.
MARLOX_CORE_EXPORT QStringList targets();
// The machine's short name: the entry up to its first blank.
MARLOX_CORE_EXPORT QString shortName(const QString &target);

MARLOX_CORE_EXPORT QString localFolder();
MARLOX_CORE_EXPORT QList<FileEntry> localFiles();
MARLOX_CORE_EXPORT QList<FileEntry> remoteFiles();
// The activity list at start, newest first.
MARLOX_CORE_EXPORT QList<TransferEntry> initialTransfers();

// The record a Send adds: to the chosen target's short name, at 85 %, still transferring.
MARLOX_CORE_EXPORT TransferEntry upload(const QString &name, const QString &selectedTarget);
// The record a Get adds: to this computer, done, whatever target is chosen.
MARLOX_CORE_EXPORT TransferEntry download(const QString &name);
// The notices that go with them; the upload's names the whole target entry, address included.
MARLOX_CORE_EXPORT QString uploadNotice(const QString &name, const QString &selectedTarget);
MARLOX_CORE_EXPORT QString downloadNotice(const QString &name);

// What an activity row shows: "{name} ({target})" on the left, "{status} • {speed}" on the right, and a bar
// filled to the progress (in whole percent); a completed one is drawn green.
MARLOX_CORE_EXPORT QString title(const TransferEntry &entry);
MARLOX_CORE_EXPORT QString state(const TransferEntry &entry);
MARLOX_CORE_EXPORT int percent(const TransferEntry &entry);
MARLOX_CORE_EXPORT bool isUpload(const TransferEntry &entry);
MARLOX_CORE_EXPORT bool isCompleted(const TransferEntry &entry);

// New records go on top: the list runs from newest to oldest, without a limit.
MARLOX_CORE_EXPORT void addNewest(QList<TransferEntry> &transfers, const TransferEntry &entry);
// "Clear Completed" removes every record, those still transferring included.
MARLOX_CORE_EXPORT void clearCompleted(QList<TransferEntry> &transfers);

} // namespace FileTransfers
