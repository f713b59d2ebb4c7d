// Cloud folder types: which folders are cloud libraries and what stands for them in a selection.
// There is no cloud drive here, so no folder is an application's library and no node is replaced;
// a test hook names a library root and the container node that replaces it.
//
// Main thread (the hook is set by tests before use).
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

// The nodes with every cloud library root replaced by its container node, in the same order.
TRENodeVector MapAnyCloudLibrariesToVTContainerNodes(const TRENodeVector& nodes);

// Whether the node is an application's library folder in the cloud drive: never here.
bool IsAppCentricLibraryFolder(const TRENode& node);

// Tests: `libraryRoot` is replaced by `containerNode` in the mapping above (two nil nodes: none).
void SetCloudLibraryContainerForTesting(const TRENode& libraryRoot, const TRENode& containerNode);
