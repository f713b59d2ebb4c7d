// TProxyNode: the custom nodes that stand for another library node (the computer, packages,
// cloud containers, ...). Only the lookup other code asks for is here until proxy nodes are
// built: no proxy of any class is registered, so every lookup answers none.
#pragma once

#include "Nodes/TCustomNode.h"

#include <utility>

class TProxyNode : public TCustomNode {
public:
    // The proxy custom node of class T registered for the node and its client node; none.
    template <class T> static std::pair<TRENode, T*> FindProxyWithType(const TRENode& node) {
        (void)node;
        return {TRENode(), nullptr};
    }

protected:
    using TCustomNode::TCustomNode;
};
