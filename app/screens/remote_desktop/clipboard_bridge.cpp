/*
 * Wires the application clipboard to a ClipboardSync in both directions; the sync is a child of
 * the owner, so all three connections end with the owner.
 */
#include "clipboard_bridge.h"

#include "live/clipboard_sync.h"
#include "live/peer_session.h"
#include "widgets/notice_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

void bridgeClipboard(PeerSession *session, QWidget *owner, const QString &targetName)
{
    auto *sync = new ClipboardSync(session->channel(QStringLiteral("clipboard")), owner);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, sync,
                     [sync, clipboard] { sync->localChanged(clipboard->text()); });
    // setText makes the clipboard report a change too, so localChanged is also called for text
    // that came from the other desk.
    QObject::connect(sync, &ClipboardSync::remoteText, owner,
                     [clipboard](const QString &text) { clipboard->setText(text); });
    QObject::connect(sync, &ClipboardSync::tooLarge, owner, [owner, targetName] {
        NoticeHost::show(
            owner, Notice{.text = QStringLiteral("Clipboard text over 1 MiB is not sent to %1.").arg(targetName)});
    });
}
