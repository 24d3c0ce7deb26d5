#pragma once

// One owner for each GStreamer or GLib reference: the deleter gives it back. Nothing in the media library
// calls an unref or free function by hand.

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <memory>

namespace Gst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct PromiseUnref {
    void operator()(GstPromise *promise) const { gst_promise_unref(promise); }
};
struct MessageUnref {
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *description) const
    {
        gst_webrtc_session_description_free(description);
    }
};
struct SdpFree {
    void operator()(GstSDPMessage *message) const { gst_sdp_message_free(message); }
};
struct StructureFree {
    void operator()(GstStructure *structure) const { gst_structure_free(structure); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
struct BytesUnref {
    void operator()(GBytes *bytes) const { g_bytes_unref(bytes); }
};

// A GstObject (element, pad, bus, data channel, transceiver).
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;
// A plain GObject that is not a GstObject (libnice's agent).
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;
using Promise = std::unique_ptr<GstPromise, PromiseUnref>;
using Message = std::unique_ptr<GstMessage, MessageUnref>;
using Description = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;
using Sdp = std::unique_ptr<GstSDPMessage, SdpFree>;
using Structure = std::unique_ptr<GstStructure, StructureFree>;
using Text = std::unique_ptr<gchar, GFree>;
using Error = std::unique_ptr<GError, ErrorFree>;
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

// A new reference to an object someone else holds.
template <typename T> Ref<T> addRef(T *object)
{
    return Ref<T>(object ? static_cast<T *>(gst_object_ref(object)) : nullptr);
}

} // namespace Gst
