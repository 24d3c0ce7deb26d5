#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &content);
// Where the identity file lives for the current HOME.
QString identityFilePath();
// Absolute path of a program built beside the tests (marlox_desktop, marlox-signal).
QString builtProgram(const QString &name);

} // namespace TestSupport
