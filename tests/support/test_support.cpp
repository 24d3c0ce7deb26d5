#include "test_support.h"

#include <QAbstractButton>
#include <QAccessible>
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

void activate(QWidget *control, Activation how)
{
    switch (how) {
    case Activation::Click:
        QTest::mouseClick(control, Qt::LeftButton);
        break;
    case Activation::Keyboard:
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        break;
    case Activation::AccessibleAction: {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
        if (!actions) {
            QTest::qFail("the control offers no accessibility action", __FILE__, __LINE__);
            return;
        }
        const auto *button = qobject_cast<QAbstractButton *>(control);
        actions->doAction(button && button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                          : QAccessibleActionInterface::pressAction());
        break;
    }
    }
    // A press from the keyboard or an action may finish on a later turn of the event loop.
    QCoreApplication::processEvents();
}

const char *activationName(Activation how)
{
    switch (how) {
    case Activation::Click:
        return "click";
    case Activation::Keyboard:
        return "keyboard";
    case Activation::AccessibleAction:
        return "accessibility action";
    }
    return "";
}

QStringList cutOffOnTheRight(const QWidget *root, const QWidget *viewport)
{
    QStringList cut;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(viewport->window()) || widget->width() == 0)
            continue;
        const QRect inViewport(widget->mapTo(viewport->window(), QPoint(0, 0)) -
                                   viewport->mapTo(viewport->window(), QPoint(0, 0)),
                               widget->size());
        if (inViewport.right() >= viewport->width())
            cut << QStringLiteral("%1 \"%2\" (%3 > %4)")
                       .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                       .arg(inViewport.right())
                       .arg(viewport->width() - 1);
    }
    return cut;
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
