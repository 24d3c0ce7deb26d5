#include "live_session_kinds.h"

#include "models/session_protocol.h"
#include "screens/files/files_host_content.h"
#include "screens/files/files_viewer_content.h"
#include "screens/remote_desktop/remote_desktop_host.h"
#include "screens/remote_desktop/remote_desktop_viewer.h"
#include "screens/terminal/terminal_contents.h"

#include <array>

namespace {

template <typename Content> LiveContent *make(const LiveContext &context, QWidget *parent)
{
    return new Content(context, parent);
}

// The kinds this desk carries live. Each names what its viewer and its host show; a kind without content
// keeps the placeholder, and still connects its session and its data channels.
const std::array<LiveSessionKind, 3> kinds = {{
    {SessionProtocols::all[SessionProtocols::RemoteDesktop].label, QLatin1StringView("screen"),
     make<RemoteDesktopViewer>, make<RemoteDesktopHost>},
    {SessionProtocols::all[SessionProtocols::SshTerminal].label, QLatin1StringView(), &TerminalContents::viewer,
     &TerminalContents::host},
    {SessionProtocols::all[SessionProtocols::SftpFileTransfer].label, QLatin1StringView(), make<FilesViewerContent>,
     make<FilesHostContent>},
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
