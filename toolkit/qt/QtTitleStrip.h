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

#include <string>

#include "StripLayout.h"
#include "StripLook.h"

class QIcon;
class QPainter;
class QPalette;

namespace tk {

// The common layout in Qt's terms, for drawing.
struct TQtTitleLayout {
    QRect Icon;      // empty where the caption needs the room
    QRect Caption;   // the room for the caption
    QRect CloseBox;  // the whole height of the strip, for an easy hit
    QRect Cross;     // the close box's cross
    QFont Font;      // the window's font, or a pixel or two smaller
    QString Text;    // the caption whole, or its beginning and "…"
    bool Cut = false;
};

// The strip's rule (see StripLayout.h) for the code page 932 caption in a
// strip `width` wide, measured in `font`.
TQtTitleLayout LayOutTitle(int width, const QFont& font, const std::string& caption);

// Draws the strip for a layout, in the palette's colours; an active
// window's strip looks different from an inactive one's.
void PaintTitleStrip(QPainter& painter, const QRect& area, const TQtTitleLayout& layout, const QIcon& icon,
                     const QPalette& palette, bool active, strip::TCloseBoxLook closeBox);

// The strip at the top of a top-level widget, with the area below it for
// the controls and a grip along the window's lower edge. It follows the
// window's title, font, palette, activation and size by itself.
class TQtTitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TQtTitleStrip(QWidget& window);

    // The parent of the window's controls, placed under the strip.
    QWidget& ClientArea() { return *FClient; }
    // The caption in code page 932; the window's title is its own.
    void SetCaption(const std::string& caption);
    TQtTitleLayout Layout() const;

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
    bool InCloseBox(const QPoint& point) const;
    void UpdateCloseBox(strip::TCloseBoxLook was);

    QWidget& FWindow;
    QWidget* FClient;
    QWidget* FLowerEdge;
    QWidget* FEdge;  // the window's outline, over everything
    std::string FCaption;
    strip::TCloseBox FCloseBox;
};

}  // namespace tk
