// The tags of a node: its tag attribute dictionaries, names, colours and favourite positions.
#include "Nodes/TRENode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/Casts.h"
#include "Tags/RV_TTagInfo.h"

namespace {

// Off the main thread a read never waits for a request.
bool WithoutRequest(bool withoutRequest) {
    return withoutRequest || !IsMainThread();
}

} // namespace

std::pair<TRef<KFArrayRef>, OSStatus>
TRENode::RovanTagsAndAttributesWithLabelIndex(int labelIndex, bool withoutRequest) const {
    TRef<KFArrayRef> tags;
    const OSStatus status = GetPropertyAsArray('ftat', tags, withoutRequest);
    if (status != 0) return {TRef<KFArrayRef>(), status};
    QOAutoreleasePool pool;
    TRef<KFArrayRef> folded(
        RV_TTagInfo::tagsForTagsAndLabelIndex_labelIndex(const_cast<QOArray*>(tags.get()), labelIndex));
    return {folded, 0};
}

std::pair<TRef<KFArrayRef>, OSStatus> TRENode::RovanTagsAndAttributes(bool withoutRequest) const {
    return RovanTagsAndAttributesWithLabelIndex(GetLabelIndex(WithoutRequest(withoutRequest)),
                                                withoutRequest);
}

std::pair<std::vector<TString>, OSStatus> TRENode::RovanTags(bool withoutRequest) const {
    const auto [tags, status] = RovanTagsAndAttributes(withoutRequest);
    std::vector<TString> names;
    if (tags) {
        for (QOUInteger i = 0; i < tags->count(); ++i) {
            const auto* attributes = qo_cast<QODictionary>(tags->objectAtIndex(i));
            const auto* name =
                attributes ? qo_cast<QOString>(attributes->objectForKey(kRovanTagNameKey)) : nullptr;
            names.push_back(name ? TString(name) : TString());
        }
    }
    return {names, status};
}

std::vector<int16_t> TRENode::GetLabelIndexes(bool withoutRequest, size_t maximum) const {
    const bool flag = WithoutRequest(withoutRequest);
    const int16_t label = GetLabelIndex(flag);
    if (label == 0) {
        if (NodeIsAll(0x4000000000000)) return {};
        if (!NodeIsAll(0x40000) && IsRemote()) return {};
    }
    if (maximum == 0) return {};
    std::vector<int16_t> colours;
    const auto [tags, status] = RovanTagsAndAttributesWithLabelIndex(label, flag);
    if (tags) {
        QOAutoreleasePool pool;
        for (QOUInteger i = tags->count(); i-- > 0 && colours.size() < maximum;) {
            const auto* attributes = qo_cast<QODictionary>(tags->objectAtIndex(i));
            if (!attributes) continue;
            RV_TTagInfo* tag = RV_TTagInfo::tagFromTagAttributes(attributes);
            const int64_t colour =
                tag->isDiscovered() ? RV_TTagInfo::labelForTag(attributes) : tag->labelColor();
            if (colour != 0) colours.insert(colours.begin(), static_cast<int16_t>(colour));
        }
    }
    if (label != 0 && status != 0) colours.push_back(label);
    return colours;
}

uint64_t TRENode::GetFavoriteTagIndexes(bool withoutRequest) const {
    const auto [tags, status] = RovanTagsAndAttributes(WithoutRequest(withoutRequest));
    (void)status;
    uint64_t mask = 0;
    if (!tags) return mask;
    QOAutoreleasePool pool;
    for (QOUInteger i = tags->count(); i-- > 0;) {
        const auto* attributes = qo_cast<QODictionary>(tags->objectAtIndex(i));
        if (!attributes) continue;
        const int64_t position = RV_TTagInfoRegistry::indexOfFavorite(
            RV_TTagInfo::tagFromTagAttributes(attributes)->displayName());
        // Each position has a bit of its own; there are 64, and positions beyond them are left
        // out rather than folded onto the low bits.
        if (position >= 0 && position < 64) mask |= uint64_t(1) << position;
    }
    return mask;
}
