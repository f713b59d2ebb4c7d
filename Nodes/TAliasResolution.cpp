/*
 * Starts an alias resolution for a node object and folds its two outcomes, success and failure,
 * into the single message of the target's protocol.
 */
#include "Nodes/TAliasResolution.h"

#include "Nodes/TAliasResolutionCallback.h"
#include "Platform/NodeServices/RVNode.h"
#include "Shared/TRef.h"

QO_DEFINE_PROTOCOL(RVAliasResolution, {"alias:resolvedAs:temporaryNode:"})

TRENode feNodeFollowingAliasChainAsyncWithTarget_allowInteraction(RVNode* nodeObject, RVAliasResolution* target,
                                                                  bool allowInteraction) {
    if (!nodeObject) return TRENode();
    const TRENode node(nodeObject->nodeRef(), true);
    TAliasResolutionCallback callback;
    // Without a target the callback stays empty, so the resolution still starts but nobody is
    // told.
    if (target) {
        TQORef<RVAliasResolution> held(target);
        // The callback passes the placeholder before the resolved node, the protocol takes them
        // the other way round.
        callback.onResolved = [held](const TRENode& alias, const TRENode& temporary, const TRENode& resolved) {
            held->alias_resolvedAs_temporaryNode(alias, resolved, temporary);
        };
        TQORef<RVAliasResolution> heldToo(target);
        callback.onFailed = [heldToo](int32_t, const TRENode& alias, const TRENode& temporary) {
            heldToo->alias_resolvedAs_temporaryNode(alias, TRENode(), temporary);
        };
    }
    return node.GetOpenNodeAsync(allowInteraction, std::move(callback));
}
