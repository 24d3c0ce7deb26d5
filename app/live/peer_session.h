#pragma once

// What the rest of the client sees of one live session's peer connection: Qt types only. The media
// library (MarloxMedia, loaded at run time) implements these classes over GStreamer's webrtcbin; nothing of
// GStreamer appears here. Every signal is emitted on the UI thread.

#include "core_export.h"
#include "live/ice_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Which end of the call this desk is: the host shares (its screen, shell or files) and makes the offer;
// the viewer answers.
enum class PeerRole { Host, Viewer };

struct PeerSessionConfig {
    PeerRole role = PeerRole::Viewer;
    QList<IceServer> iceServers;
    // The media branches the session carries, by name (a kind's "mediaBranches"): each is added to the
    // pipeline before the offer (see app/media/media_branch.h). Empty: data channels only.
    QStringList mediaBranches;
    // Only relayed candidates (through TURN): for tests, and for a desk that must not reveal its addresses.
    bool relayOnly = false;
};

// Measured figures of a live session; a figure that is not known is empty.
struct SessionStatistics {
    std::optional<int> roundTripMs;
    std::optional<double> framesPerSecond;
};
Q_DECLARE_METATYPE(SessionStatistics)

// One reliable, ordered data channel of a session, known by its label. Sending before it is open, or
// after it closed, fails (returns false). Back pressure: bufferedAmount() is what is queued and not yet
// sent; once it falls to the low threshold, bufferedAmountLow() is emitted.
class MARLOX_CORE_EXPORT DataChannel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString label() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool send(const QByteArray &bytes) = 0;
    virtual bool sendText(const QString &text) = 0;
    virtual qint64 bufferedAmount() const = 0;
    virtual void setLowThreshold(qint64 bytes) = 0;

    // The largest message a channel carries whole; larger ones must be cut by the sender.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

signals:
    void opened();
    void closed();
    void received(const QByteArray &bytes);
    void textReceived(const QString &text);
    void bufferedAmountLow();
};

class MARLOX_CORE_EXPORT PeerSession : public QObject {
    Q_OBJECT

public:
    enum class State { New, Connecting, Connected, Failed, Closed };
    Q_ENUM(State)

    using QObject::QObject;

    virtual PeerRole role() const = 0;
    virtual State state() const = 0;

    // Starts negotiating. The host makes its offer (localDescription); the viewer waits for one.
    virtual void start() = 0;
    // The other side's description: an offer (viewer), answered with localDescription, or the answer
    // to this side's offer (host). One that does not parse fails the call with false and changes nothing.
    virtual bool setRemoteDescription(const QString &type, const QString &sdp) = 0;
    virtual void addRemoteCandidate(int sdpMLineIndex, const QString &candidate) = 0;

    // The channel with this label. The host creates it (before its offer, or later on an open
    // connection); on the viewer the object waits for the host's channel of that label and opens with it.
    // The session owns it; the same label gives the same object.
    virtual DataChannel *channel(const QString &label) = 0;
    // The Qt-side face of a media branch named in the configuration (frames, figures), or null.
    virtual QObject *branch(const QString &name) const = 0;

    // Ends the session: the pipeline is torn down on a worker, never on the calling thread. closed()
    // follows; the object may be deleted at once.
    virtual void close() = 0;

signals:
    void localDescription(const QString &type, const QString &sdp);
    void localCandidate(int sdpMLineIndex, const QString &candidate);
    void stateChanged(PeerSession::State state);
    // The media ended for this reason, in words for the user (a missing plugin, a pipeline error, a lost
    // connection).
    void failed(const QString &message);
    void closed();
};
