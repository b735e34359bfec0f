// The Qt backend's application: start, message loop, end signals, the
// program folder's claim and message boxes.
//
// What the Qt backend implements, and what it cannot keep:
// [x] the window without the window manager's frame, drawing its own title
//     strip (QtTitleStrip.cpp); the window system moves and resizes it
// [x] on top and the saved place on X11, XWayland included: X11 is chosen
//     wherever an X display answers (QtPlatform.cpp), QT_QPA_PLATFORM kept
// [ ] on top and placement under Wayland alone: the compositor decides, and
//     the place saved is not where the window was
// [ ] on top under Weston's X window manager, which keeps no window above
// [x] shown without taking the keyboard (on X11 a user time of 0)
// [x] tray icon via StatusNotifierItem or XEmbed, whichever the panel hosts;
//     its menu (show, quit); back by itself when the panel starts again
// [x] a single click on StatusNotifierItem panels, which report no double
//     click, counts as the double click (QtTray.cpp, QtStatusNotifier.cpp)
// [ ] an icon where there is no notification area (the window then stays
//     on the screen)
// [x] clock changes: a wake from sleep via logind, the time set via timerfd
//     (QtClockWatch.cpp)
// [x] end signals (SIGTERM, SIGHUP, SIGINT) and the session manager's quit
//     end the session in order; one ignored at the start (nohup) stays so
// [x] one copy per program folder and user: the folder claim
// [x] message boxes, on top, their text selectable
// [x] the screens' scale, which Qt applies itself; screens added, removed
//     or rescaled are heard (QtForm.cpp)
// [x] no display to show on: one line, exit status 1

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BoxText.h"
#include "Files.h"
#include "FolderClaim.h"
#include "QtClockWatch.h"
#include "QtIconPixels.h"
#include "QtParts.h"
#include "QtPlatform.h"

namespace tk {

// --- application ----------------------------------------------------------

struct TApplication::Impl {
    std::unique_ptr<QApplication> App;
    bool Terminated = false;
    bool Running = false;
    bool SessionEnding = false;
    bool WindowMade = false;
};

namespace {

// Desktops send SIGTERM (or SIGHUP) at log-off, and Ctrl+C in a terminal
// sends SIGINT; the handler only wakes the event loop, which then ends the
// session in order, settings saved. Before the loop runs, the folder claim
// watches the same pipe, so that a signal ends a start that waits there.
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
}

// A signal ignored when the program started stays ignored: nohup ignores
// SIGHUP, a shell's background job SIGINT, and they are the user's choice.
void CatchUnlessIgnored(int number, const struct sigaction& action)
{
    struct sigaction inherited {};
    if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) return;
    sigaction(number, &action, nullptr);
}

void WatchEndSignals(QObject* owner, std::function<void()> onEnd)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) CatchUnlessIgnored(number, action);
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onEnd = std::move(onEnd)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(gSignalPipe[0], &byte, 1);
        onEnd();
    });
}

// Whether an end signal came that the event loop has not taken yet.
bool EndSignalled()
{
    pollfd pending{gSignalPipe[0], POLLIN, 0};
    return gSignalPipe[0] >= 0 && ::poll(&pending, 1, 0) > 0;
}

}  // namespace

TApplication::TApplication() : FImpl(std::make_unique<Impl>()) { Application = this; }
TApplication::~TApplication()
{
    ReleaseTrayIcons();  // they must go before Qt does
    FMainForm.reset();
    // The claim's notifier must go before Qt does; with the form gone there
    // is nothing left to bring forward.
    FFolderClaim.reset();
    // A start that ends before its window (handed over, or ended by a
    // signal) leaves Qt to the system: taking Qt down starts the font
    // library, which alone can take a second.
    if (!FImpl->WindowMade) static_cast<void>(FImpl->App.release());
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
    new TClockWatch(FImpl->App.get(), [] { common::DispatchToEveryForm(&TForm::OnClockChanged); });
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> form)
{
    FMainForm = std::move(form);
    FImpl->WindowMade = true;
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

// The folder held from the claim on; the claim's socket watched by a
// notifier on Qt's event loop. The claim waits a moment at most, and not at
// all once an end signal came; a signal during the claim ends the start.
TFolderClaimSide TApplication::ReadyFolderClaim(const std::string& folder)
{
    HoldFolder(folder);
    TFolderClaimSide side;
    side.Loop.Stop = gSignalPipe[0];
    side.Loop.Watch = [](int descriptor, std::function<void()> onReadable) -> std::shared_ptr<void> {
        auto notifier = std::make_shared<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), std::move(onReadable));
        return notifier;
    };
    side.EndRequested = EndSignalled;
    return side;
}

std::string TApplication::ExeName() const
{
    // Read once: the program's folder is the one it started in, whatever is
    // renamed, removed or made at its path later (the system then adds
    // " (deleted)" to the name).
    static const std::string exe = [] {
        std::error_code error;
        const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : path.string();
    }();
    return exe;
}

namespace {

void ShowBox(const TBoxText& text, QMessageBox::Icon icon)
{
    if (Application->Terminated()) return;  // goes by itself after an end request
    // The program breaks lines with a lone CR, as Windows boxes do; a path
    // holds none, ShownText escapes it.
    QString shown = QString::fromStdString(ShownText(text));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, ToQt(Application->Title()), shown, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Selectable, as Windows lets Ctrl+C copy a box: the user can paste the
    // offending line or the error text into a note.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

}  // namespace

void TApplication::MessageBox(const TBoxText& text) { ShowBox(text, QMessageBox::NoIcon); }
void TApplication::ShowException(const std::exception& error)
{
    ShowBox(BoxTextOf(error), QMessageBox::Critical);
}

}  // namespace tk
