// The Qt backend's form: the window widget, the form's state kept in step
// with it, the window calls, the screens.

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "LinuxClock.h"
#include "NativeText.h"
#include "QtParts.h"
#include "StripLayout.h"

namespace tk {

QString ToQt(const std::string& cp932)
{
    std::string utf8 = Cp932ToUtf8(cp932);
    // The program breaks lines with a lone CR, as Windows boxes do.
    std::string lines;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            lines += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else {
            lines += utf8[i];
        }
    }
    return QString::fromStdString(lines);
}

// --- the window widget ------------------------------------------------------

TQtWindow::TQtWindow() : QWidget(nullptr) {}

void TQtWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();  // the form decides, and ends the program itself
    if (OnCloseRequest) OnCloseRequest();
}

void TQtWindow::AfterFirstFrame(QTimer& timer)
{
    timer.setSingleShot(true);
    if (FFrameDrawn) {
        timer.start(0);
    } else {
        FAfterFirstFrame.emplace_back(&timer);
    }
}

bool TQtWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !FFrameDrawn) {
        // Started now, the timers fire on a later pass of the event loop,
        // once this frame is on the screen.
        FFrameDrawn = true;
        for (const QPointer<QTimer>& timer : FAfterFirstFrame) {
            if (timer) timer->start(0);
        }
        FAfterFirstFrame.clear();
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        if (OnGeometryEvent) OnGeometryEvent();
        break;
    case QEvent::ScreenChangeInternal: emit ScreenChanged(); break;
    default: break;
    }
    return handled;
}

// --- the form's state ----------------------------------------------------

TForm::Impl::Impl(TForm& owner) : Owner(owner)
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

int TForm::Impl::Covering(int length) const
{
    const qreal ratio = Widget.devicePixelRatioF();
    const qreal devicePixels = std::round(length * ratio);
    // Less a hair, so that a whole quotient stays whole.
    return static_cast<int>(std::ceil(devicePixels / ratio - 1e-6));
}

void TForm::Impl::ApplySize()
{
    // The strip always shows, however far the lower edge is dragged up.
    const TSizeLimits& limits = Owner.Constraints();
    const int lowest = strip::LowestHeight(limits.MinHeight);
    Widget.setMinimumSize(std::max(0, limits.MinWidth), lowest);
    Widget.setMaximumSize(limits.MaxWidth > 0 ? limits.MaxWidth : QWIDGETSIZE_MAX,
                          limits.MaxHeight > 0 ? std::max(lowest, limits.MaxHeight) : QWIDGETSIZE_MAX);
    Widget.resize(std::max(1, Outer.Width), std::max(lowest, Outer.Height));
}

void TForm::Impl::SyncFromUser()
{
    // A size the program did not set is the user's.
    if (Widget.isVisible() && (Widget.height() != Outer.Height || Widget.width() != Outer.Width)) {
        ResizeSettled.start();
    }
    Outer.Height = Widget.height();
    Outer.Width = Widget.width();
    if (Widget.isVisible()) {
        Outer.Left = Widget.pos().x();
        Outer.Top = Widget.pos().y();
    }
}

void TForm::Impl::WatchScreens()
{
    auto changed = [this] { Application->DispatchEvent(Owner, Owner.OnScreensChanged); };
    auto watch = [this, changed](const QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &Widget, changed, Qt::QueuedConnection);
        QObject::connect(screen, &QScreen::availableGeometryChanged, &Widget, changed, Qt::QueuedConnection);
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &Widget, changed, Qt::QueuedConnection);
    };
    // Onto a screen of another scale, say: checked once Qt has moved it.
    QObject::connect(&Widget, &TQtWindow::ScreenChanged, &Widget, changed, Qt::QueuedConnection);
    for (const QScreen* screen : QGuiApplication::screens()) watch(screen);
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QObject::connect(
        application, &QGuiApplication::screenAdded, &Widget,
        [watch, changed](const QScreen* screen) {
            watch(screen);
            changed();
        },
        Qt::QueuedConnection);
    QObject::connect(application, &QGuiApplication::screenRemoved, &Widget, changed, Qt::QueuedConnection);
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, &Widget, changed,
                     Qt::QueuedConnection);
}

void TForm::Impl::PlaceInTabOrder(QWidget* widget, int order)
{
    QWidget* previous = nullptr;
    for (QWidget* next : TabOrder.Place(widget, order)) {
        if (previous != nullptr) QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

// --- the form ---------------------------------------------------------------

TForm::TForm() : FImpl(std::make_unique<Impl>(*this)) {}
TForm::~TForm() = default;

int TForm::Left() const { return FImpl->Outer.Left; }
int TForm::Top() const { return FImpl->Outer.Top; }
// Qt's device-independent pixels are both the layout's lengths and the
// places' unit: Qt itself scales the window and its screens alike. At a
// fractional scale a length covers a rounded number of device pixels; the
// size read is the least whole length that holds them (55 at 1.5 is 83
// device pixels, read as 56), so that a window kept within a work area by
// it lies within it to the device pixel.
int TForm::Scaled(int length) const { return FImpl->Covering(length); }
int TForm::Width() const { return FImpl->Covering(FImpl->Outer.Width); }
int TForm::Height() const
{
    FImpl->SyncFromUser();
    return FImpl->Covering(FImpl->Outer.Height);
}
void TForm::SetLeft(int left)
{
    FImpl->Outer.Left = left;
    FImpl->Widget.move(left, FImpl->Outer.Top);
}
void TForm::SetTop(int top)
{
    FImpl->Outer.Top = top;
    FImpl->Widget.move(FImpl->Outer.Left, top);
}
void TForm::SetWidth(int width)
{
    FImpl->Outer.Width = Constraints().Width(width);
    FImpl->ApplySize();
}
void TForm::SetHeight(int height)
{
    FImpl->Outer.Height = Constraints().Height(height);
    FImpl->ApplySize();
}
void TForm::ApplyConstraints()
{
    FImpl->Outer.Width = Constraints().Width(FImpl->Outer.Width);
    FImpl->Outer.Height = Constraints().Height(FImpl->Outer.Height);
    FImpl->ApplySize();
}
std::string TForm::Caption() const { return FImpl->Caption; }
void TForm::SetCaption(const std::string& caption)
{
    if (caption == FImpl->Caption) return;
    FImpl->Caption = caption;
    FImpl->Widget.setWindowTitle(ToQt(caption));
    FImpl->Strip.SetCaption(caption);
}
void TForm::SetFont(const TFontSpec& spec)
{
    const QString family = ToQt(spec.Name);
    // Where the Windows font is missing, a Japanese Gothic that the set-up
    // installs stands in for it.
    QFont::insertSubstitutions(family, {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"});
    QFont font(family);
    font.setPixelSize(spec.PixelHeight);
    FImpl->Widget.setFont(font);
}
void TForm::SetStayOnTop(bool onTop) { FImpl->Widget.setWindowFlag(Qt::WindowStaysOnTopHint, onTop); }
void TForm::Show() { FImpl->Widget.show(); }
void TForm::ShowWithoutActivating()
{
    // Read by the platform plugin at the moment of showing (on X11 a user
    // time of 0, which tells the window manager not to focus the window);
    // cleared again so that a later Show() activates as usual.
    QWindow* native = FImpl->Widget.windowHandle();
    if (native == nullptr) {
        FImpl->Widget.winId();
        native = FImpl->Widget.windowHandle();
    }
    native->setProperty("_q_showWithoutActivating", true);
    FImpl->Widget.show();
    native->setProperty("_q_showWithoutActivating", QVariant());
}
void TForm::Hide() { FImpl->Widget.hide(); }
void TForm::BringToFront()
{
    FImpl->Widget.show();
    FImpl->Widget.raise();
    FImpl->Widget.activateWindow();
}
bool TForm::Visible() const { return FImpl->Widget.isVisible(); }
std::uintptr_t TForm::Handle() const { return static_cast<std::uintptr_t>(FImpl->Widget.winId()); }
void TForm::WndProc(TMessage&) {}

// --- system ---------------------------------------------------------------

TLocalTime LocalTime() { return linuxos::SystemLocalTime(); }

std::vector<TRect> ScreenWorkAreas()
{
    std::vector<TRect> rects;
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&rects](const QScreen* screen) {
        const QRect g = screen->availableGeometry();
        rects.push_back({g.left(), g.top(), g.width(), g.height()});
    };
    if (primary != nullptr) add(primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) add(screen);
    }
    return rects;
}

}  // namespace tk
