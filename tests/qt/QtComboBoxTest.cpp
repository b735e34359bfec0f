// The Qt drop-down, on the offscreen platform: its edit field comes only
// after the window's first frame, and then everything that was given to
// the box before holds, and the list follows the window's font.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdlib>
#include <functional>

#include "Forms.h"

namespace {

QComboBox* OnlyComboBox()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = window->findChild<QComboBox*>()) return box;
    }
    return nullptr;
}

bool ProcessEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(QtComboBox, EditFieldAfterTheFirstFrameKeepsTextSelectionAndFont)
{
    tk::TForm form;
    tk::TComboBox box(form);
    form.SetWidth(150);
    form.SetHeight(55);
    box.SetBounds(30, 4, 73, 20);
    box.AddItem("OFF");
    box.AddItem("10");
    box.SetText("typed");
    form.SetFont({"IPAGothic", 12});

    QComboBox* widget = OnlyComboBox();
    ASSERT_NE(widget, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(widget->isEditable()) << "made before the window was drawn";

    form.Show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return widget->isEditable(); }))
        << "no edit field after the first frame";
    EXPECT_EQ(box.Text(), "typed");
    EXPECT_EQ(widget->lineEdit()->text(), "typed");
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.ItemCount(), 2);
    EXPECT_EQ(widget->view()->font().pixelSize(), 12) << "the list missed the window's font";
    EXPECT_EQ(widget->view()->font().family(), widget->font().family());

    // Once made, the field and the list follow later changes at once.
    form.SetFont({"IPAGothic", 14});
    EXPECT_EQ(widget->view()->font().pixelSize(), 14);
    box.SetItemIndex(1);
    EXPECT_EQ(widget->lineEdit()->text(), "10");
    form.Hide();
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tk::TApplication application;
    application.Initialize();
    return RUN_ALL_TESTS();
}
