/*
 * Stacks a fixed header, a scrolling body and a row of buttons, and works out its own height from
 * the three. The caller fills the body and the buttons first and then calls openIn(), which
 * decides whether the button row shows and hands the panel to a modal overlay. The size hints
 * measure each part at the width it will really get, so wrapped text counts with its true number
 * of lines. Closing goes through dismiss(), whether or not an overlay holds the panel.
 */
#include "dialog_panel.h"

#include "icon.h"
#include "icon_badge.h"
#include "icon_button.h"
#include "modal_overlay.h"
#include "rounded_panel.h"
#include "scroll_page.h"
#include "text_label.h"
#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Height a part needs at a width: from its layout when that wraps, margins included, otherwise
// from its size hint.
int heightAt(const QWidget *widget, int width)
{
    // Asks whether the part would show once its parent does, so the answer is right before the
    // dialog is on screen. A hidden button row counts as 0.
    if (!widget->isVisibleTo(widget->parentWidget()))
        return 0;
    const QLayout *layout = widget->layout();
    if (layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return widget->sizeHint().height();
}

} // namespace

DialogPanel::DialogPanel(const Header &header, const QSize &maximum, QWidget *parent)
    : QFrame(parent)
    , _header(new QWidget(this))
    , _scroll(new ScrollPage(this))
    , _bodyPage(new QWidget(_scroll))
    , _body(new QVBoxLayout(_bodyPage))
    , _buttonRow(new QWidget(this))
    , _buttons(new QHBoxLayout(_buttonRow))
{
    setAccessibleName(header.title);
    // The maximum width is also the preferred one, see sizeHint().
    setMaximumSize(maximum);

    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(AppTheme::Dialog::header);
    headerRow->setSpacing(AppTheme::Gap::group);
    if (header.iconOnTile)
        headerRow->addWidget(
            new IconBadge(header.icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::tile,
                          AppTheme::Dialog::iconTile,
                          IconBadge::Look{AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::badge),
                                          AppTheme::withOpacity(AppTheme::accent, AppTheme::Tint::badgeEdge),
                                          AppTheme::Radius::tile},
                          _header),
            0, Qt::AlignVCenter);
    else
        headerRow->addWidget(
            new IconView(header.icon, QColor::fromRgba(AppTheme::accent), AppTheme::IconSize::large, _header), 0,
            Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(AppTheme::Gap::stacked);
    auto *title = textLabel(header.title, AppTheme::uiFont(AppTheme::FontSize::dialogTitle, AppTheme::Weight::bold),
                            AppTheme::white, _header);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    titles->addWidget(title);
    if (!header.subtitle.isEmpty()) {
        auto *subtitle =
            textLabel(header.subtitle, AppTheme::uiFont(AppTheme::FontSize::caption), AppTheme::textSecondary, _header);
        subtitle->setWordWrap(true);
        titles->addWidget(subtitle);
    }
    // The titles take the width left between the icon and the close button, and wrap within it.
    headerRow->addLayout(titles, 1);
    auto *close = new IconButton(QStringLiteral("close"), QStringLiteral("Close"), _header);
    close->setObjectName(QStringLiteral("closeDialogButton"));
    // Only closes: no action runs and no notice shows.
    connect(close, &QToolButton::clicked, this, [this] { dismiss(); });
    headerRow->addWidget(close, 0, Qt::AlignTop);

    // The page keeps room for its scroll bar at the right; the body's right margin is that much smaller, so
    // the content sits evenly between the panel's edges.
    // The page is as tall as its content at the width it gets: its minimum for the narrowest width (where every
    // line wraps) would make it taller than that, and the dialog's body would scroll without need.
    _bodyPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    _scroll->setWidget(_bodyPage);
    _body->setContentsMargins(AppTheme::Dialog::body);
    _body->setSpacing(0);

    _buttons->setContentsMargins(AppTheme::Dialog::buttons);
    _buttons->setSpacing(AppTheme::Gap::row);
    // Pushes the buttons to the right. It is an item of the row as well, which openIn() allows for
    // when it counts.
    _buttons->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    // Only the body stretches, so it takes up changes in height while the header and buttons keep
    // theirs.
    column->addWidget(_scroll, 1);
    column->addWidget(_buttonRow);
}

RoundedPanel::Look DialogPanel::dialogLook()
{
    return {.fill = QColor::fromRgba(AppTheme::dialog),
            .edge = QColor::fromRgba(AppTheme::border),
            .radius = AppTheme::Radius::dialog,
            .edgeWidth = AppTheme::Border::panel};
}

ModalOverlay *DialogPanel::openIn(QWidget *context, int horizontalInset, int verticalInset)
{
    // The stretch is always the first item, so a count of 1 means no buttons. Buttons have to be
    // added before this call for the row to show.
    _buttonRow->setVisible(_buttons->count() > 1);
    // Tests the flag just set; isVisible() would also be false merely because the panel is not on
    // screen yet.
    if (_buttonRow->isHidden())
        _body->setContentsMargins(AppTheme::Dialog::bodyAlone);
    return ModalOverlay::open(context, this,
                              {.dismissOnOutsideClick = true,
                               .barrier = AppTheme::withOpacity(AppTheme::black, AppTheme::Tint::barrier),
                               .inset = verticalInset,
                               .horizontalInset = horizontalInset});
}

void DialogPanel::dismiss()
{
    if (ModalOverlay *overlay = ModalOverlay::containing(this)) {
        overlay->close();
    } else {
        // Without an overlay the panel removes itself. Deletion is deferred because the call may
        // come from the click of its own close button.
        hide();
        deleteLater();
    }
}

int DialogPanel::heightForWidth(int width) const
{
    QScrollBar *bar = _scroll->verticalScrollBar();
    // The bar's width can depend on its style, which may not be applied before the first show.
    bar->ensurePolished();
    // The body wraps beside the scroll bar: at a width of 480 with a bar of 8 it is measured at
    // 472, while the header and buttons get all 480.
    const int pageWidth = width - bar->sizeHint().width();
    return heightAt(_header, width) + heightAt(_bodyPage, pageWidth) + heightAt(_buttonRow, width);
}

QSize DialogPanel::sizeHint() const
{
    // With a maximum of 480 by 600, content needing 300 gives 480 by 300; content needing 720
    // gives 480 by 600, and the body scrolls.
    const int width = maximumWidth();
    return {width, qMin(maximumHeight(), heightForWidth(width))};
}

QSize DialogPanel::minimumSizeHint() const
{
    // Header and buttons always show; the body may scroll down to a few lines.
    const int width = qMin(maximumWidth(), AppTheme::Dialog::minimumWidth);
    // Both heights are measured at the narrow width, where their text wraps most, so neither is
    // cut off there.
    return {width, heightAt(_header, width) + heightAt(_buttonRow, width) + AppTheme::Dialog::minimumBody};
}

void DialogPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedPanel::paint(painter, rect(), dialogLook());
}
