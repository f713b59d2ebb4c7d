/*
 * Stores a colour as a light and a dark set of raw components plus an optional alpha override and
 * a state effect, and works out the visible value when it is read. Reading goes through
 * componentsForAppearance, with the thread's drawing appearance as the default choice, so a
 * semantic colour can change between two reads. Derived colours copy the raw values and not the
 * computed ones, unless they are meant to be resolved. Factories for computed colours return
 * autoreleased objects, while the fixed and semantic ones are built once, made immortal and
 * shared.
 */
#include "Platform/Graphics/QOColor.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

QO_DEFINE_CLASS(QOColor, QOObject)
QO_END_CLASS

namespace {

// Each thread starts in light, so a scope opened on one thread has no effect on drawing done by
// another.
thread_local QOAppearanceKind tAppearance = kQOAppearanceLight;

QOColor::Components Grey(GXFloat w, GXFloat a = 1) {
    return {w, w, w, a};
}

} // namespace

QOAppearanceKind QOCurrentDrawingAppearance() {
    return tAppearance;
}

// The old appearance is saved in the initialiser list, before the body overwrites it. Scopes on a
// thread must therefore end in reverse order of creation, as local variables do; then a dark scope
// inside a light one gives light back when it ends.
QODrawingAppearanceScope::QODrawingAppearanceScope(QOAppearanceKind kind) : fPrevious(tAppearance) {
    tAppearance = kind;
}

QODrawingAppearanceScope::~QODrawingAppearanceScope() {
    tAppearance = fPrevious;
}

// Used for fixed colours, whose light and dark values are the same, so the appearance makes no
// difference to them. A null space means sRGB.
QOColor* QOColor::initWithComponents(GXColorSpace* space, Components c) {
    fSpace = space ? space : GXColorSpace::Shared(GXColorSpace::kSRGB);
    // Clamps to the range 0 to 1, so 1.5 becomes 1. NaN and infinities become 0, also for alpha,
    // which makes such a colour fully transparent. Without the finite test a NaN would pass
    // through clamp and the colour would not even compare equal to a copy of its values.
    for (GXFloat& v : c)
        v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    fLight = fDark = c;
    return this;
}

// Keeps the name pointer without copying the text, so the string must outlive the colour; the
// table's literals do. A non-null name is also what makes isSemantic() true. The components are
// taken as given, with no clamping.
QOColor* QOColor::initSemantic(const char* name, Components light, Components dark, GXFloat alphaOverride) {
    fName = name;
    fSpace = GXColorSpace::Shared(GXColorSpace::kSRGB);
    fLight = light;
    fDark = dark;
    fAlphaOverride = alphaOverride;
    return this;
}

// Works in a fixed order: pick the appearance's values, replace the alpha, then apply the effect.
// The effect thus acts on the overridden alpha: 0.6 on a disabled colour reads as 0.3.
QOColor::Components QOColor::componentsForAppearance(QOAppearanceKind kind) const {
    Components c = kind == kQOAppearanceDark ? fDark : fLight;
    // A negative override means none, so 0 remains usable as a real, fully transparent alpha.
    if (fAlphaOverride >= 0) c[3] = fAlphaOverride;
    switch (fEffect) {
    case kQOColorSystemEffectNone:
        break;
    case kQOColorSystemEffectDisabled:
        c[3] *= 0.5;
        break;
    case kQOColorSystemEffectPressed:
    case kQOColorSystemEffectDeepPressed: {
        // Scales red, green and blue towards black and leaves alpha alone: 0.5 becomes 0.4 when
        // pressed and 0.325 when deep-pressed.
        const GXFloat f = fEffect == kQOColorSystemEffectPressed ? 0.8 : 0.65;
        for (int i = 0; i < 3; ++i)
            c[i] *= f;
        break;
    }
    // Moves each channel a fifth of the way to white, so 0.5 becomes 0.6 and 1 stays 1; the result
    // cannot leave the range.
    case kQOColorSystemEffectRollover:
        for (int i = 0; i < 3; ++i)
            c[i] += (1 - c[i]) * 0.2;
        break;
    }
    return c;
}

namespace {

QOColor* Autoreleased(QOColor* c) {
    c->autorelease();
    return c;
}

QOColor* Make(GXColorSpace::Kind space, QOColor::Components c) {
    return Autoreleased((new QOColor)->initWithComponents(GXColorSpace::Shared(space), c));
}

// For colours kept in static variables and handed out again and again, in contrast to
// Autoreleased, which suits a new object per call.
QOColor* Immortal(QOColor* c) {
    c->makeImmortal();
    return c;
}

QOColor* Fixed(QOColor::Components c) {
    return Immortal((new QOColor)->initWithComponents(GXColorSpace::Shared(GXColorSpace::kSRGB), c));
}

// One row per semantic colour. The name is the lookup key and has to match the member name that
// the accessor macro turns into a string.
struct SemanticEntry {
    const char* name;
    QOColor::Components light, dark;
};

// The semantic colours: a value for the light and one for the dark appearance.
const SemanticEntry kSemantic[] = {
    {"labelColor", Grey(0, 0.86), Grey(1, 0.86)},
    {"secondaryLabelColor", Grey(0, 0.55), Grey(1, 0.55)},
    {"tertiaryLabelColor", Grey(0, 0.30), Grey(1, 0.28)},
    {"quaternaryLabelColor", Grey(0, 0.12), Grey(1, 0.12)},
    {"textColor", Grey(0), Grey(1)},
    {"placeholderTextColor", Grey(0, 0.28), Grey(1, 0.28)},
    {"controlTextColor", Grey(0, 0.86), Grey(1, 0.86)},
    {"disabledControlTextColor", Grey(0, 0.28), Grey(1, 0.28)},
    {"selectedControlTextColor", Grey(0, 0.86), Grey(1, 0.86)},
    {"alternateSelectedControlTextColor", Grey(1), Grey(1)},
    {"controlColor", Grey(1), Grey(1, 0.25)},
    {"controlBackgroundColor", Grey(1), Grey(0.12)},
    {"textBackgroundColor", Grey(1), Grey(0.12)},
    {"windowBackgroundColor", Grey(0.94), Grey(0.19)},
    {"underPageBackgroundColor", Grey(0.60), Grey(0.16)},
    {"selectedContentBackgroundColor", {0.04, 0.42, 0.85, 1}, {0.00, 0.36, 0.78, 1}},
    {"unemphasizedSelectedContentBackgroundColor", Grey(0.86), Grey(0.27)},
    {"selectedTextBackgroundColor", {0.70, 0.84, 1.00, 1}, {0.25, 0.40, 0.60, 1}},
    {"separatorColor", Grey(0, 0.10), Grey(1, 0.10)},
    {"gridColor", Grey(0.90), Grey(0.20)},
    {"alternatingContentBackgroundColor", Grey(1), Grey(0.12)},
    {"alternatingContentStripeColor", Grey(0.96), Grey(0.15)},
    {"controlAccentColor", {0.04, 0.45, 0.90, 1}, {0.04, 0.48, 0.95, 1}},
    {"keyboardFocusIndicatorColor", {0.04, 0.45, 0.90, 0.5}, {0.04, 0.48, 0.95, 0.5}},
    {"linkColor", {0.00, 0.35, 0.80, 1}, {0.30, 0.60, 1.00, 1}},
    {"shadowColor", Grey(0), Grey(0)},
    {"systemRedColor", {0.93, 0.23, 0.22, 1}, {1.00, 0.29, 0.27, 1}},
    {"systemOrangeColor", {0.96, 0.56, 0.10, 1}, {1.00, 0.62, 0.12, 1}},
    {"systemYellowColor", {0.98, 0.78, 0.10, 1}, {1.00, 0.83, 0.12, 1}},
    {"systemGreenColor", {0.24, 0.72, 0.30, 1}, {0.28, 0.80, 0.35, 1}},
    {"systemTealColor", {0.28, 0.68, 0.80, 1}, {0.35, 0.76, 0.88, 1}},
    {"systemBlueColor", {0.05, 0.45, 0.92, 1}, {0.08, 0.52, 1.00, 1}},
    {"systemIndigoColor", {0.35, 0.34, 0.82, 1}, {0.40, 0.39, 0.90, 1}},
    {"systemPurpleColor", {0.62, 0.32, 0.82, 1}, {0.70, 0.38, 0.90, 1}},
    {"systemPinkColor", {0.95, 0.22, 0.42, 1}, {1.00, 0.27, 0.48, 1}},
    {"systemBrownColor", {0.62, 0.50, 0.38, 1}, {0.68, 0.56, 0.43, 1}},
    {"systemGrayColor", {0.55, 0.55, 0.58, 1}, {0.58, 0.58, 0.61, 1}},
};

// The first call builds the colours for the whole table under the thread-safe initialisation of a
// static local. After that a linear search returns the object at the matching row's index, so a
// given name yields the same pointer on later calls. The match is exact and case-sensitive; an
// unknown name gives null.
QOColor* Semantic(std::string_view name) {
    static QOColor* const* const sColors = [] {
        constexpr size_t n = sizeof(kSemantic) / sizeof(kSemantic[0]);
        auto** colors = new QOColor*[n];
        for (size_t i = 0; i < n; ++i)
            colors[i] = Immortal(
                (new QOColor)->initSemantic(kSemantic[i].name, kSemantic[i].light, kSemantic[i].dark));
        return colors;
    }();
    for (size_t i = 0; i < sizeof(kSemantic) / sizeof(kSemantic[0]); ++i)
        if (name == kSemantic[i].name) return sColors[i];
    return nullptr;
}

} // namespace

QOColor* QOColor::colorWithSRGBRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a) {
    return Make(GXColorSpace::kSRGB, {r, g, b, a});
}
QOColor* QOColor::colorWithDeviceRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a) {
    return Make(GXColorSpace::kDeviceRGB, {r, g, b, a});
}
QOColor* QOColor::colorWithCalibratedRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a) {
    return Make(GXColorSpace::kGenericRGB, {r, g, b, a});
}
QOColor* QOColor::colorWithWhite_alpha(GXFloat white, GXFloat alpha) {
    return Make(GXColorSpace::kGenericGray, {white, white, white, alpha});
}
// Resolves the appearance, override and effect first, so the result is a fixed colour that no
// longer follows light and dark.
QOColor* QOColor::colorUsingGenericRGBColorSpace() const {
    return Make(GXColorSpace::kGenericRGB, components());
}
QOColor* QOColor::colorWithGXColor(GXColorRef color) {
    if (!color) return nullptr;
    return Autoreleased((new QOColor)->initWithComponents(color->colorSpace(), color->rgba()));
}

QOColor* QOColor::blackColor() {
    static QOColor* const c = Fixed({0, 0, 0, 1});
    return c;
}
QOColor* QOColor::whiteColor() {
    static QOColor* const c = Fixed({1, 1, 1, 1});
    return c;
}
QOColor* QOColor::clearColor() {
    static QOColor* const c = Fixed({0, 0, 0, 0});
    return c;
}
QOColor* QOColor::grayColor() {
    static QOColor* const c = Fixed({0.5, 0.5, 0.5, 1});
    return c;
}
QOColor* QOColor::redColor() {
    static QOColor* const c = Fixed({1, 0, 0, 1});
    return c;
}

// Defines an accessor that looks its own name up once and caches the pointer. A member without a
// table row of the same spelling would compile and return null.
#define QO_SEMANTIC_COLOR(member)                                                                            \
    QOColor* QOColor::member() {                                                                             \
        static QOColor* const c = Semantic(#member);                                                         \
        return c;                                                                                            \
    }
QO_SEMANTIC_COLOR(labelColor)
QO_SEMANTIC_COLOR(secondaryLabelColor)
QO_SEMANTIC_COLOR(tertiaryLabelColor)
QO_SEMANTIC_COLOR(quaternaryLabelColor)
QO_SEMANTIC_COLOR(textColor)
QO_SEMANTIC_COLOR(placeholderTextColor)
QO_SEMANTIC_COLOR(controlTextColor)
QO_SEMANTIC_COLOR(disabledControlTextColor)
QO_SEMANTIC_COLOR(selectedControlTextColor)
QO_SEMANTIC_COLOR(alternateSelectedControlTextColor)
QO_SEMANTIC_COLOR(controlColor)
QO_SEMANTIC_COLOR(controlBackgroundColor)
QO_SEMANTIC_COLOR(textBackgroundColor)
QO_SEMANTIC_COLOR(windowBackgroundColor)
QO_SEMANTIC_COLOR(underPageBackgroundColor)

QOArray* QOColor::alternatingContentBackgroundColors() {
    // The two colours are cached, but the array around them is made anew on each call.
    static QOColor* const background = Semantic("alternatingContentBackgroundColor");
    static QOColor* const stripe = Semantic("alternatingContentStripeColor");
    return QOArray::arrayWithObjects({background, stripe});
}
QO_SEMANTIC_COLOR(selectedContentBackgroundColor)
QO_SEMANTIC_COLOR(unemphasizedSelectedContentBackgroundColor)
QO_SEMANTIC_COLOR(selectedTextBackgroundColor)
QO_SEMANTIC_COLOR(separatorColor)
QO_SEMANTIC_COLOR(gridColor)
QO_SEMANTIC_COLOR(controlAccentColor)
QO_SEMANTIC_COLOR(keyboardFocusIndicatorColor)
QO_SEMANTIC_COLOR(linkColor)
QO_SEMANTIC_COLOR(shadowColor)
QO_SEMANTIC_COLOR(systemRedColor)
QO_SEMANTIC_COLOR(systemOrangeColor)
QO_SEMANTIC_COLOR(systemYellowColor)
QO_SEMANTIC_COLOR(systemGreenColor)
QO_SEMANTIC_COLOR(systemTealColor)
QO_SEMANTIC_COLOR(systemBlueColor)
QO_SEMANTIC_COLOR(systemIndigoColor)
QO_SEMANTIC_COLOR(systemPurpleColor)
QO_SEMANTIC_COLOR(systemPinkColor)
QO_SEMANTIC_COLOR(systemBrownColor)
QO_SEMANTIC_COLOR(systemGrayColor)
#undef QO_SEMANTIC_COLOR

QOColor* QOColor::colorNamed(const char* name) {
    // The null test comes first because a string_view must not be built from a null pointer.
    return name ? Semantic(name) : nullptr;
}

// Bakes the override and the effect into the components. The result carries no effect of its own,
// so a disabled colour is not halved a second time.
QOColor* QOColor::colorResolvedForAppearance(QOAppearanceKind kind) const {
    return Autoreleased((new QOColor)->initWithComponents(fSpace, componentsForAppearance(kind)));
}

QOColor* QOColor::colorWithAlphaComponent(GXFloat alpha) const {
    // Out-of-range values are clamped, but a non-finite alpha becomes 1 here, unlike the 0 that
    // initWithComponents would give.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    QOColor* made = new QOColor;
    if (isSemantic()) {
        made->initSemantic(fName, fLight, fDark, alpha);
    } else {
        // Takes the raw values and not components(), because the effect is carried over below and
        // would otherwise be applied twice.
        Components c = fLight;
        c[3] = alpha;
        made->initWithComponents(fSpace, c);
    }
    made->fEffect = fEffect;
    return Autoreleased(made);
}

QOColor* QOColor::colorWithSystemEffect(QOColorSystemEffect effect) const {
    // The const_cast hands back the receiver itself, with no new object. Asking for none does not
    // strip an effect the colour already has.
    if (effect == kQOColorSystemEffectNone || effect == fEffect) return const_cast<QOColor*>(this);
    QOColor* c = new QOColor;
    // Starts from the raw values, so a new effect replaces the old one and does not stack: a
    // pressed colour made disabled has its full brightness again and half its alpha.
    if (isSemantic())
        c->initSemantic(fName, fLight, fDark, fAlphaOverride);
    else
        c->initWithComponents(fSpace, fLight);
    c->fEffect = effect;
    return Autoreleased(c);
}

GXColorRef QOColor::GXColor() const {
    const Components c = components();
    // The data holds red, green, blue and alpha, which does not fit a space with one component.
    // Grey colours are therefore passed as sRGB with three equal channels.
    GXColorRef g = GXColorCreate(
        fSpace->numberOfComponents() == 1 ? GXColorSpace::Shared(GXColorSpace::kSRGB) : fSpace, c.data());
    g->autorelease();
    return g;
}

void QOColor::set() const {
    setFill();
    setStroke();
}

void QOColor::setFill() const {
    // Without a current context this does nothing. The components are resolved now, so a later
    // change of appearance does not alter the context's fill.
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    const Components c = components();
    GXContextSetRGBFillColor(ctx->GXContext(), c[0], c[1], c[2], c[3]);
}

void QOColor::setStroke() const {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    const Components c = components();
    GXContextSetRGBStrokeColor(ctx->GXContext(), c[0], c[1], c[2], c[3]);
}

bool QOColor::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOColor::Class())) return false;
    auto* o = static_cast<const QOColor*>(other);
    if (fEffect != o->fEffect) return false;
    // If either colour is semantic, both must be, with the same name and override. A semantic
    // colour thus differs from a fixed one that looks the same.
    if (isSemantic() || o->isSemantic())
        return fName && o->fName && !std::strcmp(fName, o->fName) && fAlphaOverride == o->fAlphaOverride;
    // Spaces are compared by pointer. The dark values need no check, since a fixed colour holds
    // the same values twice.
    return fSpace == o->fSpace && fLight == o->fLight;
}

// Covers less than isEqual does: effect, alpha override and colour space are left out. Equal
// colours still hash alike, while labelColor and its disabled form share a hash and are told apart
// by isEqual.
size_t QOColor::hash() const {
    if (fName) return std::hash<std::string_view>()(fName);
    size_t h = 0;
    for (GXFloat v : fLight)
        h = h * 31 + std::hash<GXFloat>()(v);
    return h;
}
