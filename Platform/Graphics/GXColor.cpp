/*
 * Supplies five shared colour spaces and builds colours that point at them. Shared creates the
 * spaces on first use and then hands out the same object for a kind, so colours can compare spaces
 * by pointer. The create functions pass their values through initWithComponents, which stores them
 * in the layout of the space; rgba later expands grey for drawing. The plain accessors accept null
 * and answer with zero or null.
 */
#include "Platform/Graphics/GXColor.h"

#include <cstring>
#include <functional>

const char* const kGXColorSpaceSRGB = "rovan.colorspace.sRGB";
const char* const kGXColorSpaceGenericRGB = "rovan.colorspace.genericRGB";
const char* const kGXColorSpaceGenericGray = "rovan.colorspace.genericGray";
const char* const kGXColorSpaceDeviceRGB = "rovan.colorspace.deviceRGB";
const char* const kGXColorBlack = "rovan.color.black";
const char* const kGXColorWhite = "rovan.color.white";
const char* const kGXColorClear = "rovan.color.clear";

QO_DEFINE_CLASS(GXColorSpace, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(GXColor, QOObject)
QO_END_CLASS

const char* GXColorSpace::name() const {
    switch (fKind) {
    case kSRGB:
        return kGXColorSpaceSRGB;
    case kGenericRGB:
        return kGXColorSpaceGenericRGB;
    case kGenericGray:
        return kGXColorSpaceGenericGray;
    case kDeviceGray:
        return "rovan.colorspace.deviceGray";
    case kDeviceRGB:
        break;
    }
    return kGXColorSpaceDeviceRGB;
}

GXColorSpace* GXColorSpace::Shared(Kind kind) {
    // The array is filled once, on the first call, and indexed by the numeric value of Kind. Its
    // size, the loop bound and the enumerators, which must run from 0 without gaps, have to change
    // together.
    static const std::array<GXColorSpace*, 5> sSpaces = [] {
        std::array<GXColorSpace*, 5> spaces{};
        for (int i = 0; i < 5; ++i) {
            spaces[i] = new GXColorSpace;
            spaces[i]->fKind = static_cast<Kind>(i);
            spaces[i]->makeImmortal();
        }
        return spaces;
    }();
    return sSpaces[kind];
}

GXColorSpaceRef GXColorSpaceCreateDeviceRGB() {
    return GXColorSpace::Shared(GXColorSpace::kDeviceRGB);
}
GXColorSpaceRef GXColorSpaceCreateDeviceGray() {
    return GXColorSpace::Shared(GXColorSpace::kDeviceGray);
}

GXColorSpaceRef GXColorSpaceCreateWithName(const char* name) {
    if (!name) return nullptr;
    if (!std::strcmp(name, kGXColorSpaceSRGB)) return GXColorSpace::Shared(GXColorSpace::kSRGB);
    if (!std::strcmp(name, kGXColorSpaceGenericRGB)) return GXColorSpace::Shared(GXColorSpace::kGenericRGB);
    if (!std::strcmp(name, kGXColorSpaceGenericGray)) return GXColorSpace::Shared(GXColorSpace::kGenericGray);
    if (!std::strcmp(name, kGXColorSpaceDeviceRGB)) return GXColorSpace::Shared(GXColorSpace::kDeviceRGB);
    return nullptr;
}

size_t GXColorSpaceGetNumberOfComponents(GXColorSpaceRef space) {
    return space ? space->numberOfComponents() : 0;
}

GXColor* GXColor::initWithComponents(GXColorSpace* space, const GXFloat* components) {
    // Mapping through Shared makes the colour point at the shared object of its kind, which the
    // pointer comparison in isEqual relies on. The space must be set before numberOfComponents is
    // called, because the count depends on it.
    fSpace = space ? GXColorSpace::Shared(space->kind()) : GXColorSpace::Shared(GXColorSpace::kSRGB);
    const size_t n = numberOfComponents();
    // Without components the colour is opaque black: 0, 0, 0, 1 for RGB and 0, 1 for grey. Grey
    // writes two slots and leaves the last two at their initial 0 and 1.
    for (size_t i = 0; i < n; ++i)
        fComponents[i] = components ? components[i] : (i + 1 == n ? 1 : 0);
    return this;
}

std::array<GXFloat, 4> GXColor::rgba() const {
    // Grey 0.5 with alpha 0.8 becomes 0.5, 0.5, 0.5, 0.8.
    if (numberOfComponents() == 2) return {fComponents[0], fComponents[0], fComponents[0], fComponents[1]};
    return fComponents;
}

bool GXColor::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(GXColor::Class())) return false;
    auto* o = static_cast<const GXColor*>(other);
    // The unused slots of a grey colour take part too, which works because they keep the same
    // initial values. Black in sRGB and black in generic grey are unequal, since their spaces
    // differ.
    return o->fSpace == fSpace && o->fComponents == fComponents;
}

size_t GXColor::hash() const {
    size_t h = std::hash<int>()(fSpace ? fSpace->kind() : 0);
    for (GXFloat v : fComponents)
        h = h * 31 + std::hash<GXFloat>()(v);
    return h;
}

GXColorRef GXColorCreate(GXColorSpaceRef space, const GXFloat* components) {
    // Stricter than initWithComponents, which has defaults for both. The array must hold the
    // components of the space plus alpha.
    if (!space || !components) return nullptr;
    return (new GXColor)->initWithComponents(space, components);
}

GXColorRef GXColorCreateSRGB(GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha) {
    const GXFloat c[4] = {red, green, blue, alpha};
    return (new GXColor)->initWithComponents(GXColorSpace::Shared(GXColorSpace::kSRGB), c);
}

GXColorRef GXColorCreateGenericRGB(GXFloat red, GXFloat green, GXFloat blue, GXFloat alpha) {
    const GXFloat c[4] = {red, green, blue, alpha};
    return (new GXColor)->initWithComponents(GXColorSpace::Shared(GXColorSpace::kGenericRGB), c);
}

GXColorRef GXColorCreateGenericGray(GXFloat gray, GXFloat alpha) {
    const GXFloat c[2] = {gray, alpha};
    return (new GXColor)->initWithComponents(GXColorSpace::Shared(GXColorSpace::kGenericGray), c);
}

GXColorRef GXColorCreateCopyWithAlpha(GXColorRef color, GXFloat alpha) {
    if (!color) return nullptr;
    GXFloat c[4];
    const size_t n = color->numberOfComponents();
    for (size_t i = 0; i < n; ++i)
        c[i] = color->components()[i];
    c[n - 1] = alpha;
    return (new GXColor)->initWithComponents(color->colorSpace(), c);
}

GXColorRef GXColorGetConstantColor(const char* name) {
    // The three constants are built on the first call, whatever name is asked for. They are
    // generic grey, so callers see two components: 0, 1 for black, 1, 1 for white and 0, 0 for
    // clear.
    static GXColorRef const sBlack = [] {
        GXColorRef c = GXColorCreateGenericGray(0, 1);
        c->makeImmortal();
        return c;
    }();
    static GXColorRef const sWhite = [] {
        GXColorRef c = GXColorCreateGenericGray(1, 1);
        c->makeImmortal();
        return c;
    }();
    static GXColorRef const sClear = [] {
        GXColorRef c = GXColorCreateGenericGray(0, 0);
        c->makeImmortal();
        return c;
    }();
    if (!name) return nullptr;
    if (!std::strcmp(name, kGXColorBlack)) return sBlack;
    if (!std::strcmp(name, kGXColorWhite)) return sWhite;
    if (!std::strcmp(name, kGXColorClear)) return sClear;
    return nullptr;
}

size_t GXColorGetNumberOfComponents(GXColorRef color) {
    return color ? color->numberOfComponents() : 0;
}
const GXFloat* GXColorGetComponents(GXColorRef color) {
    return color ? color->components() : nullptr;
}
GXFloat GXColorGetAlpha(GXColorRef color) {
    return color ? color->alpha() : 0;
}
GXColorSpaceRef GXColorGetColorSpace(GXColorRef color) {
    return color ? color->colorSpace() : nullptr;
}
bool GXColorEqualToColor(GXColorRef a, GXColorRef b) {
    // Two nulls count as equal; a null and a colour do not.
    return a == b || (a && b && a->isEqual(b));
}
