#pragma once

#include "core_export.h"

#include <QtGlobal>

// How many of the viewer's input events the host applies: a steady rate with room for a burst (a fast
// drag, a pasted word typed out), so that a flood from the other desk cannot keep this desk busy. Events
// beyond it are dropped.
class MARLOX_CORE_EXPORT InputBudget {
public:
    static constexpr int perSecond = 1000;
    static constexpr int burst = 250;

    // Whether an event at `nowMs` (a monotonic clock) fits.
    bool take(qint64 nowMs);
    // Events dropped so far.
    qint64 dropped() const { return _dropped; }

private:
    double _tokens = burst;
    qint64 _lastMs = -1;
    qint64 _dropped = 0;
};
