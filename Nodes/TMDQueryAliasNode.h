// TMDQueryAliasNode: a search shown as a folder. Only the lookups other code asks are here until
// searches are nodes: no node carries a search, so none is ever found.
#pragma once

#include "Nodes/TRENode.h"

class TMDQueryAliasNode {
public:
    TMDQueryAliasNode() = delete;

    // The search custom node of the node: none.
    static TMDQueryAliasNode* ForNode(const TRENode& node) {
        (void)node;
        return nullptr;
    }
    // Whether the node is the Recents search: no node carries a search.
    static bool IsAllMyFilesSearch(const TRENode& node) {
        (void)node;
        return false;
    }
    // Stops the live query and lets go of its query node (never reached: none is found).
    void CloseQuery() {}
    // The query node listing the items with a tag: none.
    static TRENode QueryNodeForTag(const TRENode& tag, bool backup, const TRENode& snapshotPath) {
        (void)tag;
        (void)backup;
        (void)snapshotPath;
        return TRENode();
    }
};
