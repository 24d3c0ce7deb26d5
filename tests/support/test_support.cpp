#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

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

void reportMissing(const char *type, const QObject *root, const QString &name, const char *file, int line)
{
    const QString where =
        root->objectName().isEmpty() ? QString::fromLatin1(root->metaObject()->className()) : root->objectName();
    const QString message = QStringLiteral("No %1 named \"%2\" below %3").arg(QLatin1String(type), name, where);
    QTest::qFail(qPrintable(message), file, line);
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
