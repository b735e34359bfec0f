// The toolkit on Qt 6 Widgets, for Linux desktops.

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Backend.h"
#include "FolderClaim.h"
#include "Forms.h"
#include "IconPixels.h"
#include "NativeText.h"
#include "PosixClock.h"
#include "QtPlatform.h"
#include "QtStatusNotifier.h"
#include "QtTexts.h"
#include "QtWindow.h"
#include "TitleStrip.h"
#include "Tray.h"

namespace tk {

namespace {

QString ToQt(const std::string& cp932)
{
    std::string utf8 = Cp932ToUtf8(cp932);
    // The program breaks lines with a lone CR, as Windows boxes do.
    std::string lines;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            lines += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else {
            lines += utf8[i];
        }
    }
    return QString::fromStdString(lines);
}

}  // namespace

// --- the window widget ------------------------------------------------------

TQtWindow::TQtWindow() : QWidget(nullptr) {}

void TQtWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();  // the form decides, and ends the program itself
    if (OnCloseRequest) OnCloseRequest();
}

void TQtWindow::AfterFirstFrame(QTimer& timer)
{
    timer.setSingleShot(true);
    if (FFrameDrawn) {
        timer.start(0);
    } else {
        FAfterFirstFrame.emplace_back(&timer);
    }
}

bool TQtWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Paint && !FFrameDrawn) {
        // Started now, the timers fire on a later pass of the event loop,
        // once this frame is on the screen.
        FFrameDrawn = true;
        for (const QPointer<QTimer>& timer : FAfterFirstFrame) {
            if (timer) timer->start(0);
        }
        FAfterFirstFrame.clear();
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        if (OnGeometryEvent) OnGeometryEvent();
        break;
    default: break;
    }
    return handled;
}

// --- form -----------------------------------------------------------------

struct TForm::Impl {
    explicit Impl(TForm& owner) : Owner(owner)
    {
        // No frame from the window manager: the window draws its own title
        // strip, so its outer size is the widget's to the pixel.
        Widget.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        Widget.setAttribute(Qt::WA_DeleteOnClose, false);
        Widget.OnCloseRequest = [this] { Application->DispatchEvent(Owner, [this] { Owner.Close(); }); };
        Widget.OnGeometryEvent = [this] { SyncFromUser(); };
        Widget.setWindowIcon(QApplication::windowIcon());
        WatchScreens();
    }

    TForm& Owner;
    TQtWindow Widget;
    TTitleStrip Strip{Widget};
    std::string Caption;
    common::TTabOrder<QWidget*> TabOrder;

    int Left = 0;
    int Top = 0;
    int OuterWidth = 0;
    int OuterHeight = 0;

    void ApplySize()
    {
        // The strip always shows, however far the lower edge is dragged up.
        const TSizeLimits& limits = Owner.Constraints();
        const int lowest = std::max(limits.MinHeight, kTitleStripHeight);
        Widget.setMinimumSize(std::max(0, limits.MinWidth), lowest);
        Widget.setMaximumSize(limits.MaxWidth > 0 ? limits.MaxWidth : QWIDGETSIZE_MAX,
                              limits.MaxHeight > 0 ? std::max(lowest, limits.MaxHeight) : QWIDGETSIZE_MAX);
        Widget.resize(std::max(1, OuterWidth), std::max(lowest, OuterHeight));
    }

    // A drag of the window's lower edge, or of the window itself, changes
    // what the program sees.
    void SyncFromUser()
    {
        OuterHeight = Widget.height();
        OuterWidth = Widget.width();
        if (Widget.isVisible()) {
            Left = Widget.pos().x();
            Top = Widget.pos().y();
        }
    }

    // Queued, so that the handler sees the screens as they are once Qt has
    // taken in the whole change.
    void WatchScreens()
    {
        auto changed = [this] { Application->DispatchEvent(Owner, Owner.OnScreensChanged); };
        auto watch = [this, changed](const QScreen* screen) {
            QObject::connect(screen, &QScreen::geometryChanged, &Widget, changed, Qt::QueuedConnection);
            QObject::connect(screen, &QScreen::availableGeometryChanged, &Widget, changed,
                             Qt::QueuedConnection);
        };
        for (const QScreen* screen : QGuiApplication::screens()) watch(screen);
        auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        QObject::connect(
            application, &QGuiApplication::screenAdded, &Widget,
            [watch, changed](const QScreen* screen) {
                watch(screen);
                changed();
            },
            Qt::QueuedConnection);
        QObject::connect(application, &QGuiApplication::screenRemoved, &Widget, changed,
                         Qt::QueuedConnection);
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, &Widget, changed,
                         Qt::QueuedConnection);
    }

    void PlaceInTabOrder(QWidget* widget, int order)
    {
        QWidget* previous = nullptr;
        for (QWidget* next : TabOrder.Place(widget, order)) {
            if (previous != nullptr) QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
};

TForm::TForm() : FImpl(std::make_unique<Impl>(*this)) {}
TForm::~TForm() = default;

int TForm::Left() const { return FImpl->Left; }
int TForm::Top() const { return FImpl->Top; }
int TForm::Width() const { return FImpl->OuterWidth; }
int TForm::Height() const
{
    FImpl->SyncFromUser();
    return FImpl->OuterHeight;
}
void TForm::SetLeft(int left)
{
    FImpl->Left = left;
    FImpl->Widget.move(left, FImpl->Top);
}
void TForm::SetTop(int top)
{
    FImpl->Top = top;
    FImpl->Widget.move(FImpl->Left, top);
}
void TForm::SetWidth(int width)
{
    FImpl->OuterWidth = Constraints().Width(width);
    FImpl->ApplySize();
}
void TForm::SetHeight(int height)
{
    FImpl->OuterHeight = Constraints().Height(height);
    FImpl->ApplySize();
}
void TForm::ApplyConstraints()
{
    FImpl->OuterWidth = Constraints().Width(FImpl->OuterWidth);
    FImpl->OuterHeight = Constraints().Height(FImpl->OuterHeight);
    FImpl->ApplySize();
}
std::string TForm::Caption() const { return FImpl->Caption; }
void TForm::SetCaption(const std::string& caption)
{
    if (caption == FImpl->Caption) return;
    FImpl->Caption = caption;
    FImpl->Widget.setWindowTitle(ToQt(caption));
    FImpl->Strip.SetCaption(caption);
}
void TForm::SetFont(const TFontSpec& spec)
{
    const QString family = ToQt(spec.Name);
    // Where the Windows font is missing, a Japanese Gothic that the set-up
    // installs stands in for it.
    QFont::insertSubstitutions(family, {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP"});
    QFont font(family);
    font.setPixelSize(spec.PixelHeight);
    FImpl->Widget.setFont(font);
}
void TForm::SetStayOnTop(bool onTop) { FImpl->Widget.setWindowFlag(Qt::WindowStaysOnTopHint, onTop); }
void TForm::Show() { FImpl->Widget.show(); }
void TForm::ShowWithoutActivating()
{
    // Read by the platform plugin at the moment of showing (on X11 a user
    // time of 0, which tells the window manager not to focus the window);
    // cleared again so that a later Show() activates as usual.
    QWindow* native = FImpl->Widget.windowHandle();
    if (native == nullptr) {
        FImpl->Widget.winId();
        native = FImpl->Widget.windowHandle();
    }
    native->setProperty("_q_showWithoutActivating", true);
    FImpl->Widget.show();
    native->setProperty("_q_showWithoutActivating", QVariant());
}
void TForm::Hide() { FImpl->Widget.hide(); }
void TForm::BringToFront()
{
    FImpl->Widget.show();
    FImpl->Widget.raise();
    FImpl->Widget.activateWindow();
}
bool TForm::Visible() const { return FImpl->Widget.isVisible(); }
std::uintptr_t TForm::Handle() const { return static_cast<std::uintptr_t>(FImpl->Widget.winId()); }
void TForm::WndProc(TMessage&) {}

// --- controls -------------------------------------------------------------

namespace {

QWidget& ParentOf(TForm& owner) { return owner.GetImpl().Strip.ClientArea(); }

}  // namespace

// A label's text starts at its top, as on Windows, where the text in a box
// beside it starts too (see TSlimComboStyle): the two share a baseline. It
// is never lower than a line, so that no stroke is cut.
struct TLabel::Impl {
    explicit Impl(TForm& owner) : Widget(new QLabel(&ParentOf(owner)))
    {
        Widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QLabel* Widget;  // owned by the form's widget
};
TLabel::TLabel(TForm& owner) : FImpl(std::make_unique<Impl>(owner)) {}
TLabel::~TLabel() = default;
void TLabel::SetBounds(int l, int t, int w, int h)
{
    FImpl->Widget->setGeometry(l, t, w, std::max(h, FImpl->Widget->fontMetrics().height()));
}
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
        auto* style = new TSlimComboStyle;
        style->setParent(Widget);
        Widget->setStyle(style);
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

// --- application ----------------------------------------------------------

struct TApplication::Impl {
    std::unique_ptr<QApplication> App;
    // Declared first, so that it outlives the notifier on its socket.
    std::unique_ptr<TFolderClaim> FolderClaim;
    std::unique_ptr<QSocketNotifier> ClaimRequests;
    bool Terminated = false;
    bool Running = false;
    bool SessionEnding = false;
};

namespace {

// Desktops send SIGTERM (or SIGHUP) at log-off, and Ctrl+C in a terminal
// sends SIGINT; the handler only wakes the event loop, which then ends the
// session in order, settings saved.
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
}

void WatchEndSignals(QObject* owner, std::function<void()> onEnd)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onEnd = std::move(onEnd)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(gSignalPipe[0], &byte, 1);
        onEnd();
    });
}

}  // namespace

namespace {
void ReleaseTrayIcons();
}

TApplication::TApplication() : FImpl(std::make_unique<Impl>()) { Application = this; }
TApplication::~TApplication()
{
    ReleaseTrayIcons();  // they must go before Qt does
    FMainForm.reset();
    FImpl->ClaimRequests.reset();
    FImpl->App.reset();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize()
{
    // The program takes no command line; Qt gets only the program's name.
    static int argc = 1;
    static char name[] = "dorvin";
    static char* argv[] = {name, nullptr};
    // Qt aborts when its display does not answer; the user gets a line instead.
    const std::string noDisplay = ChoosePlatform();
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "%s\n", noDisplay.c_str());
        std::exit(1);
    }
    FImpl->App = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon icon;
    for (const TIconPixels& size : kIconPixels) {
        const QImage image(reinterpret_cast<const uchar*>(size.Pixels), size.Size, size.Size,
                           QImage::Format_ARGB32_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    QApplication::setWindowIcon(icon);
    WatchEndSignals(FImpl->App.get(), [impl = FImpl.get()] {
        impl->SessionEnding = true;
        QApplication::exit(0);
    });
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> form)
{
    FMainForm = std::move(form);
    FMainForm->GetImpl().Widget.setWindowIcon(QApplication::windowIcon());
}

void TApplication::ProcessPendingEvents() { QApplication::processEvents(); }

void TApplication::RunMessageLoop()
{
    if (!FImpl->SessionEnding) {
        FImpl->Running = true;
        QApplication::exec();
        FImpl->Running = false;
    }
    // The loop stopped without an end request: the desktop session ends
    // (a signal, or the session manager telling Qt to quit).
    if (!FImpl->Terminated && FMainForm) {
        FImpl->Terminated = true;
        RunHandler(FMainForm->OnEndSession);
    }
}

void TApplication::Terminate()
{
    FImpl->Terminated = true;
    if (FImpl->Running) QApplication::exit(0);
}
bool TApplication::Terminated() const { return FImpl->Terminated; }

bool TApplication::ClaimProgramFolder()
{
    const std::string folder = ProgramFolder();
    if (folder.empty()) return true;
    FImpl->FolderClaim = std::make_unique<TFolderClaim>(common::FolderClaimName(folder));
    switch (FImpl->FolderClaim->Outcome()) {
    case TFolderClaim::TOutcome::HandedOver: return false;
    case TFolderClaim::TOutcome::Failed: return true;
    case TFolderClaim::TOutcome::Held: break;
    }
    FImpl->ClaimRequests =
        std::make_unique<QSocketNotifier>(FImpl->FolderClaim->Socket(), QSocketNotifier::Read);
    QObject::connect(FImpl->ClaimRequests.get(), &QSocketNotifier::activated, FImpl->ClaimRequests.get(),
                     [this] {
                         if (FImpl->FolderClaim->TakeRequests() && FMainForm) {
                             DispatchEvent(*FMainForm, FMainForm->OnAnotherCopyStarted);
                         }
                     });
    return true;
}

std::string TApplication::ExeName() const
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

namespace {

void ShowBox(const std::string& text, QMessageBox::Icon icon)
{
    if (Application->Terminated()) return;  // goes by itself after an end request
    QMessageBox box(icon, ToQt(Application->Title()), ToQt(text), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Selectable, as Windows lets Ctrl+C copy a box: the user can paste the
    // offending line or the error text into a note.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

}  // namespace

void TApplication::MessageBox(const std::string& text) { ShowBox(text, QMessageBox::NoIcon); }
void TApplication::ShowException(const std::exception& error)
{
    ShowBox(error.what(), QMessageBox::Critical);
}

// --- notification area --------------------------------------------------

namespace {

constexpr std::uintptr_t kApplicationIcon = 1;

struct TTrayEntry {
    std::uintptr_t Window = 0;
    std::uint32_t Id = 0;
    std::uint32_t CallbackMessage = 0;
    std::uintptr_t IconHandle = 0;
    std::unique_ptr<QMenu> Menu;  // outlives the icon that shows it
    std::unique_ptr<QSystemTrayIcon> Icon;
};

std::vector<TTrayEntry>& TrayEntries()
{
    static std::vector<TTrayEntry> entries;
    return entries;
}

void ReleaseTrayIcons() { TrayEntries().clear(); }

// Mouse events on the icon go to the record's window as its callback message.
void SendMouseMessage(std::uintptr_t window, std::uint32_t id, std::intptr_t mouse)
{
    for (TTrayEntry& entry : TrayEntries()) {
        if (entry.Window != window || entry.Id != id) continue;
        TForm* form = common::FormByHandle(window);
        if (form == nullptr) return;
        TMessage message;
        message.Msg = entry.CallbackMessage;
        message.WParam = id;
        message.LParam = mouse;
        Application->DispatchEvent(*form, [form, message]() mutable { form->WndProc(message); });
        return;
    }
}

void Notify(QSystemTrayIcon& icon, std::uintptr_t window, std::uint32_t id,
            QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick: SendMouseMessage(window, id, WM_LBUTTONDBLCLK); break;
    case QSystemTrayIcon::Trigger:
        // A StatusNotifierItem host reports every click as this activation
        // and never a double click: there it is the icon's double click.
        AskWhetherHostedAsStatusNotifierItem(icon, [window, id](bool hosted) {
            SendMouseMessage(window, id, hosted ? WM_LBUTTONDBLCLK : WM_LBUTTONUP);
        });
        break;
    case QSystemTrayIcon::Context: SendMouseMessage(window, id, WM_RBUTTONUP); break;
    default: break;
    }
}

// The menu Linux trays offer on the icon: show the window as a double click
// does, or close it as its close box does, so that the settings are saved.
std::unique_ptr<QMenu> TrayMenu(std::uintptr_t window, std::uint32_t id)
{
    auto menu = std::make_unique<QMenu>();
    // Queued: either choice may delete the icon and this menu.
    QObject::connect(
        menu->addAction(ToQt(qt_texts::kTrayMenuShow)), &QAction::triggered, menu.get(),
        [window, id] { SendMouseMessage(window, id, WM_LBUTTONDBLCLK); }, Qt::QueuedConnection);
    QObject::connect(
        menu->addAction(ToQt(qt_texts::kTrayMenuQuit)), &QAction::triggered, menu.get(),
        [window] {
            if (TForm* form = common::FormByHandle(window)) {
                Application->DispatchEvent(*form, [form] { form->Close(); });
            }
        },
        Qt::QueuedConnection);
    return menu;
}

// The window sends its whole record with every tick: only what changed
// goes to the panel, so that an idle countdown neither redraws its icon nor
// waits on the display six times a minute.
void ApplyRecord(TTrayEntry& entry, const NOTIFYICONDATAA& data)
{
    if ((data.uFlags & NIF_MESSAGE) != 0) entry.CallbackMessage = data.uCallbackMessage;
    if ((data.uFlags & NIF_ICON) != 0 && data.hIcon == kApplicationIcon && entry.IconHandle != data.hIcon) {
        entry.Icon->setIcon(QApplication::windowIcon());
        entry.IconHandle = data.hIcon;
    }
    if ((data.uFlags & NIF_TIP) != 0) {
        const QString tip = ToQt(std::string(data.szTip, strnlen(data.szTip, sizeof data.szTip)));
        if (tip != entry.Icon->toolTip()) entry.Icon->setToolTip(tip);
    }
}

}  // namespace

bool Shell_NotifyIconA(std::uint32_t message, const NOTIFYICONDATAA& data)
{
    auto& entries = TrayEntries();
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const TTrayEntry& e) { return e.Window == data.hWnd && e.Id == data.uID; });
    switch (message) {
    case NIM_ADD: {
        if (entry != entries.end() || !NotificationAreaAvailable()) return false;
        TTrayEntry added;
        added.Window = data.hWnd;
        added.Id = data.uID;
        added.Icon = std::make_unique<QSystemTrayIcon>();
        const std::uintptr_t window = data.hWnd;
        const std::uint32_t id = data.uID;
        // Queued, as the window may delete the icon while handling the event.
        QSystemTrayIcon* icon = added.Icon.get();
        QObject::connect(
            icon, &QSystemTrayIcon::activated, icon,
            [icon, window, id](QSystemTrayIcon::ActivationReason reason) {
                Notify(*icon, window, id, reason);
            },
            Qt::QueuedConnection);
        added.Menu = TrayMenu(window, id);
        added.Icon->setContextMenu(added.Menu.get());
        ApplyRecord(added, data);
        added.Icon->show();
        entries.push_back(std::move(added));
        return true;
    }
    case NIM_MODIFY:
        if (entry == entries.end()) return false;
        ApplyRecord(*entry, data);
        return true;
    case NIM_DELETE:
        if (entry == entries.end()) return false;
        entry->Icon->hide();
        entries.erase(entry);
        return true;
    default: return false;
    }
}

bool NotificationAreaAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }
std::uintptr_t ApplicationIconHandle() { return kApplicationIcon; }

// --- system ---------------------------------------------------------------

TTimeOfDay LocalTimeOfDay() { return posix::SystemTimeOfDay(); }

std::vector<TRect> ScreenWorkAreas()
{
    std::vector<TRect> rects;
    const QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&rects](const QScreen* screen) {
        const QRect g = screen->availableGeometry();
        rects.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    };
    if (primary != nullptr) add(primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) add(screen);
    }
    return rects;
}

}  // namespace tk
