#pragma once

#include "app_export.h"

#include <QAccessible>

// Gives a painted widget class the role screen readers announce for it (a card is a group, a chip that
// only shows a state is static text), by class name, through one accessibility factory.
namespace AccessibleRole {

// Registers the role for every widget whose class (Q_OBJECT) name is `className`. Call it from the
// constructor; registering a class twice changes nothing.
MARLOX_APP_EXPORT void assign(const char *className, QAccessible::Role role);

} // namespace AccessibleRole
