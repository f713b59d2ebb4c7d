// Pressure-sensing trackpads: whether the device behind an event senses pressure, and the
// standard haptic tick. On a machine without such a device the first answers false and the
// second is felt by nobody.
#pragma once

class QOEvent;

// Whether the touch device that produced `event` senses pressure: the first device whose
// identifier is the event's decides; no matching device (a mouse, a keyboard) answers false.
bool DeviceSupportsForce(QOEvent* event);

// Plays the generic haptic pattern at once.
void PresselFeedback();
