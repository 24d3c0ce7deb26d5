#pragma once

#include "live/peer_session.h"
#include "live/screen_share.h"

#include <QHash>
#include <QList>
#include <QPointer>

// Stand-ins for the media library's peer session, for tests of what a kind's content does with it: channels
// that record what is sent and let the test deliver what the other desk sends, and branches the test
// provides. Nothing here negotiates or carries anything.
class FakeChannel : public DataChannel {
    Q_OBJECT

public:
    FakeChannel(const QString &label, QObject *parent)
        : DataChannel(parent)
        , _label(label)
    {}

    QString label() const override { return _label; }
    bool isOpen() const override { return _open; }
    bool send(const QByteArray &bytes) override
    {
        if (!_open)
            return false;
        sentBytes << bytes;
        return true;
    }
    bool sendText(const QString &text) override
    {
        if (!_open)
            return false;
        sentTexts << text;
        return true;
    }
    qint64 bufferedAmount() const override { return 0; }
    void setLowThreshold(qint64) override {}

    void open()
    {
        _open = true;
        emit opened();
    }
    // The other desk sent this.
    void deliverText(const QString &text) { emit textReceived(text); }
    void deliverBytes(const QByteArray &bytes) { emit received(bytes); }

    QStringList sentTexts;
    QList<QByteArray> sentBytes;

private:
    QString _label;
    bool _open = false;
};

class FakePeerSession : public PeerSession {
    Q_OBJECT

public:
    explicit FakePeerSession(PeerRole role, QObject *parent = nullptr)
        : PeerSession(parent)
        , _role(role)
    {}

    PeerRole role() const override { return _role; }
    State state() const override { return State::Connected; }
    void start() override {}
    bool setRemoteDescription(const QString &, const QString &) override { return true; }
    void addRemoteCandidate(int, const QString &) override {}
    DataChannel *channel(const QString &label) override
    {
        if (!_channels.contains(label))
            _channels.insert(label, new FakeChannel(label, this));
        return _channels.value(label);
    }
    QObject *branch(const QString &name) const override { return _branches.value(name); }
    void close() override { emit closed(); }

    FakeChannel *fakeChannel(const QString &label) { return static_cast<FakeChannel *>(channel(label)); }
    void setBranch(const QString &name, QObject *face) { _branches.insert(name, face); }

private:
    PeerRole _role;
    QHash<QString, FakeChannel *> _channels;
    QHash<QString, QPointer<QObject>> _branches;
};

// The host's screen branch as the content sees it: records the events it is asked to inject.
class FakeScreenShare : public ScreenShare {
    Q_OBJECT

public:
    using ScreenShare::ScreenShare;

    QString problem() const override { return shareProblem; }
    QSize screenSize() const override { return {1280, 800}; }
    int framesPerSecond() const override { return 30; }
    QString controlProblem() const override { return {}; }
    void inject(const InputWire::Event &event) override { injected << event; }
    void releaseAll() override { ++releases; }

    void startCapturing() { emit capturing(screenSize()); }

    QString shareProblem;
    QList<InputWire::Event> injected;
    int releases = 0;
};
