#include "command_field.h"

#include "theme/app_theme.h"

#include <QPainter>

#include <limits>

CommandField::CommandField(QWidget *parent)
    : QLineEdit(parent)
{
    AppTheme::setVariant(this, AppTheme::Variant::bare);
    setFont(AppTheme::monoFont(13));
    AppTheme::setTextColor(this, AppTheme::white);
    // A pasted command is kept whole, however long (a text field keeps 32,767 characters by default).
    setMaxLength(std::numeric_limits<int>::max());
}

void CommandField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText())
        return;
    // The line edit draws its caret in the text's colour and makes it blink; this one is drawn over it,
    // in cyan, on the same pixels and a little wider.
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.left() + 5, caret.top() + 1, 2, caret.height() - 2),
                     QColor::fromRgba(AppTheme::accent));
}
