/*
 * Chooses a node's image by trying the composed library icon first and then the node's own icon;
 * the first step returns null here, so the second supplies the result.
 */
#include "Cloud/NimbraLibraryIcons.h"

#include "Platform/Graphics/QOImage.h"

TQORef<QOImage> AppCentricLibraryFolderIcon(const TRENode& node, const TRENode& targetNode, double size,
                                            double scale, bool darkBackground, bool includeBadge) {
    (void)node;
    (void)targetNode;
    (void)size;
    (void)scale;
    (void)darkBackground;
    (void)includeBadge;
    return TQORef<QOImage>();
}

QOImage* ImageForNodeAndSize(const TRENode& node, const TRENode& parent, uint32_t size, int cloudFolderType,
                             double backingScale, bool darkBackground, bool withDecorations,
                             TIconFetcher* fetcher) {
    (void)cloudFolderType;
    (void)fetcher;
    if (TQORef<QOImage> library =
            AppCentricLibraryFolderIcon(node, parent, size, backingScale, darkBackground, withDecorations))
        return static_cast<QOImage*>(library.get()->retain()->autorelease());
    return node.IconImage(size, backingScale, darkBackground, false, withDecorations);
}
