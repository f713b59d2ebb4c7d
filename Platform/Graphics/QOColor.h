// Colours of the toolkit: fixed colours in a colour space, and the named semantic colours whose
// value depends on the appearance (light or dark) they are drawn in.
//
// The drawing appearance is per thread (light unless a QODrawingAppearanceScope says otherwise);
// reading a semantic colour's components, its GX colour or setting it into a context resolves it
// against that appearance.
#pragma once

#include "Platform/Graphics/GXColor.h"

#include <array>

class QOArray;

enum QOAppearanceKind : uint8_t { kQOAppearanceLight = 0, kQOAppearanceDark = 1 };

QOAppearanceKind QOCurrentDrawingAppearance();

class QODrawingAppearanceScope {
public:
    explicit QODrawingAppearanceScope(QOAppearanceKind kind);
    ~QODrawingAppearanceScope();
    QODrawingAppearanceScope(const QODrawingAppearanceScope&) = delete;
    QODrawingAppearanceScope& operator=(const QODrawingAppearanceScope&) = delete;

private:
    QOAppearanceKind fPrevious;
};

// The look a control gives a colour in one of its states.
enum QOColorSystemEffect : long {
    kQOColorSystemEffectNone = 0,
    kQOColorSystemEffectPressed = 1,
    kQOColorSystemEffectDeepPressed = 2,
    kQOColorSystemEffectDisabled = 3,
    kQOColorSystemEffectRollover = 4,
};

class QOColor : public QOObject {
    QO_CLASS(QOColor, QOObject)
public:
    using Components = std::array<GXFloat, 4>; // red, green, blue, alpha (0 to 1)

    // Autoreleased colours in the named space.
    static QOColor* colorWithSRGBRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a);
    static QOColor* colorWithDeviceRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a);
    static QOColor* colorWithCalibratedRed_green_blue_alpha(GXFloat r, GXFloat g, GXFloat b, GXFloat a);
    static QOColor* colorWithWhite_alpha(GXFloat white, GXFloat alpha);
    static QOColor* colorWithGXColor(GXColorRef color);

    // Shared fixed colours.
    static QOColor* blackColor();
    static QOColor* whiteColor();
    static QOColor* clearColor();
    static QOColor* grayColor();
    static QOColor* redColor();

    // Shared semantic colours (light and dark values).
    static QOColor* labelColor();
    static QOColor* secondaryLabelColor();
    static QOColor* tertiaryLabelColor();
    static QOColor* quaternaryLabelColor();
    static QOColor* textColor();
    static QOColor* placeholderTextColor();
    static QOColor* controlTextColor();
    static QOColor* disabledControlTextColor();
    static QOColor* selectedControlTextColor();
    static QOColor* alternateSelectedControlTextColor();
    static QOColor* controlColor();
    static QOColor* controlBackgroundColor();
    static QOColor* textBackgroundColor();
    static QOColor* windowBackgroundColor();
    static QOColor* underPageBackgroundColor();
    static QOColor* selectedContentBackgroundColor();
    static QOColor* unemphasizedSelectedContentBackgroundColor();
    static QOColor* selectedTextBackgroundColor();
    static QOColor* separatorColor();
    static QOColor* gridColor();
    static QOColor* controlAccentColor();
    static QOColor* keyboardFocusIndicatorColor();
    static QOColor* linkColor();
    static QOColor* shadowColor();
    static QOColor* systemRedColor();
    static QOColor* systemOrangeColor();
    static QOColor* systemYellowColor();
    static QOColor* systemGreenColor();
    static QOColor* systemTealColor();
    static QOColor* systemBlueColor();
    static QOColor* systemIndigoColor();
    static QOColor* systemPurpleColor();
    static QOColor* systemPinkColor();
    static QOColor* systemBrownColor();
    static QOColor* systemGrayColor();

    // The two colours of alternating rows (a list's background and its stripe): an autoreleased
    // array of two semantic colours.
    static QOArray* alternatingContentBackgroundColors();

    // The semantic colour of that name ("labelColor", "systemBlueColor", …), or null.
    static QOColor* colorNamed(const char* name);

    // The colour's name when it is a semantic colour (null otherwise).
    const char* colorName() const { return fName; }
    bool isSemantic() const { return fName != nullptr; }
    GXColorSpace* colorSpace() const { return fSpace; }

    // The components in the current drawing appearance, or in the given one.
    Components components() const { return componentsForAppearance(QOCurrentDrawingAppearance()); }
    Components componentsForAppearance(QOAppearanceKind kind) const;
    GXFloat redComponent() const { return components()[0]; }
    GXFloat greenComponent() const { return components()[1]; }
    GXFloat blueComponent() const { return components()[2]; }
    GXFloat alphaComponent() const { return components()[3]; }

    // A fixed colour with the components of this one in the appearance (autoreleased).
    QOColor* colorResolvedForAppearance(QOAppearanceKind kind) const;
    // The same colour with another alpha; a semantic colour stays semantic (autoreleased).
    QOColor* colorWithAlphaComponent(GXFloat alpha) const;
    // The colour with a state's look (autoreleased): disabled halves its opacity, pressed and
    // deep-pressed darken it, rollover lightens it; a semantic colour stays semantic (each
    // appearance gets the effect). None answers the colour itself.
    QOColor* colorWithSystemEffect(QOColorSystemEffect effect) const;
    QOColorSystemEffect systemEffect() const { return fEffect; }
    // The colour as a GX colour in the current appearance (autoreleased).
    GXColorRef GXColor() const;
    // The colour in the generic RGB space (autoreleased): a semantic colour is resolved in the
    // current drawing appearance, a grey gives equal components, alpha is kept. Every RGB space
    // renders as sRGB, so the components are those of the colour as drawn.
    QOColor* colorUsingGenericRGBColorSpace() const;

    // Makes the colour the fill and stroke (set), fill or stroke colour of the current context.
    void set() const;
    void setFill() const;
    void setStroke() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

    // Internal set-up.
    QOColor* initWithComponents(GXColorSpace* space, Components c);
    QOColor* initSemantic(const char* name, Components light, Components dark, GXFloat alphaOverride = -1);

private:
    const char* fName = nullptr;
    GXColorSpace* fSpace = nullptr;
    Components fLight{0, 0, 0, 1};
    Components fDark{0, 0, 0, 1};
    GXFloat fAlphaOverride = -1; // an alpha that replaces both appearances' alpha, when 0 or more
    QOColorSystemEffect fEffect = kQOColorSystemEffectNone;
};
