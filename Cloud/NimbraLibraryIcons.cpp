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
