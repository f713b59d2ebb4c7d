#include "Cloud/TDocumentContainerNode.h"

TRENode TDocumentContainerNode::RemapToUserVisibleLocation(const TRENode& node) {
    // A match needs the node to be "Documents" in "Data" in a child of the containers folder.
    // There is no containers folder here, so nothing matches.
    return node;
}
