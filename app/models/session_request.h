#pragma once

#include <QString>

#include <optional>

// What a remote session dialog is opened with. Outgoing calls name the target and the protocol and leave
// the rest; the host side of an accepted call also carries the session ID and starts live:
//   SessionRequest{.targetName = name, .targetDeskId = id, .protocol = label}
struct SessionRequest {
    QString targetName;   // the other side's display name
    QString targetDeskId; // its desk ID as typed or received (spaces kept), or a device address
    QString protocol;     // the protocol label
    std::optional<QString> sessionId;
    bool isHost = false;          // this desk is the one being controlled
    bool alreadyAccepted = false; // start in the live view
};
