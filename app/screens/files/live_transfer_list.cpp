#include "live_transfer_list.h"

#include "live/files/live_transfers.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"

#include <QAbstractItemDelegate>
#include <QPainter>
#include <QPainterPath>

namespace {

// The parts of one row, from the top: a margin, the line of icon and texts, a gap, the bar, a margin.
constexpr int rowMargin = 6;
constexpr int lineGap = 6;
constexpr int barHeight = 4;
constexpr int iconSize = 14;
constexpr int iconGap = 6;
constexpr int stateGap = 8;
constexpr int sideMargin = 4;

QFont titleFont()
{
    return AppTheme::uiFont(12, QFont::DemiBold);
}

QFont stateFont()
{
    return AppTheme::uiFont(11, QFont::Medium);
}

int lineHeight()
{
    static const int height =
        qMax(iconSize, qMax(QFontMetrics(titleFont()).height(), QFontMetrics(stateFont()).height()));
    return height;
}

void paintBar(QPainter &painter, const QRectF &bar, qreal fraction, const QColor &fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppTheme::sessionBody));
    painter.drawRoundedRect(bar, 2, 2);
    const qreal filled = bar.width() * qBound(0.0, fraction, 1.0);
    if (filled > 0) {
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), filled, bar.height()), 2, 2);
    }
}

class TransferRowDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), LiveTransferList::rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect row = option.rect.adjusted(sideMargin, 0, -sideMargin, 0);
        const int state = index.data(LiveTransfers::StateRole).toInt();
        const QColor colour = QColor::fromRgba(LiveTransferList::stateColour(state));
        const int top = row.top() + rowMargin;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter->fillPath(shape, AppTheme::withOpacity(AppTheme::primary, 0.18));
        }
        if ((option.state & QStyle::State_HasFocus) && AppTheme::showsFocusRing(qobject_cast<QWidget *>(parent()))) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            AppTheme::paintFocusRing(*painter, shape);
        }
        const bool upload = index.data(LiveTransfers::DirectionRole).toInt() == int(LiveTransfer::Direction::Upload);
        painter->drawPixmap(QRect(row.left(), top + (lineHeight() - iconSize) / 2, iconSize, iconSize),
                            Icons::pixmap(upload ? QStringLiteral("upload") : QStringLiteral("download"), colour,
                                          iconSize, painter->device()->devicePixelRatioF()));
        // The state takes up to three fifths of the row at the right; the title what is left. Both are cut.
        const QFontMetrics stateMetrics(stateFont());
        const QString state_ = index.data(LiveTransfers::StatusRole).toString();
        // (A pixel or two more than the advance: text drawn in exactly its advance may be cut by rounding.)
        const int stateWidth = qMin(stateMetrics.horizontalAdvance(state_) + 2, row.width() * 3 / 5);
        const QRect stateBox(row.right() + 1 - stateWidth, top, stateWidth, lineHeight());
        painter->setFont(stateFont());
        painter->setPen(colour);
        painter->drawText(stateBox, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          stateMetrics.elidedText(state_, Qt::ElideRight, stateWidth));
        const int titleLeft = row.left() + iconSize + iconGap;
        const QRect titleBox(titleLeft, top, qMax(0, stateBox.left() - stateGap - titleLeft), lineHeight());
        painter->setFont(titleFont());
        painter->setPen(QColor::fromRgba(AppTheme::white));
        painter->drawText(
            titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(titleFont()).elidedText(index.data().toString(), Qt::ElideMiddle, titleBox.width()));
        paintBar(*painter, QRectF(row.left(), top + lineHeight() + lineGap, row.width(), barHeight),
                 index.data(LiveTransfers::ProgressRole).toInt() / 1000.0,
                 QColor::fromRgba(LiveTransferList::barColour(state)));
        painter->restore();
    }
};

} // namespace

LiveTransferList::LiveTransferList(LiveTransfers *transfers, QWidget *parent)
    : QListView(parent)
    , _transfers(transfers)
{
    setItemDelegate(new TransferRowDelegate(this));
    setModel(transfers);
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
    return rowMargin + lineHeight() + lineGap + barHeight + rowMargin;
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
    setRange(0, 1000);
    setTextVisible(false);
    setFixedHeight(barHeight);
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
    paintBar(painter, QRectF(rect()), qreal(value() - minimum()) / qMax(1, maximum() - minimum()),
             QColor::fromRgba(_fill));
}
