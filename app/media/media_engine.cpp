// The entry point of libMarloxMedia.so: the engine that the client reaches through MediaLibrary.
#include "live/media_engine.h"
#include "media/pipeline_reaper.h"
#include "media/webrtc_session.h"

#include <QStringList>

#include <gst/gst.h>

namespace {

// The elements a live session needs, and the Debian package of each.
struct Needed {
    const char *element;
    const char *package;
};
// Elements may share a package; problem() names each element but lists a package once.
constexpr Needed needed[] = {
    {"webrtcbin", "gstreamer1.0-plugins-bad"},   {"nicesrc", "gstreamer1.0-nice"},
    {"dtlssrtpenc", "gstreamer1.0-plugins-bad"}, {"srtpenc", "gstreamer1.0-plugins-bad"},
    {"sctpenc", "gstreamer1.0-plugins-bad"},     {"rtpbin", "gstreamer1.0-plugins-good"},
};

// Checks GStreamer once, then makes sessions and accounts for their pipelines, both those in use
// and those still being torn down.
class GstMediaEngine final : public MediaEngine {
public:
    QString problem() override
    {
        // The first answer is kept, good or bad: a plugin installed while the program runs is not
        // noticed until it starts again.
        if (_checked)
            return _problem;
        _checked = true;
        GError *raw = nullptr;
        // GStreamer must be initialised before the factory lookups below. On failure `raw` may
        // still be null, which is why the message has a fallback text; otherwise Gst::Error frees
        // it.
        if (!gst_init_check(nullptr, nullptr, &raw)) {
            Gst::Error error(raw);
            _problem = QStringLiteral("Live sessions cannot start on this desk: GStreamer does not start (%1).")
                           .arg(QString::fromUtf8(error ? error->message : "unknown error"));
            return _problem;
        }
        QStringList missing;
        QStringList packages;
        for (const Needed &need : needed) {
            // This looks up the factory without creating an element. The lookup returns a
            // reference of its own, which Ref gives back at the end of each round.
            Gst::Ref<GstElementFactory> factory(gst_element_factory_find(need.element));
            if (factory)
                continue;
            missing << QString::fromLatin1(need.element);
            // With webrtcbin and sctpenc both missing, the text names two elements but
            // gstreamer1.0-plugins-bad only once.
            if (!packages.contains(QLatin1String(need.package)))
                packages << QString::fromLatin1(need.package);
        }
        if (!missing.isEmpty())
            _problem = QStringLiteral("Live sessions cannot start on this desk: GStreamer lacks %1 (install %2).")
                           .arg(missing.join(QStringLiteral(", ")), packages.join(QStringLiteral(" and ")));
        return _problem;
    }

    PeerSession *createSession(const PeerSessionConfig &config, QObject *parent) override
    {
        // This call also initialises GStreamer on first use, so it has to come before the session
        // is built.
        if (!problem().isEmpty())
            return nullptr;
        return new WebRtcSession(config, parent);
    }

    int pipelines() const override { return WebRtcSession::alive() + PipelineReaper::instance().pending(); }

    bool shutdown(int timeoutMs) override
    {
        // The wait covers only what the reaper holds, so sessions are closed before it. False
        // means that the time ran out with teardown still going on.
        WebRtcSession::closeAll();
        return PipelineReaper::instance().waitIdle(timeoutMs);
    }

private:
    // Until this is true, an empty _problem means only that nothing has been checked yet.
    bool _checked = false;
    QString _problem;
};

} // namespace

extern "C" __attribute__((visibility("default"))) MediaEngine *marlox_media_engine()
{
    // Never destroyed: sessions and their teardown may outlive any static destruction order.
    static GstMediaEngine *const engine = new GstMediaEngine;
    return engine;
}
