#include "Shared/Tavin/TEnabledWhileNotKey.h"

#include "Platform/Object/QOSynchronized.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOWindow.h"

namespace TEnabledWhileNotKey {

void WindowChangedKeyState(QOControl* control, int8_t& cache, bool& inside) {
    if (!control) return;
    QOSynchronized lock(control);
    const bool wasInside = inside;
    inside = true;
    QOWindow* window = control->window();
    const bool isKey = window && window->isKeyWindow();
    if (isKey) {
        if (cache != kCacheUnset) control->setEnabled(cache == kCacheOn);
        cache = kCacheUnset;
    } else {
        if (cache == kCacheUnset) cache = control->isEnabled() ? kCacheOn : kCacheOff;
        control->setEnabled(isKey);
    }
    inside = wasInside;
}

void SetEnabled(QOControl* control, int8_t& cache, bool inside, bool flag,
                const std::function<void(bool)>& apply) {
    QOSynchronized lock(control);
    if (!inside && cache != kCacheUnset) {
        cache = flag ? kCacheOn : kCacheOff;
        return;
    }
    apply(flag);
}

} // namespace TEnabledWhileNotKey
