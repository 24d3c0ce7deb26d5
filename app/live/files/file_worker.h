#pragma once

#include "core_export.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// The way back from the worker to one object on the UI thread. A job posts its answer through the gate; the
// object closes the gate first thing in its destructor, so an answer never reaches an object that is gone
// (answers already posted go with the object). The mutex guards the gate only.
class MARLOX_CORE_EXPORT ReplyGate {
public:
    explicit ReplyGate(QObject *target)
        : _target(target)
    {}
    static std::shared_ptr<ReplyGate> to(QObject *target) { return std::make_shared<ReplyGate>(target); }

    template <typename Answer> void post(Answer &&answer)
    {
        std::lock_guard lock(_mutex);
        if (_target)
            QMetaObject::invokeMethod(_target, std::forward<Answer>(answer), Qt::QueuedConnection);
    }
    void close()
    {
        std::lock_guard lock(_mutex);
        _target = nullptr;
    }

private:
    std::mutex _mutex;
    QObject *_target;
};

// The thread that reads, writes and hashes for one side of a file session, so the UI thread never waits on
// a disk. Jobs run one after another, in the order given. A job's state lives in what the job holds (a
// shared state that only jobs touch); its answer goes back through the ReplyGate of the object that asked.
class MARLOX_CORE_EXPORT FileWorker : public QObject {
    Q_OBJECT

public:
    explicit FileWorker(QObject *parent = nullptr);
    // Stops the jobs that are left (a long one sees stopping() and ends early) and waits for the thread a
    // short while; one stuck on a disk that does not answer finishes by itself later.
    ~FileWorker() override;

    void run(std::function<void()> job);
    // Set when the worker is going: long jobs end early.
    const std::atomic<bool> &stopping() const { return *_stopping; }
    std::shared_ptr<const std::atomic<bool>> stopFlag() const { return _stopping; }

private:
    std::shared_ptr<std::atomic<bool>> _stopping = std::make_shared<std::atomic<bool>>(false);
    QThread *_thread;
    QObject *_runner;
};
