/*
 * Applies added, deleted, resorted and changed nodes to the entries and appends payloads telling
 * what changed. Without groups the container's entry holds the children; with groups it holds
 * group nodes, and each group node has an entry with its members and a pairing with its group. A
 * container without an entry is ignored. New group rows are announced before their members, and
 * members leave before their emptied group does, so the list can be applied in order. The
 * colour-tag sets follow along, and a set turning empty or non-empty adds a tag payload at the
 * end.
 */
#include "Browser/DataSource/TBVDSChangeProcessing.h"

#include "Browser/DataSource/TSortBy.h"
#include "Shared/TThread.h"

#include <utility>

namespace {

constexpr uint32_t kLabelProperty = 'labl';

using TNodeToNodesMap = std::unordered_map<TRENode, TRENodeVector>;

// A cached label index of 0 means untagged; 1 and above means tagged.
bool IsColorTagged(const TRENode& node) {
    return node.GetCachedLabelIndex() >= 1;
}

bool UsesGroupProcessing(bool isInGroupMode, const TGroupModeData& groupData) {
    return isInGroupMode && groupData.groupManager != nullptr;
}

TBVDSChangedPayload MakePayload(bool fullyPopulated) {
    TBVDSChangedPayload payload;
    payload.isFullyPopulated = fullyPopulated;
    return payload;
}

// This payload carries no nodes: it says that the tag state has changed, not what it is now.
void AppendTagPayload(TDataSourceChangeList& changes, const TRENode& container, bool fullyPopulated) {
    TBVDSChangedPayload payload = MakePayload(fullyPopulated);
    payload.taggedChildrenChanged = true;
    AppendSinglePayloadBatch(changes, container, std::move(payload));
}

// The first group node, in the pairing's order, whose entry holds the child;
// nil when none does.
TRENode CurrentGroupOfChild(const TRENode& child, const TRENodeVector& groupNodes,
                            const TNodeToChildrenDataMap& entries) {
    // Each child costs up to one lookup per group node: 50 children in 10 groups take at most 500.
    for (const TRENode& groupNode : groupNodes) {
        auto found = entries.find(groupNode);
        if (found != entries.end() && found->second.sortedChildren.ContainsNode(child)) return groupNode;
    }
    return TRENode();
}

// The group node paired with the group; a new one, paired and appended to
// `newGroupNodes`, when the group has none yet. Nil when the manager makes
// none.
TRENode GroupNodeForGroup(const std::shared_ptr<TGroup>& group, const TRENode& container,
                          TGroupModeData& groupData, TRENodeVector& newGroupNodes) {
    // The existing pairing is asked first, so that a group keeps one node however often it turns
    // up.
    TRENode groupNode = groupData.groupToClientNodeMap.ClientNodeForGroup(group);
    if (groupNode) return groupNode;
    groupNode = groupData.groupManager->CreateCustomNodeForGroupAndContainer(group, container).first;
    if (!groupNode) return groupNode;
    // The caller must add these nodes to the container's entry, or the group would have members
    // but no row of its own.
    newGroupNodes.push_back(groupNode);
    groupData.groupToClientNodeMap.Add(groupNode, group);
    return groupNode;
}

// The group node's entry, made when it is missing: empty, sorting its members with the
// members' comparator, and complete when the container is.
TChildrenData& GroupEntry(TNodeToChildrenDataMap& entries, const TRENode& groupNode, bool fullyPopulated,
                          const TGroupModeData& groupData) {
    // try_emplace leaves an existing entry as it is; the flag and the comparator are set only on a
    // new one.
    auto made = entries.try_emplace(groupNode);
    if (made.second) {
        made.first->second.isFullyPopulated = fullyPopulated;
        made.first->second.sortedChildren = TRENodeSortedMap(groupData.memberComparator);
    }
    return made.first->second;
}

// Erases the nodes from a non-empty colour-tag set; true when that emptied it.
bool EraseFromColorTagSet(TColorTaggedNodeSet& set, const TRENodeVector& nodes) {
    // A set that was empty before does not count as emptied. Erasing B from {A, B} gives false,
    // erasing A from {A} gives true, and erasing A from an empty set gives false.
    if (set.empty()) return false;
    for (const TRENode& node : nodes)
        set.erase(node);
    return set.empty();
}

} // namespace

// Only inserts, so true means that the set went from empty to non-empty. With an empty set and two
// nodes of label 0 and 3, one node goes in and the result is true; adding another tagged node
// later gives false.
bool AddNodesInChildrenWithColorTagsSet(TColorTaggedNodeSet& set, const TRENodeVector& nodes) {
    if (nodes.empty()) return false;
    set.reserve(set.size() + nodes.size());
    const bool wasEmpty = set.empty();
    for (const TRENode& node : nodes)
        if (IsColorTagged(node)) set.insert(node);
    return wasEmpty != set.empty();
}

// Brings the set in line with the nodes' present labels, in both directions. Only the states
// before and after are compared: if A loses its tag while B gains one in the same call, {A}
// becomes {B} and the result is false.
bool FilterNodesInChildrenWithColorTagsSet(TColorTaggedNodeSet& set, const TRENodeVector& nodes) {
    if (nodes.empty()) return false;
    set.reserve(set.size() + nodes.size());
    const bool wasEmpty = set.empty();
    for (const TRENode& node : nodes) {
        if (IsColorTagged(node))
            set.insert(node);
        else
            set.erase(node);
    }
    return wasEmpty != set.empty();
}

void FilterInvisibleNodesAndObservedNode(TRENodeVector& nodes, const TRENode& container,
                                         const TAlwaysVisibleNodeSet& alwaysVisible) {
    const bool inComputer = container.IsComputerNode();
    // The container is dropped as well, since it is not its own child. The nodes that remain keep
    // their order.
    std::erase_if(nodes, [&](const TRENode& node) {
        return node == container || !IsNodeVisibleInContainer(node, inComputer, alwaysVisible);
    });
}

void ProcessNodesAddedToContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                      bool isInGroupMode, bool checkChildrenForTags,
                                      TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                      TDataSourceChangeList& changes) {
    auto containerFound = entries.find(container);
    if (containerFound == entries.end()) return;
    // Entries are edited below, which may rehash the map: references to elements
    // stay valid.
    TChildrenData& containerEntry = containerFound->second;
    // Every payload below carries the container's state, those for group nodes included.
    const bool fullyPopulated = containerEntry.isFullyPopulated;

    // So that the node layer loads each new volume's per-folder settings store.
    for (const TRENode& node : nodes)
        if (node.IsVolume()) node.OpenTLStoreForNode();

    TRENodeVector added;
    bool tagFlip = false;
    TDataSourceChangeBatch groupBatch;
    if (!UsesGroupProcessing(isInGroupMode, groupData)) {
        // Ungrouped children have no group nodes, so pairings left from group mode are dropped.
        groupData.groupToClientNodeMap.Clear();
        // The payload and the tag set use `added`, the nodes the map took in, and not the whole
        // request.
        containerEntry.sortedChildren.AddNodes(nodes, added);
        if (checkChildrenForTags)
            tagFlip = AddNodesInChildrenWithColorTagsSet(containerEntry.childrenWithColorTags, added);
    } else {
        TGroupNodeMap groups;
        groupData.groupManager->GroupNodes(nodes, groups);
        groupBatch = MakeChangeBatch(groups.size());
        TRENodeVector newGroupNodes;
        for (const auto& entry : groups) {
            const std::shared_ptr<TGroup>& group = entry.first;
            const TRENodeVector& members = entry.second;
            // Nodes that the manager puts in no group get no row in group mode.
            if (!group || members.empty()) continue;
            const TRENode groupNode = GroupNodeForGroup(group, container, groupData, newGroupNodes);
            if (!groupNode) continue;
            // The members are sorted among themselves first, so that they go into the group's
            // entry in one merge.
            const TRENodeSortedMap membersMap(members, groupData.memberComparator);
            TChildrenData& groupEntry = GroupEntry(entries, groupNode, fullyPopulated, groupData);
            // An entry made while the container was still loading is brought up to date here. The
            // flag is only turned on, never off.
            if (fullyPopulated) groupEntry.isFullyPopulated = true;
            TRENodeVector inserted;
            if (!groupEntry.sortedChildren.Merge(membersMap, inserted)) continue;
            if (checkChildrenForTags)
                tagFlip |= AddNodesInChildrenWithColorTagsSet(groupEntry.childrenWithColorTags, inserted);
            TBVDSChangedPayload payload = MakePayload(fullyPopulated);
            payload.addedNodes = std::move(inserted);
            groupBatch.emplace(groupNode, std::move(payload));
        }
        // The new group nodes go into the container's entry together, after the loop, and are
        // reported as one addition.
        containerEntry.sortedChildren.AddNodes(newGroupNodes, added);
    }

    // The container's payload goes first, so that a new group's row is known before its members
    // arrive.
    if (!added.empty()) {
        TBVDSChangedPayload payload = MakePayload(fullyPopulated);
        payload.addedNodes = std::move(added);
        AppendSinglePayloadBatch(changes, container, std::move(payload));
    }
    if (!groupBatch.empty()) changes.push_back(std::move(groupBatch));
    if (tagFlip) AppendTagPayload(changes, container, fullyPopulated);
}

void ProcessNodesDeletedFromContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                          bool isInGroupMode, bool checkChildrenForTags,
                                          TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                          TDataSourceChangeList& changes) {
    auto containerFound = entries.find(container);
    if (containerFound == entries.end()) return;
    TChildrenData& containerEntry = containerFound->second;
    const bool fullyPopulated = containerEntry.isFullyPopulated;

    bool tagFlip = false;
    TRENodeVector removed;
    TDataSourceChangeBatch groupBatch;
    if (!UsesGroupProcessing(isInGroupMode, groupData)) {
        groupData.groupToClientNodeMap.Clear();
        // The tag set is trimmed only by nodes that were in fact removed.
        if (containerEntry.sortedChildren.RemoveNodes(nodes, removed))
            tagFlip = EraseFromColorTagSet(containerEntry.childrenWithColorTags, removed);
    } else {
        const TRENodeVector groupNodes = groupData.groupToClientNodeMap.ClientNodes();
        TNodeToNodesMap byGroup;
        byGroup.reserve(groupNodes.size());
        // The group is found by where the child sits now, not by asking the manager, so a node
        // whose properties have changed since is still taken out of the group that holds it. A
        // child in no group is skipped.
        for (const TRENode& node : nodes)
            if (TRENode groupNode = CurrentGroupOfChild(node, groupNodes, entries))
                byGroup[groupNode].push_back(node);

        groupBatch = MakeChangeBatch(byGroup.size());
        TRENodeVector emptied;
        for (const auto& entry : byGroup) {
            const TRENode& groupNode = entry.first;
            auto groupFound = entries.find(groupNode);
            if (groupFound == entries.end()) continue;
            TChildrenData& groupEntry = groupFound->second;
            TRENodeVector removedFromGroup;
            if (groupEntry.sortedChildren.RemoveNodes(entry.second, removedFromGroup)) {
                tagFlip |= EraseFromColorTagSet(groupEntry.childrenWithColorTags, removedFromGroup);
                TBVDSChangedPayload payload = MakePayload(fullyPopulated);
                payload.removedNodes = std::move(removedFromGroup);
                groupBatch.emplace(groupNode, std::move(payload));
            }
            // `groupEntry` is invalid after the erase and must not be used below it. `groupNode`
            // refers to the key in `byGroup`, so it can still be used to remove the pairing.
            if (groupEntry.sortedChildren.Empty()) {
                emptied.push_back(groupNode);
                entries.erase(groupFound);
                groupData.groupToClientNodeMap.Remove(groupNode);
            }
        }
        // In group mode `removed` holds the emptied group nodes; the children themselves are
        // reported in the group batch.
        containerEntry.sortedChildren.RemoveNodes(emptied, removed);
    }

    // The reverse of the order for additions: members leave first, then the rows of the groups
    // that were emptied.
    if (!groupBatch.empty()) changes.push_back(std::move(groupBatch));
    if (!removed.empty()) {
        TBVDSChangedPayload payload = MakePayload(fullyPopulated);
        payload.removedNodes = std::move(removed);
        AppendSinglePayloadBatch(changes, container, std::move(payload));
    }
    // The tag sets are trimmed even when tags are not checked; the flag only decides whether that
    // is announced.
    if (tagFlip && checkChildrenForTags) AppendTagPayload(changes, container, fullyPopulated);
}

void ProcessNodesResortedInContainerNode(const TRENode& container, const TRENodeVector& nodes,
                                         bool isInGroupMode, bool checkChildrenForTags,
                                         TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                         TDataSourceChangeList& changes, bool isAttributeSyncResort) {
    auto containerFound = entries.find(container);
    if (containerFound == entries.end()) return;
    TChildrenData& containerEntry = containerFound->second;
    const bool fullyPopulated = containerEntry.isFullyPopulated;

    // The member pointer chooses which list of the payload is filled, so additions, removals and
    // resorts share this helper.
    auto append = [&](const TRENode& node, TRENodeVector TBVDSChangedPayload::*list, TRENodeVector&& listed) {
        TBVDSChangedPayload payload = MakePayload(fullyPopulated);
        payload.*list = std::move(listed);
        payload.isAttributeSyncResort = isAttributeSyncResort;
        AppendSinglePayloadBatch(changes, node, std::move(payload));
    };

    if (!UsesGroupProcessing(isInGroupMode, groupData)) {
        // Only the children the entry holds move: a row never inserted (its addition is still on
        // its way, or its removal was applied) is not announced.
        TRENodeVector held;
        held.reserve(nodes.size());
        for (const TRENode& node : nodes)
            if (containerEntry.sortedChildren.ContainsNode(node)) held.push_back(node);
        // ResortNodes reads `held` before it is moved into the payload; nothing is announced when
        // it returns false.
        if (!held.empty() && containerEntry.sortedChildren.ResortNodes(held))
            append(container, &TBVDSChangedPayload::resortedNodes, std::move(held));
        return;
    }

    // The plan: who leaves which group, who joins which, who stays, decided
    // before any edit.
    TGroupNodeMap groups;
    groupData.groupManager->GroupNodes(nodes, groups);
    // A copy taken before the loop, which pairs new groups as it goes. Those are not searched, and
    // need not be, as they have no members before the plan is carried out.
    const TRENodeVector groupNodes = groupData.groupToClientNodeMap.ClientNodes();
    TNodeToNodesMap leave, join, stay;
    TRENodeVector newGroupNodes;
    bool tagFlip = false;
    for (const auto& entry : groups) {
        const std::shared_ptr<TGroup>& group = entry.first;
        if (!group) {
            // A member that now belongs to no group only leaves the one it is in, if there is one.
            for (const TRENode& member : entry.second)
                if (TRENode current = CurrentGroupOfChild(member, groupNodes, entries))
                    leave[current].push_back(member);
            continue;
        }
        if (entry.second.empty()) continue;
        const TRENode groupNode = GroupNodeForGroup(group, container, groupData, newGroupNodes);
        if (!groupNode) continue;
        for (const TRENode& member : entry.second) {
            const TRENode current = CurrentGroupOfChild(member, groupNodes, entries);
            // The group is the same, so only the position within it may change.
            if (current == groupNode) {
                stay[groupNode].push_back(member);
                continue;
            }
            // For a file that moves from group A to group B this notes a leave for A and a join
            // for B. A member that was in no group has only the join.
            if (current) leave[current].push_back(member);
            // The entry is made now because the join pass below skips group nodes without one,
            // which would lose the members of a new group.
            GroupEntry(entries, groupNode, fullyPopulated, groupData);
            join[groupNode].push_back(member);
        }
    }

    // The new rows are announced before any member joins them.
    if (!newGroupNodes.empty()) {
        TRENodeVector added;
        if (containerEntry.sortedChildren.AddNodes(newGroupNodes, added))
            append(container, &TBVDSChangedPayload::addedNodes, std::move(added));
    }
    // All leaves come before the joins, so that a moving child is not held by two groups at once.
    for (const auto& entry : leave) {
        auto found = entries.find(entry.first);
        if (found == entries.end()) continue;
        TRENodeVector removed;
        if (!found->second.sortedChildren.RemoveNodes(entry.second, removed)) continue;
        // Also when the group was emptied (it is dropped below): its last tagged
        // child may have been the container's last one.
        tagFlip |= EraseFromColorTagSet(found->second.childrenWithColorTags, removed);
        append(entry.first, &TBVDSChangedPayload::removedNodes, std::move(removed));
    }
    // Joining members are inserted by the entry's comparator, so they need no resort of their own.
    for (const auto& entry : join) {
        auto found = entries.find(entry.first);
        if (found == entries.end()) continue;
        TRENodeVector added;
        if (!found->second.sortedChildren.AddNodes(entry.second, added)) continue;
        if (checkChildrenForTags)
            tagFlip |= AddNodesInChildrenWithColorTagsSet(found->second.childrenWithColorTags, added);
        append(entry.first, &TBVDSChangedPayload::addedNodes, std::move(added));
    }
    // Runs last, when each group has its final members.
    for (const auto& entry : stay) {
        auto found = entries.find(entry.first);
        if (found == entries.end()) continue;
        if (found->second.sortedChildren.ResortNodes(entry.second))
            append(entry.first, &TBVDSChangedPayload::resortedNodes, TRENodeVector(entry.second));
    }

    // Drop the groups left empty, all in one batch.
    TRENodeVector emptied;
    // The scan covers all entries, not just the groups left in this call. The key is read before
    // the erase, which returns the next position.
    for (auto it = entries.begin(); it != entries.end();) {
        // The container is kept even when it is empty, because `containerEntry` is still used
        // below.
        if (it->first != container && it->second.sortedChildren.Empty()) {
            emptied.push_back(it->first);
            groupData.groupToClientNodeMap.Remove(it->first);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    // The rows of emptied groups go after their members' removals, which were appended above.
    if (!emptied.empty()) {
        TRENodeVector removed;
        if (containerEntry.sortedChildren.RemoveNodes(emptied, removed))
            append(container, &TBVDSChangedPayload::removedNodes, std::move(removed));
    }
    if (tagFlip) AppendTagPayload(changes, container, fullyPopulated);
}

void ProcessNodesChangedInContainerNode(const TRENode& container, const TChangedPropertiesMap& changed,
                                        bool isInGroupMode, bool checkChildrenForTags,
                                        TNodeToChildrenDataMap& entries, TGroupModeData& groupData,
                                        TDataSourceChangeList& changes) {
    auto containerFound = entries.find(container);
    if (containerFound == entries.end()) return;
    TChildrenData& containerEntry = containerFound->second;
    const bool fullyPopulated = containerEntry.isFullyPopulated;
    bool tagFlip = false;

    if (!UsesGroupProcessing(isInGroupMode, groupData)) {
        // Only the children the entry holds are refreshed (as a child in no group in group mode).
        TChangedPropertiesMap held;
        held.reserve(changed.size());
        for (const auto& entry : changed)
            if (containerEntry.sortedChildren.ContainsNode(entry.first)) held.insert(entry);
        // Must come before `held` is moved into the payload. Only a label change can alter the tag
        // set; the other codes are passed on as they are.
        if (checkChildrenForTags) {
            for (const auto& entry : held)
                if (entry.second.count(kLabelProperty))
                    tagFlip |= FilterNodesInChildrenWithColorTagsSet(containerEntry.childrenWithColorTags,
                                                                     TRENodeVector{entry.first});
        }
        if (!held.empty()) {
            TBVDSChangedPayload payload = MakePayload(fullyPopulated);
            payload.changedProperties = std::move(held);
            AppendSinglePayloadBatch(changes, container, std::move(payload));
        }
    } else {
        const TRENodeVector groupNodes = groupData.groupToClientNodeMap.ClientNodes();
        TDataSourceChangeBatch batch = MakeChangeBatch(groupNodes.size());
        for (const auto& entry : changed) {
            // A child that no group holds has no row, so its change is dropped, like that of a
            // child not held in the ungrouped case.
            const TRENode groupNode = CurrentGroupOfChild(entry.first, groupNodes, entries);
            if (!groupNode) continue;
            // The group node was found through its entry, and this loop erases none, so the lookup
            // always succeeds.
            if (checkChildrenForTags && entry.second.count(kLabelProperty))
                tagFlip |= FilterNodesInChildrenWithColorTagsSet(
                    entries.find(groupNode)->second.childrenWithColorTags, TRENodeVector{entry.first});
            // Each group gets one payload, and further children are added to it: changes to three
            // children in two groups make two payloads in one batch.
            auto payload = batch.try_emplace(groupNode, MakePayload(fullyPopulated)).first;
            payload->second.changedProperties[entry.first] = entry.second;
        }
        changes.push_back(std::move(batch));
    }
    if (tagFlip) AppendTagPayload(changes, container, fullyPopulated);
}

// Lists the nodes whose entries make up the container's content: the container first, then, if
// grouped, its group nodes in display order. Without an entry for the container only the container
// itself is returned.
TRENodeVector ContainerAndGroupNodes(const TRENode& container, const TNodeToChildrenDataMap& entries,
                                     bool grouped) {
    TRENodeVector nodes;
    nodes.push_back(container);
    if (grouped) {
        if (auto it = entries.find(container); it != entries.end()) {
            // Holds only in group mode, where the container's sorted children are group nodes;
            // otherwise they would be the files.
            const TRENodeVector& groups = it->second.sortedChildren.Order();
            nodes.insert(nodes.end(), groups.begin(), groups.end());
        }
    }
    return nodes;
}

void UpdateFullyPopulatedState(const TRENodeVector& nodes, TNodeToChildrenDataMap& entries,
                               TDataSourceChangeList& changes, bool populated) {
    for (const TRENode& node : nodes) {
        // Nodes without an entry are passed over and none is made for them.
        auto found = entries.find(node);
        if (found == entries.end()) continue;
        // The flag only ever turns on: report a real flip, with the value the entry
        // keeps.
        const bool now = found->second.isFullyPopulated || populated;
        // With `populated` false an entry that is already complete stays so and nothing is
        // reported. An incomplete one given true is switched on and reported once; a second call
        // with true finds no change.
        if (now == found->second.isFullyPopulated) continue;
        found->second.isFullyPopulated = now;
        AppendSinglePayloadBatch(changes, node, MakePayload(now));
    }
}
