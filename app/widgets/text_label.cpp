#include "text_label.h"

#include "theme/app_theme.h"

QLabel *textLabel(const QString &text, const QFont &font, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    AppTheme::setTextColor(label, colour);
    return label;
}
