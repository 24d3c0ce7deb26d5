/*
 * Keeps the rows of a transfer list and works out their progress, speed and status text, along
 * with the totals over all rows. Callers append rows, change them through edit(), setDone() or
 * setId(), and call touch() after a change of state so that views and totals follow. One repeating
 * timer measures the running rows, while a single-shot timer gathers bursts of other changes into
 * one totals signal. Rows are only appended until clearFinished() removes some, so a row number
 * stays good up to that call.
 */
#include "live_transfers.h"

#include <cmath>

namespace {

constexpr int sampleMs = 250;
// How much a new speed sample weighs against the smoothed speed.
constexpr double smoothing = 0.3;

} // namespace

LiveTransfers::LiveTransfers(QObject *parent)
    : QAbstractListModel(parent)
{
    _sampler.setInterval(sampleMs);
    connect(&_sampler, &QTimer::timeout, this, &LiveTransfers::_sample);
    // Totals are told at most every tenth of a second, however many rows change.
    _totalsDue.setSingleShot(true);
    _totalsDue.setInterval(100);
    // A single-shot timer is already inactive when its slot runs, so a listener that calls
    // totals() gets the count cached here.
    connect(&_totalsDue, &QTimer::timeout, this, [this] {
        _totals = _count();
        emit totalsChanged();
    });
    _clock.start();
}

int LiveTransfers::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

void LiveTransfers::setTargetNames(const QString &download, const QString &upload)
{
    _downloadTarget = download;
    _uploadTarget = upload;
}

QVariant LiveTransfers::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const LiveTransfer &row = _rows.at(index.row());
    const QString target = row.direction == LiveTransfer::Direction::Download ? _downloadTarget : _uploadTarget;
    switch (role) {
    case Qt::DisplayRole:
        return target.isEmpty() ? row.name : QStringLiteral("%1 (%2)").arg(row.name, target);
    case Qt::AccessibleTextRole:
        return QStringLiteral("%1 (%2), %3, %4")
            .arg(row.name, target,
                 row.direction == LiveTransfer::Direction::Download ? QStringLiteral("download")
                                                                    : QStringLiteral("upload"),
                 statusText(row));
    case Qt::ToolTipRole:
    case StatusRole:
        return statusText(row);
    case DirectionRole:
        return int(row.direction);
    case StateRole:
        return int(row.state);
    case ProgressRole:
        // Set apart from the division below so that a finished empty file shows a full bar.
        if (row.state == LiveTransfer::State::Done)
            return 1000;
        // 42 of 100 bytes give 420. The cap holds the bar at 1000 if more bytes arrive than the
        // size announced, and a size of 0 must not be divided by.
        return row.size == 0 ? 0 : int(qMin<quint64>(1000, row.done * 1000 / row.size));
    case TargetRole:
        return target;
    default:
        return {};
    }
}

int LiveTransfers::add(const LiveTransfer &transfer)
{
    const int row = int(_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    _rows.append(transfer);
    endInsertRows();
    // An id of 0 means the transfer has none on the wire yet; setId() enters it in the map later.
    if (transfer.id)
        _rowOfId.insert(transfer.id, row);
    // The sampler stops itself once nothing runs or waits, so a new row has to wake it.
    if (!_sampler.isActive())
        _sampler.start();
    _changedTotals();
    return row;
}

void LiveTransfers::add(const QList<LiveTransfer> &transfers)
{
    if (transfers.isEmpty())
        return;
    const int first = int(_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(transfers.size()) - 1);
    _rows += transfers;
    endInsertRows();
    for (int row = first; row < _rows.size(); ++row) {
        if (_rows.at(row).id)
            _rowOfId.insert(_rows.at(row).id, row);
    }
    if (!_sampler.isActive())
        _sampler.start();
    _changedTotals();
}

void LiveTransfers::touch(int row)
{
    if (row < 0 || row >= _rows.size())
        return;
    LiveTransfer &transfer = _rows[row];
    // A finished row gives up its id in the map, so rowOf() returns -1 for anything that still
    // arrives under it, and _sample() no longer visits the row.
    if (isFinished(transfer.state)) {
        if (transfer.id)
            _rowOfId.remove(transfer.id);
        transfer.speed = 0;
        _lastSample.remove(row);
    }
    const QModelIndex index = this->index(row);
    emit dataChanged(index, index);
    // Running rows are left to the sampler, which recounts the totals at each tick anyway.
    if (transfer.state != LiveTransfer::State::Running)
        _changedTotals();
}

void LiveTransfers::_changedTotals()
{
    // A timer already under way is not restarted; otherwise a steady stream of changes would keep
    // pushing the signal back.
    if (!_totalsDue.isActive())
        _totalsDue.start();
}

void LiveTransfers::setDone(int row, quint64 done)
{
    // Tells no view: the sampler reads the new count at its next tick and announces the row then.
    if (row >= 0 && row < _rows.size())
        _rows[row].done = done;
}

int LiveTransfers::rowOf(quint32 id) const
{
    return _rowOfId.value(id, -1);
}

// The row must exist, as it is not checked here. The old id leaves the map first, so that it no
// longer leads to this row; an id of 0 just unlinks the row.
void LiveTransfers::setId(int row, quint32 id)
{
    LiveTransfer &transfer = _rows[row];
    if (transfer.id)
        _rowOfId.remove(transfer.id);
    transfer.id = id;
    if (id)
        _rowOfId.insert(id, row);
}

void LiveTransfers::clearFinished()
{
    QList<LiveTransfer> kept;
    for (const LiveTransfer &transfer : std::as_const(_rows)) {
        if (!isFinished(transfer.state))
            kept.append(transfer);
    }
    // With nothing to remove, the reset is spared, since it would cost the view its selection and
    // scroll position.
    if (kept.size() == _rows.size())
        return;
    beginResetModel();
    _rows = kept;
    // Both maps hold row numbers, which shift when rows go. If row 0 is done and row 1 runs with
    // id 7, id 7 must lead to row 0 afterwards. Running rows keep their smoothed speed and only
    // start a new measuring interval.
    _rowOfId.clear();
    _lastSample.clear();
    for (int row = 0; row < _rows.size(); ++row) {
        if (_rows.at(row).id)
            _rowOfId.insert(_rows.at(row).id, row);
    }
    endResetModel();
    _changedTotals();
}

LiveTransfers::Totals LiveTransfers::totals() const
{
    // A pending timer means that rows changed since the cached count, so they are counted anew.
    return _totalsDue.isActive() ? _count() : _totals;
}

// Cancelled and skipped files drop out of both sides of the sum. With 10 MB done, 5 MB failed and
// 3 of 20 MB running, the result is 18 of 35 MB.
LiveTransfers::Totals LiveTransfers::_count() const
{
    Totals totals;
    for (const LiveTransfer &transfer : _rows) {
        if (transfer.state == LiveTransfer::State::Cancelled || transfer.state == LiveTransfer::State::Skipped)
            continue;
        ++totals.files;
        totals.bytes += transfer.size;
        switch (transfer.state) {
        case LiveTransfer::State::Done:
            ++totals.doneFiles;
            totals.doneBytes += transfer.size;
            break;
        case LiveTransfer::State::Failed:
            ++totals.failedFiles;
            // What will not come counts as done for the bar: it is not waited for.
            totals.doneBytes += transfer.size;
            break;
        case LiveTransfer::State::Running:
            ++totals.running;
            // Capped at the size, so one file cannot push the sum past the total.
            totals.doneBytes += qMin(transfer.done, transfer.size);
            break;
        default:
            ++totals.waiting;
            break;
        }
    }
    return totals;
}

// Walks the id map instead of all rows, so a running transfer needs its id set to get a speed.
void LiveTransfers::_sample()
{
    const qint64 now = _clock.elapsed();
    bool running = false;
    for (auto it = _rowOfId.cbegin(); it != _rowOfId.cend(); ++it) {
        const int row = it.value();
        LiveTransfer &transfer = _rows[row];
        if (transfer.state != LiveTransfer::State::Running)
            continue;
        running = true;
        // A row seen for the first time falls back to the present values; no time has passed for
        // it, so this tick only records where measuring starts.
        const auto last = _lastSample.value(row, {now, transfer.done});
        if (now > last.first) {
            // The inner minimum keeps the unsigned difference from wrapping if the count went
            // back, which then gives 0. 500000 bytes in 250 ms make 2000000 bytes per second.
            const double sample =
                double(transfer.done - qMin(transfer.done, last.second)) * 1000.0 / double(now - last.first);
            // The first sample is taken whole, as there is nothing to smooth against. After that,
            // a speed of 1000 and a sample of 2000 give 700 + 600 = 1300.
            transfer.speed = transfer.speed == 0 ? sample : transfer.speed * (1 - smoothing) + sample * smoothing;
            const QModelIndex index = this->index(row);
            emit dataChanged(index, index, {ProgressRole, StatusRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
        }
        _lastSample.insert(row, {now, transfer.done});
    }
    _totals = _count();
    emit totalsChanged();
    // Waiting rows keep the timer alive, so that one which starts later is measured without
    // another add().
    if (!running && _totals.waiting == 0)
        _sampler.stop();
}

// touch() and clearFinished() both rely on this list: a state missing here keeps its id and stays
// in the list.
bool LiveTransfers::isFinished(LiveTransfer::State state)
{
    return state == LiveTransfer::State::Done || state == LiveTransfer::State::Failed ||
           state == LiveTransfer::State::Cancelled || state == LiveTransfer::State::Skipped;
}

QString LiveTransfers::sizeText(quint64 bytes)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Values below 1000 have returned above, so the loop runs at least once and the unit index is
    // valid. 1400000 is divided twice and becomes "1.4 MB"; beyond TB the number just grows.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

QString LiveTransfers::remainingText(double seconds)
{
    // An empty text makes statusText() leave the remaining time out.
    if (!std::isfinite(seconds) || seconds < 0)
        return QString();
    // Rounded up, so the last fraction of a second reads "1 s left" and not 0.
    const qint64 whole = qint64(std::ceil(seconds));
    if (whole < 60)
        return QStringLiteral("%1 s left").arg(whole);
    // Minutes are rounded up as well: 61 seconds give (61 + 59) / 60 = 2. From an hour on they are
    // rounded down, so 3900 seconds read "1 h 5 min left".
    if (whole < 3600)
        return QStringLiteral("%1 min left").arg((whole + 59) / 60);
    return QStringLiteral("%1 h %2 min left").arg(whole / 3600).arg((whole % 3600) / 60);
}

QString LiveTransfers::statusText(const LiveTransfer &transfer)
{
    switch (transfer.state) {
    case LiveTransfer::State::Queued:
        return QStringLiteral("Queued");
    case LiveTransfer::State::Asking:
        return QStringLiteral("Waiting \u2022 the name is taken");
    case LiveTransfer::State::Running: {
        QString text = QStringLiteral("Transferring %1 %").arg(transfer.size ? transfer.done * 100 / transfer.size : 0);
        // Before the first sample the speed is 0: there is no rate to show and nothing to divide
        // the remaining bytes by.
        if (transfer.speed > 0) {
            text += QStringLiteral(" \u2022 %1/s").arg(sizeText(quint64(transfer.speed)));
            const QString left =
                remainingText(double(transfer.size - qMin(transfer.size, transfer.done)) / transfer.speed);
            if (!left.isEmpty())
                text += QStringLiteral(" \u2022 ") + left;
        }
        if (transfer.resumedAt > 0)
            text += QStringLiteral(" \u2022 resumed at %1").arg(sizeText(transfer.resumedAt));
        return text;
    }
    case LiveTransfer::State::Done:
        if (!transfer.message.isEmpty())
            return QStringLiteral("Completed \u2022 %1 \u2022 kept as \u201C%2\u201D")
                .arg(sizeText(transfer.size), transfer.message);
        return QStringLiteral("Completed \u2022 %1").arg(sizeText(transfer.size));
    case LiveTransfer::State::Failed:
        return QStringLiteral("Failed \u2022 ") + transfer.message;
    case LiveTransfer::State::Cancelled:
        return QStringLiteral("Cancelled");
    case LiveTransfer::State::Skipped:
        return QStringLiteral("Skipped \u2022 the name is taken");
    }
    return QString();
}
