#pragma once

// The window's own title bar. Window managers spend a 150 px title bar on
// their buttons and bold fonts, and some make it taller than the folded
// height, so the Qt window is frameless and draws its title here: the
// program's icon, the caption and a close box, with the window system's own
// move and resize behind them.

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

class QIcon;
class QPainter;
class QPalette;

namespace tk {

// Height of the strip: the folded window is the strip alone.
inline constexpr int kTitleStripHeight = 27;

// Where the parts of the strip go for one caption, and how it is drawn.
struct TTitleLayout {
    QRect Icon;      // empty where the caption needs the room
    QRect Caption;   // the room for the caption
    QRect CloseBox;  // the whole height of the strip, for an easy hit
    QFont Font;      // the window's font, or a pixel or two smaller
    QString Text;    // the caption whole, or its beginning and "…"
    bool Cut = false;
};

// The rule for a caption in a strip `width` wide: the window's font with
// the icon; without the icon where the caption needs its room; then the
// font a pixel at a time down to kSmallestCaptionPixels; then, at that
// size, the beginning of the caption followed by "…".
inline constexpr int kSmallestCaptionPixels = 10;
TTitleLayout LayOutTitle(int width, const QFont& font, const QString& caption);

enum class TCloseBox { Idle, Hovered, Pressed };

// Draws the strip for a layout, in the palette's colours; an active
// window's strip looks different from an inactive one's.
void PaintTitleStrip(QPainter& painter, const QRect& strip, const TTitleLayout& layout, const QIcon& icon,
                     const QPalette& palette, bool active, TCloseBox closeBox);

// The strip at the top of a top-level widget, with the area below it for
// the controls and a grip along the window's lower edge. It follows the
// window's title, font, palette, activation and size by itself.
class TTitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TTitleStrip(QWidget& window);

    // The parent of the window's controls, placed under the strip.
    QWidget& ClientArea() { return *FClient; }
    TTitleLayout Layout() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceParts();
    void SetCloseBoxState(bool hovered, bool pressed);

    QWidget& FWindow;
    QWidget* FClient;
    QWidget* FLowerEdge;
    bool FCloseHovered = false;
    bool FClosePressed = false;
};

}  // namespace tk
