#pragma once

#include "core_export.h"
#include "live/files/file_wire.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

// One file of a live file session's copies, as its row in the transfer list shows it.
struct LiveTransfer {
    enum class Direction { Download, Upload };
    enum class State { Queued, Asking, Running, Done, Failed, Cancelled, Skipped };

    Direction direction = Direction::Download;
    QString name;         // as shown: the path inside what was copied ("photos/beach.jpg")
    QString source;       // the other desk's path (download) or this desk's absolute path (upload)
    QString targetFolder; // this desk's absolute folder (download) or the other desk's folder (upload)
    QString targetName;   // the name it is to have there
    quint64 size = 0;
    quint64 done = 0;
    quint64 resumedAt = 0; // bytes an interrupted copy had left, verified and kept
    State state = State::Queued;
    QString message; // why it failed, or the name it was kept under
    FileWire::Collision rule = FileWire::Collision::Ask;
    quint32 id = 0;           // on the wire, while running
    quint64 folderTicket = 0; // an upload starts once the folders its walk found before it were asked for
    double speed = 0;         // bytes per second, smoothed
};

// The transfer list of a live file session, oldest first: every file queued, running or finished, with
// its progress, speed and remaining time, and the totals the overall bar shows. Speeds are sampled twice a
// second, and only running rows change then, so a list of thousands costs what a screenful does.
class MARLOX_CORE_EXPORT LiveTransfers : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        DirectionRole = Qt::UserRole + 1, // LiveTransfer::Direction as int
        StateRole,                        // LiveTransfer::State as int
        ProgressRole,                     // 0 to 1000
        StatusRole, // "42 % • 12.3 MB/s • 8 s left", "Queued", "Completed • 10.0 MB", why it failed
        TargetRole, // where it goes, as the row's title names it
    };

    explicit LiveTransfers(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Where downloads and uploads go, for the rows' titles ("Local Machine", the other desk's name).
    void setTargetNames(const QString &download, const QString &upload);

    int add(const LiveTransfer &transfer);
    // Many rows at once, at the end: one insertion for the view, however many.
    void add(const QList<LiveTransfer> &transfers);
    const LiveTransfer &at(int row) const { return _rows.at(row); }
    LiveTransfer &edit(int row) { return _rows[row]; }
    // The row changed (state, size).
    void touch(int row);
    // A running row's bytes so far: shown at the next sample (a few times a second), however often it moves.
    void setDone(int row, quint64 done);
    int rowOf(quint32 id) const;
    void setId(int row, quint32 id);
    // Removes every row that is done, failed, cancelled or skipped.
    void clearFinished();

    struct Totals {
        quint64 bytes = 0;
        quint64 doneBytes = 0;
        int files = 0;
        int doneFiles = 0;
        int failedFiles = 0;
        int running = 0;
        int waiting = 0; // queued or asking
    };
    Totals totals() const;

    static bool isFinished(LiveTransfer::State state);
    static QString statusText(const LiveTransfer &transfer);
    // "10.0 MB", "512 B", "1.2 GB"
    static QString sizeText(quint64 bytes);
    // "8 s left", "3 min left", "1 h 5 min left"
    static QString remainingText(double seconds);

signals:
    // The totals changed (a row was added, finished or moved on).
    void totalsChanged();

private:
    void _sample();
    void _changedTotals();
    Totals _count() const;

    QList<LiveTransfer> _rows;
    QHash<quint32, int> _rowOfId;
    QString _downloadTarget;
    QString _uploadTarget;
    QTimer _sampler;
    QTimer _totalsDue;
    Totals _totals;
    QElapsedTimer _clock;
    QHash<int, std::pair<qint64, quint64>> _lastSample; // row: (ms, bytes)
};
