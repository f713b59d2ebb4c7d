/*
 * Measures candidate texts or formatters and files them in a map sorted by padded width, so that a
 * question about an available width is a lookup, not a new measurement. Changing the candidates or
 * the insets rebuilds the map; setters given an equal value return early to avoid that work. Both
 * selectors share BestFitPaddedSize for the padding and BestFitEntry for the choice. The string
 * selector also tells its delegate the new narrowest and widest widths, and can choose in step
 * with a second selector.
 */
#include "Shared/Tavin/RV_TBestFitStringSelector.h"

#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/TAttributedStringUtils.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(TBestFitStringSelectorDelegate, {"stringSelector:didChangeMinStringWidth:maxStringWidth:"})

QOSize BestFitMeasuredSize(const QOAttributedString* string, const QOEdgeInsets& insets) {
    // No string means no size at all, without even the padding.
    if (!string) return QOSize{0, 0};
    const QOTextAlignment alignment = ParagraphStyleFromAttributedString(string, 0)->alignment();
    QOSize raw{0, 0};
    // The preferred size is read from the first character only, and the length is tested first
    // because an empty string has no character 0.
    QOValue* preferred = string->length() ? qo_cast<QOValue>(string->attribute_atIndex_effectiveRange(
                                                kPreferredSizeAttributeName, 0, nullptr))
                                          : nullptr;
    raw = preferred ? preferred->sizeValue() : string->size();
    return BestFitPaddedSize(raw, alignment, insets);
}

QOSize BestFitPaddedSize(QOSize raw, QOTextAlignment alignment, const QOEdgeInsets& insets) {
    // The fixed extra goes on the width alone. A raw size of 50.2 by 16 without insets becomes 59
    // by 16 when centred (58.2 rounded up) and 55 by 16 otherwise.
    const double extra = alignment == kQOTextAlignmentCenter ? 8 : 4;
    return QOSize{std::ceil(raw.width + insets.left + insets.right + extra),
                  std::ceil(raw.height + insets.top + insets.bottom)};
}

void RV_TBestFitStringSelector::SetAttributedStringSet(QOSet* set) {
    if (set == fAttributedStrings.get()) return;
    // An equal set held in another object is also no change, so callers may build a fresh set each
    // time without causing a measurement.
    if (set && fAttributedStrings && set->isEqualToSet(fAttributedStrings.get())) return;
    if (!set && !fAttributedStrings) return;
    // Keeps a set made from the given one rather than the caller's object; RV_TButton, for one,
    // passes a mutable set.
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
    // The new map is built aside and moved in whole, so fSizes is complete before the delegate
    // hears of it and can query the selector.
    SizeMap sizes;
    if (fAttributedStrings) {
        for (QOObject* object : *fAttributedStrings) {
            auto* string = qo_cast<QOAttributedString>(object);
            // Objects in the set that are not attributed strings are skipped.
            if (!string) continue;
            // The map compares widths alone and emplace does not overwrite, so of several strings
            // equally wide only the first one met stays. EntryCount can therefore be smaller than
            // the set.
            sizes.emplace(SizeForAttributedString(string), TQORef<QOAttributedString>(string));
        }
    }
    fSizes = std::move(sizes);
    // With no entries there is no first or last width to report, so the delegate is not called.
    if (fSizes.empty()) return;
    // The weak delegate is locked into a strong reference that keeps it alive through the call.
    // Since the map is sorted, its first and last keys are the narrowest and widest.
    if (TQORef<TBestFitStringSelectorDelegate> delegate = fDelegate.LockRef())
        delegate->stringSelector_didChangeMinStringWidth_maxStringWidth(this, fSizes.begin()->first.width,
                                                                        fSizes.rbegin()->first.width);
}

namespace {

// The widest entry at most the width wide, else the narrowest; end() when empty.
template <class Map> typename Map::const_iterator BestFitEntry(const Map& sizes, double width) {
    if (sizes.empty()) return sizes.end();
    // upper_bound finds the first entry wider than the space, and the one before it is the widest
    // that fits. With widths 40, 70 and 110, a space of 80 stops at 110 and gives 70, a space of
    // 70 gives 70, and a space of 30 gives 40. The height of the probe plays no part in the
    // comparison.
    auto wider = sizes.upper_bound(QOSize{width, 0});
    return wider == sizes.begin() ? sizes.begin() : std::prev(wider);
}

} // namespace

std::pair<RV_TBestFitStringSelector::SizeMap::const_iterator, size_t>
RV_TBestFitStringSelector::BestFit(double width) const {
    auto best = BestFitEntry(fSizes, width);
    if (best == fSizes.end()) return {best, 0};
    // The rank counts from the narrowest entry, which is 0. It is what lets two selectors choose
    // matching entries.
    return {best, static_cast<size_t>(std::distance(fSizes.begin(), best))};
}

std::pair<QOSize, QOAttributedString*>
RV_TBestFitStringSelector::BestFitAttributedStringAndSizeInWidth(double width) const {
    auto [it, rank] = BestFit(width);
    (void)rank;
    if (it == fSizes.end()) return {QOSize{0, 0}, nullptr};
    // The string is borrowed from the map, so it is good only until the sizes are next rebuilt
    // unless the caller retains it.
    return {it->first, it->second.get()};
}

TQORef<QOAttributedString> RV_TBestFitStringSelector::BestFitAttributedStringInWidth(double width) const {
    QOAttributedString* string = BestFitAttributedStringAndSizeInWidth(width).second;
    if (!string) return nullptr;
    // Returns a copy the caller owns, which outlives a later rebuild of the map.
    return AdoptQORef(static_cast<QOAttributedString*>(string->copy()));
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
    // Ranks pair up only when both selectors have the same number of distinct widths; otherwise
    // the answer is a pair of nulls and the caller keeps what it has.
    if (!other || fSizes.empty() || fSizes.size() != other->fSizes.size()) return {nullptr, nullptr};
    // The lower rank wins so that both strings fit where possible. With widths 40, 80, 120 here
    // and 50, 100, 150 in the other, a space of 130 gives ranks 2 and 1, so both use rank 1: 80
    // and 100.
    const size_t rank = std::min(BestFit(width).second, other->BestFit(width).second);
    auto copyAt = [rank](const SizeMap& sizes) {
        // The rank is in range for both maps because their sizes were found equal and not zero.
        auto it = std::next(sizes.begin(), static_cast<long>(rank));
        return AdoptQORef(static_cast<QOAttributedString*>(it->second->copy()));
    };
    return {copyAt(fSizes), copyAt(other->fSizes)};
}

// -- TBestFitFormatterSelector --------------------------------------------------------------------

namespace {

bool SameAttributes(const QODictionary* a, const QODictionary* b) {
    if (a == b) return true;
    return a && b && a->isEqual(b);
}

} // namespace

QODictionary* TBestFitFormatterSelector::AttributesForFormatter(const QOObject* formatter) const {
    // Formatters are matched by identity, not by isEqual, as in the table itself.
    for (const auto& [f, attributes] : fFormattersAndAttributes)
        if (f.get() == formatter) return attributes.get();
    return nullptr;
}

void TBestFitFormatterSelector::SetFormattersAndAttributes(const TFormattersAndAttributes& table) {
    TFormattersAndAttributes copy;
    for (const auto& entry : table) {
        const auto& formatter = entry.first;
        const auto& attributes = entry.second;
        if (!formatter) continue;
        // A repeated formatter keeps its first position but takes the later attributes: (A, x),
        // (B, y), (A, z) becomes (A, z), (B, y). Entries without a formatter are dropped.
        auto same = std::find_if(copy.begin(), copy.end(),
                                 [&](const auto& kept) { return kept.first.get() == formatter.get(); });
        if (same != copy.end())
            same->second = attributes;
        else
            copy.emplace_back(formatter, attributes);
    }
    // Each formatter appears once in both tables, so equal counts plus a match for each new entry
    // prove them the same. Order is not compared: the same pairs in another order leave the stored
    // table as it is.
    bool equal = copy.size() == fFormattersAndAttributes.size();
    for (size_t i = 0; equal && i < copy.size(); ++i) {
        const QOObject* formatter = copy[i].first.get();
        auto current = std::find_if(fFormattersAndAttributes.begin(), fFormattersAndAttributes.end(),
                                    [&](const auto& entry) { return entry.first.get() == formatter; });
        equal = current != fFormattersAndAttributes.end() &&
                SameAttributes(current->second.get(), copy[i].second.get());
    }
    if (equal) return;
    fFormattersAndAttributes = std::move(copy);
    UpdateAllFormatterSizes();
}

void TBestFitFormatterSelector::SetExtraContentInsets(QOEdgeInsets insets) {
    if (insets == fExtraContentInsets) return;
    fExtraContentInsets = insets;
    UpdateAllFormatterSizes();
}

QOSize TBestFitFormatterSelector::SizeForFormatter(QOObject* formatter, QODictionary* attributes) const {
    const QOSize raw = MaxFormatterSizeForAttributes(formatter, attributes);
    auto* style = attributes
                      ? qo_cast<QOParagraphStyle>(attributes->objectForKey(QOParagraphStyleAttributeName))
                      : nullptr;
    // Without a paragraph style in the attributes the default one decides the alignment, and with
    // it the padding.
    if (!style) style = QOParagraphStyle::defaultParagraphStyle();
    return BestFitPaddedSize(raw, style->alignment(), fExtraContentInsets);
}

void TBestFitFormatterSelector::UpdateAllFormatterSizes() {
    // Counts each pass over the table, including one for changed insets or an empty table.
    ++fMeasurings;
    SizeMap sizes;
    for (const auto& [formatter, attributes] : fFormattersAndAttributes)
        sizes.insert_or_assign(SizeForFormatter(formatter.get(), attributes.get()), formatter);
    fSizes = std::move(sizes);
}

std::pair<QOSize, QOObject*> TBestFitFormatterSelector::BestFitFormatterAndSizeInWidth(double width) const {
    auto best = BestFitEntry(fSizes, width);
    if (best == fSizes.end()) return {QOSize{0, 0}, nullptr};
    return {best->first, best->second.get()};
}

QOSize TBestFitFormatterSelector::BestFitFormatterSizeInWidth(double width) const {
    return BestFitFormatterAndSizeInWidth(width).first;
}

std::pair<QOObject*, QODictionary*>
TBestFitFormatterSelector::BestFitFormatterAndAttributeInWidth(double width) const {
    QOObject* formatter = BestFitFormatterAndSizeInWidth(width).second;
    if (!formatter) return {nullptr, nullptr};
    // The map holds only the formatter, so its attributes are looked up in the table. Both
    // pointers are borrowed from the selector.
    return {formatter, AttributesForFormatter(formatter)};
}

QOSize TBestFitFormatterSelector::MinFormatterSize() const {
    return fSizes.empty() ? QOSize{0, 0} : fSizes.begin()->first;
}

QOSize TBestFitFormatterSelector::MaxFormatterSize() const {
    return fSizes.empty() ? QOSize{0, 0} : fSizes.rbegin()->first;
}
