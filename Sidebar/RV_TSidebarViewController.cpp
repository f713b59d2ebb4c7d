#include "Sidebar/RV_TSidebarViewController.h"

#include "Shared/Tavin/TMarkTornDown.h"

QO_DEFINE_PROTOCOL(TSidebarViewControllerDelegate,
                   {"target", "originalNodeForNode:", "targetForOriginalNode:", "sidebarTarget", "targetPath",
                    "shouldShowRecents", "tagsColumnIsVisible", "isBackupBrowser", "isSnapshotImageBrowser",
                    "backupBrowserSnapshotPath", "isTheNimbraNode:", "handleOptivWithEvent:",
                    "openLocation:origin:", "reduceRootedPath:", "viewStyle"})

QO_DEFINE_CLASS(RV_TSidebarViewController, RV_TViewController)
QO_END_CLASS

TSidebarViewControllerDelegate* RV_TSidebarViewController::delegate() const {
    QOObject* object = _delegate.Lock();
    return object ? qo_protocol_cast<TSidebarViewControllerDelegate>(object) : nullptr;
}
