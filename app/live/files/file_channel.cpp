/*
 * Packs outgoing messages into packets and splits arriving packets into messages. What send() is
 * given gathers in _packet until _flush() hands it to the data channel. _pump() draws on the
 * senders in rotation through that same path; it stops at the high mark and runs again when the
 * channel has drained or a sender is ready. Arriving messages are read one by one, so a bad one
 * does not cost the others in its packet.
 */
#include "file_channel.h"

#include "live/files/file_transfer.h"
#include "live/peer_session.h"

#include <QtEndian>

FileChannel::FileChannel(DataChannel *channel, QObject *parent)
    : QObject(parent)
    , _channel(channel)
{
    channel->setLowThreshold(lowWater);
    connect(channel, &DataChannel::opened, this, &FileChannel::opened);
    connect(channel, &DataChannel::closed, this, &FileChannel::closed);
    connect(channel, &DataChannel::received, this, &FileChannel::_receive);
    connect(channel, &DataChannel::bufferedAmountLow, this, &FileChannel::_pump);
}

bool FileChannel::isOpen() const
{
    return _channel && _channel->isOpen();
}

bool FileChannel::send(const FileWire::Message &message)
{
    const QByteArray bytes = FileWire::write(message);
    return !bytes.isEmpty() && _queue(bytes);
}

bool FileChannel::_queue(const QByteArray &message)
{
    if (!isOpen())
        return false;
    // A refusal is first taken as a full packet: what has gathered goes out and the message is
    // tried on the emptied one. A second refusal means that it cannot be sent.
    if (!FileWire::appendFrame(_packet, message)) {
        _flush();
        if (!FileWire::appendFrame(_packet, message))
            return false;
    }
    if (!_flushDue) {
        // What else this turn of the event loop sends goes in the same packet.
        _flushDue = true;
        QMetaObject::invokeMethod(this, &FileChannel::_flush, Qt::QueuedConnection);
    }
    return true;
}

void FileChannel::_flush()
{
    // After an early flush from _queue() the queued call still comes; it sends what has gathered
    // by then or finds the packet empty.
    _flushDue = false;
    if (_packet.isEmpty())
        return;
    if (_channel)
        _channel->send(_packet);
    _packet.clear();
}

qint64 FileChannel::_buffered() const
{
    // The channel does not know of bytes still in _packet; without them _pump() would run past
    // highWater.
    return _channel->bufferedAmount() + _packet.size();
}

void FileChannel::add(FileSender *sender)
{
    _senders.append(sender);
    connect(sender, &FileSender::ready, this, &FileChannel::_pump, Qt::UniqueConnection);
    _pump();
}

void FileChannel::remove(FileSender *sender)
{
    _senders.removeAll(sender);
    disconnect(sender, nullptr, this, nullptr);
}

void FileChannel::_pump()
{
    // A signal raised inside the loop below may lead back here; the loop already running does the
    // work.
    if (_pumping || !isOpen())
        return;
    _pumping = true;
    while (_buffered() < highWater) {
        _senders.removeAll(nullptr);
        bool sent = false;
        for (qsizetype tried = 0; tried < _senders.size() && !sent; ++tried) {
            // Begins after the sender served last: with three senders and _turn at 2, (2 + 1) % 3
            // = 0 is tried next.
            _turn = (_turn + 1) % _senders.size();
            FileSender *sender = _senders.at(_turn);
            if (!sender->hasNext())
                continue;
            const FileWire::Message message = sender->next();
            if (message.type == FileWire::Type::Data)
                _dataSent += quint64(message.bytes.size());
            send(message);
            sent = true;
            if (sender->isDone())
                remove(sender);
        }
        if (!sent)
            break;
    }
    _pumping = false;
}

void FileChannel::_receive(const QByteArray &packet)
{
    QString why;
    const std::optional<QList<QByteArrayView>> frames = FileWire::frames(packet, &why);
    if (!frames) {
        ++_refused;
        emit refused(0, why, false);
        return;
    }
    for (const QByteArrayView bytes : *frames) {
        std::optional<FileWire::Message> message = FileWire::read(bytes, &why);
        if (!message) {
            ++_refused;
            emit refused(qFromLittleEndian<quint32>(bytes.data() + 2), why, quint8(bytes.at(0)) != FileWire::version);
            continue;
        }
        if (message->type == FileWire::Type::Data)
            _dataReceived += quint64(message->bytes.size());
        emit received(*message);
    }
}
