#pragma once

#include "media/media_branch.h"

// The "screen" branch of a Remote Desktop session (media_branches.cpp).
// Host: the X screen, captured when it changes (ScreenSource), H.264 from x264enc (zerolatency, ultrafast,
// 4:4:4), RTP with NACK and PLI announced, into webrtcbin; the viewer's input goes back through XTEST. Its
// face is a ScreenShare. When the screen cannot be captured the session still runs (its data channels, the
// call) and the face says why.
// Viewer: the received H.264 through a depayloader that asks for keyframes, avdec_h264 (slice threads: frame
// threads would hold pictures back) and a conversion to 32-bit pixels, into the face's ScreenStream.
std::unique_ptr<MediaBranch> makeScreenBranch(PeerRole role);

// The encoder's bit rate (kbit/s) and its rate control buffer (ms) while the screen changes, and while the
// pictures of a still screen refine it: a higher rate lets the rate control drop its quantizer at once, a
// short buffer keeps each of those pictures small (a few dozen packets), so the refinement arrives in a
// few steps within a third of a second. Sized with bench/live_view and tst_live_screen.
inline constexpr int screenBitrateKbps = 6000;
inline constexpr int screenRateBufferMs = 500;
inline constexpr int stillBitrateKbps = 60000;
inline constexpr int stillRateBufferMs = 20;
