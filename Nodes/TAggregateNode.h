// TAggregateNode: the custom node of a virtual folder that gathers the items of several folders
// (the Applications and Utilities folders shown as one). Only the lookup other code asks for is
// here until aggregate folders are built: none is ever made, so every lookup answers none.
#pragma once

#include "Nodes/TCustomNode.h"

class TAggregateNode : public TCustomNode {
public:
    // FileOpNode (TCustomNode): the node that file operations on the aggregate act on.

protected:
    using TCustomNode::TCustomNode;
};
