// TNimbraNode: the cloud drive's custom nodes. Only the question other code asks is here until
// the cloud nodes are built.
#pragma once

#include "Nodes/TRENode.h"

class TNimbraNode {
public:
    TNimbraNode() = delete;

    // Whether the node is the live cloud drive root or its placeholder: no such node exists.
    static bool IsLiveNimbraNode(const TRENode& node) {
        (void)node;
        return false;
    }
    // Whether the node is the cloud drive node: no such node exists.
    static bool IsAnNimbraDriveNode(const TRENode& node) {
        (void)node;
        return false;
    }
    // The live cloud drive root: none exists.
    static TRENode LiveNimbraNode() { return TRENode(); }
    // The live node that a node of a backup stands for: without backups of the cloud drive, the
    // node itself.
    static TRENode MapLiveNodeWithBackupNode(const TRENode& node) { return node; }
};
