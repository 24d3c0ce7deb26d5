#pragma once

#include "live/files/file_wire.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The small questions of a live file session, each a dialog in the main window above the session.
namespace FilesDialogs {

// A name for a new folder or a rename; `done` gets it once confirmed, never an empty one.
void askName(QWidget *context, const QString &title, const QString &subtitle, const QString &initial,
             const QString &confirm, std::function<void(const QString &name)> done);
// A yes-or-no question; `done` runs on yes.
void confirm(QWidget *context, const QString &title, const QString &subtitle, const QString &confirm,
             std::function<void()> done);
// A file's name is taken where it goes: Keep Both, Replace or Skip (nullopt), and whether the same goes for
// the other files. Closing the dialog skips the file.
void askCollision(QWidget *context, const QString &name, const QString &where,
                  std::function<void(std::optional<FileWire::Collision> rule, bool forAll)> done);

} // namespace FilesDialogs
