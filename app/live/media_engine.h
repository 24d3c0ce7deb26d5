#pragma once

// The entry point of the media library (libMarloxMedia.so), which the client loads with QLibrary from its
// own folder when the first live session starts (MediaLibrary). The library exports one C function,
// marlox_media_engine, which returns the process's engine.

#include "live/peer_session.h"

#include <QString>

class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    // Empty when live sessions can run here; otherwise what is missing, in words for the user.
    virtual QString problem() = 0;
    virtual PeerSession *createSession(const PeerSessionConfig &config, QObject *parent) = 0;
    // Pipelines not yet torn down (sessions alive, and those whose teardown is still running).
    virtual int pipelines() const = 0;
    // Ends every session and waits at most `timeoutMs` for their teardown; false when one is still
    // running then (the process may exit anyway).
    virtual bool shutdown(int timeoutMs) = 0;
};

#define MARLOX_MEDIA_ENTRY_POINT "marlox_media_engine"
using MarloxMediaEntryPoint = MediaEngine *(*)();
