#pragma once

// What crosses the connection to the signaling server: the URL that connects and registers this desk,
// the messages the client accepts and the four it sends. No sockets here (QtCore and nlohmann only), so
// the parser can be tested and fuzzed on its own.

#include "core_export.h"
#include "live/ice_server.h"
#include "models/call_events.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

using JsonObject = nlohmann::ordered_json;

namespace SignalingProtocol {

// The host counts as local (plain ws unless the port is 443): "localhost" exactly, or a text that begins
// with "127.", "192." or "10.".
bool isLocalHost(const QString &host);

// One URI component: every UTF-8 byte as %XX except letters, digits and - _ . ! ~ * ' ( ).
MARLOX_CORE_EXPORT QByteArray encodeComponent(const QString &text);

// The connection URL: scheme, host (unencoded), port suffix, /desktop and the registration query.
MARLOX_CORE_EXPORT QString buildUrl(const QString &host, qint64 port, const QString &deskId, const QString &deviceName);

// Desk IDs are typed with spaces for reading ("824 631 908"); the wire carries them without.
QString removeSpaces(const QString &text);

enum class MessageKind {
    Ignored,   // no "type", or a type the client does not handle: dropped without a word
    Malformed, // dropped; `error` says why
    Registered,
    IncomingCall,
    Calling,
    CallAccepted,
    CallRejected,
    CallError,
    CallEnded,
    Media, // offer, answer, candidate, input, ready
};

struct ReceivedMessage {
    MessageKind kind = MessageKind::Ignored;
    QString error;               // Malformed: the description for the log
    QString text;                // CallRejected: reason; CallError: message; CallEnded: session ID
    QString deskId;              // Registered: "deskId" in plain text form, "null" when absent
    QString totalOnline;         // Registered: "totalOnline" likewise
    IncomingCall incomingCall;   // IncomingCall
    CallingStatus callingStatus; // Calling
    JsonObject object;           // CallAccepted, Media: the received object unchanged
    // Registered, IncomingCall, CallAccepted: the "iceServers" member, when the server sent one (for
    // "registered", an empty optional means the server did not: it relays no media negotiation).
    std::optional<QList<IceServer>> iceServers;
};

// Bounds on the shape of a received message, checked before it is parsed; a message past one is
// malformed. Parsing or copying a value nested hundreds of thousands of levels deep exhausts the stack,
// and the member lookup of an order-keeping object is linear, so a megabyte of distinct keys takes tens
// of seconds to parse. No message of the protocol comes near either bound.
inline constexpr int maxNestingDepth = 64;
inline constexpr int maxMembers = 1024;

// Reads the content of one text frame (UTF-8).
MARLOX_CORE_EXPORT ReceivedMessage parseMessage(const QByteArray &utf8);
// A binary frame carries no message of the protocol; it is dropped like malformed text.
MARLOX_CORE_EXPORT ReceivedMessage binaryFrame();

// The member's value as the log shows it: a string without quotes, null when absent, other values as
// compact JSON.
QString plainText(const JsonObject &value);

MARLOX_CORE_EXPORT JsonObject callRequest(const QString &targetDeskId, const QString &callerDeskId,
                                          const QString &callerName, const QString &protocol);
MARLOX_CORE_EXPORT JsonObject callAccepted(const QString &sessionId);
MARLOX_CORE_EXPORT JsonObject callRejected(const QString &sessionId);
MARLOX_CORE_EXPORT JsonObject hangup(const QString &sessionId);

// Compact JSON, members in insertion order. Throws nlohmann::json::exception when a string is not
// valid UTF-8.
MARLOX_CORE_EXPORT QByteArray encode(const JsonObject &message);

} // namespace SignalingProtocol
