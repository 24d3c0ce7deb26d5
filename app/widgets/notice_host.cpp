/*
 * Queues notices and shows them one after another along the window's bottom edge. enqueue() starts
 * one at once when nothing is showing; from then on the single-shot timer drives the chain, with
 * _hideCurrent() calling _showNext() until the queue is empty. _showing tells whether _current is
 * on screen, and placing and painting read _current.
 */
#include "notice_host.h"

#include "icon.h"
#include "rounded_panel.h"
#include "theme/app_theme.h"
#include "wrapping_label.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

NoticeHost::NoticeHost(QWidget *window)
    : QWidget(window)
    , _timer(new QTimer(this))
    , _icon(new IconView(QString(), QColor::fromRgba(AppTheme::white), AppTheme::IconSize::medium, this))
    , _label(new WrappingLabel(this))
{
    setObjectName(QStringLiteral("noticeHost"));
    setAttribute(Qt::WA_StyledBackground, false);
    _timer->setSingleShot(true);
    // A coarse timer may be off by about 5 percent, which is 200 ms on a 4000 ms notice.
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &NoticeHost::_hideCurrent);

    _label->setObjectName(QStringLiteral("noticeText"));
    _label->setFont(AppTheme::uiFont(AppTheme::FontSize::large));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(AppTheme::Padding::notice);
    layout->setSpacing(AppTheme::Gap::group);
    layout->addWidget(_icon);
    layout->addWidget(_label, 1);

    // The window's resizes and new children are not reported to this widget itself, so it filters
    // the window's events.
    window->installEventFilter(this);
    hide();
}

NoticeHost *NoticeHost::forWidget(const QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto *host = window->findChild<NoticeHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    // The window owns the host as its direct child, which is also how the next call finds it.
    return new NoticeHost(window);
}

void NoticeHost::show(const QWidget *context, const Notice &notice)
{
    if (NoticeHost *host = forWidget(context))
        host->enqueue(notice);
}

void NoticeHost::enqueue(const Notice &notice)
{
    _queue.append(notice);
    if (!_showing)
        _showNext();
}

QString NoticeHost::currentText() const
{
    return _showing ? _current.text : QString();
}

void NoticeHost::_showNext()
{
    if (_queue.isEmpty())
        return;
    _current = _queue.takeFirst();
    _showing = true;

    _icon->setVisible(!_current.icon.isEmpty());
    _icon->setIcon(_current.icon);
    const QColor text =
        _current.textColor.isValid() ? _current.textColor : AppTheme::readableTextOn(_current.background);
    _icon->setColor(_current.iconColor.isValid() ? _current.iconColor : text);
    _label->setText(_current.text);
    AppTheme::setTextColor(_label, text.rgba());

    // Placed after the text and icon are set, because the layout's height for a given width
    // depends on both.
    _place();
    // The static show() of this class hides the inherited one, so the base class is named.
    QWidget::show();
    raise();
    _timer->start(_current.durationMs);
    // Screen readers announce the notice as it appears.
    QAccessibleEvent alert(_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit noticeShown(_current.text);
}

void NoticeHost::_hideCurrent()
{
    if (!_showing)
        return;
    _showing = false;
    hide();
    // A copy, because a slot that enqueues can replace _current while the signal is still being
    // delivered.
    const QString text = _current.text;
    emit noticeHidden(text);
    _showNext();
}

void NoticeHost::_place()
{
    const QWidget *window = parentWidget();
    if (!window)
        return;
    const int available = window->width();
    const int width = _current.floating
                          ? qMin(AppTheme::Notice::maxFloatingWidth, available - 2 * AppTheme::Notice::floatingMargin)
                          : available;
    const int height =
        layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    const int x = (available - width) / 2;
    // In a window 600 high, a bar of height 50 starts at 550; a floating notice starts higher by
    // its margin.
    const int y = window->height() - height - (_current.floating ? AppTheme::Notice::floatingMargin : 0);
    setGeometry(x, y, width, height);
}

bool NoticeHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && _showing)
        _place();
    // A new child is stacked above the host. The raise waits for the event loop because ChildAdded
    // arrives while the child is still being set up; the notice may be gone when it runs, hence
    // the second check.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && _showing)
        QTimer::singleShot(0, this, [this] {
            if (_showing)
                raise();
        });
    return QWidget::eventFilter(watched, event);
}

void NoticeHost::paintEvent(QPaintEvent *)
{
    // A floating notice has the corners of a field; a bar across the window has none.
    QPainter painter(this);
    RoundedPanel::paint(painter, rect(),
                        {.fill = _current.background,
                         .edge = _current.borderColor,
                         .radius = _current.floating ? AppTheme::Radius::field : 0});
}
