// TIconRef: the owning handle on one icon reference of the icon services, or none. Copying the
// handle acquires the icon once more; destroying it releases it. The node layer's icon reads
// answer one; drawing, variants and the other ways of making one come with the icons.
#pragma once

#include "Platform/Graphics/IconRef.h"
#include "Shared/TRef.h"

// Icon references are counted by the icon services, not by the object layer (although the
// reference is an object there): holders acquire and release them with IconRefAcquire and
// IconRefRelease.
template <> struct TRetainReleasePolicy<IconRef> {
    static void Retain(IconRef icon) {
        if (icon) IconRefAcquire(icon);
    }
    static void Release(IconRef icon) {
        if (icon) IconRefRelease(icon);
    }
};

class TIconRef {
public:
    TIconRef() noexcept = default;
    // Keeps the given reference, acquiring it (none for null).
    explicit TIconRef(IconRef icon) : fIcon(icon) {}

    IconRef GetIconRef() const noexcept { return fIcon.get(); }
    explicit operator bool() const noexcept { return fIcon.get() != nullptr; }

    // The same icon reference.
    friend bool operator==(const TIconRef& a, const TIconRef& b) noexcept {
        return a.fIcon.get() == b.fIcon.get();
    }

private:
    TRef<IconRef> fIcon;
};
