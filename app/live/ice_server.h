#pragma once

#include "core_export.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

// One STUN or TURN server as the signaling server hands it out ("iceServers" of "registered",
// "incoming-call" and "call-accepted"), in the shape browsers know: its URIs and, for TURN, the
// time-limited user name and password.
struct IceServer {
    QStringList urls;
    QString username;
    QString credential;

    bool operator==(const IceServer &) const = default;
};
Q_DECLARE_METATYPE(IceServer)

namespace IceServers {

// The servers of an "iceServers" value. The member is an addition that older desks do not know, so it
// never makes a message invalid: entries that are not of the expected shape, and URIs that are not stun:,
// turn: or turns: (webrtcbin has no STUN over TLS), are left out.
MARLOX_CORE_EXPORT QList<IceServer> read(const nlohmann::ordered_json &value);

// The form webrtcbin takes for one URI of `server`: "stun://host:port" for STUN; for TURN
// "turn://user:password@host:port?transport=udp" (turns:// likewise) with user and password
// percent-escaped, the ":" of a time-limited user name included. Empty when the URI cannot be used.
MARLOX_CORE_EXPORT QString webrtcUri(const IceServer &server, const QString &url);

} // namespace IceServers
