// The browser pane of the embeddable view. RVContainerController is the container the guts
// controller creates (the guts are its delegate): it hands the panel's questions (what is enabled,
// dimmed or selectable, what opening does, whether packages can be entered) to the guts, adds the
// media browser view style, roots paths at the nearest sidebar place, lets the guts switch
// history recording off, tells the host of renames of the selection and of the target, and
// answers a few questions and commands differently for a panel. RVOpenPanelContainerController,
// made by the open-panel guts, makes the view settings application-centric, keeps the sidebar
// state under its own preference, scopes search suggestions and turns a search cancel into a
// step back.
//
// Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TViewStyle.h"
#include "Shared/unique_function.h"

#include <cstdint>

class QOArray;
class QODictionary;
class QOEvent;
class QOMenuItem;
class QOObject;
class QOString;
class QOURL;
class RV_TBVDSChangedNotificationData;
class RV_TWindowHistoryEntry;
class RVRovanViewGutsController;
class RVRovanViewOpenPanelGutsController;

// The host default that remembers the media browser type last chosen in a panel.
#define kQONavPanelMediaBrowserTypeForOpenModeKey "QONavPanelMediaBrowserTypeForOpenModeKey"

// Stores the media browser type in the standard user defaults (the guts call it whenever the
// type changes).
void _QONavSaveMediaBrowserType(uint64_t type);
// The type stored under the host default, compared as unsigned and capped at 2 (negative or
// larger values give 2); 0 when the key is absent or holds no number.
uint64_t _QONavMediaBrowserTypeForOpenMode();

class RVContainerController : public RV_TBrowserContainerController {
    QO_CLASS(RVContainerController, RV_TBrowserContainerController)
public:
    // The delegate as guts (the null placeholder counts as none).
    RVRovanViewGutsController* gutsController() const;

    // -- View style.
    QOClass* browserClassForViewStyle(TViewStyle style) const override;
    void setViewStyle(TViewStyle style) override;
    // The container's default style and the view settings' style; the global preferred-style
    // preference is left alone.
    void setPreferredViewStyle(TViewStyle style) override;

    // -- The media browser (no media nodes exist: every node answers "not a media node").
    static constexpr uint64_t kNoMediaBrowserType = UINT64_MAX;
    static uint64_t _mediaBrowserTypeForNode(const TRENode& node);
    static uint64_t _mediaBrowserTypeForTargetPath(const TRENodeVector& path);
    static bool _isMediaBrowserNode(const TRENode& node);
    static bool _isMediaBrowserInTargetPath(const TRENodeVector& path);
    // The sidebar's media group child for the stored type, else the nil node.
    TRENode _nodeForLastMediaBrowserMode() const;

    // -- Paths.
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override;
    bool nodeIsOurNimbra(const TRENode& node) const;
    TRENode sidebarTarget() const override;

    // -- History.
    bool historyDisabled() const { return _historyDisabled; }
    void setHistoryDisabled(bool disabled) { _historyDisabled = disabled; }
    void addToHistory_windowState(const TRENodeVector& path, QODictionary* windowState) override;
    // Sets historyDisabled, runs the work, puts the previous value back (calls nest). The work
    // must not be empty.
    void disableHistoryAndDoWork(rstd::unique_function<void()> work) override;
    void addCurrentTargetPathToHistory();
    void historyChanged() override;
    void gotoHistoryEntry(RV_TWindowHistoryEntry* entry) override;
    // Called by the guts when a node resolves (resolved may be the nil node).
    void _replaceUnresolvedTarget_withTarget(const TRENode& unresolved, const TRENode& resolved);

    // -- Notices.
    void viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) override;
    // An empty text cancels the search; any other searches as the base does.
    void searchFieldTextChanged() override;
    void searchTextChanged(QOObject* sender) override;
    void searchWasChanged() override;
    void destroyBrowserView(bool tearingDown) override;
    void aboutToTearDown() override;

    // -- The sidebar split view.
    void setAnimating_expanded(bool animating, bool expanded);
    void setMediaBrowserShownTypes(int64_t types);
    void setHidesSharedItems(bool hides);
    bool hidesSharedSharedItems() const;

    // -- Panel commands.
    bool validateToggleHideExtension(QOMenuItem* item);
    void cmdToggleHideExtension(QOObject* sender);
    bool validateShowInRovan(QOObject* sender);
    void cmdShowInRovan(QOObject* sender);
    // The file URLs of the browser's command target for the sender's action; nil unless there is
    // at least one and every one is a file URL.
    QOArray* fileURLsForShowInRovan(QOObject* sender) const;

    // -- Fixed answers.
    virtual bool sidebarInitiallyVisible() const { return true; }
    bool shouldShowSidebarSplitter() const override { return true; }
    bool inBrowseMode() const override { return true; }
    bool canDuplicateItems() const override { return true; }
    bool canMoveItemsToTrash() const override { return true; }
    bool canShare() const override { return false; }
    bool previewPanel_shouldShowOpenButtonForItem(QOObject* panel, QOObject* item) const;
    void saveQuery(QOObject* sender);

    // -- Passed to the guts.
    bool shouldShowPathBarForTarget(const TRENode& node) const override;
    bool downloadsUbiquitousContents() const override;
    bool optivShouldShowOpenButtonForNode(const TRENode& node) const override;
    bool canBrowseNode(const TRENode& node) const override;
    bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event, QOString* searchString) const override;
    bool urlIsDimmed(QOURL* url) const override;
    bool panelDisableNode(const TRENode& node) const override;
    void prefetchEnableStates(const TRENodeVector& nodes) override;
    bool allowsBrowsingPackages() const override;
    bool nodeIsDimmed(const TRENode& node) const override;
    bool canSelectNode(const TRENode& node) const override;
    bool allowsMultipleSelection() const override;
    bool canClickDimmedNodes() const override;
    void clickedOnDisabledNode(const TRENode& node) override;
    void openSelection() override;
    void openLocation_origin(const TRENode& location, const TString& origin) override;
    bool shouldEnableShareButton() const override;
    void openOptivNode(const TRENode& node) override;
    QOArray* appCustomMenuItemsForNodes(const TRENodeVector& nodes) override;

protected:
    // What the pane asks of its guts (neutral answers without guts).
    bool GutsDefersViewStyleSwitch() const;
    TRENode GutsInitialTargetNode() const;
    TViewStyle GutsPreviousViewStyle() const;
    void GutsAdjustBackForwardSegments();
    void GutsSearchWasChanged();
    void GutsAboutToDestroyBrowserView();
    bool GutsOffersHideExtension() const;
    bool GutsHideExtension() const;
    void GutsUserToggledHideExtension();
    bool GutsShowsNewDocumentButton() const;
    bool GutsIsSavePanel() const;

private:
    bool _historyDisabled = false;
};

class RVOpenPanelContainerController : public RVContainerController {
    QO_CLASS(RVOpenPanelContainerController, RVContainerController)
public:
    // Registers the transformer "appCentric_IconSizeSlider" on the class's first use.
    void initCommon() override;
    static void registerIconSizeSliderTransformer();

    // The delegate if it is open-panel guts, else none.
    RVRovanViewOpenPanelGutsController* opGutsController() const;

    bool isAppCentric() const override { return true; }
    RV_TNodeViewSettings* nodeViewSettings() const override;
    // 'SCcf' while browsing the cloud drive, else 'SCmm'.
    uint32_t defaultSearchScope() const override;
    bool canShare() const override { return true; }
    bool allowsNewDocumentButton() const override;
    // Preference 40.
    bool shouldShowSidebarSplitter() const override;
    void saveShowSidebarStateToPrefs() override;
    void configureAccessoryViews(QODictionary* state) override;
    void searchFieldCancel() override;
};
