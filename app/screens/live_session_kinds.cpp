#include "live_session_kinds.h"

#include "models/session_protocol.h"
#include "screens/remote_desktop/remote_desktop_host.h"
#include "screens/remote_desktop/remote_desktop_viewer.h"

#include <array>

namespace {

template <typename Content> LiveContent *make(const LiveContext &context, QWidget *parent)
{
    return new Content(context, parent);
}

// The kinds this desk carries live. Each names what its viewer and its host show; one without a content
// keeps the placeholder, and every one of them still connects its session and its data channels.
const std::array<LiveSessionKind, 3> kinds = {{
    {SessionProtocols::all[SessionProtocols::RemoteDesktop].label, QLatin1StringView("screen"),
     make<RemoteDesktopViewer>, make<RemoteDesktopHost>},
    {SessionProtocols::all[SessionProtocols::SshTerminal].label, QLatin1StringView(), nullptr, nullptr},
    {SessionProtocols::all[SessionProtocols::SftpFileTransfer].label, QLatin1StringView(), nullptr, nullptr},
}};

std::span<const LiveSessionKind> &current()
{
    static std::span<const LiveSessionKind> table = kinds;
    return table;
}

} // namespace

namespace LiveSessionKinds {

std::span<const LiveSessionKind> all()
{
    return current();
}

void replaceForTests(std::span<const LiveSessionKind> replacement)
{
    current() = replacement.empty() ? std::span<const LiveSessionKind>(kinds) : replacement;
}

const LiveSessionKind *find(const QString &protocol)
{
    for (const LiveSessionKind &kind : current()) {
        if (protocol == kind.protocol)
            return &kind;
    }
    return nullptr;
}

} // namespace LiveSessionKinds
