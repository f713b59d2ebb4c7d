// The icon size slider of the icon view options: converts between an icon size (16 to 512
// points) and a slider position (0 to 112), linearly for small sizes and logarithmically for
// large ones, and steps a size through a fixed cadence. The open panel registers one instance
// under "appCentric_IconSizeSlider"; the slider's binding names it.
#pragma once

#include "Platform/Object/QOValueTransformer.h"

class RV_TIconSizeSliderValueTransformer : public QOValueTransformer {
    QO_CLASS(RV_TIconSizeSliderValueTransformer, QOValueTransformer)
public:
    // Numbers in, double numbers out; nil for nil. A fractional size or position is truncated
    // first (the number's unsigned integer value).
    QOObject* transformedValue(QOObject* value) override;
    QOObject* reverseTransformedValue(QOObject* value) override;

    double transformedFloatValue(unsigned long size) const;
    double reverseTransformedFloatValue(unsigned long position) const;

    void setSliderValueMin_max(double min, double max) {
        fMinSliderValue = min;
        fMaxSliderValue = max;
    }
    void setIconSizeMin_max(double min, double max) {
        fMinIconSize = min;
        fMaxIconSize = max;
    }
    void setOffset(double offset) { fOffset = offset; }

    // The next larger or smaller size of the cadence 16, 24, 32, 48, 64, 96, 128, 256, 512,
    // restricted to the icon size range; a size outside it is clamped to its ends.
    double increase(double size) const;
    double decrease(double size) const;

private:
    double fMinSliderValue = 0;
    double fMaxSliderValue = 112;
    double fMinIconSize = 16;
    double fMaxIconSize = 512;
    double fOffset = 4;
};
