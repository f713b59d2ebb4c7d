// The sidebar's and the extension manager's answers to the node layer's questions
// (Nodes/ISidebarNodeServices.h), registered when the library is loaded.
#include "Nodes/ISidebarNodeServices.h"

#include "Commands/RV_TPlugInManager.h"
#include "Sidebar/TSidebarController.h"

namespace {

class TBrowserSidebarNodeServices final : public ISidebarNodeServices {
public:
    bool IsNimbraSidebarEntry(const TRENode& node) const override {
        return TSidebarController::IsNimbraSidebarEntry(node);
    }
    bool IsStorlinkSidebarEntry(const TRENode& node) const override {
        return TSidebarController::IsStorlinkSidebarEntry(node);
    }
    TQORef<QOImage> SidebarIconForFolder(const TRENode& folder) const override {
        return RV_TPlugInManager::sidebarIconForFolder(folder);
    }
};

[[maybe_unused]] const bool kRegistered =
    (ISidebarNodeServices::Register(new TBrowserSidebarNodeServices), true);

} // namespace
