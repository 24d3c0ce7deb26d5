#pragma once

#include "core_export.h"

#include "live/clipboard_wire.h"

#include <QObject>
#include <QPointer>
#include <QString>

class DataChannel;

// One side of a session's clipboard exchange over its "clipboard" channel: a text copied here goes to the
// other desk when the clipboard changes, and a text copied there arrives here. What arrived is not sent
// back when the clipboard takes it, nor is the same text sent twice in a row. A text over 1 MiB is not sent;
// the first time, tooLarge() says so.
class MARLOX_CORE_EXPORT ClipboardSync : public QObject {
    Q_OBJECT

public:
    ClipboardSync(DataChannel *channel, QObject *parent = nullptr);

    // The local clipboard's text changed (an empty text, or one with no text, is not sent).
    void localChanged(const QString &text);

signals:
    // A text from the other desk for the local clipboard.
    void remoteText(const QString &text);
    void tooLarge();

private:
    void _received(const QByteArray &part);

    QPointer<DataChannel> _channel;
    ClipboardWire::Assembler _assembler;
    QString _last; // sent or received last: the clipboard already holds it on both desks
    quint32 _serial = 0;
    bool _toldTooLarge = false;
};
