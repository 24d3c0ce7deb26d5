/*
 * Draws an on/off switch by hand and provides a row that passes its clicks on to one. The switch
 * leaves its checked state to QAbstractButton and reads it afresh at each paint, together with
 * whether it is enabled and whether the focus ring shows. The row keeps no on/off state of its
 * own: a press sets a flag, and the matching release calls the switch's click(), so a click on the
 * text has the same effect as one on the switch.
 */
#include "toggle_switch.h"

#include "rounded_panel.h"
#include "text_label.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
using namespace AppTheme::Switch;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , _onColour(AppTheme::accent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    // A widget cannot paint outside its own rectangle, so the margin makes room for the focus
    // ring; focusGap has to fit within focusMargin.
    return {trackWidth + 2 * focusMargin, trackHeight + 2 * focusMargin};
}

QSize ToggleSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void ToggleSwitch::setOnColor(QRgb colour)
{
    _onColour = colour;
    update();
}

bool ToggleSwitch::hitButton(const QPoint &pos) const
{
    // The margin around the track belongs to the click target too.
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const qreal radius = trackHeight / 2.0;
    const bool on = isChecked();
    // Scales the opacities of a disabled switch: the track of one that is on goes from 0.9 to
    // 0.405. The white knob of a switch that is on is not dimmed.
    const qreal dim = isEnabled() ? 1.0 : 0.45;

    // The box is the track grown by half an edge, so that the edge's outline is the track itself.
    const qreal half = AppTheme::Border::hairline / 2;
    RoundedPanel::paint(painter, track.adjusted(-half, -half, half, half),
                        on ? RoundedPanel::Look{.fill = AppTheme::withOpacity(_onColour, 0.9 * dim), .radius = radius}
                           : RoundedPanel::Look{.fill = AppTheme::withOpacity(AppTheme::border, dim),
                                                .edge = AppTheme::withOpacity(AppTheme::textTertiary, 0.8 * dim),
                                                .radius = radius});

    const qreal knob = trackHeight - 2 * knobInset;
    // QRectF's right() is left plus width, without QRect's offset of one. With a track of 44 by 24
    // and an inset of 3, say, the knob is 18 across and starts 3 from the left when off and 23
    // when on.
    const qreal x = on ? track.right() - knobInset - knob : track.left() + knobInset;
    const QRectF knobRect(x, track.top() + knobInset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor::fromRgba(AppTheme::white) : AppTheme::withOpacity(AppTheme::textSecondary, dim));
    painter.drawEllipse(knobRect);

    if (AppTheme::showsFocusRing(this)) {
        // Half the ring's own height as its radius keeps its round ends concentric with those of
        // the track.
        const QRectF ring = track.adjusted(-focusGap, -focusGap, focusGap, focusGap);
        AppTheme::paintFocusRing(painter, RoundedPanel::outline(ring, ring.height() / 2, 0));
    }
}

ToggleSwitchRow::ToggleSwitchRow(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , _switch(new ToggleSwitch(this))
{
    setCursor(Qt::PointingHandCursor);
    _switch->setAccessibleName(title);
    if (!subtitle.isEmpty())
        _switch->setAccessibleDescription(subtitle);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(AppTheme::Gap::close);
    // A plain-text label leaves mouse presses unhandled, so a click on the title or subtitle
    // reaches the row's handlers.
    auto *titleLabel =
        textLabel(title, AppTheme::uiFont(AppTheme::FontSize::large, AppTheme::Weight::medium), AppTheme::white, this);
    titleLabel->setWordWrap(true);
    text->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *subtitleLabel =
            textLabel(subtitle, AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, this);
        subtitleLabel->setWordWrap(true);
        text->addWidget(subtitleLabel);
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(AppTheme::Padding::listRow);
    row->setSpacing(AppTheme::Gap::block);
    row->addLayout(text, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}

void ToggleSwitchRow::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, and so cancels the
    // click.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ToggleSwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the row (pressed and released inside it) counts as a click on its switch.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before click(), because slots connected to the switch run inside that call.
    _pressed = false;
    event->accept();
    if (click && _switch->isEnabled())
        _switch->click();
}
