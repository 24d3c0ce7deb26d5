#pragma once

#include <QString>

class PeerSession;
class QWidget;

// Joins this desk's clipboard to the other desk's over the session's "clipboard" channel, for as long as
// `owner` lives: a text copied here goes over, a text copied there is put on the clipboard here, and a text
// too large to send is said once in a notice on `owner`, naming `targetName`.
void bridgeClipboard(PeerSession *session, QWidget *owner, const QString &targetName);
