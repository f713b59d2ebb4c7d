// The file-manager extensions' side of the browser: badges, menu items and icons that extensions
// give for items. Class operations only. This platform has no file-manager extensions, so no
// extension ever gives anything; the extension discovery and hosts are not here.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <utility>

class RV_TPlugInManager : public QOObject {
    QO_CLASS(RV_TPlugInManager, QOObject)
public:
    // The extension badge of the node at the size (a square of that many points) and its label,
    // the badge's tooltip: no image and an empty label, since no extension is installed.
    static std::pair<TQORef<QOImage>, TString> badgeImageAndLabelForNode_size(const TRENode& node,
                                                                              double size);
    // The extension badge alone: none, since no extension is installed.
    static TQORef<QOImage> badgeImageForNode_size(const TRENode& node, double size);
    // Starts the extension manager with the first embeddable view: nothing to start while this
    // platform has no extensions.
    static void initializePlugIns() {}
    // The sidebar icon an extension gives for the folder: none, since no extension is installed.
    // Any thread.
    static TQORef<QOImage> sidebarIconForFolder(const TRENode& folder);
};
