/*
 * Joins two peer sessions in one process by handing each one's description and candidates straight
 * to the other. create() connects the handlers before connectWith() starts the sessions, so
 * nothing they emit after starting is missed; openChannel() then runs the event loop until both
 * ends are open. The handlers hold `this`, so the pair must not move while its sessions can still
 * signal.
 */
#include "session_pair.h"

#include <QTest>

bool SessionPair::create(MediaEngine *engine, const PeerSessionConfig &hostConfig,
                         const PeerSessionConfig &viewerConfig)
{
    host = engine->createSession(hostConfig, owner.get());
    viewer = engine->createSession(viewerConfig, owner.get());
    if (!host || !viewer)
        return false;
    // The receiving session is the context object, so the connection ends with it and the handler
    // never calls through a null `viewer`.
    QObject::connect(host, &PeerSession::localDescription, viewer,
                     [this](const QString &type, const QString &sdp) { viewer->setRemoteDescription(type, sdp); });
    QObject::connect(viewer, &PeerSession::localDescription, host,
                     [this](const QString &type, const QString &sdp) { host->setRemoteDescription(type, sdp); });
    QObject::connect(host, &PeerSession::localCandidate, viewer, [this](int mline, const QString &candidate) {
        hostCandidates << candidate;
        viewer->addRemoteCandidate(mline, candidate);
    });
    QObject::connect(viewer, &PeerSession::localCandidate, host, [this](int mline, const QString &candidate) {
        viewerCandidates << candidate;
        host->addRemoteCandidate(mline, candidate);
    });
    return true;
}

void SessionPair::close()
{
    // A session that was not created is null, so close() also suits a pair whose create() failed.
    if (host)
        host->close();
    if (viewer)
        viewer->close();
    owner.reset();
}

ChannelPair openChannel(SessionPair &pair, const QString &label)
{
    ChannelPair channels{pair.host->channel(label), pair.viewer->channel(label)};
    if (!QTest::qWaitFor([&] { return channels.host->isOpen() && channels.viewer->isOpen(); }, sessionConnectMs))
        return {};
    return channels;
}

bool connectWith(SessionPair &pair, MediaEngine *engine, const QString &label, PeerSessionConfig hostConfig,
                 PeerSessionConfig viewerConfig)
{
    hostConfig.role = PeerRole::Host;
    viewerConfig.role = PeerRole::Viewer;
    if (!pair.create(engine, hostConfig, viewerConfig))
        return false;
    pair.host->channel(label);
    pair.host->start();
    pair.viewer->start();
    return openChannel(pair, label).host != nullptr;
}
