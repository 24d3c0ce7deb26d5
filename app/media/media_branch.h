#pragma once

// How a kind of live session adds media to the peer session: a branch of the pipeline, known by name
// (PeerSessionConfig::mediaBranches, filled from the kind's row in app/screens/live_session_kinds.cpp). The
// table of branches is media_branches.cpp: one row per branch, a name and a maker.
//
// A branch on the host typically adds a capture, an encoder and a payloader whose source pad is linked to
// a request sink pad of webrtcbin ("sink_%u"); on the viewer it takes the pad webrtcbin adds for the
// received stream and decodes it. Both happen before the offer (host) or the answer (viewer): attach() is
// called on the UI thread before the pipeline plays, and takeIncomingPad() on a streaming
// thread.

#include "live/peer_session.h"
#include "media/gst_ref.h"

#include <QObject>
#include <QString>

#include <memory>
#include <span>

struct BranchContext {
    PeerRole role;
    GstBin *pipeline;
    GstElement *webrtc;
};

class MediaBranch {
public:
    virtual ~MediaBranch() = default;

    // Adds the branch's elements to the pipeline. False, with `problem` in words for the user, when it
    // cannot (a missing plugin, no screen to capture): the session then fails with that message.
    virtual bool attach(const BranchContext &context, QString *problem) = 0;
    // A pad of received media on webrtcbin, on a streaming thread: links it into the branch and returns
    // true, or returns false when the stream is not this branch's. Touches no UI state.
    virtual bool takeIncomingPad(const BranchContext &context, GstPad *pad)
    {
        (void)context;
        (void)pad;
        return false;
    }
    // The Qt-side face of the branch (PeerSession::branch): a QObject living on the UI thread that the
    // kind's content reads (frames, figures). Owned by the branch.
    virtual QObject *face() { return nullptr; }
};

using BranchMaker = std::unique_ptr<MediaBranch> (*)(PeerRole role);
struct BranchRow {
    const char *name;
    BranchMaker make;
};
std::span<const BranchRow> mediaBranches();

// The receive settings a video branch applies, which a desktop needs and GStreamer's defaults lack:
// a depayloader that asks for a keyframe (PLI) when it lost one and waits for it rather than showing a
// broken picture; a decoder that asks for sync points and drops corrupted frames. Each property is set when
// the element has it.
void tuneDepayloader(GstElement *depayloader);
void tuneDecoder(GstElement *decoder);
// Caps for a sending payloader's capsfilter that make webrtcbin announce NACK and PLI for the stream
// ("application/x-rtp,media=video,encoding-name=H264,payload=96" and the rtcp-fb fields).
GstCaps *videoSendCaps(const char *encodingName, int payloadType);
