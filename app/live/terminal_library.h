#pragma once

#include "core_export.h"

#include <QString>

class TerminalEmulator;

// Loads the terminal library (libMarloxTerminal.so, beside the client's libraries, with libvterm) when the
// first live terminal opens, never at start-up.
namespace TerminalLibrary {

// A new emulator (the caller owns it), or null with `problem` saying why in words for the user. The library
// is loaded once; a missing one stays missing.
MARLOX_CORE_EXPORT TerminalEmulator *create(int rows, int columns, int scrollbackLines, QString *problem);
// Whether the library is loaded (the check that start-up does not load it).
MARLOX_CORE_EXPORT bool isLoaded();

} // namespace TerminalLibrary
