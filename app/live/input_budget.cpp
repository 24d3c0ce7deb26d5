#include "input_budget.h"

#include <algorithm>

bool InputBudget::take(qint64 nowMs)
{
    if (_lastMs >= 0)
        _tokens = std::min<double>(burst, _tokens + double(std::max<qint64>(0, nowMs - _lastMs)) * perSecond / 1000.0);
    _lastMs = nowMs;
    if (_tokens < 1) {
        ++_dropped;
        return false;
    }
    _tokens -= 1;
    return true;
}
