/*
 * Finds the form's combo box in Qt's widget tree and types into its edit field with simulated key
 * clicks, and runs the application's event processing against a clock.
 */
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "ContractInput.h"

namespace contract {

void TypeByHand(tk::TForm& form, tk::TComboBox&, const std::string& text)
{
    QWidget* window = QWidget::find(static_cast<WId>(form.Handle()));
    auto* widget = window != nullptr ? window->findChild<QComboBox*>() : nullptr;
    if (widget == nullptr) return;
    // The edit field comes once the window's first frame is drawn.
    QElapsedTimer clock;
    clock.start();
    // Events must run inside the wait, as the field appears in response to them; after five
    // seconds without one nothing is typed.
    while (widget->lineEdit() == nullptr && clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QLineEdit* edit = widget->lineEdit();
    if (edit == nullptr) return;
    // With everything selected, the first key replaces the old text.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text.c_str()));
}

void DeliverEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace contract
