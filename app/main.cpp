#include "main.h"

#include "rules/desk_link.h"
#include "screens/desktop_shell.h"
#include "screens/sections/desktops_section.h"
#include "services/device_identity.h"
#include "theme/app_theme.h"
#include "widgets/notice_host.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QVBoxLayout>

#include <thread>

MarloxDesktopApp::MarloxDesktopApp(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marloxDesktopApp"));
    // One locale and one theme for the whole program; there is no switching.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*app);
    QGuiApplication::setApplicationDisplayName(QString());
    setWindowTitle(title());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _home = new DesktopShell(this);
    layout->addWidget(_home);
}

QString MarloxDesktopApp::title()
{
    return QStringLiteral("Marlox \u2014 Connect. Monitor. Control.");
}

void MarloxDesktopApp::openLink(const QString &link)
{
    const DeskLinkResult result = DeskLinkParser::parse(link);
    if (!result.link) {
        Notice notice;
        notice.text = result.error;
        notice.background = QColor::fromRgba(AppTheme::orange);
        notice.floating = true;
        NoticeHost::show(this, notice);
        return;
    }
    _home->showSection(Section::Connect);
    if (auto *connectSection = qobject_cast<DesktopsSection *>(_home->section(Section::Connect)))
        connectSection->showDeskFromLink(result.link->deskId);
}

bool MarloxDesktopApp::event(QEvent *event)
{
    // The application names the window it is placed in.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        if (QWidget *w = window(); w != this)
            w->setWindowTitle(title());
    }
    return QWidget::event(event);
}

namespace {

// Making the first WebSocket loads the TLS backend and its default configuration, which takes tens of
// milliseconds. A worker thread does that while the window is being built, so the shell's connect()
// finds it ready. Joined at exit.
class TlsWarmUp {
public:
    TlsWarmUp()
        : _thread([] {
            QSslSocket::supportsSsl();
            QSslConfiguration::defaultConfiguration();
        })
    {}
    ~TlsWarmUp() { _thread.join(); }

private:
    std::thread _thread;
};

} // namespace

QWidget *marlox_app_main()
{
    static TlsWarmUp warmUp;
    // The identity is read (and on a first run created) before the first frame, so every screen can
    // read the desk ID at once. It swallows its own failures.
    DeviceIdentity::instance().load();
    return new MarloxDesktopApp;
}

const char *marlox_app_identity_file()
{
    static QByteArray path;
    path = DeviceIdentity::configFilePath().toUtf8();
    return path.constData();
}

void marlox_app_open_link(QWidget *root, const char *link)
{
    if (auto *app = qobject_cast<MarloxDesktopApp *>(root))
        app->openLink(QString::fromUtf8(link));
}
