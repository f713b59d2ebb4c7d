#include "Nodes/TChildrenPrefetch.h"

#include "Nodes/TCustomNode.h"

TChildrenPrefetch::TChildrenPrefetch(const TRENode& folder) {
    // A custom node lists through its own iterator: there is nothing of the library's to read.
    if (folder && !TCustomNode::Find(folder)) fPrefetch = NodeStartPrefetch(folder.GetNodeRef());
}

TChildrenPrefetch::~TChildrenPrefetch() {
    End();
}

void TChildrenPrefetch::End() {
    NodeEndPrefetch(fPrefetch);
    fPrefetch = nullptr;
}
