#pragma once

// Hears of the wall clock jumping, which timers (counting elapsed time)
// miss: the system waking from sleep (logind's PrepareForSleep(false) on
// the system bus, where there is one) and the system time being set (a
// timerfd that the kernel cancels on every such change). Neither wakes the
// program while the clock runs on as it should.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tk {

class TClockWatch : public QObject {
    Q_OBJECT

public:
    // `changed` runs from the event loop after each jump.
    TClockWatch(QObject* parent, std::function<void()> changed);
    ~TClockWatch() override;
    TClockWatch(const TClockWatch&) = delete;
    TClockWatch& operator=(const TClockWatch&) = delete;

private slots:
    void PrepareForSleep(bool starting);

private:
    void WatchSleep();
    void WatchTimeSet();
    void ArmTimeSet();

    std::function<void()> FChanged;
    int FTimerFd = -1;
    std::unique_ptr<QSocketNotifier> FTimeSet;
};

}  // namespace tk
