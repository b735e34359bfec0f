#pragma once

// The Qt widget behind a tk::TForm.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QCloseEvent;

namespace tk {

class TQtWindow : public QWidget {
    Q_OBJECT
public:
    TQtWindow();

    std::function<void()> OnCloseRequest;   // the user asked to close
    std::function<void()> OnGeometryEvent;  // moved, resized, shown or re-framed

    // Starts the single-shot `timer` once the window's first frame is drawn
    // (at once if it has been): work that can wait for the window to be on
    // the screen then does not hold it back.
    void AfterFirstFrame(QTimer& timer);

signals:
    // The window is now on another screen.
    void ScreenChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool FFrameDrawn = false;
    std::vector<QPointer<QTimer>> FAfterFirstFrame;
};

}  // namespace tk
