// The pairing of a grouped container's groups with the group nodes that stand for them (each
// group has at most one group node, each group node belongs to one group), kept in both
// directions. Part of a container's group data; edited only on a worker step's private copy.
// Not locked.
#pragma once

#include "Browser/DataSource/TGroupManager.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

#include <memory>
#include <unordered_map>

class TGroupToClientNodeMap {
public:
    TGroupToClientNodeMap() = default;
    TGroupToClientNodeMap(const TGroupToClientNodeMap&) = default;
    TGroupToClientNodeMap(TGroupToClientNodeMap&&) noexcept = default;
    TGroupToClientNodeMap& operator=(const TGroupToClientNodeMap& other);
    TGroupToClientNodeMap& operator=(TGroupToClientNodeMap&&) noexcept = default;

    // Pairs the node with the group. False, changing nothing, for the nil node, a null group or a
    // pairing that already exists. A node paired with another group is re-paired (the old group
    // loses its node); a new node is paired unless the group already has another node, in which
    // case only node → group is recorded.
    bool Add(const TRENode& clientNode, const std::shared_ptr<TGroup>& group);
    // Unpairs the node; false for the nil node or a node that is not listed.
    bool Remove(const TRENode& clientNode);
    // All group nodes, in the map's iteration order (not a display order).
    TRENodeVector ClientNodes() const;
    // Empties both directions.
    void Clear();

    // The group of a group node; null when the node is not listed.
    std::shared_ptr<TGroup> GroupForClientNode(const TRENode& clientNode) const;
    // The group node of a group; the nil node when it has none.
    TRENode ClientNodeForGroup(const std::shared_ptr<TGroup>& group) const;
    size_t size() const { return fClientNodeToGroup.size(); }
    bool empty() const { return fClientNodeToGroup.empty(); }

private:
    std::unordered_map<TRENode, std::shared_ptr<TGroup>> fClientNodeToGroup;
    // Hashed and compared by the group object's identity.
    std::unordered_map<std::shared_ptr<TGroup>, TRENode> fGroupToClientNode;
};
