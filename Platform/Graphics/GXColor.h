// Colour spaces and colours of the 2D graphics library.
//
// The device RGB, sRGB and generic RGB spaces are distinct objects that name their kind, but the
// drawing engine renders all of them as sRGB (there is no colour management on the targets this
// library draws into). Grey spaces have one colour component, RGB spaces three; colours carry
// their components plus alpha.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <array>

// Names for GXColorSpaceCreateWithName.
extern const char* const kGXColorSpaceSRGB;
extern const char* const kGXColorSpaceGenericRGB;
extern const char* const kGXColorSpaceGenericGray;
extern const char* const kGXColorSpaceDeviceRGB;

class GXColorSpace : public QOObject {
    QO_CLASS(GXColorSpace, QOObject)
public:
    enum Kind : uint8_t { kDeviceRGB, kSRGB, kGenericRGB, kDeviceGray, kGenericGray };
    Kind kind() const { return fKind; }
    size_t numberOfComponents() const { return (fKind == kDeviceGray || fKind == kGenericGray) ? 1 : 3; }
    const char* name() const;
    // The shared space of a kind (immortal).
    static GXColorSpace* Shared(Kind kind);

private:
    Kind fKind = kDeviceRGB;
};

GXColorSpaceRef GXColorSpaceCreateDeviceRGB();
GXColorSpaceRef GXColorSpaceCreateDeviceGray();
// Null for an unknown name.
GXColorSpaceRef GXColorSpaceCreateWithName(const char* name);
size_t GXColorSpaceGetNumberOfComponents(GXColorSpaceRef space);
inline GXColorSpaceRef GXColorSpaceRetain(GXColorSpaceRef s) {
    return GXRetain(s);
}
inline void GXColorSpaceRelease(GXColorSpaceRef s) {
    GXRelease(s);
}

class GXColor : public QOObject {
    QO_CLASS(GXColor, QOObject)
public:
    GXColor* initWithComponents(GXColorSpace* space, const GXFloat* components);

    GXColorSpace* colorSpace() const { return fSpace; }
    // Components in the colour's space followed by alpha (2 for grey, 4 for RGB).
    const GXFloat* components() const { return fComponents.data(); }
    size_t numberOfComponents() const { return fSpace ? fSpace->numberOfComponents() + 1 : 4; }
    GXFloat alpha() const { return fComponents[numberOfComponents() - 1]; }
    // The colour as sRGB red, green, blue and alpha.
    std::array<GXFloat, 4> rgba() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

private:
    GXColorSpace* fSpace = nullptr; // a shared space, never released
    std::array<GXFloat, 4> fComponents{0, 0, 0, 1};
};

GXColorRef GXColorCreate(GXColorSpaceRef space, const GXFloat* components);
GXColorRef GXColorCreateSRGB(GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha);
GXColorRef GXColorCreateGenericRGB(GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha);
GXColorRef GXColorCreateGenericGray(GXFloat gray, GXFloat alpha);
GXColorRef GXColorCreateCopyWithAlpha(GXColorRef color, GXFloat alpha);
// Shared colours by name: kGXColorBlack, kGXColorWhite, kGXColorClear. Not owned by the caller.
GXColorRef GXColorGetConstantColor(const char* name);
extern const char* const kGXColorBlack;
extern const char* const kGXColorWhite;
extern const char* const kGXColorClear;

size_t GXColorGetNumberOfComponents(GXColorRef color);
const GXFloat* GXColorGetComponents(GXColorRef color);
GXFloat GXColorGetAlpha(GXColorRef color);
GXColorSpaceRef GXColorGetColorSpace(GXColorRef color);
bool GXColorEqualToColor(GXColorRef a, GXColorRef b);
inline GXColorRef GXColorRetain(GXColorRef c) {
    return GXRetain(c);
}
inline void GXColorRelease(GXColorRef c) {
    GXRelease(c);
}
