// Document container nodes: an application container's documents folder shown as a folder of its
// own. Only the remapping the embeddable browser asks for exists.
#pragma once

#include "Nodes/TRENode.h"

class TDocumentContainerNode {
public:
    // The node to show for a folder the browser resolved: an application container's private
    // documents folder maps to the user's documents folder, one whose application shares its
    // documents stays as it is, and every other node is returned unchanged. This platform has no
    // containers folder, so no node is a container's documents folder and every node comes back
    // unchanged.
    static TRENode RemapToUserVisibleLocation(const TRENode& node);
};
