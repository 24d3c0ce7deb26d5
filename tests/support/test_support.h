#pragma once

#include <QByteArray>
#include <QString>

#ifdef MARLOX_TEST_WIDGETS
#include <QWidget>
#endif

namespace TestSupport {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &content);
// Where the identity file lives for the current HOME.
QString identityFilePath();
// Absolute path of a program built beside the tests (marlox_desktop, marlox-signal).
QString builtProgram(const QString &name);

#ifdef MARLOX_TEST_WIDGETS
// The first control of type T below root whose accessible name is `name` (what a screen reader says).
template <typename T> T *findByAccessibleName(const QWidget *root, const QString &name)
{
    for (T *control : root->findChildren<T *>()) {
        if (control->accessibleName() == name)
            return control;
    }
    return nullptr;
}
#endif

} // namespace TestSupport
