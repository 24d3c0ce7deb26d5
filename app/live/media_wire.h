#pragma once

// The messages of a live session. Two wires, each with one reader and one writer here:
// - negotiation, relayed by the signaling server between the two parties of a live call: "ready" (this
//   desk's wire version and what it can do), "offer" and "answer" (an SDP in "sdp"), "candidate" (one
//   trickled ICE candidate in "candidate", its media line in "sdpMLineIndex"). Each carries the session ID
//   and the sending desk's ID ("from").
// - the session's own "control" data channel: round-trip probes ("ping"/"pong").
// No sockets and no GStreamer here (QtCore and nlohmann only), so both readers are tested and fuzzed alone.

#include "core_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace MediaWire {

using Json = nlohmann::ordered_json;

// The version this desk writes. A reader takes any version from 1 on and reads the members it knows.
inline constexpr int version = 1;
// No negotiation message this desk writes is larger, well under the signaling server's 64 KiB bound; a
// received one that is larger is malformed.
inline constexpr qsizetype maxMessageBytes = 32 * 1024;
// Media lines a session may have (bundled: a handful); a candidate for a line past this is malformed.
inline constexpr int maxMLineIndex = 63;
// Capability words in "can" that a reader keeps, and the longest word.
inline constexpr int maxCapabilities = 32;
inline constexpr int maxCapabilityLength = 64;

enum class Kind {
    Ignored,   // not a negotiation message this desk reads ("input", or no "type")
    Malformed, // `error` says why
    Ready,
    Offer,
    Answer,
    Candidate,
};

struct Message {
    Kind kind = Kind::Ignored;
    QString error;
    // Set whenever the message names them as text, even when it is malformed otherwise, so that a
    // message for another session is told apart from a broken one of this session.
    QString sessionId;
    QString from;
    int version = 0;        // Ready
    QStringList can;        // Ready: what the sender can do
    QString sdp;            // Offer, Answer
    QString candidate;      // Candidate
    int sdpMLineIndex = -1; // Candidate
};

MARLOX_CORE_EXPORT Message read(const Json &object);

MARLOX_CORE_EXPORT Json ready(const QString &sessionId, const QString &from, const QStringList &can);
MARLOX_CORE_EXPORT Json offer(const QString &sessionId, const QString &from, const QString &sdp);
MARLOX_CORE_EXPORT Json answer(const QString &sessionId, const QString &from, const QString &sdp);
MARLOX_CORE_EXPORT Json candidate(const QString &sessionId, const QString &from, int sdpMLineIndex,
                                  const QString &candidate);
// Whether the written message fits the bound (an SDP of an unusual size may not).
MARLOX_CORE_EXPORT bool fits(const Json &message);

// The "control" channel: {"type":"ping","seq":N,"version":1} and {"type":"pong","seq":N,"version":1}.
enum class ControlKind { Malformed, Ping, Pong };
struct ControlMessage {
    ControlKind kind = ControlKind::Malformed;
    qint64 seq = 0;
};
inline constexpr qsizetype maxControlBytes = 256;
MARLOX_CORE_EXPORT ControlMessage readControl(const QByteArray &text);
MARLOX_CORE_EXPORT QByteArray ping(qint64 seq);
MARLOX_CORE_EXPORT QByteArray pong(qint64 seq);

} // namespace MediaWire
