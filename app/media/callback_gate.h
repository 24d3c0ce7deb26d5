#pragma once

#include <QObject>

#include <glib-object.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The one way from a GStreamer thread to the UI thread. A callback copies what it needs into an event and
// posts it here; the event runs later on the target's thread, queued, in the order posted. Before a target
// is set, events wait; after close(), they are dropped. The mutex guards only the gate itself (its target
// and its waiting events), never UI state.
//
// Held by shared pointer: every GStreamer signal handler owns a share (see connect()), so a callback that
// runs while the target is being destroyed finds a closed gate, not a dangling pointer.
class CallbackGate {
public:
    using Event = std::function<void(QObject *target)>;

    static std::shared_ptr<CallbackGate> create() { return std::make_shared<CallbackGate>(); }

    void post(Event event)
    {
        std::lock_guard lock(_mutex);
        if (_closed)
            return;
        if (!_target) {
            _waiting.push_back(std::move(event));
            return;
        }
        _deliver(std::move(event));
    }

    // UI thread: events go to `target` from now on, those that waited first.
    void open(QObject *target)
    {
        std::lock_guard lock(_mutex);
        if (_closed)
            return;
        _target = target;
        for (Event &event : std::exchange(_waiting, {}))
            _deliver(std::move(event));
    }

    // UI thread, before the target goes: nothing more reaches it. Events already posted are taken back
    // with the target when it is destroyed.
    void close()
    {
        std::lock_guard lock(_mutex);
        _closed = true;
        _target = nullptr;
        _waiting.clear();
    }

    // Connects a GStreamer or GLib signal to `callback`, whose user data is this gate (a share of it).
    template <typename Callback>
    static gulong connect(gpointer instance, const char *signal, Callback callback,
                          const std::shared_ptr<CallbackGate> &gate)
    {
        return g_signal_connect_data(
            instance, signal, G_CALLBACK(callback), new std::shared_ptr<CallbackGate>(gate),
            [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<CallbackGate> *>(data); },
            GConnectFlags(0));
    }
    static CallbackGate &of(gpointer userData) { return **static_cast<std::shared_ptr<CallbackGate> *>(userData); }

private:
    void _deliver(Event event)
    {
        QObject *target = _target;
        QMetaObject::invokeMethod(
            target, [target, event = std::move(event)] { event(target); }, Qt::QueuedConnection);
    }

    std::mutex _mutex;
    QObject *_target = nullptr;
    bool _closed = false;
    std::vector<Event> _waiting;
};
