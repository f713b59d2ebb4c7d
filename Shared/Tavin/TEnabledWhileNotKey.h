// The disabled look of a control that refuses the click that activates its window: while the
// window is not key the control shows disabled, and the enabled state its owner asks for meanwhile
// is remembered and applied when the window becomes key again. The library's button and pop-up
// button share it; each keeps the two fields and calls these under its own lock. Main thread.
#pragma once

#include <cstdint>
#include <functional>

class QOControl;

namespace TEnabledWhileNotKey {

// The remembered enabled state: off, on, or nothing remembered.
enum : int8_t { kCacheOff = 0, kCacheOn = 1, kCacheUnset = 2 };

// After the control's window became key or stopped being key. Under the control's lock and with
// `inside` set for the duration: a key window gets back the remembered state (when there is one)
// and forgets it; a window that is not key remembers the current state (when nothing is yet) and
// disables the control. The state is applied through the control's own setEnabled.
void WindowChangedKeyState(QOControl* control, int8_t& cache, bool& inside);

// The control's setEnabled, under its lock: outside a key-state change and with a state
// remembered, only the remembered state changes; otherwise `apply` (the platform's setter) runs.
void SetEnabled(QOControl* control, int8_t& cache, bool inside, bool flag,
                const std::function<void(bool)>& apply);

} // namespace TEnabledWhileNotKey
