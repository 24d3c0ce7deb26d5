#pragma once

#include "app_export.h"
#include "live/peer_session.h"

#include <QWidget>

class LiveCall;

// What a live call hands to its kind's content (live_session_kinds.h).
struct LiveContext {
    LiveCall *call;     // negotiation state, round-trip time (roundTripChanged)
    QString targetName; // the other side's display name
    bool isHost;
};

// The content of the live view box for one kind of live session, on one side of the call (the viewer's
// remote screen, the host's sharing controls, a terminal, a file browser). The remote session dialog
// creates it when the call goes live and keeps the specified placeholder in the box until the content
// says it is ready.
class MARLOX_APP_EXPORT LiveContent : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The peer session exists and has not negotiated yet: the place to take data channels
    // (session->channel(label)) and media branches (session->branch(name)). Called once.
    virtual void attach(PeerSession *session) = 0;

signals:
    // The content has something to show (for the screen: its first picture): it replaces the placeholder.
    void ready();
    // Figures measured by the content while its stream runs: the statistics chip shows them in place of
    // its fixed "12 ms · 60 FPS". Figures with a value missing bring the fixed text back.
    void figuresChanged(const SessionStatistics &figures);
};
