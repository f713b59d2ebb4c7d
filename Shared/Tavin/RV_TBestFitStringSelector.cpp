#include "Shared/Tavin/RV_TBestFitStringSelector.h"

#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/TAttributedStringUtils.h"

#include <cmath>

QO_DEFINE_PROTOCOL(TBestFitStringSelectorDelegate, {"stringSelector:didChangeMinStringWidth:maxStringWidth:"})

QOSize BestFitMeasuredSize(const QOAttributedString* string, const QOEdgeInsets& insets) {
    if (!string) return QOSize{0, 0};
    const QOTextAlignment alignment = ParagraphStyleFromAttributedString(string, 0)->alignment();
    QOSize raw{0, 0};
    QOValue* preferred = string->length() ? qo_cast<QOValue>(string->attribute_atIndex_effectiveRange(
                                                kPreferredSizeAttributeName, 0, nullptr))
                                          : nullptr;
    raw = preferred ? preferred->sizeValue() : string->size();
    const double extra = alignment == kQOTextAlignmentCenter ? 8 : 4;
    return QOSize{std::ceil(raw.width + insets.left + insets.right + extra),
                  std::ceil(raw.height + insets.top + insets.bottom)};
}

void RV_TBestFitStringSelector::SetAttributedStringSet(QOSet* set) {
    if (set == fAttributedStrings.get()) return;
    if (set && fAttributedStrings && set->isEqualToSet(fAttributedStrings.get())) return;
    if (!set && !fAttributedStrings) return;
    fAttributedStrings = set ? TQORef<QOSet>(QOSet::setWithSet(set)) : TQORef<QOSet>();
    UpdateAllStringSizes();
}

void RV_TBestFitStringSelector::SetExtraContentInsets(QOEdgeInsets insets) {
    if (insets == fExtraContentInsets) return;
    fExtraContentInsets = insets;
    UpdateAllStringSizes();
}

void RV_TBestFitStringSelector::SetDelegate(TBestFitStringSelectorDelegate* delegate) {
    fDelegate = TQOWeakPtr<TBestFitStringSelectorDelegate>(delegate);
}

TBestFitStringSelectorDelegate* RV_TBestFitStringSelector::Delegate() const {
    return fDelegate.Lock();
}

QOSize RV_TBestFitStringSelector::SizeForAttributedString(const QOAttributedString* string) const {
    return BestFitMeasuredSize(string, fExtraContentInsets);
}

void RV_TBestFitStringSelector::UpdateAllStringSizes() {
    SizeMap sizes;
    if (fAttributedStrings) {
        for (QOObject* object : *fAttributedStrings) {
            auto* string = qo_cast<QOAttributedString>(object);
            if (!string) continue;
            sizes.emplace(SizeForAttributedString(string), TQORef<QOAttributedString>(string));
        }
    }
    fSizes = std::move(sizes);
    if (fSizes.empty()) return;
    if (TQORef<TBestFitStringSelectorDelegate> delegate = fDelegate.LockRef())
        delegate->stringSelector_didChangeMinStringWidth_maxStringWidth(this, fSizes.begin()->first.width,
                                                                        fSizes.rbegin()->first.width);
}

std::pair<RV_TBestFitStringSelector::SizeMap::const_iterator, size_t>
RV_TBestFitStringSelector::BestFit(double width) const {
    if (fSizes.empty()) return {fSizes.end(), 0};
    auto wider = fSizes.upper_bound(QOSize{width, 0});
    if (wider == fSizes.begin()) return {fSizes.begin(), 0};
    auto best = std::prev(wider);
    return {best, static_cast<size_t>(std::distance(fSizes.begin(), best))};
}

std::pair<QOSize, QOAttributedString*>
RV_TBestFitStringSelector::BestFitAttributedStringAndSizeInWidth(double width) const {
    auto [it, rank] = BestFit(width);
    (void)rank;
    if (it == fSizes.end()) return {QOSize{0, 0}, nullptr};
    return {it->first, it->second.get()};
}

TQORef<QOAttributedString> RV_TBestFitStringSelector::BestFitAttributedStringInWidth(double width) const {
    QOAttributedString* string = BestFitAttributedStringAndSizeInWidth(width).second;
    if (!string) return nullptr;
    return TQORef<QOAttributedString>(
        TAutoRef<QOAttributedString*, ObjectRetainReleasePolicy<QOAttributedString*>>(
            static_cast<QOAttributedString*>(string->copy())));
}

QOSize RV_TBestFitStringSelector::BestFitStringSizeInWidth(double width) const {
    return BestFitAttributedStringAndSizeInWidth(width).first;
}

QOSize RV_TBestFitStringSelector::MinStringSize() const {
    return fSizes.empty() ? QOSize{0, 0} : fSizes.begin()->first;
}

QOSize RV_TBestFitStringSelector::MaxStringSize() const {
    return fSizes.empty() ? QOSize{0, 0} : fSizes.rbegin()->first;
}

std::pair<TQORef<QOAttributedString>, TQORef<QOAttributedString>>
RV_TBestFitStringSelector::BestFitAttributedStringWithAssociatedInWidth(
    double width, const RV_TBestFitStringSelector* other) const {
    if (!other || fSizes.empty() || fSizes.size() != other->fSizes.size()) return {nullptr, nullptr};
    const size_t rank = std::min(BestFit(width).second, other->BestFit(width).second);
    auto copyAt = [rank](const SizeMap& sizes) {
        auto it = std::next(sizes.begin(), static_cast<long>(rank));
        return TQORef<QOAttributedString>(
            TAutoRef<QOAttributedString*, ObjectRetainReleasePolicy<QOAttributedString*>>(
                static_cast<QOAttributedString*>(it->second->copy())));
    };
    return {copyAt(fSizes), copyAt(other->fSizes)};
}
