#pragma once

// What the Qt backend's files share: the text conversion at its edge, the
// form's state, which its controls sit in, and the end of the icons.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <string>

#include "Backend.h"
#include "Forms.h"
#include "QtTitleStrip.h"
#include "QtWindow.h"

namespace tk {

// Code page 932 to Qt; a lone CR breaks the line, as in Windows boxes.
QString ToQt(const std::string& cp932);

// The form's state and what keeps it in step with the window; QtForm.cpp
// holds the logic.
struct TForm::Impl {
    explicit Impl(TForm& owner);

    static constexpr int kResizeSettleMilliseconds = 250;

    TForm& Owner;
    TQtWindow Widget;
    QTimer ResizeSettled;
    TQtTitleStrip Strip{Widget};
    std::string Caption;
    common::TTabOrder<QWidget*> TabOrder;

    // The window's place and outer size, as the program last set or saw them.
    TRect Outer;

    // See TForm::Scaled.
    [[nodiscard]] int Covering(int length) const;
    void ApplySize();
    // A drag of the window's lower edge, or of the window itself, changes
    // what the program sees.
    void SyncFromUser();
    // Queued, so that the handler sees the screens as they are once Qt has
    // taken in the whole change.
    void WatchScreens();
    void PlaceInTabOrder(QWidget* widget, int order);
};

// The widget a control of `owner` sits in: below the title strip.
inline QWidget& ParentOf(TForm& owner) { return owner.GetImpl().Strip.ClientArea(); }

// Takes every icon away; they must go before Qt does.
void ReleaseTrayIcons();

}  // namespace tk
