#include "media_library.h"

#include "live/media_engine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QList>

#include <dlfcn.h>

namespace {

struct Loaded {
    bool tried = false;
    MediaEngine *engine = nullptr;
    QString problem;
    QString path;
};

// Loaded libraries are never unloaded: GStreamer's threads and types live as long as the process.
void keep(QLibrary *library)
{
    static QList<QLibrary *> *const kept = new QList<QLibrary *>;
    kept->append(library);
}

Loaded &loaded()
{
    static Loaded state;
    return state;
}

// The folder this library (MarloxCore) was loaded from: the media library is installed beside it.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&MediaLibrary::isLoaded), &info) == 0 || !info.dli_fname)
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

// Ends the sessions still open when the application quits, with a bound on the wait: a pipeline that
// hangs in its teardown must not keep the process from ending.
constexpr int quitTeardownMs = 3000;

} // namespace

namespace MediaLibrary {

MediaEngine *engine(QString *problem)
{
    Loaded &state = loaded();
    if (!state.tried) {
        state.tried = true;
        const QString path = (state.path.isEmpty() ? ownFolder() : state.path) + QStringLiteral("/libMarloxMedia.so");
        auto *library = new QLibrary(path);
        const auto entry = library->load()
                               ? reinterpret_cast<MarloxMediaEntryPoint>(library->resolve(MARLOX_MEDIA_ENTRY_POINT))
                               : nullptr;
        if (!entry) {
            qWarning().noquote() << "[Media] cannot load" << path << ":" << library->errorString();
            state.problem = QStringLiteral("Live sessions are not installed on this desk (the media library "
                                           "is missing).");
            delete library;
        } else if (MediaEngine *engine = entry(); !engine) {
            keep(library);
            state.problem = QStringLiteral("Live sessions cannot start on this desk.");
        } else if (const QString missing = engine->problem(); !missing.isEmpty()) {
            keep(library);
            state.problem = missing;
        } else {
            keep(library);
            state.engine = engine;
            if (QCoreApplication *app = QCoreApplication::instance()) {
                QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                                 [engine] { engine->shutdown(quitTeardownMs); });
            }
        }
    }
    if (!state.engine && problem)
        *problem = state.problem;
    return state.engine;
}

bool isLoaded()
{
    return loaded().engine != nullptr;
}

void setPathForTests(const QString &path)
{
    loaded() = Loaded{.path = path};
}

} // namespace MediaLibrary
