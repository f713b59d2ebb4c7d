/*
 * Answers whether the touch device behind an event senses pressure, by scanning the device list
 * anew on each call, and plays a haptic tick through the default performer.
 */
#include "Shared/Tavin/TPresselSupport.h"

#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOInertDevices.h"

bool DeviceSupportsForce(QOEvent* event) {
    if (!event) return false;
    const uint64_t id = event->deviceID();
    for (const QOTouchDeviceInfo& device : QOTouchDevices())
        if (device.deviceID == id) return device.supportsPressure;
    return false;
}

void PresselFeedback() {
    QOHapticFeedbackManager::defaultPerformer()->performFeedbackPattern_performanceTime(
        QOHapticFeedbackPatternGeneric, QOHapticFeedbackPerformanceTimeNow);
}
