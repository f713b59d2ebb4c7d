// The guts' side of the save panel's new-folder sheet: starting it, and making and showing the
// folder it names.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_NewFolderController.h"
#include "Nodes/TRENodePropertyList.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOSavePanel.h"

namespace {

// A name the new-folder operation takes as exactly one component of the parent: not empty, not
// "." or "..", no NUL and no "/" (a typed "/" is ":" by now).
bool NewFolderNameIsOneComponent(const TString& name) {
    const size_t length = name.Length();
    if (length == 0) return false;
    if (name == TString(".") || name == TString("..")) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned short unit = name.GetUniChar(i);
        if (unit == 0 || unit == u'/') return false;
    }
    return true;
}

// The status the alert service explains for a name the file system refuses (an invalid name).
constexpr OSStatus kNewFolderBadNameStatus = -37;

} // namespace

void RVRovanViewGutsController::makeNewFolderForSavePanel(QOSavePanel* panel) {
    _newFolderController = AdoptQORef((new RV_NewFolderController)->init());
    TQOWeakPtr<RVRovanViewGutsController> weakGuts(this);
    _newFolderController->showAsSheetOnSavePanel_completionHandler(
        panel, [weakGuts](const TRENode& parent, const TString& name) {
            TQORef<RVRovanViewGutsController> guts = weakGuts.Lock();
            if (!guts) return;
            guts->newFolderSheetEnded(parent, name);
        });
}

void RVRovanViewGutsController::newFolderSheetEnded(const TRENode& parent, const TString& name) {
    if (parent && name.Length() > 0) {
        if (!NewFolderNameIsOneComponent(name)) {
            UAlerts::DisplayStdError(kNewFolderBadNameStatus, parent, true);
        } else {
            TRENode made;
            const OSStatus status = TNodeOperations::CreateContainer(parent, name, false, TRENodePropertyList(), false, made);
            if (status != 0) {
                UAlerts::DisplayStdError(status, parent, true);
            } else if (TQORef<QOURL> url = made.URL()) {
                setDirectoryURL(url.get());
            }
        }
    }
    _newFolderController = nullptr;
}

bool RVRovanViewGutsController::canCreateNewFolder() {
    const TRENode target = targetNode();
    return target && target.CanCreateContainer(true);
}

bool RVRovanViewGutsController::canSaveNewDocument() {
    const TRENode target = targetNode();
    return target && target.GetPermissions(4) != 0;
}
