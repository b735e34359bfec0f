#pragma once

// The Qt widget behind a tk::TForm.

#include <QWidget>
#include <functional>

class QCloseEvent;

namespace tk {

class TQtWindow : public QWidget {
    Q_OBJECT
public:
    TQtWindow();

    std::function<void()> OnCloseRequest;   // the user asked to close
    std::function<void()> OnGeometryEvent;  // moved, resized, shown or re-framed

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
};

}  // namespace tk
