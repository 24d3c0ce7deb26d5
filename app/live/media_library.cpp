#include "media_library.h"

#include "live/media_engine.h"
#include "services/core_library.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>
#include <QList>
#include <QPointer>

#include <chrono>
#include <future>
#include <utility>

namespace {

struct Result {
    MediaEngine *engine = nullptr;
    QString problem;
};

struct Waiter {
    QPointer<QObject> context;
    std::function<void(MediaEngine *, const QString &)> done;
};

// The state is the application thread's; only the load itself runs elsewhere, once.
struct Loaded {
    QString path;
    // Valid once a load began; ready once it ended.
    std::shared_future<Result> result;
    // The result has been taken on the application's thread (the engine's teardown is hooked to its end).
    bool published = false;
    QList<Waiter> waiting;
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

// Ends the sessions still open when the application quits, with a bound on the wait: a pipeline that
// hangs in its teardown must not keep the process from ending.
constexpr int quitTeardownMs = 3000;

// Any thread; runs once per process (or per test path).
Result loadNow(const QString &path)
{
    Result result;
    auto *library = new QLibrary(path);
    const auto entry =
        library->load() ? reinterpret_cast<MarloxMediaEntryPoint>(library->resolve(MARLOX_MEDIA_ENTRY_POINT)) : nullptr;
    if (!entry) {
        qWarning().noquote() << "[Media] cannot load" << path << ":" << library->errorString();
        result.problem = QStringLiteral("Live sessions are not installed on this desk (the media library "
                                        "is missing).");
        delete library;
        return result;
    }
    keep(library);
    MediaEngine *engine = entry();
    if (!engine)
        result.problem = QStringLiteral("Live sessions cannot start on this desk.");
    else if (QString missing = engine->problem(); !missing.isEmpty())
        result.problem = std::move(missing);
    else
        result.engine = engine;
    return result;
}

// Application thread: the load ended; its result is taken once.
const Result &publish()
{
    Loaded &state = loaded();
    const Result &result = state.result.get();
    if (!state.published) {
        state.published = true;
        if (MediaEngine *engine = result.engine; engine && QCoreApplication::instance()) {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                             [engine] { engine->shutdown(quitTeardownMs); });
        }
    }
    return result;
}

// Application thread: the load ended on its worker; everyone who waited for it hears the result.
void finished()
{
    const Result &result = publish();
    for (const Waiter &waiter : std::exchange(loaded().waiting, {})) {
        if (waiter.context)
            waiter.done(result.engine, result.problem);
    }
}

QString libraryPath()
{
    const Loaded &state = loaded();
    return (state.path.isEmpty() ? CoreLibrary::folder() : state.path) + QStringLiteral("/libMarloxMedia.so");
}

} // namespace

namespace MediaLibrary {

void load(QObject *context, std::function<void(MediaEngine *, const QString &)> done)
{
    Loaded &state = loaded();
    QCoreApplication *app = QCoreApplication::instance();
    if (!state.result.valid() && app) {
        state.result = std::async(std::launch::async, [path = libraryPath(), app] {
            Result result = loadNow(path);
            QMetaObject::invokeMethod(app, &finished, Qt::QueuedConnection);
            return result;
        });
    }
    if (state.result.valid() && state.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
        state.published) {
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done)] {
                const Result &result = loaded().result.get();
                done(result.engine, result.problem);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!state.result.valid()) {
        // No event loop to answer on: the load happens here, the answer still comes queued.
        engine(nullptr);
        load(context, std::move(done));
        return;
    }
    state.waiting.append({context, std::move(done)});
}

MediaEngine *engine(QString *problem)
{
    Loaded &state = loaded();
    if (!state.result.valid()) {
        std::promise<Result> here;
        here.set_value(loadNow(libraryPath()));
        state.result = here.get_future().share();
    }
    const Result &result = publish();
    if (!result.engine && problem)
        *problem = result.problem;
    return result.engine;
}

bool isLoaded()
{
    const Loaded &state = loaded();
    return state.published && state.result.get().engine != nullptr;
}

void setPathForTests(const QString &path)
{
    Loaded &state = loaded();
    if (state.result.valid())
        state.result.wait();
    state = Loaded{.path = path};
}

} // namespace MediaLibrary
