/*
 * Times a window's event loop from inside its own thread. A 1 ms timer posts a key press once one
 * is due, and an event filter on the window records the wait when the press arrives, then sets the
 * next due time. The pending flag keeps a single probe in flight.
 */
#include "input_probe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Between one answer and the next probe.
constexpr qint64 interval = 10 * 1000 * 1000;

} // namespace

InputProbe::InputProbe(QWidget *window)
    : _window(window)
{
    window->installEventFilter(this);
    _clock.start();
    _dueAt = _clock.nsecsElapsed() + interval;
    auto *timer = new QTimer(this);
    timer->setInterval(1);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this] {
        if (_pending || _clock.nsecsElapsed() < _dueAt)
            return;
        _pending = true;
        QCoreApplication::postEvent(_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    });
    timer->start();
}

bool InputProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::KeyPress && _pending) {
        const qint64 now = _clock.nsecsElapsed();
        // Counted from the due time, not the posting: due at 10 ms and answered at 25 ms records
        // 15, and the next is due at 35.
        _latencies.push_back(double(now - _dueAt) / 1e6);
        _dueAt = now + interval;
        _pending = false;
    }
    return false;
}

InputProbe::Figures InputProbe::figures() const
{
    // A probe still waiting has waited at least this long: a window that stopped answering counts.
    std::vector<double> sorted = _latencies;
    if (_clock.nsecsElapsed() > _dueAt)
        sorted.push_back(double(_clock.nsecsElapsed() - _dueAt) / 1e6);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        return {};
    // Picks by index without interpolating: of 250 waits, the median is sorted[125] and p99 is
    // sorted[247].
    const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
    return {.probes = sorted.size(), .median = at(0.5), .p99 = at(0.99), .worst = sorted.back()};
}
