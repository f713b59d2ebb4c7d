/*
 * Climbs from the new target towards its root until a node meets the previous path, then joins the
 * kept part of that path to the nodes climbed. With a previous path A, B, C and a target E under D
 * under B, the climb collects E and D, meets B, and gives A, B, D, E. A null ancestor ends the
 * climb.
 */
#include "Nodes/NewTargetPathForNode.h"

#include "Cloud/NimbraFolderTypes.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TPackageNode.h"
#include "Nodes/TRENodeFactory.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

TRENodeVector NewTargetPathForNode(const TRENode& node, const TRENodeVector& previousPath) {
    if (IsStorlinkDomainRoot(node)) return TRENodeVector{node};

    // Per previous entry: its package proxy's source and its alias target, made when first asked.
    std::vector<std::optional<std::pair<TRENode, TRENode>>> pairs(previousPath.size());
    // The vector is never resized after its creation, so the returned references stay valid while
    // other entries are filled in.
    const auto pairOf = [&](size_t i) -> const std::pair<TRENode, TRENode>& {
        if (!pairs[i]) {
            const TRENode& entry = previousPath[i];
            // The package folder behind the entry's package node (an entry that is a package node
            // gives its own package folder).
            const TPackageNode* package = TPackageNode::FindNode(entry).second;
            pairs[i].emplace(package ? package->GetSource() : TRENode(), entry.GetTargetedNode());
        }
        return *pairs[i];
    };
    const TRENode system = TRENodeFactory::System();
    const bool withoutAggNodes =
        system && std::find(previousPath.begin(), previousPath.end(), system) != previousPath.end();

    TRENodeVector newNodes;
    std::optional<size_t> match;
    for (TRENode current = node; current;) {
        const int cloudType = CloudFolderTypeForNode(current);
        if (cloudType == 3 || cloudType == 4) current = TNimbraNode::LiveNimbraNode();
        if (!current) break;
        // Scanning from the end makes the deepest matching entry win.
        for (size_t i = previousPath.size(); i-- > 0;) {
            if (previousPath[i] == current) {
                match = i;
                break;
            }
            const auto& [proxySource, aliasTarget] = pairOf(i);
            if ((proxySource && proxySource == current) || (aliasTarget && aliasTarget == current)) {
                match = i;
                break;
            }
        }
        if (match) break;
        newNodes.push_back(current);
        current = withoutAggNodes ? current.GetParentWithoutAggNodes() : current.GetParent();
    }

    TRENodeVector path;
    // The matched entry itself is copied, not the ancestor that matched it, which is how a proxy
    // or alias stays in the path.
    if (match)
        path.assign(previousPath.begin(), previousPath.begin() + static_cast<std::ptrdiff_t>(*match + 1));
    path.insert(path.end(), newNodes.rbegin(), newNodes.rend());
    return path;
}
