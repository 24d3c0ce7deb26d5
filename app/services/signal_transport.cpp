/*
 * Finds the transport library's entry point on the first call and makes each transport through it;
 * the pointer, or the text of the failure, stays in function statics for later calls.
 */
#include "signal_transport.h"

#include "services/core_library.h"

#include <QLibrary>

SignalTransport *SignalTransport::create(qint64 maxMessageBytes, QObject *parent, QString *error)
{
    // Loaded once and never unloaded: the network stack's threads and caches live as long as the process.
    static QLibrary library;
    static SignalTransportEntryPoint entry = nullptr;
    static QString problem;
    // A recorded problem rules out another attempt, so a failed load stays failed until the
    // process ends.
    if (!entry && problem.isEmpty()) {
        library.setFileName(CoreLibrary::folder() + QStringLiteral("/libMarloxSignalTransport.so"));
        entry = library.load()
                    ? reinterpret_cast<SignalTransportEntryPoint>(library.resolve(MARLOX_SIGNAL_TRANSPORT_ENTRY_POINT))
                    : nullptr;
        if (!entry) {
            problem = QStringLiteral("cannot load the signaling transport %1: %2")
                          .arg(library.fileName(), library.errorString());
        }
    }
    if (!entry) {
        *error = problem;
        return nullptr;
    }
    return entry(maxMessageBytes, parent);
}
