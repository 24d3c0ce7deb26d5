/*
 * Shows transfers as painted rows, and draws a thin progress bar as a widget of its own. The list
 * view takes its rows from the model it is given and leaves the drawing to a delegate, which reads
 * a row's roles at each paint and passes them to the shared row painter. Two static functions turn
 * a state into the row's colours. Neither view nor delegate keeps a copy of a row's data, so a
 * repaint shows what the model holds then.
 */
#include "live_transfer_list.h"

#include "live/files/live_transfers.h"
#include "screens/sections/transfer_list.h"
#include "theme/app_theme.h"
#include "widgets/rounded_panel.h"

#include <QAbstractItemDelegate>
#include <QPainter>
#include <QPainterPath>

namespace {

// Its parent must be the list: paint() casts the parent to a widget to decide about the focus
// ring.
class TransferRowDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), LiveTransferList::rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for many rows, so the hint set here must not leak into the
        // next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Rows can be selected here (to cancel them): a tint and the keyboard's ring show which.
        const QRectF box = QRectF(option.rect);
        const bool selected = option.state & QStyle::State_Selected;
        const QPainterPath shape = RoundedPanel::paint(
            *painter, box,
            {.fill = selected ? AppTheme::withOpacity(AppTheme::primary, AppTheme::FilesView::selected) : QColor(),
             .radius = AppTheme::Radius::control,
             .edgeWidth = 0});
        if ((option.state & QStyle::State_HasFocus) && AppTheme::showsFocusRing(qobject_cast<QWidget *>(parent())))
            AppTheme::paintFocusRing(*painter, shape);
        const int state = index.data(LiveTransfers::StateRole).toInt();
        // The model gives progress in thousandths and the row painter takes a fraction: 250
        // becomes 0.25.
        TransferList::paintRow(
            *painter, option.rect.adjusted(AppTheme::Gap::tight, 0, -AppTheme::Gap::tight, 0),
            {.upload = index.data(LiveTransfers::DirectionRole).toInt() == int(LiveTransfer::Direction::Upload),
             .title = index.data().toString(),
             .state = index.data(LiveTransfers::StatusRole).toString(),
             .progress = index.data(LiveTransfers::ProgressRole).toInt() / 1000.0,
             .colour = QColor::fromRgba(LiveTransferList::stateColour(state)),
             .bar = QColor::fromRgba(LiveTransferList::barColour(state))});
        painter->restore();
    }
};

} // namespace

LiveTransferList::LiveTransferList(LiveTransfers *transfers, QWidget *parent)
    : QListView(parent)
    , _transfers(transfers)
{
    setItemDelegate(new TransferRowDelegate(this));
    // A view does not own its model, so the transfers must outlive this list's use of them.
    setModel(transfers);
    // Lets the view measure one row and use that size for the rest, which holds because sizeHint()
    // gives the same height for each index.
    setUniformItemSizes(true);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumHeight(rowHeight());
}

int LiveTransferList::rowHeight()
{
    return TransferList::rowHeightFor();
}

QRgb LiveTransferList::stateColour(int state)
{
    switch (LiveTransfer::State(state)) {
    case LiveTransfer::State::Done:
        return AppTheme::live;
    case LiveTransfer::State::Failed:
        return AppTheme::danger;
    case LiveTransfer::State::Cancelled:
    case LiveTransfer::State::Skipped:
        return AppTheme::textTertiary;
    case LiveTransfer::State::Asking:
        return AppTheme::amber;
    default:
        return AppTheme::accent;
    }
}

// Cancelled, skipped and asking rows keep the ordinary bar colour; only their icon and text
// differ.
QRgb LiveTransferList::barColour(int state)
{
    switch (LiveTransfer::State(state)) {
    case LiveTransfer::State::Done:
        return AppTheme::live;
    case LiveTransfer::State::Failed:
        return AppTheme::danger;
    default:
        return AppTheme::primary;
    }
}

ProgressLine::ProgressLine(QWidget *parent)
    : QProgressBar(parent)
    , _fill(AppTheme::primary)
{
    // The same thousandths as the rows' progress role.
    setRange(0, 1000);
    setTextVisible(false);
    setFixedHeight(AppTheme::TransferRow::barHeight);
}

void ProgressLine::setFill(QRgb colour)
{
    _fill = colour;
    update();
}

void ProgressLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedPanel::paint(
        painter, QRectF(rect()),
        {.fill = QColor::fromRgba(AppTheme::sessionBody), .radius = AppTheme::Radius::bar, .edgeWidth = 0});
    // At 200 pixels wide, a value of 250 fills 50. The divisor is at least 1, so an empty range
    // cannot divide by zero. Before a value is set, QProgressBar holds one below the minimum,
    // which makes this negative and leaves just the track.
    const qreal filled = width() * qreal(value() - minimum()) / qMax(1, maximum() - minimum());
    if (filled > 0)
        RoundedPanel::paint(painter, QRectF(0, 0, filled, height()),
                            {.fill = QColor::fromRgba(_fill), .radius = AppTheme::Radius::bar, .edgeWidth = 0});
}
