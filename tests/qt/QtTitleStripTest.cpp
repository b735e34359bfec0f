// The Qt window's own title strip, drawn on the offscreen platform in the
// window's real font: every title is drawn whole between the icon and the
// close box, and the window's parts sit where the layout puts them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "Cp932.h"
#include "Forms.h"
#include "QtTitleStrip.h"
#include "WindowTexts.h"

namespace {

// The bounding box of the pixels where two images of the same size differ.
QRect DifferenceBox(const QImage& a, const QImage& b)
{
    // A default QRect is null, and uniting it with another rectangle gives that other one, so the
    // first differing pixel starts the box. Pixels (3,5) and (7,6) give a box 5 wide and 2 high;
    // equal images give an empty one. `b` must be at least as large as `a`, whose size drives the
    // loops.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Paints through the same PaintTitleStrip for every comparison, with the close box idle. Callers
// that compare with the real widget must pass its active state, since the default is inactive.
QImage Render(const QSize& size, const tk::TQtTitleLayout& layout, bool active = false,
              const QPalette& palette = QApplication::palette())
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    tk::PaintTitleStrip(painter, QRect(QPoint(0, 0), size), layout, QApplication::windowIcon(), palette,
                        active, tk::strip::TCloseBoxLook::Idle);
    return image;
}

// The ink of the caption alone: the strip drawn with it, less the same strip without it.
QRect CaptionInk(const QSize& size, const tk::TQtTitleLayout& layout)
{
    // Only the text is cleared. Icon, font and rectangles stay as they were, so they paint alike
    // in both images and drop out of the difference.
    tk::TQtTitleLayout blank = layout;
    blank.Text.clear();
    return DifferenceBox(Render(size, layout), Render(size, blank));
}

// The ink of a text drawn on its own with room to spare.
QRect FreeInk(const QFont& font, const QString& text)
{
    // Four times the width of the 150 pixel strip but the same height, so the text has room
    // sideways while its height can still be compared with that in the strip.
    const QSize size(600, tk::strip::kHeight);
    auto draw = [&](const QString& shown) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         shown);
        return image;
    };
    return DifferenceBox(draw(text), draw(QString()));
}

// Reads up to the first zero character, which none of the titles here contain. The cast is needed
// because u8 literals have their own character type in C++20.
QString Native(const std::u8string& utf8)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.c_str()));
}

// Gives each test a shown form of 150x55 and the Qt widgets behind it. Form owns the window;
// Window and Strip are borrowed pointers, good only while Form lives.
class TitleStripTest : public testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<tk::TForm>();
        Form->SetConstraints(150, 150, 0, 55);
        Form->SetWidth(150);
        Form->SetHeight(55);
        Form->SetFont({window_texts::kFontName, 12});
        Form->Show();
        // The form's handle is used as the Qt window id, which leads back to the widget. A failed
        // ASSERT leaves SetUp before the null pointer is used, and googletest then skips the test
        // body, so the tests use Window and Strip without checking them.
        Window = QWidget::find(static_cast<WId>(Form->Handle()));
        ASSERT_NE(Window, nullptr);
        Strip = Window->findChild<tk::TQtTitleStrip*>();
        ASSERT_NE(Strip, nullptr);
    }

    std::unique_ptr<tk::TForm> Form;
    QWidget* Window = nullptr;
    tk::TQtTitleStrip* Strip = nullptr;
};

struct TitleCase {
    const char* Name;
    std::u8string Caption;
    bool WithIcon = true;
};

// Every kind of title at its longest, as the window shows them.
const TitleCase kTitles[] = {
    {"design caption", u8"計算中..."},
    {"walking time", u8"計算中...徒歩5分"},
    {"walking time at its longest", u8"計算中...徒歩120分"},
    {"sample departure", u8"次8:00(あと15分)"},
    // The icon makes room for the longest title of a day.
    {"longest departure of a day", u8"次23:59(あと1439分)", false},
    {"token as written", u8"次7:$1E(あと25分)"},
    {"dash", u8"ダッシュすれば..."},
    {"nothing found", u8"見つかりませんでした"},
    {"dorvin.txt refused", u8"dorvin.txt読めず"},
    {"Saturdays refused", u8"dorvin-sat.txt読めず"},
    {"holidays refused", u8"dorvin-hol.txt読めず"},
};

// googletest finds this by argument-dependent lookup, so it must stay in TitleCase's namespace.
// Failures then show the row's name.
void PrintTo(const TitleCase& title, std::ostream* out) { *out << title.Name; }

// Adds the parameter to the existing fixture through WithParamInterface; TestWithParam would bring
// in testing::Test a second time.
class TitleTextTest : public TitleStripTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(TitleTextTest, DrawnWholeInTheLayoutFontBetweenIconAndCloseBox)
{
    const QString caption = Native(GetParam().Caption);
    Form->SetCaption(Cp932(GetParam().Caption));
    // The caption goes in as code page 932 and must come out of Qt as the same Unicode text; if it
    // does not, the layout checks below mean nothing, hence ASSERT.
    ASSERT_EQ(Window->windowTitle(), caption);

    const tk::TQtTitleLayout layout = Strip->Layout();
    EXPECT_FALSE(layout.Cut);
    EXPECT_EQ(layout.Text, caption);
    EXPECT_EQ(layout.Font.pixelSize(), 12);
    // Equality with the window's own font shows that the title fitted without a smaller size.
    EXPECT_EQ(layout.Font, Window->font());
    EXPECT_EQ(!layout.Icon.isEmpty(), GetParam().WithIcon);
    if (GetParam().WithIcon) {
        // QRect::right() is the last column inside the rectangle, so a strict "less than" means
        // the two share no column.
        EXPECT_LT(layout.Icon.right(), layout.Caption.left());
    }
    EXPECT_LT(layout.Caption.right(), layout.CloseBox.left());

    ASSERT_EQ(Strip->size(), QSize(150, tk::strip::kHeight));
    const QRect ink = CaptionInk(Strip->size(), layout);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(layout.Caption.contains(ink)) << "ink " << ink.x() << "+" << ink.width();
    const QRect whole = FreeInk(layout.Font, caption);
    // Text clipped on either side would have narrower ink than the same text drawn freely in the
    // same font. Only sizes are compared, as the two drawings start at different places.
    EXPECT_EQ(ink.width(), whole.width()) << "the caption is cut";
    EXPECT_EQ(ink.height(), whole.height());
}

INSTANTIATE_TEST_SUITE_P(Titles, TitleTextTest, testing::ValuesIn(kTitles),
                         [](const testing::TestParamInfo<TitleCase>& info) {
                             std::string name;
                             for (const char* c = info.param.Name; *c != '\0'; ++c) {
                                 // googletest allows only letters, digits and underscores in these
                                 // names: "dorvin.txt refused" becomes "dorvin_txt_refused". Rows
                                 // must still differ after this, as duplicate names are rejected.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                             }
                             return name;
                         });

TEST_F(TitleStripTest, TheWidgetDrawsTheLayoutItReports)
{
    Form->SetCaption(Cp932(u8"次8:00(あと15分)"));
    // Converted to the format Render uses, because images of different formats do not compare as
    // equal.
    const QImage drawn = Strip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn, Render(Strip->size(), Strip->Layout(), Window->isActiveWindow()));
}

// Titles longer than any the table gives at its usual values: the icon
// goes first, then the font steps down, and only then is the end cut.
TEST_F(TitleStripTest, ALongerTitleGivesUpTheIconThenThePixelsThenItsEnd)
{
    const QString longer = Native(u8"次23:59(あと1439999分)");
    const QString tooLong = Native(u8"次7:000000000005(あと1439分)");
    const QFont font = Window->font();
    const tk::TQtTitleLayout plainLayout = tk::LayOutTitle(150, font, Cp932(u8"次8:00(あと15分)"));

    const tk::TQtTitleLayout longerLayout = tk::LayOutTitle(150, font, Cp932(u8"次23:59(あと1439999分)"));
    EXPECT_FALSE(longerLayout.Cut);
    EXPECT_EQ(longerLayout.Text, longer);
    EXPECT_TRUE(longerLayout.Icon.isEmpty());
    // The shorter title keeps its icon, so a wider caption area here shows that the icon's room
    // went to the text.
    EXPECT_GT(longerLayout.Caption.width(), plainLayout.Caption.width());
    EXPECT_LT(longerLayout.Font.pixelSize(), 12);
    EXPECT_GE(longerLayout.Font.pixelSize(), tk::strip::kSmallestPixels);
    QRect ink = CaptionInk(QSize(150, tk::strip::kHeight), longerLayout);
    EXPECT_TRUE(longerLayout.Caption.contains(ink));
    EXPECT_EQ(ink.width(), FreeInk(longerLayout.Font, longer).width());

    const tk::TQtTitleLayout cut = tk::LayOutTitle(150, font, Cp932(u8"次7:000000000005(あと1439分)"));
    EXPECT_TRUE(cut.Cut);
    EXPECT_EQ(cut.Font.pixelSize(), tk::strip::kSmallestPixels);
    // The cut is marked by one ellipsis character, U+2026. ASSERT guards the next line, which
    // removes exactly that character to get the part kept.
    ASSERT_TRUE(cut.Text.endsWith(QChar(0x2026)));
    const QString kept = cut.Text.chopped(1);
    EXPECT_TRUE(tooLong.startsWith(kept));
    EXPECT_TRUE(kept.startsWith(Native(u8"次7:0000"))) << "the beginning is kept";
    ink = CaptionInk(QSize(150, tk::strip::kHeight), cut);
    EXPECT_TRUE(cut.Caption.contains(ink));
    // Measures the full text at the smallest size, to prove that the cut was needed even there.
    EXPECT_GT(FreeInk(cut.Font, tooLong).width(), cut.Caption.width()) << "nothing needed cutting";
    // As much of the beginning as fits: one character more would not.
    EXPECT_GT(QFontMetrics(cut.Font).horizontalAdvance(tooLong.left(kept.size() + 1) + QChar(0x2026)),
              cut.Caption.width());
}

// A caption of ten million characters: the widget lays out and draws its
// beginning, as it would any caption that is too long.
TEST_F(TitleStripTest, AHugeCaptionIsDrawnAsItsBeginning)
{
    std::string huge = Cp932(u8"次12:");
    // Each '0' is one byte in code page 932, so this adds ten million characters between the hour
    // and the closing part.
    huge.resize(huge.size() + 10'000'000, '0');
    huge += Cp932(u8"30(あと5分)");
    Form->SetCaption(huge);
    const tk::TQtTitleLayout layout = Strip->Layout();
    EXPECT_TRUE(layout.Cut);
    EXPECT_TRUE(layout.Text.startsWith(Native(u8"次12:000"))) << layout.Text.toStdString();
    // A strip 150 pixels wide has no use for more characters than this, so the layout must not
    // carry the whole caption along.
    EXPECT_LT(layout.Text.size(), 150);
    const QImage drawn = Strip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(drawn, Render(Strip->size(), layout, Window->isActiveWindow()));
}

TEST_F(TitleStripTest, ControlsSitUnderTheStripAndTheFoldShowsTheStripAlone)
{
    tk::TButton button(*Form);
    button.SetBounds(107, 4, 30, 20);
    const QWidget* client = &Strip->ClientArea();
    ASSERT_EQ(client->parentWidget(), Window);

    EXPECT_EQ(Form->Height(), 55);
    EXPECT_EQ(Strip->geometry(), QRect(0, 0, 150, tk::strip::kHeight));
    EXPECT_EQ(client->geometry(), QRect(0, 27, 150, 28));
    // The button is the only control on this form, so the first widget found inside the client
    // area belongs to it.
    const auto* go = client->findChild<QWidget*>();
    ASSERT_NE(go, nullptr);
    // Control positions count from the client area, which starts below the 27 pixel strip: y 4
    // becomes 4 + 27 = 31 in the window.
    EXPECT_EQ(QRect(go->mapTo(Window, QPoint(0, 0)), go->size()), QRect(107, 31, 30, 20));

    Form->SetHeight(27);
    EXPECT_EQ(Form->Height(), 27);
    EXPECT_EQ(Window->height(), 27);
    EXPECT_EQ(Strip->height(), 27);
    // At 27 the strip takes the full height and leaves 27 - 27 = 0 for the controls; at 55 it left
    // 28.
    EXPECT_EQ(client->height(), 0);

    // However far the lower edge goes up, the strip stays whole.
    Form->SetHeight(10);
    EXPECT_EQ(Form->Height(), 27);
    // SetUp asked for a least height of 0, yet the window's minimum is the strip's 27. The upper
    // limit of 55 stays as given.
    EXPECT_EQ(Window->minimumHeight(), 27);
    EXPECT_EQ(Window->maximumHeight(), 55);
}

TEST_F(TitleStripTest, ActiveAndInactiveDifferAndADarkPaletteGivesADarkStrip)
{
    const tk::TQtTitleLayout layout = tk::LayOutTitle(150, Window->font(), Cp932(u8"次8:00(あと15分)"));
    const QSize size(150, tk::strip::kHeight);
    // Layout and palette are the same on both sides, so only the active flag can make the images
    // differ.
    EXPECT_NE(Render(size, layout, true), Render(size, layout, false));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(30, 60, 110));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    for (const bool active : {true, false}) {
        const QImage image = Render(size, layout, active, dark);
        // Row 1 is close to the upper edge, so the pixel is read as background, not as part of a
        // character.
        const QColor back = image.pixelColor(layout.Caption.right(), 1);
        EXPECT_LT(back.lightness(), 100) << (active ? "active" : "inactive");
        // The caption's ink is light on it.
        const QRect ink = CaptionInk(size, layout);
        // The ink box was measured with the default palette and serves only to say where the text
        // is. Starting from 0 makes an empty box fail the check below. The lightest pixel is taken
        // because smoothed edges blend into the dark background.
        int lightest = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            // right() and bottom() are themselves inside the rectangle, so both loops include
            // them.
            for (int x = ink.left(); x <= ink.right(); ++x) {
                lightest = std::max(lightest, image.pixelColor(x, y).lightness());
            }
        }
        EXPECT_GT(lightest, 200) << (active ? "active" : "inactive");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Must come before the QApplication is made, which picks its platform while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // A pixmap needs the application object to exist first. The plain square gives the strip an
    // icon to paint, which the icon checks count on.
    QPixmap icon(32, 32);
    icon.fill(Qt::darkCyan);
    QApplication::setWindowIcon(QIcon(icon));
    return RUN_ALL_TESTS();
}
