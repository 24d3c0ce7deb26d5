#pragma once

#include "live/peer_session.h"

#include <QPointer>

#include <map>
#include <memory>

// Two ends of a data channel in one process, for the tests of what runs over a channel without a peer
// connection: a message sent on one end arrives on the other later (queued, in order), and counts in the
// sender's buffered amount until it has; bufferedAmountLow() follows as a real channel's does. Either end can
// be closed, as a connection that is lost.
class LoopbackChannel : public DataChannel {
    Q_OBJECT

public:
    struct Pair {
        std::unique_ptr<LoopbackChannel> host;
        std::unique_ptr<LoopbackChannel> viewer;
    };
    // Both ends, open.
    static Pair pair(const QString &label = QStringLiteral("files"));

    QString label() const override { return _label; }
    bool isOpen() const override { return _open; }
    bool send(const QByteArray &bytes) override;
    bool sendText(const QString &text) override;
    qint64 bufferedAmount() const override { return _buffered; }
    void setLowThreshold(qint64 bytes) override { _lowThreshold = bytes; }

    // Closes both ends, as a lost connection does.
    void cut();
    // Messages sent so far from this end.
    int sentCount() const { return _sent; }
    qint64 peakBuffered() const { return _peak; }

private:
    explicit LoopbackChannel(const QString &label);
    void _delivered(qint64 bytes);

    QString _label;
    QPointer<LoopbackChannel> _peer;
    bool _open = true;
    qint64 _buffered = 0;
    qint64 _peak = 0;
    qint64 _lowThreshold = 0;
    int _sent = 0;
};

// The two ends of a live session without a peer connection: each side's channel(label) is one end of a
// loopback pair of that label, open at once. For the tests of a kind's content (attach() takes a session).
class LoopbackSession : public PeerSession {
    Q_OBJECT

public:
    struct Pair {
        std::unique_ptr<LoopbackSession> host;
        std::unique_ptr<LoopbackSession> viewer;
    };
    static Pair pair();

    PeerRole role() const override { return _role; }
    State state() const override { return State::Connected; }
    void start() override {}
    bool setRemoteDescription(const QString &, const QString &) override { return true; }
    void addRemoteCandidate(int, const QString &) override {}
    DataChannel *channel(const QString &label) override;
    QObject *branch(const QString &) const override { return nullptr; }
    void close() override;

private:
    explicit LoopbackSession(PeerRole role)
        : _role(role)
    {}

    PeerRole _role;
    QPointer<LoopbackSession> _peer;
    std::map<QString, std::unique_ptr<LoopbackChannel>> _channels;
};
