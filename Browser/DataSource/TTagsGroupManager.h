// Grouping by tags: an item with tags is shown once per tag, each time as a replica of the item
// that lives in that tag's group; an untagged item is shown as itself in the untagged-items
// group, ordered last. Grouping by the application that opens an item: one group per opener's
// name, and one group (keyed by the "GV7" text) for items no application opens.
#pragma once

#include "Browser/DataSource/TStringPropertyGroupManager.h"

class TTagsGroupManager : public TStringPropertyGroupManager {
public:
    static TTagsGroupManager* Singleton();

    TTagsGroupManager();

    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;
    // Grouping is done by GroupNodes alone: null.
    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;
    TString GroupMappingForNode(const TRENode& node) override;
    // True for the colour label and the tags.
    bool NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const override;
    // "GV12".
    TString NameForDefaultGroup() const override;
    // One replica of each item per tag in the tag's group, the item itself in the default group
    // when untagged; the null group lists the item nodes to take out of the groups they are in
    // (the item itself when it has tags, and its replicas not placed now).
    void GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) override;

    // The group node of a group: with the registered tag of the group's name (nil when none or
    // for the default group).
    std::pair<TRENode, TGroupCustomNode*> MakeGroupManagerInstance(const std::shared_ptr<TGroup>& group,
                                                                   const TRENode& container) const;
    const std::shared_ptr<TGroup>& DefaultGroup() const { return fDefaultGroup; }

private:
    std::shared_ptr<TGroup> fDefaultGroup;
};

// A tag's group node: answers the colour label ('labl') from the tag's node.
class TTagGroupNode : public TStringPropertyGroupNode {
public:
    TTagGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container, const TRENode& tagNode);
    const TRENode& TagNode() const { return fTagNode; }
    bool IsDefaultGroup() const { return fIsDefaultGroup; }
    // 'labl': the tag node's label; success without a value when there is no tag node.
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const override;

private:
    TRENode fTagNode;
    bool fIsDefaultGroup;
};

class TOpenerAppGroupManager : public TStringPropertyGroupManager {
public:
    static TOpenerAppGroupManager* Singleton();

    TOpenerAppGroupManager() : TStringPropertyGroupManager('pOpn') {}

    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;
    // The opener's name: a desktop entry's Name, else its file name without ".app"; the "GV7"
    // text when nothing opens the node.
    TString GroupMappingForNode(const TRENode& node) override;
    // Nil for a container or an application; otherwise the node's default opening application.
    virtual TRENode OpenerForNode(const TRENode& node) const;
};

class TOpenerAppCategoryGroupNode : public TStringPropertyGroupNode {
public:
    using TStringPropertyGroupNode::TStringPropertyGroupNode;
};
