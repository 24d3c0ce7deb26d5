/*
 * Sets up HOME, the singletons and the window for a screen test, and undoes them in the reverse
 * order.
 */
#include "screen_fixture.h"

#include "services/device_identity.h"
#include "services/signaling_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QtTest>

ScreenFixture::ScreenFixture(const QSize &size)
    : _previousHome(qgetenv("HOME"))
{
    // The static initializer applies the theme once per process, at the first fixture, so a
    // QApplication must exist by then. Later fixtures reuse the theme, and the destructor leaves
    // it in place.
    static const bool themed = [] {
        AppTheme::apply(*qApp);
        return true;
    }();
    Q_UNUSED(themed);
    qputenv("HOME", _home.path().toUtf8());
    DeviceIdentity::instance().resetForTests();
    SignalingService::instance().resetForTests();
    _window = std::make_unique<QWidget>();
    _window->resize(size);
}

ScreenFixture::~ScreenFixture()
{
    // The window and whatever it opened go first, so that nothing still listens when the service resets.
    _window.reset();
    SignalingService::instance().resetForTests();
    DeviceIdentity::instance().resetForTests();
    qputenv("HOME", _previousHome);
}

bool ScreenFixture::show()
{
    _window->show();
    return QTest::qWaitForWindowExposed(_window.get());
}
