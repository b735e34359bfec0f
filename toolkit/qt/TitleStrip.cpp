#include "TitleStrip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

namespace tk {

namespace {

// Every pixel the parts leave goes to the caption: at 150 px, the longest
// title of a day needs 117 of them.
constexpr int kMargin = 2;  // before the icon, and before the close box
constexpr int kIconSize = 16;
constexpr int kIconGap = 3;
constexpr int kCloseWidth = 15;
constexpr int kCrossSize = 7;   // the close box's cross
constexpr int kEdgeHeight = 4;  // the grip along the lower edge

int PixelSizeOf(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The width the text takes when drawn from the left of its room: its
// advance, or its ink where a glyph reaches past it.
int WidthOf(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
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

}  // namespace

TTitleLayout LayOutTitle(int width, const QFont& font, const QString& caption)
{
    TTitleLayout layout;
    layout.CloseBox = QRect(width - kCloseWidth, 0, kCloseWidth, kTitleStripHeight);
    const int right = layout.CloseBox.left() - kMargin;
    const QRect icon(kMargin, (kTitleStripHeight - kIconSize) / 2, kIconSize, kIconSize);
    const int besideIcon = icon.right() + 1 + kIconGap;
    layout.Font = font;
    layout.Text = caption;

    if (WidthOf(font, caption) <= right - besideIcon) {
        layout.Icon = icon;
        layout.Caption = QRect(besideIcon, 0, right - besideIcon, kTitleStripHeight);
        return layout;
    }
    // The caption is the display: the icon makes room for it first.
    layout.Caption = QRect(kMargin, 0, right - kMargin, kTitleStripHeight);
    for (int pixels = PixelSizeOf(font); pixels >= kSmallestCaptionPixels; --pixels) {
        layout.Font.setPixelSize(pixels);
        if (WidthOf(layout.Font, caption) <= layout.Caption.width()) return layout;
    }
    // Still too long: the beginning, with the departure time, is what matters.
    const QFontMetrics metrics(layout.Font);
    int room = layout.Caption.width();
    do {
        layout.Text = metrics.elidedText(caption, Qt::ElideRight, room--);
    } while (room > 0 && WidthOf(layout.Font, layout.Text) > layout.Caption.width());
    layout.Cut = true;
    return layout;
}

void PaintTitleStrip(QPainter& painter, const QRect& strip, const TTitleLayout& layout, const QIcon& icon,
                     const QPalette& palette, bool active, TCloseBox closeBox)
{
    // Active: the desktop's highlight, as title bars have it. Inactive,
    // which is how the countdown mostly sits on top: the window's own
    // colours, a shade off, with text at full contrast.
    const QColor text = active ? palette.color(QPalette::Active, QPalette::HighlightedText)
                               : palette.color(QPalette::Inactive, QPalette::WindowText);
    QColor back = active ? palette.color(QPalette::Active, QPalette::Highlight)
                         : palette.color(QPalette::Inactive, QPalette::Button);
    if (!active) {
        constexpr float kShade = 0.15F;
        back.setRgbF(back.redF() + (text.redF() - back.redF()) * kShade,
                     back.greenF() + (text.greenF() - back.greenF()) * kShade,
                     back.blueF() + (text.blueF() - back.blueF()) * kShade);
    }

    painter.save();
    painter.fillRect(strip, back);
    if (!layout.Icon.isEmpty()) icon.paint(&painter, layout.Icon);

    painter.setFont(layout.Font);
    painter.setPen(text);
    painter.drawText(layout.Caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, layout.Text);

    if (closeBox != TCloseBox::Idle) {
        QColor shade = text;
        shade.setAlphaF(closeBox == TCloseBox::Pressed ? 0.35F : 0.2F);
        painter.fillRect(layout.CloseBox, shade);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(text, 1.5));
    const QPointF centre = QRectF(layout.CloseBox).center();
    const QRectF cross(centre.x() - kCrossSize / 2.0, centre.y() - kCrossSize / 2.0, kCrossSize, kCrossSize);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

TTitleStrip::TTitleStrip(QWidget& window)
    : QWidget(&window), FWindow(window), FClient(new QWidget(&window)), FLowerEdge(new TLowerEdge(window))
{
    setObjectName("TitleStrip");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    window.installEventFilter(this);
    // Window managers close on Alt+F4 by themselves; this covers those that
    // leave the key to the window.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), &window);
    QObject::connect(closeKey, &QShortcut::activated, &window, [&window] { window.close(); });
    PlaceParts();
}

TTitleLayout TTitleStrip::Layout() const
{
    return LayOutTitle(FWindow.width(), font(), FWindow.windowTitle());
}

void TTitleStrip::PlaceParts()
{
    const int width = FWindow.width();
    const int height = FWindow.height();
    setGeometry(0, 0, width, std::min(height, kTitleStripHeight));
    FClient->setGeometry(0, kTitleStripHeight, width, std::max(0, height - kTitleStripHeight));
    FLowerEdge->setGeometry(0, height - kEdgeHeight, width, kEdgeHeight);
    FLowerEdge->raise();
}

void TTitleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const TCloseBox closeBox = FClosePressed   ? TCloseBox::Pressed
                               : FCloseHovered ? TCloseBox::Hovered
                                               : TCloseBox::Idle;
    PaintTitleStrip(painter, rect(), Layout(), FWindow.windowIcon(), palette(), FWindow.isActiveWindow(),
                    closeBox);
}

void TTitleStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (Layout().CloseBox.contains(event->position().toPoint())) {
        SetCloseBoxState(true, true);
        return;
    }
    // The window system moves the window, so that snapping, other screens
    // and the window manager's own rules apply.
    if (QWindow* handle = FWindow.windowHandle()) handle->startSystemMove();
}

void TTitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    SetCloseBoxState(Layout().CloseBox.contains(event->position().toPoint()), FClosePressed);
}

void TTitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool close = FClosePressed && event->button() == Qt::LeftButton &&
                       Layout().CloseBox.contains(event->position().toPoint());
    SetCloseBoxState(FCloseHovered, false);
    if (close) FWindow.close();  // the window's close event runs the close sequence
}

void TTitleStrip::leaveEvent(QEvent*) { SetCloseBoxState(false, FClosePressed); }

void TTitleStrip::SetCloseBoxState(bool hovered, bool pressed)
{
    if (hovered == FCloseHovered && pressed == FClosePressed) return;
    FCloseHovered = hovered;
    FClosePressed = pressed;
    update(Layout().CloseBox);
}

bool TTitleStrip::event(QEvent* event)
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

bool TTitleStrip::eventFilter(QObject* watched, QEvent* event)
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
