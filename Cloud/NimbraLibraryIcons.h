// The icons of the cloud drive's application library folders. There are no such folders here
// (IsAppCentricLibraryFolder is never true), so no icon is composed.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/TRef.h"

// The library folder's composed icon at the size and scale, for a dark background or not, with
// or without its badge; nil when the node is no library folder (always, here).
TQORef<QOImage> AppCentricLibraryFolderIcon(const TRENode& node, const TRENode& targetNode, double size,
                                            double scale, bool darkBackground, bool includeBadge);
