// The Qt backend's controls: label, button, drop-down and timer.

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionComplex>
#include <QTimer>

#include "NativeText.h"
#include "QtParts.h"

namespace tk {

// A label's text starts at its top, as on Windows, where the text in a box
// beside it starts too (see TSlimComboStyle): the two share a baseline.
// Its height stays as laid out: measuring the font here would load it
// before the first frame.
struct TLabel::Impl {
    explicit Impl(TForm& owner) : Widget(new QLabel(&ParentOf(owner)))
    {
        Widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QLabel* Widget;  // owned by the form's widget
};
TLabel::TLabel(TForm& owner) : FImpl(std::make_unique<Impl>(owner)) {}
TLabel::~TLabel() = default;
void TLabel::SetBounds(int l, int t, int w, int h) { FImpl->Widget->setGeometry(l, t, w, h); }
void TLabel::SetCaption(const std::string& caption) { FImpl->Widget->setText(ToQt(caption)); }

struct TButton::Impl {
    Impl(TButton& owner, TForm& form) : Form(form), Widget(new QPushButton(&ParentOf(form)))
    {
        QObject::connect(Widget, &QPushButton::clicked, Widget,
                         [&owner, &form] { Application->DispatchEvent(form, owner.OnClick); });
    }
    TForm& Form;
    QPushButton* Widget;
};
TButton::TButton(TForm& owner) : FImpl(std::make_unique<Impl>(*this, owner)) {}
TButton::~TButton() = default;
void TButton::SetBounds(int l, int t, int w, int h) { FImpl->Widget->setGeometry(l, t, w, h); }
void TButton::SetCaption(const std::string& caption) { FImpl->Widget->setText(ToQt(caption)); }
void TButton::SetTabOrder(int order) { FImpl->Form.GetImpl().PlaceInTabOrder(FImpl->Widget, order); }

namespace {

// The Windows drop-down's narrow parts, so that a 73 pixel box shows
// "30分以上" whole: a one pixel frame and a slim arrow leave the text its
// room, and the text starts three pixels below the box's top, where the
// text of a label three pixels lower starts too.
class TSlimComboStyle : public QProxyStyle {
public:
    static constexpr int kFrame = 1;
    static constexpr int kArrowWidth = 11;
    static constexpr int kFieldTop = 2;  // the line edit adds one pixel above its text

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        if (control != CC_ComboBox) return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect box = option->rect;
        switch (part) {
        case SC_ComboBoxArrow:
            return visualRect(option->direction, box,
                              QRect(box.right() + 1 - kArrowWidth, box.top(), kArrowWidth, box.height()));
        case SC_ComboBoxEditField:
            return visualRect(
                option->direction, box,
                QRect(box.left() + kFrame + 1, box.top() + kFieldTop,
                      box.width() - kArrowWidth - 2 * kFrame - 1, box.height() - 2 * kFieldTop));
        default: return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }
};

// A drop-down whose list follows the window's font only once its edit field
// is made: Qt builds the whole list view the moment the font changes, and
// the window's font is set while it is still on its way to the screen.
class TQtComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    void FollowFont()
    {
        FFollowsFont = true;
        if (!FFontChanged) return;
        QEvent change(QEvent::FontChange);
        QComboBox::changeEvent(&change);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange && !FFollowsFont) {
            FFontChanged = true;  // the box itself already draws in the new font
            return;
        }
        QComboBox::changeEvent(event);
    }

private:
    bool FFollowsFont = false;
    bool FFontChanged = false;
};

}  // namespace

struct TComboBox::Impl {
    Impl(TComboBox& owner, TForm& form) : Owner(owner), Form(form), Widget(new TQtComboBox(&ParentOf(form)))
    {
        Widget->setInsertPolicy(QComboBox::NoInsert);
        // Enter looks the text up among the items only where duplicates
        // are refused: the Windows drop-down never selects by typing.
        Widget->setDuplicatesEnabled(true);
        Widget->setCurrentIndex(-1);
        // The edit field is made once the window's first frame is on the
        // screen: making it loads the font stack, and the window, whose
        // title bar is the display, should not wait for that. Until then
        // the box is not drawn, rather than drawn as the other kind of box.
        Widget->setUpdatesEnabled(false);
        QObject::connect(&EditFieldTimer, &QTimer::timeout, Widget, [this] { MakeEditable(); });
        form.GetImpl().Widget.AfterFirstFrame(EditFieldTimer);
    }

    void MakeEditable()
    {
        // Its own style too only now: making a style polishes the box, which
        // the first frame need not wait for either.
        auto* style = new TSlimComboStyle;
        style->setParent(Widget);
        Widget->setStyle(style);
        Widget->FollowFont();
        Widget->setUpdatesEnabled(true);
        const int index = Widget->currentIndex();
        const QString text = EditText();
        Widget->setEditable(true);
        Widget->setCompleter(nullptr);  // no completion into an item either
        Widget->setCurrentIndex(index);
        Widget->setEditText(text);
        QLineEdit* edit = Widget->lineEdit();
        edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        edit->setTextMargins(0, 0, 0, 0);
        // Qt selects the item that reads like the text on Enter and when the
        // field loses focus; the Windows drop-down does neither.
        QObject::disconnect(edit, &QLineEdit::editingFinished, Widget, nullptr);
        QObject::disconnect(edit, &QLineEdit::returnPressed, Widget, nullptr);
        QObject::connect(edit, &QLineEdit::textEdited, Widget, [this, edit] {
            const int cursor = edit->cursorPosition();
            Owner.TextEdited();
            edit->setCursorPosition(cursor);
        });
    }
    // The text in the edit field, or what it will show once it is made.
    QString EditText() const
    {
        if (Widget->isEditable()) return Widget->currentText();
        return Widget->currentIndex() >= 0 ? Widget->currentText() : PendingText;
    }
    void SetEditText(const QString& text)
    {
        if (Widget->isEditable()) {
            Widget->setEditText(text);
        } else {
            PendingText = text;
        }
    }

    TComboBox& Owner;
    TForm& Form;
    TQtComboBox* Widget;
    std::vector<std::string> Items;  // as given, code page 932
    QString PendingText;
    QTimer EditFieldTimer;
};
TComboBox::TComboBox(TForm& owner) : FImpl(std::make_unique<Impl>(*this, owner)) {}
TComboBox::~TComboBox() = default;
void TComboBox::SetBounds(int l, int t, int w, int h) { FImpl->Widget->setGeometry(l, t, w, h); }
void TComboBox::SetItemHeight(int) {}  // the style decides the list's row height
void TComboBox::SetTabOrder(int order) { FImpl->Form.GetImpl().PlaceInTabOrder(FImpl->Widget, order); }
void TComboBox::AddItem(const std::string& item)
{
    // Qt selects the first item added to an empty list; the toolkit does not.
    const int index = ItemIndex();
    const QString text = FImpl->EditText();
    FImpl->Items.push_back(item);
    FImpl->Widget->addItem(ToQt(item));
    FImpl->Widget->setCurrentIndex(index);
    FImpl->SetEditText(text);
}
int TComboBox::ItemCount() const { return FImpl->Widget->count(); }
int TComboBox::ItemIndex() const { return FImpl->Widget->currentIndex(); }
void TComboBox::SetItemIndex(int index)
{
    if (index < 0 || index >= ItemCount()) {
        const QString text = FImpl->EditText();
        FImpl->Widget->setCurrentIndex(-1);
        FImpl->SetEditText(text);
        return;
    }
    FImpl->Widget->setCurrentIndex(index);
}
std::string TComboBox::Text() const
{
    const int index = ItemIndex();
    const QString text = FImpl->EditText();
    if (index >= 0 && text == FImpl->Widget->itemText(index)) {
        return FImpl->Items[static_cast<std::size_t>(index)];
    }
    return NativeToCp932(text.toStdString());
}
void TComboBox::SetText(const std::string& text) { FImpl->SetEditText(ToQt(text)); }

struct TTimer::Impl {
    Impl(TTimer& owner, TForm& form)
    {
        Timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&Timer, &QTimer::timeout, &Timer,
                         [&owner, &form] { Application->DispatchEvent(form, owner.OnTimer); });
    }
    QTimer Timer;
};
TTimer::TTimer(TForm& owner) : FImpl(std::make_unique<Impl>(*this, owner)) {}
TTimer::~TTimer() = default;
void TTimer::SetInterval(int milliseconds) { FImpl->Timer.setInterval(milliseconds); }
void TTimer::SetEnabled(bool enabled)
{
    if (enabled) {
        FImpl->Timer.start();
    } else {
        FImpl->Timer.stop();
    }
}
bool TTimer::Enabled() const { return FImpl->Timer.isActive(); }

}  // namespace tk
