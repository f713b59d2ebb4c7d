// TPackageNode: the proxy custom node that shows a package as a folder. None is made, so
// TProxyNode::FindProxyWithType<TPackageNode> finds none.
#pragma once

#include "Nodes/TProxyNode.h"

class TPackageNode : public TProxyNode {
public:
    TPackageNode() = delete;
};
