#include "media_library.h"

#include "live/media_engine.h"
#include "live/side_library.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

struct Loaded {
    bool tried = false;
    MediaEngine *engine = nullptr;
    QString problem;
    QString path;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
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
        const QString path =
            (state.path.isEmpty() ? SideLibrary::folder() : state.path) + QStringLiteral("/libMarloxMedia.so");
        QString error;
        const auto entry =
            reinterpret_cast<MarloxMediaEntryPoint>(SideLibrary::resolve(path, MARLOX_MEDIA_ENTRY_POINT, &error));
        if (!entry) {
            qWarning().noquote() << "[Media] cannot load" << path << ":" << error;
            state.problem = QStringLiteral("Live sessions are not installed on this desk (the media library "
                                           "is missing).");
        } else if (MediaEngine *engine = entry(); !engine) {
            state.problem = QStringLiteral("Live sessions cannot start on this desk.");
        } else if (const QString missing = engine->problem(); !missing.isEmpty()) {
            state.problem = missing;
        } else {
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
