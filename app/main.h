#pragma once

#include "app_export.h"

#include <QWidget>

class DesktopShell;
class NoticeHost;

// The root of the window's content: installs the one theme and locale, names the application and holds
// the home screen, the only page. Notices and modal overlays are drawn above it in the same window.
class MARLOX_APP_EXPORT MarloxDesktopApp : public QWidget {
    Q_OBJECT

public:
    explicit MarloxDesktopApp(QWidget *parent = nullptr);

    static QString title();
    DesktopShell *home() const { return _home; }

    // A marlox:// link handed to the program: a link that names a desk puts it into the Connect section's
    // dial input and shows that section; any other text gets a notice and changes nothing. Never dials.
    void openLink(const QString &link);

protected:
    bool event(QEvent *event) override;

private:
    DesktopShell *_home;
};

extern "C" {
// The library's entry point, resolved by the host at run time: loads the identity, then builds and
// returns the root of the window's content. Runs once, on the UI thread, after QApplication exists. The
// content is built as a child of `window`, the window it goes into (when given), so that it is styled
// once: moving a built tree into a window styles all of it again.
MARLOX_APP_EXPORT QWidget *marlox_app_main(QWidget *window = nullptr);

// Where this user's identity file lives (UTF-8): the host runs one instance per identity file.
MARLOX_APP_EXPORT const char *marlox_app_identity_file();

// Opens a link (UTF-8) in the content that marlox_app_main returned.
MARLOX_APP_EXPORT void marlox_app_open_link(QWidget *root, const char *link);
}
