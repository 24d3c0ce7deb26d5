/*
 * Shows the records of a TransferModel as painted rows in a list that never scrolls by itself. The
 * delegate turns each record's roles into a Row and hands it to the static paintRow(), which can
 * also draw without a list. Every row has the height given by rowHeightFor(), and the list's size
 * hint is that height times the row count. When the model gains or loses rows or is reset, the
 * list tells its layout to ask for the size again.
 */
#include "transfer_list.h"

#include "models/transfer_model.h"
#include "theme/app_theme.h"
#include "widgets/icon.h"
#include "widgets/rounded_panel.h"

#include <QAbstractItemDelegate>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The parts of one row, from the top: a margin, the line of icon and texts, a gap, the bar, a margin.
constexpr int rowMargin = AppTheme::TransferRow::margin;
constexpr int lineGap = AppTheme::TransferRow::lineGap;
constexpr int barHeight = AppTheme::TransferRow::barHeight;
constexpr int glyphSize = AppTheme::IconSize::text;
constexpr int iconGap = AppTheme::TransferRow::iconGap;
constexpr int stateGap = AppTheme::TransferRow::stateGap;

QFont titleFont()
{
    return AppTheme::uiFont(AppTheme::FontSize::caption, AppTheme::Weight::semiBold);
}

QFont stateFont()
{
    return AppTheme::uiFont(AppTheme::FontSize::small, AppTheme::Weight::medium);
}

// The height of one line of text in a face, measured as a label measures it.
int lineHeight(const QFont &font)
{
    // The rectangle is only generous room for the measurement; the height that comes back is that
    // of the single letter.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextExpandTabs, QStringLiteral("X"))
        .height();
}

// The height shared by the icon and both texts: the tallest of the three, so none is cut. It is
// measured at the first call and kept, as each size hint and each painted row asks for it. That
// call needs a running QGuiApplication, because it measures fonts.
int line()
{
    static const int height = std::max({glyphSize, lineHeight(titleFont()), lineHeight(stateFont())});
    return height;
}

class TransferRowDelegate : public QAbstractItemDelegate {
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    // The height ignores the index: setUniformItemSizes() relies on all rows being equally high.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), TransferList::rowHeightFor()};
    }

    // The model gives progress as a whole percentage and paintRow() wants a fraction, so 45
    // becomes 0.45. Dividing by 100.0 rather than 100 keeps the decimals.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool completed = index.data(TransferModel::CompletedRole).toBool();
        TransferList::paintRow(*painter, option.rect,
                               {.upload = index.data(TransferModel::UploadRole).toBool(),
                                .title = index.data().toString(),
                                .state = index.data(TransferModel::StateRole).toString(),
                                .progress = index.data(TransferModel::ProgressRole).toInt() / 100.0,
                                .colour = QColor::fromRgba(TransferList::stateColour(completed)),
                                .bar = QColor::fromRgba(TransferList::barColour(completed))});
    }
};

} // namespace

// The model must not be null, since the connections here and sizeHint() use it directly. The view
// does not take ownership of it.
TransferList::TransferList(TransferModel *model, QWidget *parent)
    : QListView(parent)
{
    setItemDelegate(new TransferRowDelegate(this));
    setModel(model);
    setUniformItemSizes(true);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A fixed vertical policy makes the layout keep to sizeHint(), which covers all rows; with
    // both scroll bars off, a smaller height would hide the last ones.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Drawn on the card it sits on.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    // A row more or less changes the list's height, and the page lays itself out again around it.
    const auto resized = [this] { updateGeometry(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, resized);
    connect(model, &QAbstractItemModel::rowsRemoved, this, resized);
    connect(model, &QAbstractItemModel::modelReset, this, resized);
}

QRgb TransferList::stateColour(bool completed)
{
    return completed ? AppTheme::live : AppTheme::accent;
}

QRgb TransferList::barColour(bool completed)
{
    return completed ? AppTheme::live : AppTheme::primary;
}

int TransferList::rowHeight() const
{
    return rowHeightFor();
}

int TransferList::rowHeightFor()
{
    return rowMargin + line() + lineGap + barHeight + rowMargin;
}

void TransferList::paintRow(QPainter &painter, const QRect &row, const Row &look)
{
    const int top = row.top() + rowMargin;
    painter.save();
    Icons::paint(painter, QRectF(row.left(), top, glyphSize, glyphSize),
                 look.upload ? QStringLiteral("upload") : QStringLiteral("download"), look.colour, glyphSize);

    // The state keeps its whole width at the right, up to three fifths of the row; the title takes what is
    // left and is cut.
    const QFontMetrics stateMetrics(stateFont());
    // In a row 300 wide the limit is 180: a state 120 wide keeps its 120, one of 200 is cut to
    // 180.
    const int stateWidth = std::min(
        stateMetrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextExpandTabs, look.state).width(),
        row.width() * 3 / 5);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from 0 to
    // 299 and a state 120 wide, the box starts at 180 and ends flush with the row.
    const QRect stateBox(row.right() + 1 - stateWidth, top, stateWidth, line());
    painter.setFont(stateFont());
    painter.setPen(look.colour);
    const bool whole = stateMetrics.horizontalAdvance(look.state) <= stateWidth;
    painter.drawText(stateBox, Qt::AlignLeft | Qt::AlignVCenter,
                     whole ? look.state : stateMetrics.elidedText(look.state, Qt::ElideRight, stateWidth));

    const int titleLeft = row.left() + glyphSize + iconGap;
    // The width stops at 0 in a very narrow row, where the state and the gaps leave the title no
    // room.
    const QRect titleBox(titleLeft, top, qMax(0, stateBox.left() - stateGap - titleLeft), line());
    const QFontMetrics titleMetrics(titleFont());
    painter.setFont(titleFont());
    painter.setPen(QColor::fromRgba(AppTheme::white));
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(look.title, Qt::ElideRight, titleBox.width()));

    // The bar: a near-black track and a fill with round ends.
    const QRectF bar(row.left(), top + line() + lineGap, row.width(), barHeight);
    RoundedPanel::paint(
        painter, bar,
        {.fill = QColor::fromRgba(AppTheme::sessionBody), .radius = AppTheme::Radius::bar, .edgeWidth = 0});
    // Progress outside 0 to 1 is clamped, so the fill never leaves its track: 0.25 of a bar 300
    // wide fills 75, and 1.2 fills all 300. At 0 no fill is drawn.
    const qreal filled = bar.width() * std::clamp(look.progress, 0.0, 1.0);
    if (filled > 0)
        RoundedPanel::paint(painter, QRectF(bar.left(), bar.top(), filled, barHeight),
                            {.fill = look.bar, .radius = AppTheme::Radius::bar, .edgeWidth = 0});
    painter.restore();
}

// visualRect() answers in the viewport's coordinates; adding the viewport's position turns them
// into the list's own.
QRect TransferList::rowRect(int row) const
{
    return visualRect(model()->index(row, 0)).translated(viewport()->pos());
}

// Three rows of 38 would give 114, and an empty model gives a height of 0.
QSize TransferList::sizeHint() const
{
    return {QListView::sizeHint().width(), rowHeight() * model()->rowCount()};
}

// The width may shrink to nothing, as the texts are cut to fit, but the height may not go below
// that of all rows.
QSize TransferList::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// An ignored wheel event goes on to the parent widget, which lets the page around the list scroll.
void TransferList::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
