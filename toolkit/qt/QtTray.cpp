// The Qt backend's notification area: the icons, their menus and clicks.

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstring>

#include "QtParts.h"
#include "QtStatusNotifier.h"
#include "ToolkitTexts.h"
#include "Tray.h"

namespace tk {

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
        menu->addAction(ToQt(toolkit_texts::kTrayMenuShow)), &QAction::triggered, menu.get(),
        [window, id] { SendMouseMessage(window, id, WM_LBUTTONDBLCLK); }, Qt::QueuedConnection);
    QObject::connect(
        menu->addAction(ToQt(toolkit_texts::kTrayMenuQuit)), &QAction::triggered, menu.get(),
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

void ReleaseTrayIcons() { TrayEntries().clear(); }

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

}  // namespace tk
