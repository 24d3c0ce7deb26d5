#pragma once

#include <QString>

class QWidget;

// Loads the App library from the program's own folder and runs its entry point. On failure returns
// nullptr and fills error with one sentence for the user.
QWidget *loadApplication(QString *error);
