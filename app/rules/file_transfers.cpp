/*
 * Supplies the fixed sample data of the transfer screen and the rules that turn a Send or Get into
 * an activity record and a notice. The makers of records write the direction and status words that
 * isUpload() and isCompleted() later compare exactly, so both sides have to change together. The
 * list rules work in place on the caller's list.
 */
#include "file_transfers.h"

using namespace Qt::StringLiterals;

namespace FileTransfers {

QStringList targets()
{
    return {QStringLiteral("Ubuntu-Server (10.0.0.15)"), QStringLiteral("Dev-PC (192.168.1.25)"),
            QStringLiteral("Office-PC (192.168.1.10)"), QStringLiteral("Backup-Server (10.0.0.30)")};
}

QString shortName(const QString &target)
{
    const qsizetype blank = target.indexOf(QLatin1Char(' '));
    return blank < 0 ? target : target.left(blank);
}

QString localFolder()
{
    return QStringLiteral("~/Projects/Marlox");
}

QList<FileEntry> localFiles()
{
    return {
        {u"project_backup_v2.tar.gz"_s, u"42.8 MB"_s, u"Today 2:30 PM"_s, false, u"archive"_s},
        {u"database_schema.sql"_s, u"1.4 MB"_s, u"Yesterday"_s, false, u"code"_s},
        {u"assets_release"_s, u"12 items"_s, u"Sep 25"_s, true, u"folder"_s},
        {u"config.production.env"_s, u"4.2 KB"_s, u"Sep 24"_s, false, u"description"_s},
        {u"ssl_certificate.crt"_s, u"2.1 KB"_s, u"Sep 20"_s, false, u"security"_s},
    };
}

QList<FileEntry> remoteFiles()
{
    return {
        {u"nginx.conf"_s, u"2.8 KB"_s, u"Sep 26"_s, false, u"settings"_s},
        {u"www_html"_s, u"48 items"_s, u"Sep 26"_s, true, u"folder"_s},
        {u"app_logs"_s, u"124 items"_s, u"Today 11:00 AM"_s, true, u"folder"_s},
        {u"docker-compose.yml"_s, u"3.6 KB"_s, u"Sep 22"_s, false, u"code"_s},
        {u"marlox-agent.log"_s, u"512 KB"_s, u"Today 5:12 PM"_s, false, u"insert_drive_file"_s},
    };
}

QList<TransferEntry> initialTransfers()
{
    return {
        {u"database_schema.sql"_s, u"Upload"_s, u"Ubuntu-Server"_s, 1.0, u"Done (1.4 MB)"_s, u"Completed"_s},
        {u"project_backup_v2.tar.gz"_s, u"Upload"_s, u"Ubuntu-Server"_s, 0.65, u"14.2 MB/s"_s, u"Transferring"_s},
    };
}

TransferEntry upload(const QString &name, const QString &selectedTarget)
{
    // The values follow the field order of TransferEntry. Nearly all fields are strings, so two
    // swapped values would still compile and show up only in the row.
    return {name, u"Upload"_s, shortName(selectedTarget), 0.85, u"18.4 MB/s"_s, u"Transferring"_s};
}

TransferEntry download(const QString &name)
{
    return {name, u"Download"_s, u"Local Machine"_s, 1.0, u"Done"_s, u"Completed"_s};
}

QString uploadNotice(const QString &name, const QString &selectedTarget)
{
    // Both values go in with one arg() call, so a file name that itself holds "%2" is not filled
    // in with the target.
    return QStringLiteral("Uploading \"%1\" to %2 via SFTP...").arg(name, selectedTarget);
}

QString downloadNotice(const QString &name)
{
    return QStringLiteral("Downloaded \"%1\" to ~/Downloads").arg(name);
}

QString title(const TransferEntry &entry)
{
    return QStringLiteral("%1 (%2)").arg(entry.name, entry.target);
}

QString state(const TransferEntry &entry)
{
    return QStringLiteral("%1 \u2022 %2").arg(entry.status, entry.speed);
}

int percent(const TransferEntry &entry)
{
    // Rounds instead of cutting off: 0.29 * 100 falls just below 29 in floating point and would
    // otherwise show as 28.
    return qRound(entry.progress * 100);
}

bool isUpload(const TransferEntry &entry)
{
    // Any other text, "upload" in lower case included, counts as a download.
    return entry.direction == QLatin1String("Upload");
}

bool isCompleted(const TransferEntry &entry)
{
    return entry.status == QLatin1String("Completed");
}

void addNewest(QList<TransferEntry> &transfers, const TransferEntry &entry)
{
    transfers.prepend(entry);
}

void clearCompleted(QList<TransferEntry> &transfers)
{
    transfers.clear();
}

} // namespace FileTransfers
