#pragma once

#include <QList>
#include <QString>

// One entry of a folder listing on the File Transfer screen. `size` is already formatted for display (an
// item count for a folder); `date` is carried but not shown.
struct FileEntry {
    QString name;
    QString size;
    QString date;
    bool isDir = false;
    QString icon; // Material glyph

    bool operator==(const FileEntry &) const = default;
};

// One record of transfer activity. It never changes once listed.
struct TransferEntry {
    QString name;
    QString direction;   // "Upload" or "Download"
    QString target;      // where the file goes
    double progress = 0; // the filled fraction of its bar, 0 to 1
    QString speed;       // shown as it is
    QString status;      // "Completed" or "Transferring"

    bool operator==(const TransferEntry &) const = default;
};
