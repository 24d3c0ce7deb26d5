#pragma once

#include "media/gst_ref.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Tears pipelines down off the UI thread. Setting a webrtcbin pipeline to NULL waits for its streaming
// threads, its ICE agent and its DTLS connections, and once in a while it hangs: the window must never wait
// for that. A worker thread, started when a pipeline is handed over and ended when none is left, sets each
// to NULL and drops it; a watchdog logs a teardown that takes too long.
class PipelineReaper {
public:
    static PipelineReaper &instance();

    // Takes over the reference to `pipeline`.
    void retire(GstElement *pipeline);
    // Pipelines handed over and not yet gone.
    int pending();
    // Waits for every pipeline handed over to be gone, at most `timeoutMs`; false when one still is.
    bool waitIdle(int timeoutMs);

    static constexpr int watchdogMs = 5000;

private:
    PipelineReaper() = default;
    void _run();

    std::mutex _mutex;
    std::condition_variable _idle;
    struct Retired {
        Gst::Ref<GstElement> pipeline;
        std::shared_ptr<std::atomic<bool>> gone;
    };
    std::deque<Retired> _queue;
    int _pending = 0;
    bool _working = false;
};
