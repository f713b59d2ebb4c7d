// Grouping by kind ('kind'): the categories of the metadata search service (applications,
// documents, folders, images, music, ...) in the order and with the categories the user chose in
// its preferences, plus Other. A built-in table assigns content types to categories; a category
// also claims the descendants of its types unless the table assigns them elsewhere. A node's
// category comes from the group number a search result carries, else from its content type
// (remembered per type).
//
// All state is guarded by the manager's recursive mutex. A change of the search preferences
// regroups every container that shows kind groups; the observers are told while the mutex is
// held (it is recursive, so a regrouping that comes back on the same thread does not block).
#pragma once

#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <atomic>
#include <vector>

class TKindGroup : public TStringPropertyGroup {
public:
    // Claims the types and their descendants, except those the table assigns (whatever their
    // category).
    TKindGroup(TGroupManager* manager, const TString& keyName, const TString& displayName,
               const std::vector<TString>& types, int32_t order, int32_t groupNumber);

    TString Name() const override { return fDisplayName; }
    // Whether the group claims the type: one of its types, or for a "dyn." type one that
    // conforms to any of them.
    bool Includes(const TString& type) const;
    int32_t GroupNumber() const { return fGroupNumber; }
    const std::vector<TString>& ContentTypes() const { return fContentTypes; }

    // Appends the type and, recursively, its direct children that the table does not assign.
    static void AddConformingUTIs(std::vector<TString>& types, const TString& type);

private:
    std::vector<TString> fContentTypes; // sorted, without duplicates
    const TString fDisplayName;
    const int32_t fGroupNumber;
};

class TKindGroupManager : public TStringPropertyGroupManager {
public:
    // One category set; replaced as a whole when the preferences change.
    struct TGlimraGroups {
        std::shared_ptr<TKindGroup> fOther;
        std::shared_ptr<TKindGroup> fFolders;
        // In display order, without Other.
        std::vector<std::shared_ptr<TKindGroup>> fOrdered;
        // By group number (entries without a category are empty).
        std::vector<std::shared_ptr<TKindGroup>> fByNumber;
        TGroupMap fByKeyName;
    };

    static TKindGroupManager* Singleton();
    // A category set from the search preferences and the table.
    static TGlimraGroups ReadGlimraGroupSetup(TGroupManager* manager);
    // A category set from a stored "orderedItems" value (anything but an array: the default
    // order) and the table.
    static TGlimraGroups GlimraGroupsFromOrderedItems(TGroupManager* manager, const QOObject* orderedItems);
    // The category table: (content type, group number) rows.
    static const std::vector<std::pair<const char*, int32_t>>& CategoryTable();

    // Reads the categories; `observe` also registers for the search preferences' change.
    explicit TKindGroupManager(bool observe = true);

    virtual TGlimraGroups UpdatedGlimraGroups() { return ReadGlimraGroupSetup(this); }
    // Applies a new category set when the categories or their order changed (display names
    // alone do not count), and regroups the observed containers.
    void GlimraPrefsChanged();

    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;
    void GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) override;
    // With folders first the folders group goes first; otherwise by order.
    bool CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const override;
    bool NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const override;
    bool GroupOrderMayChange() const override { return true; }
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;

    std::shared_ptr<TGroup> FindConformingGroup(const TString& type);
    std::shared_ptr<TGroup> GroupForUTI(const TString& type);
    // An unresolved alias or link: the group of the type its recorded original's name gives,
    // else Other.
    std::shared_ptr<TGroup> GroupForAliasOriginalPath(const TRENode& alias);
    void StartObservingContainer(const TRENode& container);
    void StopObservingContainer(const TRENode& container);

    // A copy of the ordered groups, then Other.
    std::vector<std::shared_ptr<TKindGroup>> DisplayGroups() const;
    TRENodeVector ObservedContainers() const;

private:
    void InstallGroups(TGlimraGroups&& groups);
    std::shared_ptr<TGroup> GroupForNumber(int32_t number) const;
    // The preference notification: coalesced, since any process may post it.
    void SchedulePrefsChanged();

    TGlimraGroups fGroups; // guarded by fMutex
    TObservedContainers fContainers;
    TNotificationCenterObserver fPrefsObserver;
    std::atomic<bool> fPrefsChangePending{false};
    // The folders group, read by comparators without the mutex.
    std::atomic<const TGroup*> fFoldersGroup{nullptr};
};

class TKindPropertyGroupNode : public TStringPropertyGroupNode {
public:
    TKindPropertyGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container);
    ~TKindPropertyGroupNode() override;
};
