#include "Commands/RV_TPlugInManager.h"

#include "Platform/Graphics/QOImage.h"

QO_DEFINE_CLASS(RV_TPlugInManager, QOObject)
QO_END_CLASS

std::pair<TQORef<QOImage>, TString> RV_TPlugInManager::badgeImageAndLabelForNode_size(const TRENode&,
                                                                                      double) {
    // With no extension hosts there is nobody to ask for a badge.
    return {};
}

TQORef<QOImage> RV_TPlugInManager::badgeImageForNode_size(const TRENode& node, double size) {
    return badgeImageAndLabelForNode_size(node, size).first;
}

TQORef<QOImage> RV_TPlugInManager::sidebarIconForFolder(const TRENode&) {
    // Only a sync extension gives a folder a sidebar icon, and none is installed.
    return {};
}
