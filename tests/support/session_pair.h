#pragma once

#include "live/media_engine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

// A host and a viewer peer session in this process, whose descriptions and candidates the test passes
// between them as the signaling server would.
struct SessionPair {
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    QPointer<PeerSession> host;
    QPointer<PeerSession> viewer;
    QStringList hostCandidates;
    QStringList viewerCandidates;

    bool create(MediaEngine *engine, const PeerSessionConfig &hostConfig, const PeerSessionConfig &viewerConfig);
    void close();
};

// The two ends of one label, both open.
struct ChannelPair {
    DataChannel *host = nullptr;
    DataChannel *viewer = nullptr;
};

// Waits until both ends of `label` are open; empty when they do not open in time.
ChannelPair openChannel(SessionPair &pair, const QString &label);
// A connected pair whose host opened `label` before its offer. `hostConfig` and `viewerConfig` name their
// roles and media branches; the roles are set here.
bool connectWith(SessionPair &pair, MediaEngine *engine, const QString &label, PeerSessionConfig hostConfig = {},
                 PeerSessionConfig viewerConfig = {});

inline constexpr int sessionConnectMs = 20000;
