// Asks the session bus whether the tray icon went to a StatusNotifierItem
// host. Qt picks StatusNotifierItem or XEmbed once per process, by rules that
// differ between its versions and platform themes; what it actually did shows
// on the bus: its items are registered with the watcher under a bus name
// that this process owns.

#include "QtStatusNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

namespace tk {

namespace {

// The bus answers at once; a hung one must not freeze the window for long.
constexpr int kBusTimeoutMilliseconds = 1000;

QStringList RegisteredItems(const QDBusConnection& bus)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toStringList();
}

}  // namespace

bool HostedAsStatusNotifierItem()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    const auto self = static_cast<uint>(QCoreApplication::applicationPid());
    for (const QString& item : RegisteredItems(bus)) {
        // "service/object path", the service a unique or a well-known name.
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (service.isEmpty()) continue;
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (owner.isValid() && owner.value() == self) return true;
    }
    return false;
}

}  // namespace tk
