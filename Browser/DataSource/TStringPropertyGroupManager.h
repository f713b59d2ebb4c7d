// Groups by the value of one string property: one group per distinct value, in the system
// locale's collation order of the values, and a default group (empty value) last. The
// application-category manager groups applications by their declared category with a fixed
// precedence of the common categories.
//
// The group map only grows; every insertion renumbers the orders of all groups under the
// manager's recursive mutex (comparators may read an order before or after an insertion).
#pragma once

#include "Browser/DataSource/TGroupManager.h"

#include <map>

class TStringPropertyGroup : public TGroup {
public:
    // The code is not kept.
    TStringPropertyGroup(TGroupManager* manager, TGroupBy groupBy, const TString& value, int32_t order);
    // The value, or the manager's default-group name for the empty value.
    TString Name() const override;
    const TString& Value() const { return fValue; }

private:
    TString fValue;
};

class TStringPropertyGroupManager : public TGroupManager {
public:
    // Key order: a non-empty key before the empty key, non-empty keys by the system locale's
    // collation.
    struct GroupOrdering {
        bool operator()(const TString& a, const TString& b) const;
    };
    using TGroupMap = std::map<TString, std::shared_ptr<TGroup>, GroupOrdering>;

    // The manager of a code, made on first request (any code).
    static TStringPropertyGroupManager* Singleton(TGroupBy groupBy);

    explicit TStringPropertyGroupManager(TGroupBy groupBy) : TGroupManager(groupBy) {}

    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;
    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;

    // The name of the group of the empty key: "GV7".
    virtual TString NameForDefaultGroup() const;
    // The key of a node: its string value of the grouping property (empty when it has none).
    virtual TString GroupMappingForNode(const TRENode& node);
    // The group of a key, made on first use with the value (or the key when the value is empty).
    virtual std::shared_ptr<TGroup> GroupForString(const TString& key, const TString& value);

protected:
    // Guarded by fMutex.
    TGroupMap fGroupMap;
};

// A string-property group's node: the group's name.
class TStringPropertyGroupNode : public TNamedGroupCustomNode {
public:
    using TNamedGroupCustomNode::TNamedGroupCustomNode;
};

class TAppCategoryGroupManager : public TStringPropertyGroupManager {
public:
    // The one manager (not in the string-property managers' map).
    static TAppCategoryGroupManager* Singleton();

    TAppCategoryGroupManager() : TStringPropertyGroupManager('apcp') {}

    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;
    // By the precedence of the categories' names, then by order.
    bool CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const override;

    // The precedence of a category identifier: 1 to 6 for the common ones, the largest signed
    // 32-bit value for any other.
    static int32_t CategoryRank(const TString& category);
};

// An application category's node: its name is the category's description, or the default
// group's name when the category is empty or has none.
class TAppCategoryGroupNode : public TStringPropertyGroupNode {
public:
    TAppCategoryGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container);
    TString Name() const override { return fDisplayName; }
    const TString& Category() const { return fCategory; }

private:
    TString fCategory;
    TString fDisplayName;
};
