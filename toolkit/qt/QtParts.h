#pragma once

// What the Qt backend's files share: the text conversion at its edge, the
// form's state, which its controls sit in, and the end of the icons.

#include <QApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

#include "Backend.h"
#include "Forms.h"
#include "QtWindow.h"
#include "TitleStrip.h"

namespace tk {

// Code page 932 to Qt; a lone CR breaks the line, as in Windows boxes.
QString ToQt(const std::string& cp932);

struct TForm::Impl {
    explicit Impl(TForm& owner) : Owner(owner)
    {
        // No frame from the window manager: the window draws its own title
        // strip, so its outer size is the widget's to the pixel.
        Widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        Widget.setAttribute(Qt::WA_DeleteOnClose, false);
        Widget.OnCloseRequest = [this] { Application->DispatchEvent(Owner, [this] { Owner.Close(); }); };
        Widget.OnGeometryEvent = [this] { SyncFromUser(); };
        // The window manager sizes the window through a drag it alone
        // sees the end of: the drag counts as over once the size has
        // kept still for a moment.
        ResizeSettled.setSingleShot(true);
        ResizeSettled.setInterval(kResizeSettleMilliseconds);
        QObject::connect(&ResizeSettled, &QTimer::timeout, &Widget,
                         [this] { Application->DispatchEvent(Owner, Owner.OnUserResized); });
        Widget.setWindowIcon(QApplication::windowIcon());
        WatchScreens();
    }

    static constexpr int kResizeSettleMilliseconds = 250;

    TForm& Owner;
    TQtWindow Widget;
    QTimer ResizeSettled;
    TTitleStrip Strip{Widget};
    std::string Caption;
    common::TTabOrder<QWidget*> TabOrder;

    int Left = 0;
    int Top = 0;
    int OuterWidth = 0;
    int OuterHeight = 0;

    // See TForm::Scaled.
    [[nodiscard]] int Covering(int length) const
    {
        const qreal ratio = Widget.devicePixelRatioF();
        const qreal devicePixels = std::round(length * ratio);
        // Less a hair, so that a whole quotient stays whole.
        return static_cast<int>(std::ceil(devicePixels / ratio - 1e-6));
    }

    void ApplySize()
    {
        // The strip always shows, however far the lower edge is dragged up.
        const TSizeLimits& limits = Owner.Constraints();
        const int lowest = std::max(limits.MinHeight, kTitleStripHeight);
        Widget.setMinimumSize(std::max(0, limits.MinWidth), lowest);
        Widget.setMaximumSize(limits.MaxWidth > 0 ? limits.MaxWidth : QWIDGETSIZE_MAX,
                              limits.MaxHeight > 0 ? std::max(lowest, limits.MaxHeight) : QWIDGETSIZE_MAX);
        Widget.resize(std::max(1, OuterWidth), std::max(lowest, OuterHeight));
    }

    // A drag of the window's lower edge, or of the window itself, changes
    // what the program sees.
    void SyncFromUser()
    {
        // A size the program did not set is the user's.
        if (Widget.isVisible() && (Widget.height() != OuterHeight || Widget.width() != OuterWidth)) {
            ResizeSettled.start();
        }
        OuterHeight = Widget.height();
        OuterWidth = Widget.width();
        if (Widget.isVisible()) {
            Left = Widget.pos().x();
            Top = Widget.pos().y();
        }
    }

    // Queued, so that the handler sees the screens as they are once Qt has
    // taken in the whole change.
    void WatchScreens()
    {
        auto changed = [this] { Application->DispatchEvent(Owner, Owner.OnScreensChanged); };
        auto watch = [this, changed](const QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, &Widget, changed, Qt::QueuedConnection);
            QObject::connect(screen, &QScreen::availableGeometryChanged, &Widget, changed,
                             Qt::QueuedConnection);
            QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &Widget, changed,
                             Qt::QueuedConnection);
        };
        // Onto a screen of another scale, say: checked once Qt has moved it.
        Widget.OnScreenChange = [this, changed] {
            QMetaObject::invokeMethod(&Widget, changed, Qt::QueuedConnection);
        };
        for (const QScreen* screen : QGuiApplication::screens()) watch(screen);
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        QObject::connect(
            application, &QGuiApplication::screenAdded, &Widget,
            [watch, changed](const QScreen* screen) {
                watch(screen);
                changed();
            },
            Qt::QueuedConnection);
        QObject::connect(application, &QGuiApplication::screenRemoved, &Widget, changed,
                         Qt::QueuedConnection);
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, &Widget, changed,
                         Qt::QueuedConnection);
    }

    void PlaceInTabOrder(QWidget* widget, int order)
    {
        QWidget* previous = nullptr;
        for (QWidget* next : TabOrder.Place(widget, order)) {
            if (previous != nullptr) QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
};

// The widget a control of `owner` sits in: below the title strip.
inline QWidget& ParentOf(TForm& owner) { return owner.GetImpl().Strip.ClientArea(); }

// Takes every icon away; they must go before Qt does.
void ReleaseTrayIcons();

}  // namespace tk
