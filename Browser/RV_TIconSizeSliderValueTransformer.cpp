/*
 * Maps icon sizes to slider positions and back over a curve with two parts, and finds neighbouring
 * sizes in a fixed list. The object entry points reduce their argument to an unsigned integer and
 * pass it to the two double functions. Those derive the same `span`, `e` and `k` from the member
 * ranges, so a change to the formula in one needs its inverse in the other.
 */
#include "Browser/RV_TIconSizeSliderValueTransformer.h"

#include "Platform/Object/QOValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

class RV_TIconSizeSliderValueTransformerClass : public QOValueTransformerClass {
public:
    using QOValueTransformerClass::QOValueTransformerClass;
    QOClass* transformedValueClass() const override { return QONumber::Class(); }
    bool allowsReverseTransformation() const override { return true; }
};

constexpr std::array<int32_t, 9> kCadence = {16, 24, 32, 48, 64, 96, 128, 256, 512};

unsigned long UnsignedValue(QOObject* value) {
    if (!value->isKindOfClass(QONumber::Class())) return 0;
    return static_cast<unsigned long>(static_cast<QONumber*>(value)->unsignedLongLongValue());
}

} // namespace

QO_DEFINE_CLASS_META(RV_TIconSizeSliderValueTransformer, QOValueTransformer,
                     RV_TIconSizeSliderValueTransformerClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

QOObject* RV_TIconSizeSliderValueTransformer::transformedValue(QOObject* value) {
    if (!value) return nullptr;
    return QONumber::numberWithDouble(transformedFloatValue(UnsignedValue(value)));
}

QOObject* RV_TIconSizeSliderValueTransformer::reverseTransformedValue(QOObject* value) {
    if (!value) return nullptr;
    return QONumber::numberWithDouble(reverseTransformedFloatValue(UnsignedValue(value)));
}

double RV_TIconSizeSliderValueTransformer::transformedFloatValue(unsigned long size) const {
    const double span = fMaxSliderValue - fMinSliderValue;
    const double e = std::exp(fOffset);
    // This factor makes the logarithmic part end at the slider's maximum: with the defaults k is
    // about 48.46, and size 512 gives 112.
    const double k = span / (std::log(fMaxIconSize - fMinIconSize + e) - fOffset);
    const double x = double(size);
    // Size 64 is 48 above the minimum, within the span of 112, and gives 24; size 256 is 240 above
    // it and gives about 81.7.
    if (x - fMinIconSize <= span) return (x - fMinIconSize) * 0.5;
    return fMinSliderValue + (std::log(x + e - fMinIconSize) - fOffset) * k;
}

double RV_TIconSizeSliderValueTransformer::reverseTransformedFloatValue(unsigned long position) const {
    const double span = fMaxSliderValue - fMinSliderValue;
    const double e = std::exp(fOffset);
    const double k = span / (std::log(fMaxIconSize - fMinIconSize + e) - fOffset);
    const double s = double(position);
    const double t = s <= span * 0.5 ? 2 * s : std::exp((s - fMinSliderValue) / k + fOffset) - e;
    const double v = fMinIconSize + t + 2;
    // Adding 2 and then cutting to a multiple of 4 rounds to the nearest one, halves upward:
    // position 24 gives 16 + 48 + 2 = 66, hence 64, and position 25 gives 68.
    return v - std::fmod(v, 4);
}

namespace {

std::vector<double> RestrictedCadence(double minSize, double maxSize) {
    std::vector<double> sizes;
    for (int32_t size : kCadence) {
        if (size >= minSize && size <= maxSize) sizes.push_back(size);
    }
    return sizes;
}

double Clamp(const std::vector<double>& sizes, double v) {
    // With no cadence size in range there are no ends to clamp to, and front() and back() of an
    // empty vector are undefined.
    if (sizes.empty()) return v;
    return std::clamp(v, sizes.front(), sizes.back());
}

// The first size not below the integer part of v, or end.
std::vector<double>::const_iterator FirstNotBelow(const std::vector<double>& sizes, double v) {
    const double whole = std::trunc(v);
    return std::find_if(sizes.begin(), sizes.end(), [whole](double size) { return size >= whole; });
}

} // namespace

double RV_TIconSizeSliderValueTransformer::increase(double v) const {
    const std::vector<double> sizes = RestrictedCadence(fMinIconSize, fMaxIconSize);
    auto it = FirstNotBelow(sizes, v);
    if (it != sizes.end()) {
        // 50 finds 64 directly. 48.5 is truncated and finds 48, which is not above it, so the step
        // goes on to 64. At 512 no next size exists and the clamp returns 512.
        if (*it > v) return *it;
        if (it + 1 != sizes.end()) return *(it + 1);
    }
    return Clamp(sizes, v);
}

double RV_TIconSizeSliderValueTransformer::decrease(double v) const {
    const std::vector<double> sizes = RestrictedCadence(fMinIconSize, fMaxIconSize);
    auto it = FirstNotBelow(sizes, v);
    if (it != sizes.end()) {
        // 48.5 finds 48 and steps down to it, while 48 itself goes to the entry before, 32.
        if (v > *it) return *it;
        if (it != sizes.begin()) return *(it - 1);
    }
    return Clamp(sizes, v);
}
