/*
 * Connects two ends in one process through the Qt event loop, so nothing sent arrives until events
 * are processed. Sessions create channel pairs on demand and hand one end to each side, so either
 * side may ask for a label first. Ends and sessions refer to each other through QPointer, which
 * turns null when the other is destroyed.
 */
#include "loopback_channel.h"

LoopbackChannel::LoopbackChannel(const QString &label)
    : _label(label)
{}

LoopbackChannel::Pair LoopbackChannel::pair(const QString &label)
{
    Pair pair{std::unique_ptr<LoopbackChannel>(new LoopbackChannel(label)),
              std::unique_ptr<LoopbackChannel>(new LoopbackChannel(label))};
    pair.host->_peer = pair.viewer.get();
    pair.viewer->_peer = pair.host.get();
    return pair;
}

bool LoopbackChannel::send(const QByteArray &bytes)
{
    if (!_open || !_peer || bytes.size() > maxMessageBytes)
        return false;
    ++_sent;
    _buffered += bytes.size();
    _peak = qMax(_peak, _buffered);
    QMetaObject::invokeMethod(
        _peer.data(),
        [peer = _peer, self = QPointer<LoopbackChannel>(this), bytes] {
            // The sender's count falls before the peer hears of the message. The peer's state is
            // checked at delivery, so a message still queued when cut() runs is dropped but no
            // longer counts as buffered.
            if (self)
                self->_delivered(bytes.size());
            if (peer && peer->_open)
                emit peer->received(bytes);
        },
        Qt::QueuedConnection);
    return true;
}

bool LoopbackChannel::sendText(const QString &text)
{
    return send(text.toUtf8());
}

void LoopbackChannel::_delivered(qint64 bytes)
{
    // Signals only on the crossing: with a threshold of 100, going from 150 to 90 emits, and from
    // 90 to 40 does not.
    const bool above = _buffered > _lowThreshold;
    _buffered -= bytes;
    if (above && _buffered <= _lowThreshold)
        emit bufferedAmountLow();
}

void LoopbackChannel::cut()
{
    for (LoopbackChannel *end : {this, _peer.data()}) {
        if (end && end->_open) {
            // Cleared before the signal, so a slot that calls cut() again finds this end already
            // closed.
            end->_open = false;
            emit end->closed();
        }
    }
}

LoopbackSession::Pair LoopbackSession::pair()
{
    Pair pair{std::unique_ptr<LoopbackSession>(new LoopbackSession(PeerRole::Host)),
              std::unique_ptr<LoopbackSession>(new LoopbackSession(PeerRole::Viewer))};
    pair.host->_peer = pair.viewer.get();
    pair.viewer->_peer = pair.host.get();
    return pair;
}

DataChannel *LoopbackSession::channel(const QString &label)
{
    auto found = _channels.find(label);
    if (found != _channels.end())
        return found->second.get();
    // Both ends are made at once, one on each side.
    LoopbackChannel::Pair ends = LoopbackChannel::pair(label);
    LoopbackSession *host = _role == PeerRole::Host ? this : _peer.data();
    LoopbackSession *viewer = _role == PeerRole::Host ? _peer.data() : this;
    // Taken before the moves below, which leave the pair's pointers null. If the other session is
    // gone, its end is destroyed on return and sends on this one fail.
    DataChannel *mine = _role == PeerRole::Host ? ends.host.get() : ends.viewer.get();
    if (host)
        host->_channels[label] = std::move(ends.host);
    if (viewer)
        viewer->_channels[label] = std::move(ends.viewer);
    return mine;
}

void LoopbackSession::close()
{
    for (auto &[label, channel] : _channels)
        channel->cut();
    emit closed();
}
