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
    // The node's grandparent when that is a canned search (a package whose file name ends with
    // ".cannedSearch"), else the node itself.
    static TRENode CannedSearchForNode(const TRENode& node) {
        const TRENode grandparent = node.GetParent().GetParent();
        if (grandparent && grandparent.RawName().EndsWith(TString(".cannedSearch"))) return grandparent;
        return node;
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
