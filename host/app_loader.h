#pragma once

#include <QString>

class QWidget;

// Loads the App library from the program's own folder and runs its entry point, which builds the content
// as a child of `window`. On failure returns nullptr and fills error with one sentence for the user.
QWidget *loadApplication(QWidget *window, QString *error);
