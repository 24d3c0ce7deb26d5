#include "scroll_page.h"

#include "theme/app_theme.h"

#include <QScrollBar>

ScrollPage::ScrollPage(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // The scroll bar's room is always kept, so that the page's width, and every layout chosen from it, does
    // not change when scrolling becomes needed; with nothing to scroll its handle is not drawn.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QScrollBar *bar = verticalScrollBar();
    AppTheme::setStyleProperty(bar, AppTheme::Property::scrollable, false);
    connect(bar, &QScrollBar::rangeChanged, bar,
            [bar](int min, int max) { AppTheme::setStyleProperty(bar, AppTheme::Property::scrollable, max > min); });
}
