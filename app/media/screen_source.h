#pragma once

#include "media/gst_ref.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class X11ScreenCapture;

// A live GStreamer source of the X screen that sends a picture when the screen changed, not on a clock: a
// change is captured as soon as the encoder has taken the picture before (at most one change every
// minFrameIntervalMs), only the changed parts are read and converted, and a screen that shows nothing new
// sends nothing. Once the screen stopped changing, the same picture goes out again (every
// stillRepeatIntervalMs, at most stillRepeats times, until settle() says the encoder has nothing left to
// add): the encoder's rate control spends on them the bits it saved, so the still screen is refined to
// near its true colours. Output: 4:4:4 video (Y444, full range, BT.709) at the screen's
// size, timestamped when captured.
namespace ScreenSource {

struct Counters {
    std::atomic<uint64_t> frames{0};
};

inline constexpr int minFrameIntervalMs = 12;
inline constexpr int stillRepeats = 30;
inline constexpr int stillRepeatIntervalMs = 40;

// Told on the streaming thread, before the picture it concerns goes out, whether the pictures now refine a
// still screen (true) or carry changes (false): the encoder may spend more on the first.
using Refining = std::function<void(bool refining)>;

// The element, over an X screen already opened (the capture's connection is used by the element's
// streaming thread from then on).
GstElement *create(std::unique_ptr<X11ScreenCapture> capture, std::shared_ptr<Counters> counters,
                   Refining refining = {});
// Any thread: the next picture goes out now, changed or not (the encoder was asked for a keyframe).
void requestFrame(GstElement *source);
// Any thread: the still screen is as sharp as the encoder makes it (its repeats came out empty): no more
// repeats until the next change.
void settle(GstElement *source);

} // namespace ScreenSource
