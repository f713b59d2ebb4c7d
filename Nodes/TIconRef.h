// TIconRef: the owning handle on one icon reference of the icon services, or none. Copying the
// handle acquires the icon once more; destroying it releases it. It is made from icon codes, a
// reference, a pair of images or icon-family data, draws itself, gives its variants and becomes
// an image.
#pragma once

#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Shared/TRef.h"

#include <cstdint>

class QOImage;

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

// Whether images of icons come through the icon services (the in-memory setting of registry 109,
// on by default). Tests may force it either way; ForceIconServicesImagesForTesting(-1) returns to
// the registry's value.
bool IconServicesImagesEnabled();
void ForceIconServicesImagesForTesting(int enabled);

class TIconRef {
public:
    TIconRef() noexcept = default;
    // Keeps the given reference, acquiring it (none for null).
    explicit TIconRef(IconRef icon) : fIcon(icon) {}
    // The icon store's icon for the codes; none when the store has no such icon.
    TIconRef(int16_t volume, OSType creator, OSType type);
    // An icon of the image (scale 1), with the selected image, when given, as its selected
    // variant; none without an image.
    TIconRef(GXImageRef image, GXImageRef selectedImage);
    // The icon the icon-family data describes (or a PNG or SVG icon's bytes); none when the
    // icon services cannot read it.
    TIconRef(const uint8_t* data, size_t length);

    IconRef GetIconRef() const noexcept { return fIcon.get(); }
    explicit operator bool() const noexcept { return fIcon.get() != nullptr; }

    // Draws the icon into the rectangle of a context whose user space is flipped (y down) within
    // it; answers the plot's status (kIconRefErrorNoIcon for an empty handle). The context's
    // graphics state is the same afterwards.
    int32_t Draw(GXContextRef context, const QORect& rect, int16_t alignment, int16_t transform,
                 uint32_t flags) const;
    // The icon's variant for the code (the icon itself when it has none), and the transform to
    // draw it with; an empty handle for an empty handle.
    TIconRef GetVariant(OSType variant, int16_t& outTransform) const;
    // An image of the icon (autoreleased); null for an empty handle. Through the icon services'
    // icon when IconServicesImagesEnabled(), a template image exactly when the reference is a
    // template icon; otherwise made from the reference directly.
    QOImage* CreateQOImage() const;

    // The same icon reference.
    friend bool operator==(const TIconRef& a, const TIconRef& b) noexcept {
        return a.fIcon.get() == b.fIcon.get();
    }

private:
    TRef<IconRef> fIcon;
};

// Makes a drawing context of the given one (flipped or not) current on the calling thread for
// the scope, so that drawing calls of the toolkit draw into it; the end of the scope makes the
// previous context current again with its graphics state.
class StCurrentContextSetter {
public:
    StCurrentContextSetter(GXContextRef context, bool flipped) : fScope(context, flipped) {}

private:
    QOCurrentContextScope fScope;
};
