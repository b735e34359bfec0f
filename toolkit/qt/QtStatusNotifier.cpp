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
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

#include <utility>

namespace tk {

namespace {

// A panel that has not answered by then is taken for no watcher at all.
constexpr int kWatcherTimeoutMilliseconds = 5000;

// Whether one of the watcher's items, "service/object path", is served by
// this process. The bus daemon itself answers who owns a name, at once.
bool AnyItemIsOurs(QDBusConnection& bus, const QStringList& items)
{
    if (bus.interface() == nullptr) return false;
    const auto self = static_cast<uint>(QCoreApplication::applicationPid());
    for (const QString& item : items) {
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (service.isEmpty()) continue;
        const QDBusReply<uint> owner = bus.interface()->servicePid(service);
        if (owner.isValid() && owner.value() == self) return true;
    }
    return false;
}

}  // namespace

void AskWhetherHostedAsStatusNotifierItem(QObject& context, std::function<void(bool)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer(false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(get, kWatcherTimeoutMilliseconds), &context);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, &context,
        [answer = std::move(answer)](QDBusPendingCallWatcher* call) mutable {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            QDBusConnection session = QDBusConnection::sessionBus();
            answer(!reply.isError() && AnyItemIsOurs(session, reply.value().variant().toStringList()));
        });
}

}  // namespace tk
