#pragma once

#include "app_export.h"

#include <QColor>
#include <QListView>
#include <QRgb>
#include <QString>

class QPainter;

class TransferModel;

// The transfer activity, one painted row per record of a TransferModel: the direction's icon and
// "{name} ({target})" on the left, "{status} • {speed}" on the right, and under them a thin bar filled to
// its progress; green when completed, cyan with a blue bar otherwise. It is as tall as all its rows and
// scrolls with the page it sits on; only the rows on screen are laid out and painted, so a record added to a
// list of thousands costs what it costs on an empty one. Screen readers meet a list whose items are the
// records.
class MARLOX_APP_EXPORT TransferList : public QListView {
    Q_OBJECT

public:
    explicit TransferList(TransferModel *model, QWidget *parent = nullptr);

    // The colour of the icon and the right-hand text, and that of the bar's fill.
    static QRgb stateColour(bool completed);
    static QRgb barColour(bool completed);

    // One row as it is drawn, here and in the transfer list of a live file session.
    struct Row {
        bool upload = false;
        QString title;  // "{name} ({target})": cut at the right when it does not fit
        QString state;  // kept whole unless it takes more than three fifths of the row
        qreal progress; // the bar's filled fraction, 0 to 1
        QColor colour;  // the icon's and the state's
        QColor bar;     // the bar's fill
    };
    static void paintRow(QPainter &painter, const QRect &rect, const Row &row);
    static int rowHeightFor();

    int rowHeight() const;
    // Where row `row` is drawn, in the list's own coordinates.
    QRect rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The page scrolls, never the list inside it.
    void wheelEvent(QWheelEvent *event) override;
};
