/*
 * Sets HOME for this process and, lacking platform and DISPLAY, offscreen.
 */
#include "bench_home.h"

BenchHome::BenchHome()
{
    qputenv("HOME", _dir.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
