// The test helpers that press and measure widgets: built only for the tests that link App.
#include "test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <limits>

namespace TestSupport {

// Works the control in the given way, then runs the event loop once so that what the press set off
// can take effect. A missing action interface fails the test and returns before that.
void activate(QWidget *control, Activation how)
{
    switch (how) {
    case Activation::Click:
        QTest::mouseClick(control, Qt::LeftButton);
        break;
    case Activation::Keyboard:
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Space);
        break;
    case Activation::AccessibleAction: {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
        if (!actions) {
            QTest::qFail("the control offers no accessibility action", __FILE__, __LINE__);
            return;
        }
        // The control may go with its dialog once pressed.
        const QPointer<QAbstractButton> button = qobject_cast<QAbstractButton *>(control);
        // Qt offers the toggle action on a checkable button and the press action on a plain one. A
        // control that is not a QAbstractButton leaves `button` null and gets the press action.
        actions->doAction(button && button->isCheckable() ? QAccessibleActionInterface::toggleAction()
                                                          : QAccessibleActionInterface::pressAction());
        // Qt carries out the press action as an animated click, which holds the button down for a
        // moment and clicks on release. A button deleted by its own click turns the pointer null,
        // which also ends the wait.
        QTRY_VERIFY(!button || !button->isDown());
        break;
    }
    }
    // A press from the keyboard or an action may finish on a later turn of the event loop.
    QCoreApplication::processEvents();
}

const char *activationName(Activation how)
{
    switch (how) {
    case Activation::Click:
        return "click";
    case Activation::Keyboard:
        return "keyboard";
    case Activation::AccessibleAction:
        return "accessibility action";
    }
    // Reached only by a value that none of the cases names.
    return "";
}

// Lists the descendants of `root` that pass the right edge of `viewport`. Both must lie in the
// same window, through which the positions are compared. QRect::right() is the last column inside:
// in a viewport 300 wide, a widget at 200 with width 100 ends at 299 and fits, while width 101 is
// listed as "300 > 299".
QStringList cutOffOnTheRight(const QWidget *root, const QWidget *viewport)
{
    QStringList cut;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(viewport->window()) || widget->width() == 0)
            continue;
        const QRect inViewport(widget->mapTo(viewport->window(), QPoint(0, 0)) -
                                   viewport->mapTo(viewport->window(), QPoint(0, 0)),
                               widget->size());
        if (inViewport.right() >= viewport->width())
            cut << QStringLiteral("%1 \"%2\" (%3 > %4)")
                       .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
                       .arg(inViewport.right())
                       .arg(viewport->width() - 1);
    }
    return cut;
}

void settle()
{
    // Handling one event may post another, such as a layout request, so one pass is not enough.
    // Timers are not waited for.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QString accessibleName(QWidget *control)
{
    // A control without an accessible interface gives the same empty string as one without a name.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

bool turnWheel(QWidget *widget, const QPoint &at, int delta)
{
    // QApplication hands a wheel event from the window system that nobody took on to the parents; one sent
    // by code stays where it was sent, so the walk up is done here.
    const QPoint global = widget->mapToGlobal(at);
    // The window itself is tried last. The global point stays fixed and is mapped anew into each
    // widget's coordinates.
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWheelEvent wheel(w->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A new event starts out accepted, so without this a receiver that left the flag alone
        // would seem to have taken it.
        wheel.setAccepted(false);
        if (QApplication::sendEvent(w, &wheel) && wheel.isAccepted())
            return true;
    }
    return false;
}

} // namespace TestSupport

namespace TestSupport {

// Peak signal-to-noise ratio in decibels: higher means closer, and alpha is ignored. Sizes that
// differ, or null pictures, give 0. Pictures one step apart in every channel have a mean of 1 and
// give about 48.1; equal ones give infinity.
double psnr(const QImage &picture, const QImage &reference)
{
    if (picture.size() != reference.size() || picture.isNull())
        return 0;
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int red = qRed(rowA[x]) - qRed(rowB[x]);
            const int green = qGreen(rowA[x]) - qGreen(rowB[x]);
            const int blue = qBlue(rowA[x]) - qBlue(rowB[x]);
            squares += red * red + green * green + blue * blue;
        }
    }
    const double mean = squares / (3.0 * a.width() * a.height());
    return mean == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace TestSupport
