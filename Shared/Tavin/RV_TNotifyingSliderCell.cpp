#include "Shared/Tavin/RV_TNotifyingSliderCell.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"

QOString* const kSliderTrackingStartedNotification = QOSTR("trackingStarted");
QOString* const kSliderTrackingStoppedNotification = QOSTR("trackingStopped");

QO_DEFINE_CLASS(RV_TNotifyingSliderCell, QOSliderCell)
QO_END_CLASS

bool RV_TNotifyingSliderCell::startTrackingAt_inView(QOPoint point, QOView* view) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(kSliderTrackingStartedNotification,
                                                                       this);
    return QOSliderCell::startTrackingAt_inView(point, view);
}

void RV_TNotifyingSliderCell::stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view,
                                                               bool mouseIsUp) {
    QONotificationCenter::defaultCenter()->postNotificationName_object(kSliderTrackingStoppedNotification,
                                                                       this);
    QOSliderCell::stopTracking_at_inView_mouseIsUp(last, stop, view, mouseIsUp);
}
