#pragma once

#include "core_export.h"
#include "live/files/file_wire.h"

#include <QList>
#include <QObject>
#include <QPointer>

class DataChannel;
class FileSender;

// A file session's "files" data channel: messages in and out through the one reader and writer
// (file_wire.h), and the chunks of every file being sent, in turns, as fast as the channel takes them.
// The channel's buffered amount is the back pressure: chunks stop at highWater bytes queued and go on when
// it has fallen to lowWater. Requests and answers go at once, ahead of chunks not yet handed over. Messages
// sent in one turn of the event loop share packets, in their order.
class MARLOX_CORE_EXPORT FileChannel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 highWater = 1 << 20;
    static constexpr qint64 lowWater = 256 << 10;

    explicit FileChannel(DataChannel *channel, QObject *parent = nullptr);

    bool isOpen() const;
    bool send(const FileWire::Message &message);
    // A sender whose messages (Begin, chunks, End) go out in turn with the others' until it is done, removed
    // or destroyed.
    void add(FileSender *sender);
    void remove(FileSender *sender);

    // Messages that did not read, so far.
    int refusedCount() const { return _refused; }
    // File contents (Data) sent and received so far.
    quint64 dataBytesSent() const { return _dataSent; }
    quint64 dataBytesReceived() const { return _dataReceived; }

signals:
    void opened();
    void closed();
    void received(const FileWire::Message &message);
    // A message that does not read; `id` is its header's (0 when it has none), `otherVersion` when it is
    // of a wire version this desk does not speak.
    void refused(quint32 id, const QString &why, bool otherVersion);

private:
    void _pump();
    void _flush();
    bool _queue(const QByteArray &message);
    void _receive(const QByteArray &bytes);
    qint64 _buffered() const;

    QPointer<DataChannel> _channel;
    QList<QPointer<FileSender>> _senders;
    qsizetype _turn = 0;
    QByteArray _packet;
    bool _flushDue = false;
    bool _pumping = false;
    int _refused = 0;
    quint64 _dataSent = 0;
    quint64 _dataReceived = 0;
};
