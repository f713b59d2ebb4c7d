#include "Shared/RV_TMidnightTimer.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TTimer.h"

const char* const RovanDayChangeNotification = "RovanDayChangeNotification";

QO_DEFINE_CLASS(RV_TMidnightTimer, QOObject)
QO_METHOD(postNotificationIfDayChanged, "postNotificationIfDayChanged")
QO_METHOD(_systemTimeChanged, "_systemTimeChanged")
QO_METHOD(_midnightPassed, "_midnightPassed")
QO_METHOD(_setUpMidnightTimer, "_setUpMidnightTimer")
QO_METHOD(checkTimersAfterSleeping, "checkTimersAfterSleeping:")
QO_METHOD(_checkTimerAndFireDate, "_checkTimerAndFireDate")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

namespace {

QODateComponents TodayComponents() {
    return QODateComponentsForAbsoluteTime(QOCalendarNow());
}

} // namespace

RV_TMidnightTimer* RV_TMidnightTimer::init() {
    _dateComponents = TodayComponents();

    QOSystemChangeSignalsStart();
    TQOWeakPtr<RV_TMidnightTimer> weakSelf(this);
    {
        std::vector<TNotificationCenterObserver> wake;
        StartObserving(
            wake, TString(kQOSystemDidWakeNotification),
            [weakSelf](QONotification* note) {
                QOAutoreleasePool pool;
                if (RV_TMidnightTimer* self = weakSelf.Lock()) self->checkTimersAfterSleeping(note);
            },
            nullptr);
        _wakeObserver = std::move(wake.front());
    }
    for (const char* name : {kQOSystemTimeZoneDidChangeNotification, kQOSystemClockDidChangeNotification,
                             kQOCurrentLocaleDidChangeNotification})
        StartObserving(
            _observers, TString(name),
            [weakSelf] {
                QOAutoreleasePool pool;
                if (RV_TMidnightTimer* self = weakSelf.Lock()) self->_systemTimeChanged();
            },
            nullptr);

    _setUpMidnightTimer();
    return this;
}

void RV_TMidnightTimer::aboutToTearDown() {
    if (_midnightTimer) _midnightTimer->invalidate();
    _midnightTimer = nullptr;
    _observers.clear();
    _wakeObserver.StopObserving();
    TRunAfter::Cancel(_checkTimerAndFireDateToken, true);
}

void RV_TMidnightTimer::postNotificationIfDayChanged() {
    const QODateComponents today = TodayComponents();
    if (today == _dateComponents) return;
    _dateComponents = today;
    QOAutoreleasePool pool;
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(RovanDayChangeNotification), nullptr);
}

void RV_TMidnightTimer::_systemTimeChanged() {
    if (!_midnightTimer) return;
    postNotificationIfDayChanged();
    _setUpMidnightTimer();
}

void RV_TMidnightTimer::_midnightPassed() {
    _systemTimeChanged();
}

void RV_TMidnightTimer::_setUpMidnightTimer() {
    const KFAbsoluteTime now = QOCalendarNow();
    const QODateComponents today = QODateComponentsForAbsoluteTime(now);
    const KFAbsoluteTime startOfToday = QODateComponentsGetAbsoluteTime(today, 0, 0, 0.0);
    const KFAbsoluteTime endOfToday = QODateComponentsGetAbsoluteTime(today, 23, 59, 59.0);
    const double interval = (endOfToday - startOfToday) + 1.0 + 5.0 + (startOfToday - now);
    _midnightFireDate = TDate(now + interval);

    if (_midnightTimer) {
        _midnightTimer->setFireDate(QOCalendarWallToClockTime(_midnightFireDate.AsAbsoluteTime()));
        return;
    }
    TQOWeakPtr<RV_TMidnightTimer> weakSelf(this);
    _midnightTimer = TTimer::ScheduledTimer(
        interval,
        [weakSelf] {
            QOAutoreleasePool pool;
            if (RV_TMidnightTimer* self = weakSelf.Lock()) self->_midnightPassed();
        },
        true, nullptr);
}

void RV_TMidnightTimer::checkTimersAfterSleeping(QONotification* /*note*/) {
    if (!_midnightTimer) return;
    TRunAfter::Cancel(_checkTimerAndFireDateToken, true);
    TQOWeakPtr<RV_TMidnightTimer> weakSelf(this);
    _checkTimerAndFireDateToken = TRunAfter::PostDetails(10.0, false, [weakSelf] {
        QOAutoreleasePool pool;
        if (RV_TMidnightTimer* self = weakSelf.Lock()) self->_checkTimerAndFireDate();
    });
}

void RV_TMidnightTimer::_checkTimerAndFireDate() {
    if (!_midnightTimer) return;
    if (_midnightFireDate.AsAbsoluteTime() < QOCalendarNow())
        _midnightTimer->fire();
    else
        _setUpMidnightTimer();
}
