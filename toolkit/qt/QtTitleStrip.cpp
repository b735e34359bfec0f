/*
 * Draws a window's title strip and turns the mouse on it into closing, moving and resizing;
 * layout, colours and hit tests come from the strip namespace and are translated here into Qt's
 * types. Changes of size, title, font, palette or activation, seen by an event filter on the
 * window and the strip's own event handler, lead to PlaceParts or a repaint. Each paint computes
 * the layout afresh, so no measurement can go stale.
 */
#include "QtTitleStrip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QShortcut>
#include <QWindow>

#include <algorithm>
#include <string_view>

#include "NativeText.h"

namespace tk {

namespace {

QRect ToQt(const TRect& box) { return {box.Left, box.Top, box.Width, box.Height}; }
QColor ToQt(strip::TColour colour) { return {colour.Red, colour.Green, colour.Blue}; }

QPalette::ColorGroup ToQt(strip::TPaletteGroup group)
{
    return group == strip::TPaletteGroup::Active ? QPalette::Active : QPalette::Inactive;
}

QPalette::ColorRole ToQt(strip::TPaletteRole role)
{
    switch (role) {
    case strip::TPaletteRole::Highlight: return QPalette::Highlight;
    case strip::TPaletteRole::HighlightedText: return QPalette::HighlightedText;
    case strip::TPaletteRole::Button: return QPalette::Button;
    case strip::TPaletteRole::Window: return QPalette::Window;
    case strip::TPaletteRole::WindowText: return QPalette::WindowText;
    }
    return QPalette::Window;
}

strip::TLook LookOf(const QPalette& palette, bool active, strip::TCloseBoxLook closeBox)
{
    const strip::TScheme scheme = strip::SchemeOfPalette([&palette](strip::TPaletteColour colour) {
        const QColor c = palette.color(ToQt(colour.Group), ToQt(colour.Role));
        return strip::TColour{c.red(), c.green(), c.blue()};
    });
    return strip::Look(scheme, active, closeBox, strip::kDesktopCloseBoxStyle);
}

int PixelSizeOf(const QFont& font)
{
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the pixel size of the font
    // really used.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The width the text takes when drawn from the left of its room: its
// advance, or its ink where a glyph reaches past it.
int WidthOf(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
    // QRect's right() is the last pixel inside, hence the + 1. With an advance of 50 and ink from
    // -1 to 51, the width is max(50, 52) - (-1) = 53.
    return std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(0, ink.left());
}

// The grip along the lower edge: the user's drag goes to the window
// system's resize, which keeps to the window's size limits.
class TLowerEdge : public QWidget {
public:
    explicit TLowerEdge(QWidget& window) : QWidget(&window) { setCursor(Qt::SizeVerCursor); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QWindow* handle = window()->windowHandle();
        if (event->button() == Qt::LeftButton && handle != nullptr) handle->startSystemResize(Qt::BottomEdge);
    }
};

// The outline around the whole window, over the strip and the controls
// alike; the pointer goes through it to what lies under it.
class TWindowEdge : public QWidget {
public:
    explicit TWindowEdge(QWidget& window) : QWidget(&window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The outline takes the inactive look's edge colour whether or not the window is active,
        // so it stays the same as the focus comes and goes.
        painter.setPen(ToQt(LookOf(palette(), false, strip::TCloseBoxLook::Idle).Edge));
        // A one-pixel pen reaches one pixel past the rectangle's size: at a width of 150, the
        // adjusted 149 covers columns 0 to 149. Unadjusted, the right and lower lines would be
        // clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

}  // namespace

// The rule works on the code page 932 bytes and asks back for a text's width at a pixel size.
// Measured and final texts go through the same conversion and font, so the width measured is the
// width drawn.
TQtTitleLayout LayOutTitle(int width, const QFont& font, const std::string& caption)
{
    // Qt scales the whole window itself: the layout is at 96 dpi here.
    const strip::TGeometry geometry = strip::Geometry(width, 96);
    const strip::TTitleLayout rule =
        strip::LayOutTitle(geometry, PixelSizeOf(font), caption, [&font](std::string_view text, int pixels) {
            QFont sized = font;
            sized.setPixelSize(pixels);
            return WidthOf(sized, QString::fromStdString(Cp932ToUtf8(text)));
        });
    TQtTitleLayout layout;
    layout.Icon = rule.Icon.Empty() ? QRect() : ToQt(rule.Icon);
    layout.Caption = ToQt(rule.Caption);
    layout.CloseBox = ToQt(rule.CloseBox);
    layout.Cross = ToQt(rule.Cross);
    layout.Font = font;
    // Set only when the rule picked another size, so that a font given in points otherwise keeps
    // its point size.
    if (rule.Pixels != PixelSizeOf(font)) layout.Font.setPixelSize(rule.Pixels);
    layout.Text = QString::fromStdString(Cp932ToUtf8(rule.Text));
    layout.Cut = rule.Cut;
    return layout;
}

void PaintTitleStrip(QPainter& painter, const QRect& area, const TQtTitleLayout& layout, const QIcon& icon,
                     const QPalette& palette, bool active, strip::TCloseBoxLook closeBox)
{
    const strip::TLook look = LookOf(palette, active, closeBox);
    painter.save();
    painter.fillRect(area, ToQt(look.Back));
    if (!layout.Icon.isEmpty()) icon.paint(&painter, layout.Icon);

    painter.setFont(layout.Font);
    painter.setPen(ToQt(look.Text));
    painter.drawText(layout.Caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.Text);

    if (look.CloseBack != look.Back) painter.fillRect(layout.CloseBox, ToQt(look.CloseBack));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ToQt(look.Cross), 1.5));
    // Unlike QRect's, a QRectF's right edge is left + width: a box 7 wide at 4 ends at 11, not 10,
    // so the diagonals span the whole box.
    const QRectF cross(layout.Cross);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

TQtTitleStrip::TQtTitleStrip(QWidget& window)
    : QWidget(&window),
      FWindow(window),
      FClient(new QWidget(&window)),
      FLowerEdge(new TLowerEdge(window)),
      FEdge(new TWindowEdge(window))
{
    setObjectName("TitleStrip");
    // Without tracking, moves arrive only while a button is held, and the close box could not
    // react to a pointer passing over it.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    window.installEventFilter(this);
    // Window managers close on Alt+F4 by themselves; this covers those that
    // leave the key to the window.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), &window);
    QObject::connect(closeKey, &QShortcut::activated, &window, [&window] { window.close(); });
    PlaceParts();
}

void TQtTitleStrip::SetCaption(const std::string& caption)
{
    FCaption = caption;
    update();
}

TQtTitleLayout TQtTitleStrip::Layout() const { return LayOutTitle(FWindow.width(), font(), FCaption); }

// The parts are siblings, placed in the window's coordinates. A window lower than kHeight cuts the
// strip and leaves the client area no height. The order of the raises matters: the grip lies over
// the client area's lowest pixels, and the outline over both, letting presses through to the grip.
void TQtTitleStrip::PlaceParts()
{
    const int width = FWindow.width();
    const int height = FWindow.height();
    const int edge = strip::Geometry(width, 96).EdgeHeight;
    setGeometry(0, 0, width, std::min(height, strip::kHeight));
    FClient->setGeometry(0, strip::kHeight, width, std::max(0, height - strip::kHeight));
    FLowerEdge->setGeometry(0, height - edge, width, edge);
    FLowerEdge->raise();
    FEdge->setGeometry(0, 0, width, height);
    FEdge->raise();
}

void TQtTitleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintTitleStrip(painter, rect(), Layout(), FWindow.windowIcon(), palette(), FWindow.isActiveWindow(),
                    FCloseBox.Look());
}

// The strip starts at the window's origin, so its own coordinates serve as the window's in the hit
// test.
bool TQtTitleStrip::InCloseBox(const QPoint& point) const
{
    return strip::HitTest(strip::Geometry(FWindow.width(), 96), FWindow.height(), point.x(), point.y()) ==
           strip::TPart::CloseBox;
}

void TQtTitleStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Read before Press changes the state, as UpdateCloseBox compares the old look with the new
    // one.
    const strip::TCloseBoxLook was = FCloseBox.Look();
    if (FCloseBox.Press(InCloseBox(event->position().toPoint()))) {
        UpdateCloseBox(was);
        return;
    }
    // The window system moves the window, so that snapping, other screens
    // and the window manager's own rules apply.
    if (QWindow* handle = FWindow.windowHandle()) handle->startSystemMove();
}

void TQtTitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    const strip::TCloseBoxLook was = FCloseBox.Look();
    FCloseBox.Move(InCloseBox(event->position().toPoint()));
    UpdateCloseBox(was);
}

void TQtTitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const strip::TCloseBoxLook was = FCloseBox.Look();
    const bool close = FCloseBox.Release(InCloseBox(event->position().toPoint()));
    // The repaint is asked for before close(), as the close event may be refused and the strip
    // then stays in use.
    UpdateCloseBox(was);
    if (close) FWindow.close();  // the window's close event runs the close sequence
}

// No moves arrive once the pointer has left, so without this the close box would keep its hover
// look.
void TQtTitleStrip::leaveEvent(QEvent*)
{
    const strip::TCloseBoxLook was = FCloseBox.Look();
    FCloseBox.Leave();
    UpdateCloseBox(was);
}

void TQtTitleStrip::UpdateCloseBox(strip::TCloseBoxLook was)
{
    if (FCloseBox.Look() != was) update(ToQt(strip::Geometry(FWindow.width(), 96).CloseBox));
}

// A new font changes the layout too, but a repaint is enough, as paintEvent asks for the layout
// again. The event still goes on to QWidget for its own handling.
bool TQtTitleStrip::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::PaletteChange:
    case QEvent::FontChange: update(); break;
    default: break;
    }
    return QWidget::event(event);
}

// Runs before the window handles the event itself; the base class returns false, so the window
// still receives it. On a resize the window already has its new size, which PlaceParts reads.
bool TQtTitleStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FWindow) {
        switch (event->type()) {
        case QEvent::Resize: PlaceParts(); break;
        case QEvent::WindowTitleChange:
        case QEvent::WindowIconChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: update(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tk
