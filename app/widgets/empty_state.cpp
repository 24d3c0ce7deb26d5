/*
 * Wraps one centred, word-wrapped label in a box layout whose top and bottom margins are the given
 * room.
 */
#include "empty_state.h"

#include "text_label.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(const QString &text, const QFont &font, QRgb colour, int room, QWidget *parent)
    : QWidget(parent)
    , _label(textLabel(text, font, colour, this))
{
    _label->setAlignment(Qt::AlignCenter);
    _label->setWordWrap(true);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, room, 0, room);
    box->addWidget(_label);
}
