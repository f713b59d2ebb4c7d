/*
 * Sorts browser items into groups by their tags, or by the name of the application that opens
 * them. With tags one item can stand in several groups, so GroupNodes does the whole job: it makes
 * a replica of the item per tag and lists under the null group the nodes that must leave their
 * groups. With openers an item has a single key, which GroupMappingForNode derives from the
 * opening application. Both managers are singletons, made on first use and never destroyed.
 */
#include "Browser/DataSource/TTagsGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/Casts.h"
#include "Shared/FileNames.h"
#include "Tags/RV_TTagInfo.h"

#include <unordered_set>

TTagsGroupManager* TTagsGroupManager::Singleton() {
    static TTagsGroupManager* const sManager = new TTagsGroupManager;
    return sManager;
}

TTagsGroupManager::TTagsGroupManager() : TStringPropertyGroupManager('ftat') {
    // Made at once and kept, because GroupNodes files untagged items under this pointer and the
    // group nodes are compared with it. The inherited key order puts the empty key after the
    // others.
    fDefaultGroup = GroupForString(TString(), TString());
}

std::pair<TRENode, TGroupCustomNode*>
TTagsGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                        const TRENode& container) const {
    return MakeGroupManagerInstance(group, container);
}

// An item with two tags belongs to two groups, which one return value cannot express.
std::shared_ptr<TGroup> TTagsGroupManager::GroupForNode(const TRENode& node) {
    (void)node;
    return nullptr;
}

TString TTagsGroupManager::GroupMappingForNode(const TRENode& node) {
    (void)node;
    return TString();
}

bool TTagsGroupManager::NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const {
    (void)node;
    return property == 'labl' || property == GroupByToProperty('ftat');
}

TString TTagsGroupManager::NameForDefaultGroup() const {
    return LocalizedStringOrKey(TString("GV12"));
}

void TTagsGroupManager::GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) {
    std::unordered_set<TRENode> handled;
    for (const TRENode& node : nodes) {
        QOAutoreleasePool pool;
        const TRENode item = node.GetOriginalNodeForReplica();
        // Replicas are traced back to their original, so an item that is listed both as itself and
        // through its replicas is handled once. Without the set its tag groups would receive it
        // repeatedly.
        if (!item || !handled.insert(item).second) continue;
        // Read before new replicas are made: these are the nodes of the previous grouping. An item
        // that had the tags Red and Blue and now has only Blue leaves its Red replica unused, and
        // the loop at the end lists that replica as leaving.
        const TRENodeVector existing = item.NodeReplicas();
        const auto tags = item.RovanTagsAndAttributes(true).first;
        std::unordered_set<TRENode> used;
        const QOArray* list = tags.get();
        if (list && list->count() != 0) {
            for (size_t i = 0; i < list->count(); ++i) {
                const auto* attributes = qo_cast<QODictionary>(list->objectAtIndex(i));
                RV_TTagInfo* tag = attributes ? RV_TTagInfo::tagFromTagAttributes(attributes) : nullptr;
                if (!tag) continue;
                // With an empty value the group takes the key as its value, so its Name() is the
                // tag's display name. MakeGroupManagerInstance relies on that to find the tag
                // again.
                const std::shared_ptr<TGroup> group = GroupForString(tag->displayName(), TString());
                // The group's address tells the item's replicas apart: one per tag group.
                const TRENode replica = item.CreateNewReplica(group.get());
                if (!replica) continue;
                result[group].push_back(replica);
                used.insert(replica);
            }
            // A tagged item is shown through its replicas alone, so the original must leave the
            // default group it may have been in while untagged.
            result[nullptr].push_back(item);
        } else {
            result[fDefaultGroup].push_back(item);
            // Counts the item itself as placed, so the loop below cannot list it as leaving.
            used.insert(item);
        }
        TRENodeVector& leaving = result[nullptr];
        for (const TRENode& replica : existing)
            if (!used.count(replica)) leaving.push_back(replica);
    }
    // Indexing creates the entry, so the null group is in the result even when there were no
    // nodes.
    result[nullptr];
}

std::pair<TRENode, TGroupCustomNode*>
TTagsGroupManager::MakeGroupManagerInstance(const std::shared_ptr<TGroup>& group,
                                            const TRENode& container) const {
    TRENode tagNode;
    // The default group's name is a display text, not a tag's name, so it is not looked up in the
    // registry.
    if (group && group != fDefaultGroup) {
        QOAutoreleasePool pool;
        if (RV_TTagInfo* tag = RV_TTagInfoRegistry::tagInfoForName(group->Name())) tagNode = tag->tagNode();
    }
    return TCustomNode::MakeInstance<TTagGroupNode>(group, container, tagNode);
}

TTagGroupNode::TTagGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container,
                             const TRENode& tagNode)
    : TStringPropertyGroupNode(group, container), fTagNode(tagNode), fIsDefaultGroup(false) {
    if (const auto* manager = group ? dynamic_cast<const TTagsGroupManager*>(group->Manager()) : nullptr)
        fIsDefaultGroup = group == manager->DefaultGroup();
}

OSStatus TTagGroupNode::GetPropertyAsInt16(OSType code, int16_t& out) const {
    if (code != 'labl') return TStringPropertyGroupNode::GetPropertyAsInt16(code, out);
    if (!fTagNode) return 0;
    return fTagNode.GetPropertyAsInt16('labl', out, true);
}

TOpenerAppGroupManager* TOpenerAppGroupManager::Singleton() {
    static TOpenerAppGroupManager* const sManager = new TOpenerAppGroupManager;
    return sManager;
}

std::pair<TRENode, TGroupCustomNode*>
TOpenerAppGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                             const TRENode& container) const {
    return TCustomNode::MakeInstance<TOpenerAppCategoryGroupNode>(group, container);
}

TRENode TOpenerAppGroupManager::OpenerForNode(const TRENode& node) const {
    if (node.NodeIsAny(kNodeIsContainer | kNodeIsApplication)) return TRENode();
    return node.GetNodeOpener();
}

TString TOpenerAppGroupManager::GroupMappingForNode(const TRENode& node) {
    const TRENode opener = OpenerForNode(node);
    if (!opener) return LocalizedStringOrKey(TString("GV7"));
    // An application that is a desktop entry is known by the entry's name, not its file name.
    {
        // The returned TString is built before the pool drains, so an autoreleased name is still
        // alive when it is read.
        QOAutoreleasePool pool;
        TQORef<QOURL> url = opener.URL();
        if (QOString* name = url ? QOApplicationDisplayName(url.get()) : nullptr) return TString(name);
    }
    return NameWithoutAppSuffix(opener.Name());
}
