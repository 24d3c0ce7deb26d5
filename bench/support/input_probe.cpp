#include "input_probe.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

InputProbe::InputProbe(QWidget *window)
    : _window(window)
{
    window->installEventFilter(this);
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, [this] {
        if (_pending)
            return;
        _pending = true;
        _sentAt.start();
        QCoreApplication::postEvent(_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    });
    timer->start();
}

bool InputProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::KeyPress && _pending) {
        _latencies.push_back(double(_sentAt.nsecsElapsed()) / 1e6);
        _pending = false;
    }
    return false;
}

InputProbe::Figures InputProbe::figures() const
{
    // A probe still waiting has waited at least this long: a window that stopped answering counts.
    std::vector<double> sorted = _latencies;
    if (_pending)
        sorted.push_back(double(_sentAt.nsecsElapsed()) / 1e6);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty())
        return {};
    const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
    return {.probes = sorted.size(), .median = at(0.5), .p99 = at(0.99), .worst = sorted.back()};
}
