#include "signal_transport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace {

// The folder this library was loaded from: the transport library is installed beside it.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&SignalTransport::create), &info) == 0 || !info.dli_fname)
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

SignalTransport *SignalTransport::create(qint64 maxMessageBytes, QObject *parent, QString *error)
{
    // Loaded once and never unloaded: the network stack's threads and caches live as long as the process.
    static QLibrary library;
    static SignalTransportEntryPoint entry = nullptr;
    static QString problem;
    if (!entry && problem.isEmpty()) {
        library.setFileName(ownFolder() + QStringLiteral("/libMarloxSignalTransport.so"));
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
