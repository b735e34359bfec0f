#include "QtClockWatch.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <QString>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

namespace tk {

TClockWatch::TClockWatch(QObject* parent, std::function<void()> changed)
    : QObject(parent), FChanged(std::move(changed))
{
    WatchSleep();
    WatchTimeSet();
}

TClockWatch::~TClockWatch()
{
    FTimeSet.reset();
    if (FTimerFd >= 0) ::close(FTimerFd);
}

void TClockWatch::PrepareForSleep(bool starting)
{
    if (!starting) FChanged();
}

void TClockWatch::WatchSleep()
{
    // Without a system bus (a container, a bare session) there is only no
    // word of a wake-up; the next tick still comes.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(PrepareForSleep(bool)));
}

void TClockWatch::WatchTimeSet()
{
    FTimerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FTimerFd < 0) return;
    ArmTimeSet();
    FTimeSet = std::make_unique<QSocketNotifier>(FTimerFd, QSocketNotifier::Read);
    connect(FTimeSet.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        const bool cancelled = ::read(FTimerFd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
        ArmTimeSet();
        if (cancelled) FChanged();
    });
}

// A deadline that never comes (the year 10000), so the timer only ever
// ends by a change of the clock; far from the limits of time_t, for
// whatever shifts it on the way.
void TClockWatch::ArmTimeSet()
{
    itimerspec never{};
    never.it_value.tv_sec = static_cast<time_t>(253402300800LL);
    ::timerfd_settime(FTimerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr);
}

}  // namespace tk
