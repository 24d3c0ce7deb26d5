#pragma once

#include "app_export.h"

#include <QListView>
#include <QProgressBar>
#include <QRgb>
#include <QWidget>

class LiveTransfers;

// The rows of a live file session's transfer list, in the look of the File Transfer section's transfer rows:
// the direction's icon and "{name} ({target})" on the left, "{status} • {speed} • {time left}" on the right,
// and a thin bar under them filled to the file's progress; green once completed, red when it failed, cyan
// with a blue bar while it waits or runs. One painted row per file, only those on screen: thousands of queued
// files cost what a screenful does. Rows can be selected (to cancel them); a screen reader hears each row's
// title and state.
class MARLOX_APP_EXPORT LiveTransferList : public QListView {
    Q_OBJECT

public:
    explicit LiveTransferList(LiveTransfers *transfers, QWidget *parent = nullptr);

    LiveTransfers *transfers() const { return _transfers; }
    static int rowHeight();
    // The colour of a row's icon and state text, and of its bar's fill, for a LiveTransfer::State.
    static QRgb stateColour(int state);
    static QRgb barColour(int state);

private:
    LiveTransfers *_transfers;
};

// A thin bar filled to a fraction, as the transfer rows draw theirs: the track near-black, the fill with
// round ends. A progress bar to screen readers, with its value.
class MARLOX_APP_EXPORT ProgressLine : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressLine(QWidget *parent = nullptr);
    void setFill(QRgb colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb _fill;
};
