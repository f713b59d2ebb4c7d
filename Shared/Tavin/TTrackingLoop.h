// The event source of the library's own mouse-tracking loops (a click on a dimmed list row, a
// header title press, a column edge drag). Main thread only.
#pragma once

#include "Platform/Toolkit/QOEvent.h"

class QOView;

// The next queued event of the mask for the view's window, taken in the event-tracking mode and
// waiting as long as it takes; null once no such event can come: the view has no window, or its
// window is no longer on screen (closed or ordered out while the loop waited). A loop that gets
// null ends as if the gesture were abandoned and puts back what it changed.
QOEvent* NextEventForTrackingLoop(QOView* view, QOEventMask mask);
