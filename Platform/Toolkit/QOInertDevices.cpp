/*
 * Keeps process-wide state in place of trackpad hardware: haptic calls are appended to the
 * performer's list, while the touch devices and the current pressure configuration are whatever
 * was set last. The shared values are function-local statics made at first use, so they don't
 * depend on the initialisation order of other files.
 */
#include "Platform/Toolkit/QOInertDevices.h"

QO_DEFINE_CLASS(QOHapticFeedbackPerformer, QOObject)
QO_METHOD(performFeedbackPattern_performanceTime, "performFeedbackPattern:performanceTime:")
QO_END_CLASS

QO_DEFINE_CLASS(QOPressureConfiguration, QOObject)
QO_METHOD(set, "set")
QO_END_CLASS

namespace {
std::vector<QOTouchDeviceInfo>& Devices() {
    static std::vector<QOTouchDeviceInfo> sDevices;
    return sDevices;
}
QOStrong<QOPressureConfiguration>& CurrentConfiguration() {
    static QOStrong<QOPressureConfiguration> sCurrent;
    return sCurrent;
}
} // namespace

void QOHapticFeedbackPerformer::performFeedbackPattern_performanceTime(QOHapticFeedbackPattern pattern,
                                                                       QOHapticFeedbackPerformanceTime time) {
    fCalls.push_back({pattern, time});
}

QOHapticFeedbackPerformer* QOHapticFeedbackManager::defaultPerformer() {
    static QOHapticFeedbackPerformer* const sPerformer = [] {
        QOHapticFeedbackPerformer* p = new QOHapticFeedbackPerformer;
        p->makeImmortal();
        return p;
    }();
    return sPerformer;
}

const std::vector<QOTouchDeviceInfo>& QOTouchDevices() {
    return Devices();
}

void QOSetTouchDevices(std::vector<QOTouchDeviceInfo> devices) {
    // Replaces the whole list: a reference from QOTouchDevices shows the new devices, but
    // iterators into the old list are invalid.
    Devices() = std::move(devices);
}

QOPressureConfiguration* QOPressureConfiguration::initWithPressureBehavior(QOPressureBehavior behavior) {
    fBehavior = behavior;
    return this;
}

void QOPressureConfiguration::set() {
    // The strong holder keeps this configuration alive until another is set.
    CurrentConfiguration() = this;
}

QOPressureConfiguration* QOPressureConfiguration::_current() {
    return CurrentConfiguration().get();
}
