#include "test_support.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QString identityFilePath()
{
    const QString home = qEnvironmentVariableIsSet("HOME") ? qEnvironmentVariable("HOME") : QDir::currentPath();
    return home + QStringLiteral("/Marlox/identity.json");
}

QString builtProgram(const QString &name)
{
    return QStringLiteral(MARLOX_BIN_DIR) + QLatin1Char('/') + name;
}

} // namespace TestSupport
