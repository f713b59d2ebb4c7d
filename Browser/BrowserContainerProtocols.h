// What a browser pane tells its owner and asks of it: the three protocols a container's delegate
// adopts (the embeddable browser's guts in practice). Every operation is required; the container
// holds the delegate weakly and sends nothing once it is gone or torn down.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"

#include <cstdint>
#include <vector>

class QOArray;
class QODictionary;
class QOMenu;
class QOSearchField;
class QOToolbarItem;
class RV_TBrowserContainerController;
class RV_TBrowserViewContainerController;

// Target, style and history changes of the pane.
class BrowserContainerTargeting : public virtual QOProtocol {
    QO_PROTOCOL(BrowserContainerTargeting)
public:
    virtual void containerViewStyleChanged(RV_TBrowserContainerController* container) = 0;
    virtual void containerTargetWillChange(RV_TBrowserContainerController* container) = 0;
    virtual void containerTargetDidChange(RV_TBrowserContainerController* container) = 0;
    virtual void containerHistoryDidChange(RV_TBrowserContainerController* container) = 0;
    // The first step of every retarget: the delegate may rewrite the proposed path in place.
    virtual void container_adjustProposedTargetPath(RV_TBrowserContainerController* container,
                                                    TRENodeVector& path) = 0;
    virtual void containerForgetSpringState(RV_TBrowserContainerController* container) = 0;
};

// The owner's search field and search templates.
class BrowserContainerSearching : public virtual QOProtocol {
    QO_PROTOCOL(BrowserContainerSearching)
public:
    virtual QOArray* containerQuerySearchUTIs(RV_TBrowserContainerController* container) = 0;
    virtual bool toolbarSearchItemIsVisible() = 0;
    virtual QOSearchField* toolbarSearchField() = 0;
    virtual bool toolbarMakeSearchFieldFirstResponder() = 0;
    virtual QOMenu* toolbarHistorySearchTemplate() = 0;
    virtual void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>& scopes,
                                                             int64_t index) = 0;
    virtual void searchWasChanged() = 0;
};

// The window around the pane.
class BrowserContainerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(BrowserContainerDelegate)
public:
    virtual QODictionary* containerWindowState(RV_TBrowserContainerController* container) = 0;
    virtual bool containerInBrowseMode(RV_TBrowserContainerController* container) = 0;
    virtual void containerSelectionChanged(RV_TBrowserContainerController* container) = 0;
    virtual void containerContentChanged(RV_TBrowserContainerController* container) = 0;
    virtual void containerWindowDidChange(RV_TBrowserContainerController* container) = 0;
    virtual void containerCloseContainer(RV_TBrowserContainerController* container) = 0;
    virtual void containerConnectBackupDelegate(RV_TBrowserContainerController* container) = 0;
    virtual bool containerValidateToolbarItem(QOToolbarItem* item) = 0;
    virtual RV_TBrowserViewContainerController*
    browserViewContainerControllerForContainer(RV_TBrowserContainerController* container) = 0;
    virtual void containerTitleSeparatorChanged(RV_TBrowserContainerController* container) = 0;
    virtual bool shouldShowRecents() = 0;
};
