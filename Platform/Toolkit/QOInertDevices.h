// Devices this system does not have, kept as state that tests and the host can set: the haptic
// feedback performer, the touch devices and their pressure support, and the pressure
// configuration of views.
#pragma once

#include "Platform/Object/QOObject.h"

#include <cstdint>
#include <vector>

class QOView;

enum QOHapticFeedbackPattern : long {
    QOHapticFeedbackPatternGeneric = 0,
    QOHapticFeedbackPatternAlignment = 1,
    QOHapticFeedbackPatternLevelChange = 2,
};

enum QOHapticFeedbackPerformanceTime : long {
    QOHapticFeedbackPerformanceTimeDefault = 0,
    QOHapticFeedbackPerformanceTimeNow = 1,
    QOHapticFeedbackPerformanceTimeDrawCompleted = 2,
};

// Performs haptic feedback: nothing is felt; every call is recorded.
class QOHapticFeedbackPerformer : public QOObject {
    QO_CLASS(QOHapticFeedbackPerformer, QOObject)
public:
    struct Call {
        QOHapticFeedbackPattern pattern;
        QOHapticFeedbackPerformanceTime time;
    };
    virtual void performFeedbackPattern_performanceTime(QOHapticFeedbackPattern pattern,
                                                        QOHapticFeedbackPerformanceTime time);
    const std::vector<Call>& _calls() const { return fCalls; }
    void _clearCalls() { fCalls.clear(); }

private:
    std::vector<Call> fCalls;
};

class QOHapticFeedbackManager {
public:
    // The shared performer (immortal).
    static QOHapticFeedbackPerformer* defaultPerformer();
};

// The touch devices (trackpads) the backend reports; none by default. Main thread.
struct QOTouchDeviceInfo {
    uint64_t deviceID;
    bool supportsPressure;
};
const std::vector<QOTouchDeviceInfo>& QOTouchDevices();
void QOSetTouchDevices(std::vector<QOTouchDeviceInfo> devices);

enum QOPressureBehavior : long {
    QOPressureBehaviorUnknown = -1,
    QOPressureBehaviorPrimaryDefault = 0,
    QOPressureBehaviorPrimaryClick = 1,
    QOPressureBehaviorPrimaryGeneric = 2,
    QOPressureBehaviorPrimaryAccelerator = 3,
    QOPressureBehaviorPrimaryDeepClick = 5,
    QOPressureBehaviorPrimaryDeepDrag = 6,
};

// A pressure configuration: its behaviour, and the one set last (set()).
class QOPressureConfiguration : public QOObject {
    QO_CLASS(QOPressureConfiguration, QOObject)
public:
    QOPressureConfiguration* initWithPressureBehavior(QOPressureBehavior behavior);
    QOPressureBehavior pressureBehavior() const { return fBehavior; }
    void set();
    // The configuration set last (null at first).
    static QOPressureConfiguration* _current();

private:
    QOPressureBehavior fBehavior = QOPressureBehaviorPrimaryDefault;
};
