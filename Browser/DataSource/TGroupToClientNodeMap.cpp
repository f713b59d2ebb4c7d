/*
 * Keeps two hash maps in step so that a lookup from either side is a single find. The
 * node-to-group map holds each listed node, while the reverse map may name a different node of the
 * same group, so Add and Remove compare the stored node before they erase a reverse entry.
 */
#include "Browser/DataSource/TGroupToClientNodeMap.h"

TGroupToClientNodeMap& TGroupToClientNodeMap::operator=(const TGroupToClientNodeMap& other) {
    if (&other == this) return *this;
    fClientNodeToGroup = other.fClientNodeToGroup;
    fGroupToClientNode = other.fGroupToClientNode;
    return *this;
}

bool TGroupToClientNodeMap::Add(const TRENode& clientNode, const std::shared_ptr<TGroup>& group) {
    if (!clientNode || !group) return false;
    auto found = fClientNodeToGroup.find(clientNode);
    if (found == fClientNodeToGroup.end()) {
        fClientNodeToGroup.emplace(clientNode, group);
        // A group keeps the node it already has.
        fGroupToClientNode.emplace(group, clientNode);
        return true;
    }
    if (found->second == group) return false;
    // Re-pair: the old group loses its node (only when that node is this one).
    auto old = fGroupToClientNode.find(found->second);
    if (old != fGroupToClientNode.end() && old->second == clientNode) fGroupToClientNode.erase(old);
    found->second = group;
    // Overwrites where the first branch emplaces, so a moved node takes over its new group. With A
    // on g1 and B on g2, Add(A, g2) leaves both nodes on g2, g2 naming A, and g1 without a node.
    fGroupToClientNode[group] = clientNode;
    return true;
}

bool TGroupToClientNodeMap::Remove(const TRENode& clientNode) {
    if (!clientNode) return false;
    auto found = fClientNodeToGroup.find(clientNode);
    if (found == fClientNodeToGroup.end()) return false;
    auto paired = fGroupToClientNode.find(found->second);
    // Removing a second node of a group must not cut the pairing of the node the group names. This
    // runs before the erase below, which invalidates found.
    if (paired != fGroupToClientNode.end() && paired->second == clientNode) fGroupToClientNode.erase(paired);
    fClientNodeToGroup.erase(found);
    return true;
}

TRENodeVector TGroupToClientNodeMap::ClientNodes() const {
    TRENodeVector nodes;
    nodes.reserve(fClientNodeToGroup.size());
    for (const auto& entry : fClientNodeToGroup)
        nodes.push_back(entry.first);
    return nodes;
}

void TGroupToClientNodeMap::Clear() {
    fClientNodeToGroup.clear();
    fGroupToClientNode.clear();
}

std::shared_ptr<TGroup> TGroupToClientNodeMap::GroupForClientNode(const TRENode& clientNode) const {
    auto found = fClientNodeToGroup.find(clientNode);
    return found == fClientNodeToGroup.end() ? nullptr : found->second;
}

TRENode TGroupToClientNodeMap::ClientNodeForGroup(const std::shared_ptr<TGroup>& group) const {
    auto found = fGroupToClientNode.find(group);
    return found == fGroupToClientNode.end() ? TRENode() : found->second;
}
