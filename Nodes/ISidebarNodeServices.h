// What the node layer asks of the sidebar and of the file-manager extensions, which sit above it:
// whether a node is the cloud drive's sidebar entry or a storage provider's, and the sidebar icon
// an extension gives a folder. The browser registers the sidebar's and the extension manager's
// answers once, when the library is loaded (Browser/SidebarNodeServices.cpp); without a
// registration no node is either entry and no folder has an extension icon.
//
// Any thread, as the answers are.
#pragma once

#include "Platform/Graphics/QOImage.h"
#include "Shared/TRef.h"

class TRENode;

class ISidebarNodeServices {
public:
    virtual ~ISidebarNodeServices() = default;

    // TSidebarController::IsNimbraSidebarEntry and IsStorlinkSidebarEntry.
    virtual bool IsNimbraSidebarEntry(const TRENode& node) const = 0;
    virtual bool IsStorlinkSidebarEntry(const TRENode& node) const = 0;
    // RV_TPlugInManager::sidebarIconForFolder:, or null.
    virtual TQORef<QOImage> SidebarIconForFolder(const TRENode& folder) const = 0;

    // The registered answers (null before the registration); the object lives for the process.
    static void Register(const ISidebarNodeServices* services);
    static const ISidebarNodeServices* Registered();
};

// The registered answers, or false and null without a registration.
namespace SidebarNodeServices {
bool IsNimbraSidebarEntry(const TRENode& node);
bool IsStorlinkSidebarEntry(const TRENode& node);
TQORef<QOImage> SidebarIconForFolder(const TRENode& folder);
} // namespace SidebarNodeServices
