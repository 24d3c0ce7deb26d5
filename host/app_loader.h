#pragma once

#include <QString>

class QWidget;

// The App library, loaded once from the program's own folder and kept for the life of the process (the
// window's content lives in it). Each function returns nothing or false, with one sentence for the user in
// error, when App cannot be loaded or lacks what is asked.

// Loads App and checks its entry point.
bool loadAppLibrary(QString *error);

// Runs App's entry point: loads the identity and returns the root of the window's content, built as a
// child of `window`.
QWidget *loadApplication(QWidget *window, QString *error);

// Where this user's identity file lives, as App finds it; "" on failure.
QString appIdentityFile(QString *error);

// Hands a link to the content that loadApplication returned.
void openAppLink(QWidget *root, const QString &link);
