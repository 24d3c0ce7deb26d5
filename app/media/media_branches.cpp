/*
 * Keeps the table that leads from a branch's name to its maker, and the GStreamer settings that
 * video branches share. The tune functions go through setIfPresent, so they accept a null element
 * or one without the property.
 */
#include "media/media_branch.h"
#include "media/screen_branch.h"

#include <array>

// One row per media branch, by the name that kinds give in their mediaBranches.
static const std::array<BranchRow, 1> rows = {{
    {"screen", makeScreenBranch},
}};

std::span<const BranchRow> mediaBranches()
{
    return rows;
}

namespace {

void setIfPresent(GstElement *element, const char *property, gboolean value)
{
    // g_object_set warns about a property the class does not have, hence the lookup first. The
    // value is passed as a gboolean, so the property must be a boolean one.
    if (element && g_object_class_find_property(G_OBJECT_GET_CLASS(element), property))
        g_object_set(element, property, value, nullptr);
}

} // namespace

void tuneDepayloader(GstElement *depayloader)
{
    setIfPresent(depayloader, "request-keyframe", TRUE);
    setIfPresent(depayloader, "wait-for-keyframe", TRUE);
}

void tuneDecoder(GstElement *decoder)
{
    setIfPresent(decoder, "automatic-request-sync-points", TRUE);
    setIfPresent(decoder, "discard-corrupted-frames", TRUE);
}

GstCaps *videoSendCaps(const char *encodingName, int payloadType)
{
    // RTP video runs on a 90000 Hz clock. The caller owns the returned caps, and the closing
    // nullptr ends the argument list.
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "video", "encoding-name", G_TYPE_STRING,
                               encodingName, "payload", G_TYPE_INT, payloadType, "clock-rate", G_TYPE_INT, 90000,
                               "rtcp-fb-nack", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE,
                               "rtcp-fb-ccm-fir", G_TYPE_BOOLEAN, TRUE, nullptr);
}
