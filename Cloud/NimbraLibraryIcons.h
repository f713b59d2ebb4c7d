// The icons of the cloud drive's application library folders. There are no such folders here
// (IsAppCentricLibraryFolder is never true), so no icon is composed.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/TRef.h"

#include <cstdint>

class TIconFetcher;

// The library folder's composed icon at the size and scale, for a dark background or not, with
// or without its badge; nil when the node is no library folder (always, here).
TQORef<QOImage> AppCentricLibraryFolderIcon(const TRENode& node, const TRENode& targetNode, double size,
                                            double scale, bool darkBackground, bool includeBadge);

// The image a view shows for the node at a size in points (autoreleased): the composed library
// icon for its cloud folder type (none here), otherwise the node's own icon at the backing scale,
// for a dark background or not, with its storage-provider badges when `withDecorations` is set.
// It never makes an icon on the main thread (a missing one is made later and the views told), and
// never waits for the fetcher, which may be null.
QOImage* ImageForNodeAndSize(const TRENode& node, const TRENode& parent, uint32_t size, int cloudFolderType,
                             double backingScale, bool darkBackground, bool withDecorations,
                             TIconFetcher* fetcher);
