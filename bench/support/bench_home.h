#pragma once

#include <QTemporaryDir>

// What every benchmark of the window starts with, before its QApplication: a home of its own for the length of
// the run (the identity file goes there), and the offscreen platform when there is no display.
class BenchHome {
public:
    BenchHome();

private:
    QTemporaryDir _dir;
};
