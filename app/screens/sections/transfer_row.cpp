/*
 * Builds one transfer record as a widget: a line of icon, title and state above a progress bar
 * that paints itself. The constructor reads the entry once and fills the child widgets from it, so
 * later changes to the entry do not show. The two static colour functions derive the colours from
 * the entry's status alone.
 */
#include "transfer_row.h"

#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The 4-pixel bar: a near-black track and a fill with round ends. Screen readers read it as a progress
// bar with its value.
class TransferBar : public QProgressBar {
public:
    TransferBar(QRgb fill, QWidget *parent)
        : QProgressBar(parent)
        , _fill(QColor::fromRgba(fill))
    {
        // Whole percentages, so the value that screen readers get is the percentage itself.
        setRange(0, 100);
        setTextVisible(false);
        setFixedHeight(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppTheme::sessionBody));
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
        // The filled width is the value's share of the range: 45 of 100 on a bar 200 wide gives
        // 90. qMax() avoids a division by zero for an empty range. A QProgressBar without a value
        // stands one below its minimum, which gives a negative width and so no fill.
        const qreal filled = width() * qreal(value() - minimum()) / qMax(1, maximum() - minimum());
        if (filled > 0) {
            painter.setBrush(_fill);
            painter.drawRoundedRect(QRectF(0, 0, filled, height()), 2, 2);
        }
    }

private:
    QColor _fill;
};

} // namespace

// The comparison is exact and case-sensitive; any other status, an empty one included, gets the
// colour of a transfer still under way.
QRgb TransferRow::stateColour(const TransferEntry &entry)
{
    return entry.status == QLatin1String("Completed") ? AppTheme::live : AppTheme::accent;
}

QRgb TransferRow::barColour(const TransferEntry &entry)
{
    return entry.status == QLatin1String("Completed") ? AppTheme::live : AppTheme::primary;
}

TransferRow::TransferRow(const TransferEntry &entry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("transfer:") + entry.name);
    const QColor colour = QColor::fromRgba(stateColour(entry));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);

    auto *line = new QHBoxLayout;
    line->setSpacing(0);
    // Whatever is not exactly "Upload" is shown with the download icon.
    const bool upload = entry.direction == QLatin1String("Upload");
    auto *icon = new IconView(upload ? QStringLiteral("upload") : QStringLiteral("download"), colour, 14, this);
    icon->setObjectName(QStringLiteral("directionIcon"));
    line->addWidget(icon);
    line->addSpacing(6);
    // Passing both texts to one arg() call fills the places in a single pass, so a "%2" inside a
    // file name stays as it is. The title has the line's only stretch and is the part that gives
    // way.
    auto *title = new ElidedLabel(QStringLiteral("%1 (%2)").arg(entry.name, entry.target),
                                  AppTheme::uiFont(12, QFont::DemiBold), AppTheme::white, this);
    title->setObjectName(QStringLiteral("transferTitle"));
    line->addWidget(title, 1);
    line->addSpacing(8);
    QLabel *state = textLabel(QStringLiteral("%1 \u2022 %2").arg(entry.status, entry.speed),
                              AppTheme::uiFont(11, QFont::Medium), stateColour(entry), this);
    state->setObjectName(QStringLiteral("transferState"));
    line->addWidget(state);
    column->addLayout(line);

    _bar = new TransferBar(barColour(entry), this);
    _bar->setObjectName(QStringLiteral("transferBar"));
    // Rounded to the nearest percent, so 0.456 becomes 46. Progress has to lie between 0 and 1, as
    // QProgressBar ignores a value outside its range.
    _bar->setValue(qRound(entry.progress * 100));
    _bar->setAccessibleName(QStringLiteral("%1 progress").arg(entry.name));
    column->addWidget(_bar);
}
