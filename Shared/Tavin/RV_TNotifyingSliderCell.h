// A slider cell that announces the start and the end of a drag of its knob, as "trackingStarted"
// and "trackingStopped" with the cell as object on the local default notification centre (a
// view that previews while the knob moves commits once it stops). Main thread only.
#pragma once

#include "Platform/Toolkit/QOSlider.h"

extern QOString* const kSliderTrackingStartedNotification; // "trackingStarted"
extern QOString* const kSliderTrackingStoppedNotification; // "trackingStopped"

class RV_TNotifyingSliderCell : public QOSliderCell {
    QO_CLASS(RV_TNotifyingSliderCell, QOSliderCell)
public:
    // Posts "trackingStarted", then the platform's operation (whose answer it gives).
    bool startTrackingAt_inView(QOPoint point, QOView* view) override;
    // Posts "trackingStopped", then the platform's operation.
    void stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view, bool mouseIsUp) override;
};
