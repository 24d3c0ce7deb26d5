/*
 * Keeps a table from class name to role: assign() fills it, and byRole() reads it when Qt asks for
 * an object's accessible interface.
 */
#include "accessible_role.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

QHash<QString, QAccessible::Role> &roles()
{
    static QHash<QString, QAccessible::Role> table;
    return table;
}

QAccessibleInterface *byRole(const QString &className, QObject *object)
{
    const auto found = roles().constFind(className);
    // Null tells Qt that this factory has nothing for the class.
    if (found == roles().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *found);
}

} // namespace

namespace AccessibleRole {

void assign(const char *className, QAccessible::Role role)
{
    // The static initialiser runs once, so repeated calls install a single factory.
    static const bool installed = [] {
        QAccessible::installFactory(byRole);
        return true;
    }();
    Q_UNUSED(installed);
    roles().insert(QString::fromLatin1(className), role);
}

} // namespace AccessibleRole
