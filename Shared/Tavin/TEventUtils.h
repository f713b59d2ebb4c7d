// Small helpers around events: the key of a key event, and a synthetic drag that makes a window
// re-run its drag handling. Main thread only.
#pragma once

#include <cstdint>

class QOEvent;
class QOWindow;

// The first UTF-16 unit of the event's characters without modifiers; 0 when there is none (a
// dead key).
uint16_t CurrentKeyDown(QOEvent* event);

// Queues, ahead of every queued event, a left-mouse-dragged event for the window at the current
// mouse location (screen coordinates) with the current modifier flags, stamped now, with event
// number 0, click count 1 and pressure 1.
void PostFakeMouseDraggedEvent(QOWindow* window);
