#include "file_worker.h"

#include <QThread>

#include <csignal>

namespace {

constexpr unsigned long stopWaitMs = 2000;

} // namespace

FileWorker::FileWorker(QObject *parent)
    : QObject(parent)
    , _thread(new QThread)
    , _runner(new QObject)
{
    // A write past the file size limit fails with EFBIG, which the copy reports, rather than ending the
    // program.
    static const bool ignored = [] { return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    Q_UNUSED(ignored);
    _thread->setObjectName(QStringLiteral("marlox-files"));
    _runner->moveToThread(_thread);
    _thread->start();
}

FileWorker::~FileWorker()
{
    // Jobs not started yet do nothing now; the one running sees the flag and ends early.
    _stopping->store(true);
    _thread->quit();
    if (_thread->wait(stopWaitMs)) {
        // The thread is gone: its object goes here, with the jobs that were still waiting.
        delete _runner;
        delete _thread;
        return;
    }
    // Stuck on a disk: the thread ends by itself, and takes its objects with it.
    QObject *runner = _runner;
    QObject::connect(_thread, &QThread::finished, _thread, [runner] { delete runner; });
    QObject::connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
}

void FileWorker::run(std::function<void()> job)
{
    QMetaObject::invokeMethod(
        _runner,
        [stopping = _stopping, job = std::move(job)] {
            if (!stopping->load())
                job();
        },
        Qt::QueuedConnection);
}
