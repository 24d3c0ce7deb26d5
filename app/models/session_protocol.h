#pragma once

#include <QLatin1StringView>

#include <array>

// The three kinds of session this client places. The label is what a call request carries; the dial
// panel's button shows the title and subtitle, which are not always the label ("SFTP Files" sends
// "SFTP File Transfer").
struct SessionProtocol {
    QLatin1StringView label;
    QLatin1StringView title;
    QLatin1StringView subtitle;
    QLatin1StringView icon; // Material glyph
};

namespace SessionProtocols {

enum Index { RemoteDesktop = 0, SshTerminal = 1, SftpFileTransfer = 2 };

// In the order of the dial panel's buttons.
inline constexpr std::array<SessionProtocol, 3> all = {{
    {QLatin1StringView("Remote Desktop"), QLatin1StringView("Remote Desktop"), QLatin1StringView("Windows/Mac"),
     QLatin1StringView("desktop_windows")},
    {QLatin1StringView("SSH Terminal"), QLatin1StringView("SSH Terminal"), QLatin1StringView("Linux/Unix"),
     QLatin1StringView("terminal")},
    {QLatin1StringView("SFTP File Transfer"), QLatin1StringView("SFTP Files"), QLatin1StringView("Transfer files"),
     QLatin1StringView("folder_shared")},
}};

// The label of the protocol at `index`; an index outside the table means file transfer, the last one.
inline QString labelAt(int index)
{
    return index == RemoteDesktop ? all[RemoteDesktop].label
           : index == SshTerminal ? all[SshTerminal].label
                                  : all[SftpFileTransfer].label;
}

} // namespace SessionProtocols
