#pragma once

// The two call events that screens hold on to, without the JSON library the protocol parser needs.

#include <QString>

// A call that another desk places to this one.
struct IncomingCall {
    QString sessionId;
    QString callerDeskId;
    QString callerName;
    QString protocol;
};

// The outgoing call is ringing at the other desk.
struct CallingStatus {
    QString sessionId;
    QString targetDeskId;
    QString targetName;
};
