#include "terminal_library.h"

#include "live/side_library.h"
#include "live/terminal_emulator.h"

#include <QDebug>

namespace {

struct Loaded {
    bool tried = false;
    MarloxTerminalEntryPoint entry = nullptr;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

} // namespace

namespace TerminalLibrary {

TerminalEmulator *create(int rows, int columns, int scrollbackLines, QString *problem)
{
    Loaded &state = loaded();
    if (!state.tried) {
        state.tried = true;
        const QString path = SideLibrary::folder() + QStringLiteral("/libMarloxTerminal.so");
        QString error;
        state.entry =
            reinterpret_cast<MarloxTerminalEntryPoint>(SideLibrary::resolve(path, MARLOX_TERMINAL_ENTRY_POINT, &error));
        if (!state.entry)
            qWarning().noquote() << "[Terminal] cannot load" << path << ":" << error;
    }
    if (!state.entry) {
        if (problem)
            *problem = QStringLiteral("Live terminals are not installed on this desk (the terminal library is "
                                      "missing).");
        return nullptr;
    }
    return state.entry(rows, columns, scrollbackLines);
}

bool isLoaded()
{
    return loaded().entry != nullptr;
}

} // namespace TerminalLibrary
