// TPackageNode: the proxy that shows a package (a folder shown as one item) as a folder, when the
// user opens a folder inside it. It answers as a container that is no package, has no parent of
// its own and keeps its view settings under its own preference ("PackageViewSettings"), so the
// view-settings writes stay with it and never reach the package folder. One package node per
// package folder at a time: CreatePackageNode reuses the registered one while it lives.
#pragma once

#include "Nodes/TProxyNode.h"

#include <utility>

class TPackageNode : public TProxyNode {
public:
    // The client node of the package node for the node (its source; the target first for a
    // search hit, kind 0x40000), made when there is none.
    static TRENode CreatePackageNode(const TRENode& node);
    // The package node registered for the node's source, else the node itself when it is a
    // package node's client node; (nil, null) otherwise.
    static std::pair<TRENode, TPackageNode*> FindNode(const TRENode& node);

    // The proxy's kind flags without 0x80 (never a package), with 0x200000 (always a container).
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    TRENode GetParent() const override { return TRENode(); }
    RegistryID ViewSettingsRegID() const override { return RegistryID(346); }

protected:
    // The base's wiring already keeps the adaptor's observers when an observed node is deleted.
    explicit TPackageNode(const TRENode& package) : TProxyNode(package) {}
};
