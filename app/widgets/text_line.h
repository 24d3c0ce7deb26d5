#pragma once

#include "app_export.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPaintDevice;
class QPainter;
class QTextLayout;

// One line of plain text laid out once and drawn as often as needed exactly where QPainter::drawText(box,
// flags, text) draws it, which lays the text out again at every call.
namespace TextLine {

// The line, or null for a text QPainter treats otherwise: empty, right to left, with line breaks, tabs or
// spaces at either end, or in a face with a line gap. The font is resolved for `device` as a painter on it
// resolves it.
MARLOX_APP_EXPORT std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font,
                                                      const QPaintDevice *device);

// The box QFontMetrics::boundingRect(rect, flags, text) gives for the line, at whole pixels.
MARLOX_APP_EXPORT QSize boundingSize(const QTextLayout &line);

// Draws the line in the painter's pen where QPainter::drawText(box, flags, text) would, clipped to the box
// when it does not fit, as QPainter clips it.
MARLOX_APP_EXPORT void draw(QPainter &painter, const QTextLayout &line, const QRectF &box, int flags);

} // namespace TextLine
