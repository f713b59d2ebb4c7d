// RV_TMidnightTimer: the process-wide object that posts RovanDayChangeNotification (no object,
// local default centre) when the calendar day changes: at 5 s past each midnight, and when the
// time zone, the clock or the locale changes or the system wakes and the day is no longer the one
// last seen. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOCalendar.h"
#include "Shared/TDate.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <vector>

class QONotification;

extern const char* const RovanDayChangeNotification;

class RV_TMidnightTimer final : public QOObject {
    QO_CLASS(RV_TMidnightTimer, QOObject)
public:
    // Records today, observes the change and wake signals (starting them when needed) and
    // schedules the timer.
    RV_TMidnightTimer* init();
    // Stops the timer and every observation; afterwards every entry point does nothing.
    void aboutToTearDown();

    // Posts the notification when today differs from the day last seen, and records today.
    void postNotificationIfDayChanged();
    void _systemTimeChanged();
    void _midnightPassed();
    // Schedules the timer for 5 s after the start of the next day.
    void _setUpMidnightTimer();
    // The wake signal: checks the timer 10 s later.
    void checkTimersAfterSleeping(QONotification* note);
    // Fires the timer when its fire date passed (while asleep), else reschedules it.
    void _checkTimerAndFireDate();

    QOTimer* midnightTimer() const { return _midnightTimer.get(); }
    TDate midnightFireDate() const { return _midnightFireDate; }

private:
    TQORef<QOTimer> _midnightTimer;
    TDate _midnightFireDate{0.0};
    QODateComponents _dateComponents;
    std::vector<TNotificationCenterObserver> _observers;
    TNotificationCenterObserver _wakeObserver;
    TRunAfterToken _checkTimerAndFireDateToken;
};
