#pragma once

// The small form toolkit the window is written against. Every text here is
// code page 932 bytes; a backend converts at its own edge.
//
// A backend (Qt, Win32, headless) implements, keeping its state behind each
// class's Impl:
// - the controls, the timer and the form's window calls, ApplyConstraints
//   (hold the window to Constraints()) and a do-nothing WndProc;
// - TApplication's Initialize, AdoptMainForm, ProcessPendingEvents,
//   RunMessageLoop, Terminate, Terminated, ExeName ("" when unknown),
//   MessageBox of a TBoxText and ShowException (no wait once the end is
//   requested; the text as ShownText and BoxTextOf give it);
// - LocalTime, ScreenWorkAreas, IsLeadByte, and Tray.h, Files.h and
//   NativeText.h;
// - every event from the window system (timer, click, window message,
//   close request) through Application->DispatchEvent, and every edit the
//   user makes in a combo box through TComboBox::TextEdited, every change
//   of the screens, their work areas or the window's scale through
//   OnScreensChanged, the end of each resize by the user through
//   OnUserResized, and every jump of the wall clock (a wake from sleep, a
//   change of the system time) through OnClockChanged, to every form;
// - ReadyFolderClaim, the folder claim's loop (FolderClaim.h), and
//   BringToFront.
// tests/contract checks these promises against each backend.
// The common code (toolkit/common, Backend.h) does for every backend:
// - the form registry and the lookup of a form by its handle;
// - dropping events once the end is requested or the form has closed;
// - Run: show the main form, then the short run of a program ended during
//   start-up or the message loop;
// - Close, RunHandler, the size constraints and the tab order's chaining;
// - the program folder and the application title from ExeName, walked by
//   characters (Cp932Text.h);
// - ClaimProgramFolder: the claim made and kept, OnAnotherCopyStarted, and
//   what the start does after it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Rect.h"

namespace tk {

using TNotifyEvent = std::function<void()>;

// A window message as the window procedure sees it.
struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::intptr_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::intptr_t WM_LBUTTONUP = 0x0202;
inline constexpr std::intptr_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::intptr_t WM_RBUTTONUP = 0x0205;
inline constexpr std::intptr_t WM_MOUSEMOVE = 0x0200;

class TForm;
class TBoxText;
class TFolderClaim;
struct TFolderClaimSide;

class TLabel {
public:
    explicit TLabel(TForm& owner);
    ~TLabel();
    void SetBounds(int left, int top, int width, int height);
    void SetCaption(const std::string& caption);
    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    std::unique_ptr<Impl> FImpl;
};

class TButton {
public:
    explicit TButton(TForm& owner);
    ~TButton();
    void SetBounds(int left, int top, int width, int height);
    void SetCaption(const std::string& caption);
    void SetTabOrder(int order);
    TNotifyEvent OnClick;
    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    std::unique_ptr<Impl> FImpl;
};

// An editable drop-down list. ItemIndex is -1 while no item is selected,
// whatever the edit field shows.
class TComboBox {
public:
    explicit TComboBox(TForm& owner);
    ~TComboBox();
    void SetBounds(int left, int top, int width, int height);
    void SetItemHeight(int height);
    void SetTabOrder(int order);
    void AddItem(const std::string& item);  // keeps the selection and the text
    [[nodiscard]] int ItemCount() const;
    [[nodiscard]] int ItemIndex() const;
    void SetItemIndex(int index);  // outside 0..count-1 selects nothing
    [[nodiscard]] std::string Text() const;
    void SetText(const std::string& text);
    // Called by the backend when the user has edited the text: as in the
    // Windows drop-down, an edited text leaves no item selected, even one
    // that reads the same.
    void TextEdited();
    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    std::unique_ptr<Impl> FImpl;
};

class TTimer {
public:
    explicit TTimer(TForm& owner);
    ~TTimer();
    void SetInterval(int milliseconds);
    void SetEnabled(bool enabled);
    [[nodiscard]] bool Enabled() const;
    TNotifyEvent OnTimer;
    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    std::unique_ptr<Impl> FImpl;
};

// Size limits of a form; a limit of 0 is open.
struct TSizeLimits {
    int MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
    [[nodiscard]] int Width(int width) const;
    [[nodiscard]] int Height(int height) const;
};

struct TFontSpec {
    std::string Name;  // code page 932
    int PixelHeight = 12;
};

// A top-level window. Position and size are the outer frame's, title bar
// included.
//
// Units. Places (Left, Top), the outer size as read (Width, Height) and the
// screens' work areas (ScreenWorkAreas) are all screen pixels: the pixels
// the window system places windows and reports screens in. On Windows these
// are physical pixels (the program is per-monitor DPI aware); under Qt they
// are Qt's device-independent pixels, in which Qt places windows and
// reports screens alike. The layout is written in lengths at 96 dpi: the
// sizes set (SetWidth, SetHeight, SetConstraints, the controls' SetBounds)
// are such lengths, which the backend converts to screen pixels at the
// window's scale where they are set, and holds to its scale when that
// changes. Scaled() gives one in screen pixels, to compare with what is read.
class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    [[nodiscard]] int Left() const;
    [[nodiscard]] int Top() const;
    // In screen pixels, as the window system reports them.
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    // In layout lengths (96 dpi).
    void SetWidth(int width);
    void SetHeight(int height);
    // Limits the user's resizing and every size set, in layout lengths; 0
    // leaves a limit open.
    void SetConstraints(int minWidth, int maxWidth, int minHeight, int maxHeight);
    // A layout length (96 dpi) in screen pixels at the window's scale now.
    [[nodiscard]] int Scaled(int length) const;
    [[nodiscard]] const TSizeLimits& Constraints() const { return FConstraints; }

    [[nodiscard]] std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetFont(const TFontSpec& font);
    void SetStayOnTop(bool onTop);

    void Show();
    // Shows the window without taking the keyboard from the window that has
    // it: for a return nobody asked for at that moment.
    void ShowWithoutActivating();
    void Hide();
    // Shows the window above the others and gives it the keyboard, as far as
    // the window system lets a program do so.
    void BringToFront();
    [[nodiscard]] bool Visible() const;
    // Asks the window to close: OnClose runs and, for the main form, the
    // program ends after it.
    void Close();
    // OnClose has run through: the form's handlers are done with.
    [[nodiscard]] bool Closed() const { return FClosed; }

    // The window system's handle of the window, for the notification area.
    [[nodiscard]] std::uintptr_t Handle() const;

    // Messages the window system sends to the window; the default does nothing.
    virtual void WndProc(TMessage& message);

    TNotifyEvent OnCreate;
    TNotifyEvent OnClose;
    // The desktop session ends (log-off, shutdown): the program is ended
    // right after this handler, without OnClose.
    TNotifyEvent OnEndSession;
    // A screen came or went, or a screen's size, work area or scale
    // changed, or the window's own scale did (it moved to a screen of
    // another scale, or the system's changed).
    TNotifyEvent OnScreensChanged;
    // The wall clock may have jumped: the system woke from sleep, or its
    // time was set. Timers count elapsed time and miss such a jump.
    TNotifyEvent OnClockChanged;
    // The user has changed the window's size (a drag of its lower edge),
    // once the drag is over.
    TNotifyEvent OnUserResized;
    // The program was started again from its folder (see
    // TApplication::ClaimProgramFolder): the running copy's main form hears
    // of it.
    TNotifyEvent OnAnotherCopyStarted;

    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    // Keeps the form in the common registry for its whole life.
    class TRegistration {
    public:
        explicit TRegistration(TForm& form);
        ~TRegistration();
        TRegistration(const TRegistration&) = delete;
        TRegistration& operator=(const TRegistration&) = delete;

    private:
        TForm& FForm;
    };

    // Backend: hold the window to the new constraints.
    void ApplyConstraints();

    TRegistration FRegistration{*this};
    TSizeLimits FConstraints;
    std::unique_ptr<Impl> FImpl;
    bool FClosed = false;
};

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize();

    // Creates the main form into `reference`, then runs its OnCreate.
    template <class TMainForm>
    void CreateForm(TMainForm*& reference)
    {
        auto form = std::make_unique<TMainForm>();
        reference = form.get();
        AdoptMainForm(std::move(form));
        RunHandler(reference->OnCreate);
    }

    // Shows the main form and dispatches events until the end is requested
    // or the main form closes.
    void Run();
    // Requests the end: the running handler goes on to its end, then the
    // message loop stops. Message boxes shown after it do not wait.
    void Terminate();
    [[nodiscard]] bool Terminated() const;

    // One copy per program folder: claims the folder for this copy, until
    // the program ends. Where another copy holds it, that copy hears of this
    // start and this returns false, for the program to end at once. Without
    // a program folder there is nothing to claim.
    [[nodiscard]] bool ClaimProgramFolder();

    // The program file's native path; empty when it cannot be found.
    [[nodiscard]] std::string ExeName() const;
    // Native, with its trailing separator; empty when the program file or
    // its folder cannot be found. The folder given by UseFolder in place of
    // the program file's, where one was given.
    [[nodiscard]] std::string ProgramFolder() const;
    // For a program installed where its users cannot write (Linux only):
    // its files in `folder`, a native absolute path of an existing
    // directory, held and claimed as the program's own folder would be.
    // Anything else is refused with a box that names it, and false returned
    // for the program to end at once. Before ClaimProgramFolder.
    [[nodiscard]] bool UseFolder(const std::string& folder);
    // The program file's name cut at its first dot, every character after
    // the first in lower case (code page 932).
    [[nodiscard]] std::string Title() const;
    // The same title in native text, which keeps the characters that code
    // page 932 lacks.
    [[nodiscard]] std::string NativeTitle() const;

    // A modal box with the text, no icon and one OK, titled with Title();
    // events go on being handled while it waits.
    void MessageBox(const std::string& text);
    // The same for a text that quotes paths: each shown as the system
    // names it (BoxText.h).
    void MessageBox(const TBoxText& text);
    // The default error handler: an error box with the error's text.
    void ShowException(const std::exception& error);
    // Runs an event handler; an exception abandons the rest of it and is
    // shown by the default error handler.
    void RunHandler(const TNotifyEvent& handler);
    // Runs the handler of an event the window system sent to `form` (a
    // timer, a click, a window message, a close request), unless the end is
    // requested or the form has closed: from then on the form's state may be
    // released, so no event reaches it.
    void DispatchEvent(const TForm& form, const TNotifyEvent& handler);

    [[nodiscard]] TForm* MainForm() const { return FMainForm.get(); }

    struct Impl;
    Impl& GetImpl() { return *FImpl; }

private:
    void AdoptMainForm(std::unique_ptr<TForm> form);
    // Backend: handle what is already waiting, without waiting for more.
    void ProcessPendingEvents();
    // Backend: dispatch events until the end is requested or the session ends.
    void RunMessageLoop();
    // Backend: readies this start for the claim of `folder` (FolderClaim.h)
    // and says how the claim runs on this backend's loop.
    TFolderClaimSide ReadyFolderClaim(const std::string& folder);
    std::unique_ptr<TForm> FMainForm;
    std::unique_ptr<Impl> FImpl;
    // Held until the program ends; the backend's destructor may drop it
    // earlier, while what its loop watches with still stands.
    std::unique_ptr<TFolderClaim> FFolderClaim;
    std::string FGivenFolder;
};

extern TApplication* Application;

// The local date and time of day, to the minute.
struct TLocalTime {
    int Hour = 0;
    int Minute = 0;
    int Year = 2026;
    int Month = 12;  // 1..12
    int Day = 16;    // 1..31
};
TLocalTime LocalTime();

// The screens' work areas (each screen less its panels) in screen pixels
// (see TForm), the primary first.
std::vector<TRect> ScreenWorkAreas();

// Whether `byte` starts a double-byte character of the system's code page,
// which text files are written in: the system's ANSI code page on Windows,
// code page 932 elsewhere.
bool IsLeadByte(unsigned char byte);

}  // namespace tk
