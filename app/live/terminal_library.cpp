/*
 * Resolves the library's entry point on the first create() and keeps it in a function-local static
 * for the life of the process. Later calls go through that stored pointer, and isLoaded() only
 * looks at it, so asking never causes a load.
 */
#include "terminal_library.h"

#include "live/terminal_emulator.h"
#include "services/core_library.h"

#include <QDebug>
#include <QLibrary>

namespace TerminalLibrary {

namespace {

// Loaded once and never unloaded, as the other libraries MarloxCore loads.
QLibrary &library()
{
    static QLibrary loaded;
    return loaded;
}

MarloxTerminalEntryPoint &entry()
{
    static MarloxTerminalEntryPoint point = nullptr;
    return point;
}

} // namespace

TerminalEmulator *create(int rows, int columns, int scrollbackLines, QString *problem)
{
    static bool tried = false;
    // Set before the attempt, so a failure is logged once and not tried again; later calls still
    // fill in `problem`.
    if (!tried) {
        tried = true;
        library().setFileName(CoreLibrary::folder() + QStringLiteral("/libMarloxTerminal.so"));
        // A library that loads but lacks the symbol leaves a null pointer as well, and is then
        // treated like a missing one.
        entry() = library().load()
                      ? reinterpret_cast<MarloxTerminalEntryPoint>(library().resolve(MARLOX_TERMINAL_ENTRY_POINT))
                      : nullptr;
        if (!entry())
            qWarning().noquote() << "[Terminal] cannot load" << library().fileName() << ":" << library().errorString();
    }
    if (!entry()) {
        if (problem)
            *problem = QStringLiteral("Live terminals are not installed on this desk (the terminal library is "
                                      "missing).");
        return nullptr;
    }
    return entry()(rows, columns, scrollbackLines);
}

bool isLoaded()
{
    return entry() != nullptr;
}

} // namespace TerminalLibrary
