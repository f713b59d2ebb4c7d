// The keyboard and mouse state that the toolkit's event class answers: the modifier keys held now,
// the mouse location, the user's double-click interval and key-repeat timing. The window backend keeps them
// current; until it exists (and in tests) they are set through the setters below.
#pragma once

#include <cstdint>
#include <functional>

enum : uint64_t {
    QOEventModifierFlagCapsLock = 0x10000,
    QOEventModifierFlagShift = 0x20000,
    QOEventModifierFlagControl = 0x40000,
    QOEventModifierFlagOption = 0x80000,
    QOEventModifierFlagCommand = 0x100000,
    QOEventModifierFlagNumericPad = 0x200000,
    QOEventModifierFlagHelp = 0x400000,
    QOEventModifierFlagFunction = 0x800000,
    QOEventModifierFlagDeviceIndependentMask = 0xFFFF0000,
};

// The modifier flags held now. Any thread. The application sets them from each key and mouse
// event it sends; while a drag is over one of the application's windows the backend sets them
// from the seat's modifiers.
uint64_t QOEventCurrentModifierFlags();
void QOEventSetCurrentModifierFlags(uint64_t flags);

// Monitors of the modifier flags: a handler told the new flags after each change made on the main
// thread (changes made on other threads are not told), synchronously, in the order the monitors
// were added. A monitor may be removed from its own handler. The token is never 0.
using QOModifierFlagsMonitorToken = uint64_t;
QOModifierFlagsMonitorToken QOEventAddModifierFlagsMonitor(std::function<void(uint64_t flags)> handler);
void QOEventRemoveModifierFlagsMonitor(QOModifierFlagsMonitorToken token);

// The user's double-click interval in seconds (0.4 s until the backend reads the desktop's
// setting). Any thread.
double QOEventDoubleClickInterval();
void QOEventSetDoubleClickInterval(double seconds);

// The mouse location in screen coordinates, as last reported by an event the application sent
// (or set by a test). Any thread.
void QOEventCurrentMouseLocation(double* x, double* y);
void QOEventSetCurrentMouseLocation(double x, double y);

// Key repeat: the delay before the first repeat and the interval between repeats, in seconds
// (0.5 s and 0.083 s until the backend reads the desktop's settings). Any thread.
double QOEventKeyRepeatDelay();
double QOEventKeyRepeatInterval();
void QOEventSetKeyRepeatDelay(double seconds);
void QOEventSetKeyRepeatInterval(double seconds);
