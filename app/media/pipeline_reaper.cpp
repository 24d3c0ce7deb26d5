/*
 * Stops pipelines on a worker thread, so that whoever retires one does not wait for it. retire()
 * queues the pipeline and starts a worker if none is active; _run() empties the queue one by one
 * and then ends. _mutex guards the queue, _pending and _working, and waitIdle() sleeps on _idle
 * until both say that nothing is left.
 */
#include "pipeline_reaper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <memory>
#include <thread>

PipelineReaper &PipelineReaper::instance()
{
    // Never destroyed: a worker that still runs at exit must find it.
    static PipelineReaper *const reaper = new PipelineReaper;
    return *reaper;
}

void PipelineReaper::retire(GstElement *pipeline)
{
    if (!pipeline)
        return;
    // Copied now, because the worker may free the pipeline as soon as it is queued.
    const QString name = QString::fromUtf8(GST_OBJECT_NAME(pipeline));
    // Shared by the queue entry and the watchdog, as either may outlive the other; atomic, as they
    // run on different threads.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    bool start = false;
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Retired{Gst::Ref<GstElement>(pipeline), gone});
        ++_pending;
        // Decided under the lock that _run() holds when it finds the queue empty and clears
        // _working. So no pipeline is left without a worker, and two workers never run at once.
        start = !_working;
        _working = true;
    }
    if (start) {
        // Detached: a teardown that hangs must not keep the process from exiting either.
        std::thread([this] { _run(); }).detach();
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // The watchdog: one line if this pipeline is still not gone by then.
        QTimer::singleShot(watchdogMs, app, [name, gone] {
            if (!*gone)
                qWarning().noquote() << "[Media] the teardown of" << name << "takes more than" << watchdogMs / 1000
                                     << "s; it goes on in the background";
        });
    }
}

void PipelineReaper::_run()
{
    for (;;) {
        Retired retired;
        {
            std::lock_guard lock(_mutex);
            if (_queue.empty()) {
                _working = false;
                _idle.notify_all();
                return;
            }
            retired = std::move(_queue.front());
            _queue.pop_front();
        }
        // Done outside the lock, so a slow stop does not block retire() or pending(). GStreamer
        // wants an element in the NULL state before its last reference goes.
        gst_element_set_state(retired.pipeline.get(), GST_STATE_NULL);
        retired.pipeline.reset();
        *retired.gone = true;
        {
            std::lock_guard lock(_mutex);
            // No notification is needed here: waitIdle() also waits for _working to clear, which
            // happens on the next round that finds the queue empty.
            --_pending;
        }
    }
}

int PipelineReaper::pending()
{
    std::lock_guard lock(_mutex);
    return _pending;
}

bool PipelineReaper::waitIdle(int timeoutMs)
{
    std::unique_lock lock(_mutex);
    return _idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _pending == 0 && !_working; });
}
