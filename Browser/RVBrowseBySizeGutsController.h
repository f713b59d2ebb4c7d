// The controller behind the browse-by-size view: one container (made on the first target, in the
// column style) inside a content pane, the excluded folders passed to it as paths ending in "/",
// the selection reported as URLs, and the container's delegate questions answered so that it runs
// without sidebar, search, history or toolbar. Main thread only.
#pragma once

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/RVBrowseBySizeContainerController.h"
#include "Browser/RV_TBrowserContentViewController.h"
#include "Nodes/TRENode.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueBinder.h"

#include <vector>

class RV_TBrowserViewController;
class _RVBrowseBySizeView;

// Three events end in didChangeSelection: a change of view style, a finished change of target and
// a change of selection. The other notifications from the container have empty bodies, so a
// subclass or a new feature that needs one has to override it here.
class RVBrowseBySizeGutsController : public RV_TViewController,
                                     public BrowserContainerTargeting,
                                     public BrowserContainerSearching,
                                     public BrowserContainerDelegate {
    QO_CLASS(RVBrowseBySizeGutsController, RV_TViewController)
public:
    RVBrowseBySizeGutsController* initWithView(_RVBrowseBySizeView* view);
    void configureView() override;

    void setInitialTarget();
    void setDirectoryURL(QOURL* url);
    QOURL* directoryURL();
    void showOnMyMacDocumentContainers();
    // The node is taken by reference, while _pendingTarget below is a node held by value, so a
    // target that has to wait doesn't depend on the caller's variable.
    void setTargetOrPendingTarget(const TRENode& node);
    void targetToConfiguredDirectory();
    void setTarget_withViewStyle(const TRENode& node, TViewStyle style);
    void setExcludedURLs(QOArray* urls);
    // Hands out a borrowed pointer; the controller's own reference keeps the array alive, so a
    // caller that wants it for longer must retain it.
    QOArray* excludedURLs() const { return _excludedURLs.get(); }
    // Returns a reference to the member itself, not a copy. A caller that walks it must not let
    // the vector be changed meanwhile, and must not keep the reference past the controller's life.
    const std::vector<TString>& excludedPaths() const { return _excludedPaths; }
    RV_TBrowserViewController* activeBrowserViewController() const;
    void didChangeSelection();
    void viewMovedIntoAWindow();
    void viewDidAppear() override;

    // Observable ("activeContainer").
    RVBrowseBySizeContainerController* activeContainer() const { return _activeContainer.get(); }
    void setActiveContainer(RVBrowseBySizeContainerController* container);
    RV_TBrowserContentViewController* contentViewController() const { return _contentViewController.get(); }
    void setContentViewController(RV_TBrowserContentViewController* content);
    _RVBrowseBySizeView* browseBySizeView() const { return _browseBySizeView; }
    void setBrowseBySizeView(_RVBrowseBySizeView* view) { _browseBySizeView = view; }
    QOArray* selectedURLs() const { return _selectedURLs.get(); }
    bool alreadyMovedIntoAWindow() const { return _alreadyMovedIntoAWindow; }

    // -- The container's delegate.
    void containerViewStyleChanged(RV_TBrowserContainerController*) override { didChangeSelection(); }
    // Ignored on purpose of order: the selection is reported from containerTargetDidChange, once
    // the new target is in place.
    void containerTargetWillChange(RV_TBrowserContainerController*) override {}
    void containerTargetDidChange(RV_TBrowserContainerController*) override { didChangeSelection(); }
    void containerHistoryDidChange(RV_TBrowserContainerController*) override {}
    // Leaves the vector as it came in, so the path proposed by the container stands.
    void container_adjustProposedTargetPath(RV_TBrowserContainerController*, TRENodeVector&) override {}
    void containerForgetSpringState(RV_TBrowserContainerController*) override {}
    // Null here, like the null search field and the false answers around it, tells the container
    // that there is no search to take part in.
    QOArray* containerQuerySearchUTIs(RV_TBrowserContainerController*) override { return nullptr; }
    bool toolbarSearchItemIsVisible() override { return false; }
    QOSearchField* toolbarSearchField() override { return nullptr; }
    bool toolbarMakeSearchFieldFirstResponder() override { return false; }
    QOMenu* toolbarHistorySearchTemplate() override { return nullptr; }
    void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>&, int64_t) override {}
    void searchWasChanged() override {}
    QODictionary* containerWindowState(RV_TBrowserContainerController*) override;
    // Holds for whichever container asks; the argument is not looked at.
    bool containerInBrowseMode(RV_TBrowserContainerController*) override { return true; }
    void containerSelectionChanged(RV_TBrowserContainerController*) override { didChangeSelection(); }
    void containerContentChanged(RV_TBrowserContainerController*) override {}
    void containerWindowDidChange(RV_TBrowserContainerController*) override {}
    void containerCloseContainer(RV_TBrowserContainerController*) override {}
    void containerConnectBackupDelegate(RV_TBrowserContainerController*) override {}
    bool containerValidateToolbarItem(QOToolbarItem*) override { return false; }
    RV_TBrowserViewContainerController*
    browserViewContainerControllerForContainer(RV_TBrowserContainerController*) override {
        return nullptr;
    }
    void containerTitleSeparatorChanged(RV_TBrowserContainerController*) override {}
    bool shouldShowRecents() override { return false; }
    // Accepts every node, including those under excluded folders; exclusion travels separately,
    // through the excluded paths.
    bool canBrowseNode(const TRENode& node) const {
        (void)node;
        return true;
    }

protected:
    ~RVBrowseBySizeGutsController() override;

private:
    // Members are destroyed in reverse order of declaration: the pending node and the selection go
    // first, then the active container, and the binder and the content view controller after it.
    // Keep that in mind when moving a field.
    TQORef<RV_TBrowserContentViewController> _contentViewController;
    TKeyValueBinder _activeContainerBinder;
    TQORef<RV_TContainerLayoutManager> _containerLayoutManager;
    TQORef<QOArray> _excludedURLs;
    std::vector<TString> _excludedPaths;
    bool _alreadyMovedIntoAWindow = false;
    TQORef<RVBrowseBySizeContainerController> _activeContainer;
    // A plain pointer, since a counted reference back to the owner would keep both objects alive
    // for good.
    _RVBrowseBySizeView* _browseBySizeView = nullptr; // the view that owns this controller
    TQORef<QOArray> _selectedURLs;
    TRENode _pendingTarget;
};
