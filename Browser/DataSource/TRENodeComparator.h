// The node comparator: the one display order of a container's children. A comparator is built once
// per container from a small parameter record and compares two nodes from their prefetched
// sorting data (TNodeSortingData) by a fixed cascade: identity and nil, groups, cloud libraries,
// folders first, the sort key's value by its kind, the name (fast ASCII comparison first), and
// node identity as the last tie-break. Results are -1 (the first node sorts first), 0 (the same
// node) or 1.
//
// A comparator never changes after construction and is shared between the worker queue and the
// main thread (through a shared pointer); CompareNodes may run on several threads at once. Its
// only write is the name class in the sorting data it is given, which the calling sort hands to
// one thread at a time.
#pragma once

#include "Browser/DataSource/TNodeSortingData.h"
#include "Browser/DataSource/TSortBy.h"
#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOLocale.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <vector>

class TGroupManager;
struct LegacyNodeSortingRecord;

// What kind of container is being sorted.
using TRENodeComparatorContainerType = uint32_t;
enum : TRENodeComparatorContainerType {
    kComparatorOrdinaryContainer = 0,
    kComparatorSearchResults = 1,   // a query node (kind flag 0x10000)
    kComparatorNetwork = 2,         // at or below the shared network node
    kComparatorNimbraDrive = 3,     // the cloud drive, cloud libraries sorted first
    kComparatorGroups = 4,          // the groups of a grouped container
    kComparatorWirelessSharing = 5, // the wireless-sharing node (kind flag 0x40000000000)
};

struct TRENodeComparatorParameters {
    // The given values; no group manager.
    TRENodeComparatorParameters(TSortBy sortBy, bool increasing, bool foldersFirst,
                                TRENodeComparatorContainerType containerType, bool childrenCanBeCustomNodes,
                                bool calculateFolderSizes);
    // A container's sort order: its container type (NodeType) and whether its children can be
    // custom nodes; no group manager.
    TRENodeComparatorParameters(TSortBy sortBy, bool increasing, bool foldersFirst, const TRENode& container,
                                bool calculateFolderSizes);
    // The order of a grouped container's groups: by name, container type 4, children can be custom
    // nodes, the given manager (not owned).
    TRENodeComparatorParameters(TGroupManager* groupManager, bool increasing, bool foldersFirst);

    // The container type of a container: 1 a query, 5 the wireless-sharing node, 3 the cloud drive
    // when cloud libraries are sorted first (preference 148), 2 at or below the shared network
    // node, 0 otherwise.
    static TRENodeComparatorContainerType NodeType(const TRENode& container);

    TSortBy fSortBy;
    bool fIncreasing;
    bool fFoldersFirst;
    TRENodeComparatorContainerType fContainerType;
    bool fChildrenCanBeCustomNodes;
    bool fCalculateFolderSizes;
    TGroupManager* fGroupManager; // not owned; null unless this is a group comparator
};

class TRENodeComparator {
public:
    // Copies the parameters, takes the current locale, reads preference 65 and, for a metadata
    // attribute key, asks the attribute's five questions once.
    explicit TRENodeComparator(const TRENodeComparatorParameters& parameters);
    TRENodeComparator(const TRENodeComparator&) = default;
    TRENodeComparator& operator=(const TRENodeComparator&) = default;

    // Makes the collators the name order of the current locale compares with, so that the first
    // sort does not make them while its threads wait (a host calls it on a thread of its own at
    // start-up, after the environment's locale was read).
    static void PrepareNameComparison();

    // -1, 0 or 1 by the cascade. May set the name class in either sorting data. A sort by name
    // (without groups or cloud libraries first) takes a shorter path chosen when the comparator is
    // made, which skips the stages that cannot decide; its order is the cascade's.
    int64_t CompareNodes(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                         const TNodeSortingData& bData) const;
    // The whole cascade, stage by stage, whatever the sort: the order CompareNodes gives.
    int64_t CompareNodesByCascade(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                                  const TNodeSortingData& bData) const;

    // Equal order: the same key, container type, direction, folders first, attribute answers,
    // kind-by-rank, group manager and an equal locale, and for 'logs' the same folder-size
    // setting. Whether children can be custom nodes is not compared.
    bool operator==(const TRENodeComparator& other) const;

    // Whether a size is shown for (and sorted by) a node.
    static bool DisplaySizeForNode(const TRENode& node, bool calculateFolderSizes);

    // Name digests: whether this order can use them (only while the fast comparison is on, as the
    // last PrepareOptimizedComparator left it), and the digest of a node's display name (whether
    // it counts as a folder is the folder flag of its sorting data: nothing is asked of the node).
    bool SupportsDigesting() const;
    uint64_t Digest(const TRENode& node, const TNodeSortingData& data) const;

    // -- Filling sort records (TRENodeSortHelper.cpp).
    // The string and number property codes the library's bulk fill reads (0: none).
    void GetPropertiesToFetchForSort(uint32_t& stringProperty, uint32_t& numberProperty) const;
    // Fills the records the system fills itself and sets the flags this comparator reads; true
    // when the library's bulk fill is still needed.
    bool PrepareSortArray(std::vector<LegacyNodeSortingRecord>& records) const;
    // The system's own filler of one property record (replaces values already there).
    void GetSortRecordForNode(NodePropertySortRecord& record) const;
    // In a sort by name whose names go to the locale comparison often (the fast comparison off,
    // or enough names it does not take that their comparisons outnumber the names), makes each
    // display name's collation key, so that those comparisons compare keys. Large sets are done
    // in pieces on several threads.
    void MakeNameKeys(std::vector<TNodeSortingData>& data) const;

    // -- The fields.
    KFLocaleRef Locale() const noexcept { return fLocale.get(); }
    TSortBy SortBy() const noexcept { return fSortBy; }
    TRENodeComparatorContainerType ContainerType() const noexcept { return fContainerType; }
    bool ChildrenCanBeCustomNodes() const noexcept { return fChildrenCanBeCustomNodes; }
    bool CalculateFolderSizes() const noexcept { return fCalculateFolderSizes; }
    bool Increasing() const noexcept { return fIncreasing; }
    bool FoldersFirst() const noexcept { return fFoldersFirst; }
    bool AttributeHasNumericValues() const noexcept { return fAttributeHasNumericValues; }
    bool AttributeHasDateValues() const noexcept { return fAttributeHasDateValues; }
    bool AttributeHasBoolValues() const noexcept { return fAttributeHasBoolValues; }
    bool AttributeIsMultiValued() const noexcept { return fAttributeIsMultiValued; }
    bool AttributeIsDimension() const noexcept { return fAttributeIsDimension; }
    bool KindSortByRank() const noexcept { return fKindSortByRank; }
    TGroupManager* GroupManager() const noexcept { return fGroupManager; }

private:
    int64_t CompareValues(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                          const TNodeSortingData& bData, bool& decided) const;
    int64_t CompareAttributeValues(const TNodeSortingData& aData, const TNodeSortingData& bData,
                                   bool& decided) const;
    int64_t CompareNames(const TNodeSortingData& aData, const TNodeSortingData& bData) const;
    int64_t CompareNodesByName(const TRENode& a, const TNodeSortingData& aData, const TRENode& b,
                               const TNodeSortingData& bData) const;
    bool UsesKindRank() const noexcept;

    TRef<KFLocaleRef> fLocale;
    TSortBy fSortBy;
    TRENodeComparatorContainerType fContainerType;
    bool fChildrenCanBeCustomNodes;
    bool fCalculateFolderSizes;
    bool fIncreasing;
    bool fFoldersFirst;
    bool fAttributeHasNumericValues = false;
    bool fAttributeHasDateValues = false;
    bool fAttributeHasBoolValues = false;
    bool fAttributeIsMultiValued = false;
    bool fAttributeIsDimension = false;
    bool fKindSortByRank = true;
    TGroupManager* fGroupManager; // not owned
    // A sort by name without groups or cloud libraries first: CompareNodesByName decides.
    bool fNameOrderOnly = false;
};

// The order of a cloud status value: 0 for no flags, otherwise ten of the flag bits rearranged so
// that the most telling status outweighs the others (bit 11 outweighs all).
uint64_t QuillfaneSortOrderFromFlags(uint32_t flags);
