/*
 * Covers a window with a child widget that paints a barrier and holds one panel in its centre.
 * open() finds the context's window and builds the overlay there; the constructor takes the panel
 * over, lays it out, shows both and moves the keyboard inside. Overlays on one window form a stack
 * that openOverlays() reads from the window's child list. close() hides the overlay, hands the
 * focus back and leaves the deletion to the event loop.
 */
#include "modal_overlay.h"

#include "accessible_role.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace {

bool canTakeFocus(const QWidget *w)
{
    // A widget with a focus proxy is left out, because focus given to it would land on another
    // widget.
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy();
}

} // namespace

// The focus widget is noted before anything is shown, since the constructor itself moves the focus
// further down.
ModalOverlay::ModalOverlay(QWidget *window, QWidget *panel, const Options &options)
    : QWidget(window)
    , _panel(panel)
    , _options(options)
    , _previousFocus(QApplication::focusWidget())
{
    AccessibleRole::assign("ModalOverlay", QAccessible::Dialog);

    setObjectName(QStringLiteral("modalOverlay"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // As a child of the overlay, the panel is deleted together with it.
    _panel->setParent(this);
    if (accessibleName().isEmpty())
        setAccessibleName(panel->accessibleName());
    setGeometry(window->rect());
    window->installEventFilter(this);
    _layoutPanel();
    QWidget::show();
    raise();
    _panel->show();

    // Keyboard into the panel: the panel itself where asked, else the first control that takes Tab, else
    // the panel.
    setFocusPolicy(Qt::StrongFocus);
    QWidget *first = nullptr;
    if (!options.focusPanel) {
        for (QWidget *w : _panel->findChildren<QWidget *>()) {
            if (canTakeFocus(w)) {
                first = w;
                break;
            }
        }
    }
    if (first) {
        first->setFocus(Qt::PopupFocusReason);
    } else {
        _panel->setFocusPolicy(Qt::ClickFocus);
        _panel->setFocus(Qt::PopupFocusReason);
    }
}

ModalOverlay *ModalOverlay::open(QWidget *context, QWidget *panel, const Options &options)
{
    QWidget *window = context->window();
    return new ModalOverlay(window, panel, options);
}

QList<ModalOverlay *> ModalOverlay::openOverlays(const QWidget *context)
{
    QList<ModalOverlay *> result;
    if (!context)
        return result;
    const QWidget *window = context->window();
    for (QObject *child : window->children()) {
        auto *overlay = qobject_cast<ModalOverlay *>(child);
        // A closed overlay stays a child of the window until its deferred deletion, so it is
        // skipped here.
        if (overlay && !overlay->_closing)
            result.append(overlay);
    }
    return result;
}

ModalOverlay *ModalOverlay::containing(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<ModalOverlay *>(const_cast<QWidget *>(w)))
            return overlay;
    }
    return nullptr;
}

bool ModalOverlay::isTopmost() const
{
    // raise() puts a widget last among its siblings, so the last overlay in the list is the one on
    // top.
    const auto overlays = openOverlays(this);
    return !overlays.isEmpty() && overlays.last() == this;
}

void ModalOverlay::close()
{
    if (_closing)
        return;
    // Set before the rest so that a second call returns at once and openOverlays() below no longer
    // counts this one.
    _closing = true;
    hide();
    // Back to the overlay below, or to whatever had the keyboard before this one opened.
    const auto rest = openOverlays(this);
    // The old focus is restored only if it is still visible in this window and, when other
    // overlays remain, lies inside the topmost; otherwise the keyboard would go beneath a barrier.
    if (_previousFocus && _previousFocus->isVisible() && _previousFocus->window() == window() &&
        (rest.isEmpty() || rest.last()->isAncestorOf(_previousFocus)))
        _previousFocus->setFocus(Qt::PopupFocusReason);
    else if (!rest.isEmpty())
        rest.last()->setFocus(Qt::PopupFocusReason);
    emit closed();
    deleteLater();
}

void ModalOverlay::_layoutPanel()
{
    // The panel's preferred size within its own limits, no larger than the window less the inset.
    const int sides = _options.horizontalInset < 0 ? _options.inset : _options.horizontalInset;
    // A negative horizontal inset means the general one applies to the sides too. With an inset of
    // 24, a window of 800x600 leaves 752x552; a panel that asks for 900x400 gets 752x400, or more
    // height if its text needs it at that width.
    const QRect area = rect().adjusted(sides, _options.inset, -sides, -_options.inset);
    QSize size = _panel->sizeHint().expandedTo(_panel->minimumSizeHint());
    size = size.expandedTo(_panel->minimumSize()).boundedTo(_panel->maximumSize());
    size = size.boundedTo(area.size()).expandedTo(QSize(0, 0));
    if (_panel->hasHeightForWidth())
        size.setHeight(qMin(area.height(), qMax(size.height(), _panel->heightForWidth(size.width()))));
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(rect().center());
    _panel->setGeometry(geometry);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _layoutPanel();
    } else if (watched == _panel && event->type() == QEvent::LayoutRequest) {
        _layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the barrier never reach the window below; they close only where that is allowed.
    if (!_panel->geometry().contains(event->position().toPoint()) && _options.dismissOnOutsideClick)
        close();
    // The overlay still exists here even after close(), which only schedules the deletion.
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    // Escape follows the same option as a click outside; when that is off, the key is swallowed.
    if (event->key() == Qt::Key_Escape && _options.dismissOnOutsideClick) {
        close();
        return;
    }
    event->accept();
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _options.barrier);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab walk only the controls of this overlay's panel, wrapping around.
    QList<QWidget *> chain;
    for (QWidget *w : _panel->findChildren<QWidget *>()) {
        if (canTakeFocus(w) && w->isVisibleTo(this))
            chain.append(w);
    }
    // Returning true even with nothing to focus keeps Tab from moving on to the window below.
    if (chain.isEmpty())
        return true;
    // Order the controls by the window's focus chain, which follows creation and setTabOrder.
    QList<QWidget *> ordered;
    QWidget *start = chain.first();
    QWidget *w = start;
    // The focus chain is a ring through the whole window; the walk ends when all the panel's
    // controls are found or it is back at the start.
    do {
        if (chain.contains(w))
            ordered.append(w);
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    const int index = ordered.indexOf(QApplication::focusWidget());
    const int count = int(ordered.size());
    // Adding count - 1 steps back without going negative: of 3 controls, index 0 goes back to 2,
    // and index 2 goes forward to 0. With the focus on none of them, Tab takes the first and
    // Shift+Tab the last.
    const int target = index < 0 ? (next ? 0 : count - 1) : (index + (next ? 1 : count - 1)) % count;
    ordered.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
