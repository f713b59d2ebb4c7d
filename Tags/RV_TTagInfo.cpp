/*
 * Converts between tag attribute dictionaries, label numbers and tag records, and keeps the
 * process-wide list of registered records and favourite names. Reading a label runs from
 * labelForTags through labelForTag to labelFromTagData, which falls back on colour matching for
 * the eight-byte form. tagFromTagAttributes prefers a registered record to a new one. The
 * registry's methods share one mutex, held for the whole of each call.
 */
#include "Tags/RV_TTagInfo.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/Casts.h"

#include <cstring>
#include <mutex>

QO_DEFINE_CLASS(RV_TTagInfo, QOObject)
QO_END_CLASS

RV_TTagInfo* RV_TTagInfo::initWithName_tagNode_label(const TString& name, const TRENode& tagNode,
                                                     int16_t label) {
    fName = name;
    fTagNode = tagNode;
    fLabel = label;
    return this;
}

int64_t RV_TTagInfo::labelColor() const {
    if (fLabel != 0) return fLabel;
    return fTagNode ? fTagNode.GetLabelIndex(true) : 0;
}

bool RV_TTagInfo::isDiscovered() const {
    if (!fTagNode) return false;
    return fTagNode.PropertyAsBool('tdsc').value_or(false);
}

RV_TTagInfo* RV_TTagInfo::tagFromTagAttributes(const QODictionary* attributes) {
    TString name;
    if (attributes)
        if (const auto* string = qo_cast<QOString>(attributes->objectForKey(kRovanTagNameKey)))
            name = TString(string);
    const auto label = static_cast<int16_t>(labelForTag(attributes));
    // A registered record wins whole: the label read from the dictionary is then dropped, and
    // labelColor answers from the record.
    if (RV_TTagInfo* registered = RV_TTagInfoRegistry::tagInfoForName(name)) return registered;
    // The new record has no tag node, so isDiscovered is false and labelColor is just the label
    // given here.
    RV_TTagInfo* tag = (new RV_TTagInfo)->initWithName_tagNode_label(name, TRENode(), label);
    return static_cast<RV_TTagInfo*>(tag->autorelease());
}

int64_t RV_TTagInfo::labelFromTagData(const QOObject* data) {
    const auto* bytes = qo_cast<QOData>(const_cast<QOObject*>(data));
    if (!bytes) return 0;
    if (bytes->length() == 2) {
        uint16_t label = 0;
        // Copied in machine byte order, matching how tagAttributes_withLabel writes it: label 6
        // stored there reads back as 6.
        std::memcpy(&label, bytes->bytes(), sizeof label);
        return label;
    }
    if (bytes->length() == 8) {
        uint16_t components[3] = {};
        // Takes only the first six of the eight bytes; the last two are ignored.
        std::memcpy(components, bytes->bytes(), sizeof components);
        return ClosestLabelForColor({components[0], components[1], components[2]});
    }
    return 0;
}

std::optional<RGBColor> LabelColorForLabelNumber(int16_t label) {
    // The system label colours in their light appearance, fixed so that a stored colour always reads
    // as the same label.
    static constexpr RGBColor kColors[7] = {
        {0x8CCC, 0x8CCC, 0x947A}, // gray
        {0x3D70, 0xB851, 0x4CCC}, // green
        {0x9EB7, 0x51EB, 0xD1EA}, // purple
        {0x0CCC, 0x7332, 0xEB84}, // blue
        {0xFAE0, 0xC7AD, 0x1999}, // yellow
        {0xEE13, 0x3AE1, 0x3851}, // red
        {0xF5C1, 0x8F5B, 0x1999}, // orange
    };
    // The check must precede the indexing: label 1 reads kColors[0] and label 7 reads kColors[6].
    if (label < 1 || label > 7) return std::nullopt;
    return kColors[label - 1];
}

int16_t ClosestLabelForColor(const RGBColor& color) {
    // Only exact white means no label. Any other colour gets one, however far off: black gives 2
    // (green), at about 2.86e9 against 4.04e9 for gray, the next nearest.
    if (color.red == 0xFFFF && color.green == 0xFFFF && color.blue == 0xFFFF) return 0;
    int16_t best = 0;
    double bestDistance = 0;
    for (int16_t label = 1; label <= 7; ++label) {
        const std::optional<RGBColor> labelColor = LabelColorForLabelNumber(label);
        if (!labelColor) continue;
        auto square = [](int32_t a, int32_t b) {
            // Squared as double because a channel difference can reach 65535, whose square does
            // not fit in 32 signed bits.
            const double d = static_cast<double>(a - b);
            return d * d;
        };
        const double distance = square(labelColor->red, color.red) + square(labelColor->green, color.green) +
                                square(labelColor->blue, color.blue);
        // best == 0 accepts the first candidate whatever its distance; after that the strict
        // comparison keeps the lower label on a tie.
        if (best == 0 || distance < bestDistance) {
            best = label;
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

int64_t RV_TTagInfo::labelForTag(const QODictionary* attributes) {
    return attributes ? labelFromTagData(attributes->objectForKey(kRovanTagColorKey)) : 0;
}

int64_t RV_TTagInfo::labelForTags(const QOArray* tags) {
    if (!tags) return 0;
    // Walks from the end so the last labelled tag wins. The test comes before the decrement, so an
    // empty list never enters the body.
    for (QOUInteger i = tags->count(); i-- > 0;)
        if (const int64_t label = labelForTag(qo_cast<QODictionary>(tags->objectAtIndex(i)))) return label;
    return 0;
}

QODictionary* RV_TTagInfo::tagAttributes_withLabel(const TString& name, int64_t label) {
    QOMutableDictionary* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(static_cast<const QOString*>(name), kRovanTagNameKey);
    if (label != 0) {
        // Two bytes exactly, since labelFromTagData picks the format by length. Label 0 writes no
        // colour key and reads back as 0.
        const auto bytes = static_cast<uint16_t>(label);
        attributes->setObject_forKey(QOData::dataWithBytes(&bytes, sizeof bytes), kRovanTagColorKey);
    }
    return attributes;
}

QOArray* RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(QOArray* tags, int64_t labelIndex) {
    // Nothing to fold in when there is no label or the list already reports it; a null list with
    // label 0 comes back null.
    if (labelIndex == 0 || labelForTags(tags) == labelIndex) return tags;
    const TString labelName = TRENode::LabelStringForColorIndex(static_cast<int16_t>(labelIndex));
    if (tags) {
        for (QOUInteger i = 0; i < tags->count(); ++i) {
            const auto* attributes = qo_cast<QODictionary>(tags->objectAtIndex(i));
            const auto* name =
                attributes ? qo_cast<QOString>(attributes->objectForKey(kRovanTagNameKey)) : nullptr;
            // A tag that already bears the label's name is enough, whatever colour it carries, so
            // no second tag of that name is added.
            if (name && TString(name) == labelName) return tags;
        }
    }
    QOMutableArray* folded = QOMutableArray::mutableArray();
    if (tags) folded->addObjectsFromArray(tags);
    // Goes last because labelForTags reads from the end: a list whose only label is 2, folded with
    // 6, now reports 6. The caller's array is left unchanged.
    folded->addObject(tagAttributes_withLabel(labelName, labelIndex));
    return folded;
}

namespace {

struct TRegistry {
    std::mutex lock;
    std::vector<TQORef<RV_TTagInfo>> tags;
    std::vector<TString> favorites;
};

TRegistry& Registry() {
    static auto* const sRegistry = new TRegistry; // lives for the whole process
    return *sRegistry;
}

} // namespace

RV_TTagInfo* RV_TTagInfoRegistry::tagInfoForName(const TString& name) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // The first match in registration order is returned. Retain and autorelease happen under the
    // lock, so a reset on another thread cannot free the record before the caller uses it. The
    // mutex is not recursive, so nothing called here may enter the registry again.
    for (const auto& tag : registry.tags)
        if (tag->displayName() == name) return static_cast<RV_TTagInfo*>(tag->retain()->autorelease());
    return nullptr;
}

int64_t RV_TTagInfoRegistry::indexOfFavorite(const TString& name) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    for (size_t i = 0; i < registry.favorites.size(); ++i)
        if (registry.favorites[i] == name) return static_cast<int64_t>(i);
    // Being the largest int64_t, this sorts after every real position.
    return kNotFavorite;
}

void RV_TTagInfoRegistry::registerTag(RV_TTagInfo* tag) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // Names are not checked for duplicates: a later record of the same name is kept but
    // tagInfoForName goes on finding the earlier one.
    registry.tags.emplace_back(tag);
}

void RV_TTagInfoRegistry::setFavoriteNames(const std::vector<TString>& names) {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    // Replaces the whole list, so positions handed out earlier by indexOfFavorite may no longer
    // hold.
    registry.favorites = names;
}

void RV_TTagInfoRegistry::reset() {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.tags.clear();
    registry.favorites.clear();
}
