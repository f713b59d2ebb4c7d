// The node object's asynchronous following of an alias chain, and the protocol of the object
// told when it ends.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"

class RVNode;

// Told on the main thread when an alias followed for it resolves (the target) or fails (the nil
// node); the temporary node is what was answered meanwhile.
class RVAliasResolution : public virtual QOProtocol {
    QO_PROTOCOL(RVAliasResolution)
public:
    virtual void alias_resolvedAs_temporaryNode(const TRENode& alias, const TRENode& resolved,
                                                const TRENode& temporary) = 0;
};

// The node to open for the node object, asked asynchronously: the node known at once is answered
// (for an alias still resolving, possibly the nil node), and the target is told the outcome. The
// target is held until then. A null node object answers the nil node and tells nothing.
TRENode feNodeFollowingAliasChainAsyncWithTarget_allowInteraction(RVNode* nodeObject, RVAliasResolution* target,
                                                                  bool allowInteraction);
