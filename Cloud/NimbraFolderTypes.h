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

// The node's cloud folder type, 0 to 8 (0: not in the cloud; 3 and 4: folders a target path shows
// as the live cloud drive root; 7: a cloud library root): always 0 without the cloud drive.
int CloudFolderTypeForNode(const TRENode& node);

// Tests: the cloud folder type every node answers (null: 0 for every node).
void SetCloudFolderTypeForTesting(int (*answer)(const TRENode& node));

// The Desktop and Documents folders by place: 0 for the local Desktop folder, 1 for the local
// Documents folder, 2 for a folder named "Desktop" and 3 for one named "Documents" directly inside
// the live cloud documents folder, -1 for every other node (the nil node too).
int DesktopDocumentFolderType(const TRENode& node);

// Whether the node is an application's library folder in the cloud drive: never here.
bool IsAppCentricLibraryFolder(const TRENode& node);

// Tests: `libraryRoot` is replaced by `containerNode` in the mapping above (two nil nodes: none).
void SetCloudLibraryContainerForTesting(const TRENode& libraryRoot, const TRENode& containerNode);
