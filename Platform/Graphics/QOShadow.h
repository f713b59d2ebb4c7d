// Shadows as objects: an offset, a blur radius and a colour, set into the current graphics
// context (text attributes, view shadows). The offset is in the default user space, y up, as the
// context's shadow is, whether the context is flipped or not.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOGeometry.h"

class QOShadow : public QOObject {
    QO_CLASS(QOShadow, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOShadow();
    // No offset, no blur, black at one third opacity.
    QOShadow* init();

    QOSize shadowOffset() const { return fOffset; }
    void setShadowOffset(QOSize offset) { fOffset = offset; }
    double shadowBlurRadius() const { return fBlurRadius; }
    // A negative radius counts as 0.
    void setShadowBlurRadius(double radius);
    // Never null: a null colour gives the default black at one third opacity.
    QOColor* shadowColor() const;
    void setShadowColor(QOColor* color);

    // Makes this the shadow of the current graphics context (nothing without one).
    void set() const;

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // A new shadow with the same values.
    QOObject* copy() const override;

protected:
    ~QOShadow() override;

private:
    QOSize fOffset{0, 0};
    double fBlurRadius = 0;
    QOStrong<QOColor> fColor; // null: the default colour
};

// Sets the shadow into a GX context (turns it off for a null shadow).
void QOShadowSetInContext(const QOShadow* shadow, GXContextRef context);
