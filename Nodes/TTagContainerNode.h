// TTagContainerNode: the custom node that holds the tags as folders. Only the questions other code
// asks are here until tags are shown as nodes: no tags container node exists.
#pragma once

#include "Nodes/TRENode.h"

class TTagContainerNode {
public:
    TTagContainerNode() = delete;

    // Whether the node is the tags container: none exists.
    static bool IsTagContainerNode(const TRENode& node) {
        (void)node;
        return false;
    }
    // The tags container's node: the nil node until it exists.
    static TRENode TagContainerNode() { return TRENode(); }
};
