/*
 * Turns a changed local text into wire parts and sends them, and feeds arriving parts to an
 * assembler that yields a text once it is whole. Both directions record the text in _last, which
 * is how an echo is recognised.
 */
#include "clipboard_sync.h"

#include "live/peer_session.h"

#include <QDebug>

#include <utility>

ClipboardSync::ClipboardSync(DataChannel *channel, QObject *parent)
    : QObject(parent)
    , _channel(channel)
{
    if (channel)
        connect(channel, &DataChannel::received, this, &ClipboardSync::_received);
}

void ClipboardSync::localChanged(const QString &text)
{
    if (text.isEmpty() || text == _last || !_channel || !_channel->isOpen())
        return;
    const QList<QByteArray> parts = ClipboardWire::parts(text, ++_serial);
    if (parts.isEmpty()) {
        if (!std::exchange(_toldTooLarge, true))
            emit tooLarge();
        return;
    }
    _last = text;
    for (const QByteArray &part : parts)
        _channel->send(part);
}

void ClipboardSync::_received(const QByteArray &part)
{
    const std::optional<QString> text = _assembler.add(part);
    if (!_assembler.error().isEmpty()) {
        qDebug().noquote() << "[Media] dropped a clipboard part:" << _assembler.error();
        return;
    }
    if (!text || text->isEmpty() || *text == _last)
        return;
    // Recorded before the signal, because a slot that sets the clipboard may call localChanged()
    // at once with this same text.
    _last = *text;
    emit remoteText(*text);
}
