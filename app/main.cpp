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
#include <QVBoxLayout>

MarloxDesktopApp::MarloxDesktopApp(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marloxDesktopApp"));
    // One locale and one theme for the whole program; there is no switching.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        AppTheme::apply(*app);
        // Before the event loop runs, Qt does not pass a new application font on to widgets that exist
        // already (the window this content is made in, and this widget): given here, it reaches the
        // whole content, which otherwise measures itself in the platform's default face.
        setFont(QApplication::font());
    }
    QGuiApplication::setApplicationDisplayName(QString());
    setWindowTitle(title());
    if (parent)
        window()->setWindowTitle(title());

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

QWidget *marlox_app_main(QWidget *window)
{
    // The identity is read (and on a first run created) before the first frame, so every screen can
    // read the desk ID at once. It swallows its own failures.
    DeviceIdentity::instance().load();
    return new MarloxDesktopApp(window);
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
