/*
 * Sets a coloured circle beside a line of text and, when framed, paints a rounded panel behind
 * them in the same colour. setStatus() is where a state comes in: it keeps the colour for the
 * panel, hands it to the circle and recolours the text, touching only what differs from before.
 * The circle and the label are child widgets, so they paint themselves on top of what paintEvent()
 * draws.
 */
#include "status_chip.h"

#include "elided_label.h"
#include "rounded_panel.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

// The filled circle; its colour is the chip's.
class Dot : public QWidget {
public:
    explicit Dot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(AppTheme::Size::statusDot, AppTheme::Size::statusDot);
    }
    QRgb colour = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(colour));
        painter.drawEllipse(rect());
    }
};

} // namespace

StatusChip::StatusChip(const Look &look, QWidget *parent)
    : QWidget(parent)
    , _look(look)
    , _dot(new Dot(this))
    , _label(new ElidedLabel(QString(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(look.padding);
    row->setSpacing(look.spacing);
    row->addWidget(_dot, 0, Qt::AlignVCenter);
    row->addWidget(_label, 1);
    if (look.height > 0)
        setFixedHeight(look.height);
    // As wide as dot and text when there is room; narrower, the text is cut.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StatusChip::setStatus(QRgb colour, const QString &text, QRgb textColour)
{
    // 0 means that no text colour was given, so fully transparent black cannot be asked for.
    const QRgb shownText = textColour ? textColour : colour;
    if (colour != _colour) {
        _colour = colour;
        // The constructor puts a Dot in _dot, which is what makes this cast valid; the header
        // knows it only as a QWidget.
        static_cast<Dot *>(_dot)->colour = colour;
        // The dot's colour is a plain field, so setting it repaints nothing by itself. The
        // update() after this one is for the pill.
        _dot->update();
        update();
    }
    if (_label->text() != text)
        _label->setText(text);
    // Tested apart from the state's colour, since the text colour can change while that one stays
    // the same.
    if (_label->palette().color(QPalette::WindowText).rgba() != shownText)
        AppTheme::setTextColor(_label, shownText);
}

QString StatusChip::text() const
{
    return _label->text();
}

void StatusChip::paintEvent(QPaintEvent *)
{
    if (!_look.framed)
        return;
    // A pill: its corners as round as its height allows.
    QPainter painter(this);
    RoundedPanel::paint(painter, rect(),
                        {.fill = AppTheme::withOpacity(_colour, _look.fillOpacity),
                         .edge = AppTheme::withOpacity(_colour, _look.edgeOpacity),
                         .radius = qreal(height())});
}
