// How the browser data source turns added, deleted, re-sorted and changed children of one open
// container into edits of its entries and into change batches for the views, in flat and in
// group mode alike, and the change functors that the data source's node events run.
//
// Everything here runs on the data source's worker queue, on the change step's private copies:
// the entries to edit (the container's and, in group mode, its group nodes'), the container's
// group data and the change list. Nothing here takes a data-source lock except where a functor
// reads the live settings, and then only around that read.
//
// Arguments, in order: C the container; the nodes (or the changed properties); G whether the
// data source is grouped; T whether entries keep their colour-tag sets; E the entries; GD the
// container's group data; L the change list. Group processing applies when G is set and GD has a
// group manager; otherwise flat processing. Every payload made here carries the container
// entry's fully-populated flag as it was at the start of the call.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Browser/DataSource/TBVDSChildListing.h"
#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TQOWeakPtr.h"

#include <unordered_set>

using TColorTaggedNodeSet = std::unordered_set<TRENode>;

// Inserts the colour-tagged nodes (cached label index at least 1); true when the set went from
// empty to not empty.
bool AddNodesInChildrenWithColorTagsSet(TColorTaggedNodeSet& set, const TRENodeVector& nodes);
// Inserts the colour-tagged nodes and erases the others; true when the set's emptiness flipped.
bool FilterNodesInChildrenWithColorTagsSet(TColorTaggedNodeSet& set, const TRENodeVector& nodes);
// Removes, in place and keeping the order, the container itself and every node not visible in it.
void FilterInvisibleNodesAndObservedNode(TRENodeVector& nodes, const TRENode& container,
                                         const TAlwaysVisibleNodeSet& alwaysVisible);

// Inserts the children (into their groups, making group nodes for new groups). A new group
// reaches the views as one batch adding its group node to C, followed by one batch adding the
// members of every touched group.
void ProcessNodesAddedToContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                      bool isInGroupMode, bool checkChildrenForTags,
                                      TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                      TDataSourceChangeList& changes);
// Removes the children (from their groups) and drops the groups left empty: members leave their
// groups in one batch before the emptied group nodes leave C in the next.
void ProcessNodesDeletedFromContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                          bool isInGroupMode, bool checkChildrenForTags,
                                          TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                          TDataSourceChangeList& changes);
// Re-sorts children whose sort data changed; in group mode moves them between groups: new group
// nodes added to C, children leaving their old groups, joining their new ones, the stayers
// re-sorted, then emptied group nodes removed from C, each as a batch of its own.
void ProcessNodesResortedInContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                         bool isInGroupMode, bool checkChildrenForTags,
                                         TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                         TDataSourceChangeList& changes, bool isAttributeSyncResort);
// Records the changed properties per entry (always one batch) and, on colour-label changes,
// updates the colour-tag sets.
void ProcessNodesChangedInContainerNode(const TRENode& container, const TChangedPropertiesMap& changed,
                                        bool isInGroupMode, bool checkChildrenForTags,
                                        TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                        TDataSourceChangeList& changes);
// Turns on the fully-populated flag of the listed entries when `populated` is set, each flip as a
// flag-only batch of its own. The flag never turns off: a call with false changes nothing and
// reports nothing.
void UpdateFullyPopulatedState(const TRENodeVector& nodes, TNodeToChildrenDataMap& entries,
                               TDataSourceChangeList& changes, bool populated);
// The container and, in group mode, its group nodes: the entries whose listing state a
// fully-populated report sets.
TRENodeVector ContainerAndGroupNodes(const TRENode& container, const TNodeToChildrenDataMap& entries,
                                     bool grouped);

// -- The change functors of the coalesced node events. Each holds a weak pointer to the data
// source, the observed container and a copy of the event's data; it does nothing once the data
// source is gone, and stops before its next processing call once it is torn down.
TBVDSChangeFunctor MakeAddedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                            const TRENode& container, const TRENodeVector& added);
TBVDSChangeFunctor MakeDeletedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                              const TRENode& container, const TRENodeVector& deleted);
// A child's property change always reaches the views as a property change of a visible child; it
// moves the child only for the sort property, the names, or a property that decides its group. A
// visibility change lists or unlists the child.
TBVDSChangeFunctor MakeChangedChildrenFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                              const TRENode& container, const TNodeChanges& changes);
// After the node layer synced the metadata attributes of C's children: 'ludt' as a changed
// property of every listed child, and a re-sort when the data source sorts or groups by it.
TBVDSChangeFunctor MakeMetadataSyncFunctor(const TQOWeakPtr<RV_TBrowserViewDataSource>& dataSource,
                                           const TRENode& container);
