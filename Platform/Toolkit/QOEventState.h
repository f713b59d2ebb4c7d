// The keyboard and mouse state that the toolkit's event class answers: the modifier keys held now
// and the user's double-click interval. The window backend keeps them current; until it exists
// (and in tests) they are set through the setters below.
#pragma once

#include <cstdint>

enum : uint64_t {
    QOEventModifierFlagCapsLock = 0x10000,
    QOEventModifierFlagShift = 0x20000,
    QOEventModifierFlagControl = 0x40000,
    QOEventModifierFlagOption = 0x80000,
    QOEventModifierFlagCommand = 0x100000,
    QOEventModifierFlagDeviceIndependentMask = 0xFFFF0000,
};

// The modifier flags held now. Any thread.
uint64_t QOEventCurrentModifierFlags();
void QOEventSetCurrentModifierFlags(uint64_t flags);

// The user's double-click interval in seconds (0.4 s until the backend reads the desktop's
// setting). Any thread.
double QOEventDoubleClickInterval();
void QOEventSetDoubleClickInterval(double seconds);
