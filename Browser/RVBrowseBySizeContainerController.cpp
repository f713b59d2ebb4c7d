/*
 * Runs a browser whose view settings are fixed in code and whose excluded folders are matched by
 * path prefix. The settings are built on the first request and then reused from a cached
 * reference. Opening and revealing both ask the current browser for the command's target nodes,
 * turn them into URLs and hand those to the shared workspace; without a browser they do nothing.
 */
#include "Browser/RVBrowseBySizeContainerController.h"

#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Workspace/QOWorkspace.h"

QO_DEFINE_CLASS(RVBrowseBySizeContainerController, RV_TBrowserContainerController)
QO_METHOD(cmdShowInRovan, "cmdShowInRovan:")
QO_END_CLASS

void RVBrowseBySizeContainerController::commonFinishInitialization(QODictionary* state) {
    // The columns' titles show sizes, without the name cells' decorations (the list's fixed
    // settings show them already).
    if (auto* columns = qo_cast<RV_TColumnViewController>(browserViewController())) columns->setShowsSize(true);
    RV_TBrowserContainerController::commonFinishInitialization(state);
}

bool RVBrowseBySizeContainerController::shouldTypeSelectForEvent_withCurrentSearchString(
    QOEvent* event, QOString* searchString) {
    (void)event;
    (void)searchString;
    return true;
}

// Deliberately empty override: a requested location is dropped and the current target stays.
void RVBrowseBySizeContainerController::openLocation_origin(const TRENode& location, const TString& origin) {
    (void)location;
    (void)origin;
}

bool RVBrowseBySizeContainerController::nodeIsExcluded(const TRENode& node) const {
    // With no exclusions or no node the answer is false before any path is built.
    if (_excludedPaths.empty() || !node) return false;
    TString path = node.GetPOSIXPath(true);
    // The added slash lets a folder match its own entry: with "/a/b/" excluded, "/a/b" becomes
    // "/a/b/" and matches, while "/a/bc" becomes "/a/bc/" and does not.
    path.Append("/");
    for (const TString& excluded : _excludedPaths)
        if (path.BeginsWith(excluded)) return true;
    return false;
}

void RVBrowseBySizeContainerController::openSelection() {
    RV_TBrowserViewController* browser = browserViewController();
    if (!browser) return;
    const TRENodeVector nodes = browser->commandTarget(QOSel("cmdOpen:"));
    // Each node is opened on its own; one that yields no file URL is skipped and the rest still
    // open.
    for (const TRENode& node : nodes)
        if (TQORef<QOURL> url = node.FilePathURL()) QOWorkspace::sharedWorkspace()->openURL(url.get());
}

void RVBrowseBySizeContainerController::cmdShowInRovan(QOObject* sender) {
    (void)sender;
    RV_TBrowserViewController* browser = browserViewController();
    if (!browser) return;
    const TRENodeVector nodes = browser->commandTarget(QOSel("cmdShowInRovan:"));
    TQORef<QOMutableArray> urls = nodes.ArrayOfURLs();
    // All targets go in one request, unlike openSelection, which makes one call per node.
    QOWorkspace::sharedWorkspace()->activateFileViewerSelectingURLs(urls.get());
}

RV_TNodeViewSettings* RVBrowseBySizeContainerController::nodeViewSettings() const {
    if (_fixedViewSettings) return _fixedViewSettings.get();
    // A node of its own, so that the settings are never stored with a real folder.
    const TRENode empty = TCustomNode::MakeInstance<TEmptyCustomNode>().first;
    RV_TNodeViewSettings* settings = RV_TNodeViewSettings::settingsForNode(empty);
    // The base class's settings are returned but not cached, so the next call tries again.
    if (!settings) return RV_TBrowserContainerController::nodeViewSettings();
    // The refreshing flag stays raised while the values are written, then goes back to what it
    // was, so a refresh already under way is not marked as finished.
    const bool wasRefreshing = settings->refreshing();
    settings->setRefreshing(true);
    settings->setSortBy('logs');
    settings->setGroupBy(0);
    settings->setListViewIconSize(16);
    settings->setListViewTextSize(13);
    settings->setListViewShowDateModified(false);
    settings->setListViewShowDateCreated(false);
    settings->setListViewShowDateLastOpened(false);
    settings->setListViewShowDateAdded(false);
    settings->setListViewShowSize(true);
    settings->setListViewShowKind(false);
    settings->setListViewShowVersion(false);
    settings->setListViewShowComments(false);
    settings->setListViewShowLabel(false);
    settings->setListViewShowNimbraStatus(false);
    settings->setListViewUseRelativeDates(true);
    settings->setListViewCalculateAllSizes(true);
    // The list keeps its own sort column and direction beside the general sort key above;
    // descending order puts the largest first.
    settings->setListViewSortColumn('logs');
    settings->setListViewSortOrderAscending(false);
    settings->setColumnViewTextSize(13);
    settings->setColumnViewPreferredColumnWidth(275);
    settings->setColumnViewShowIcons(true);
    settings->setColumnViewShowIconPreview(true);
    settings->setColumnViewShowPreviewColumn(true);
    settings->setColumnViewArrangeBy(5);
    settings->setRefreshing(wasRefreshing);
    // The cache holds a reference, so later calls return this same object. It is mutable because
    // this getter is const.
    _fixedViewSettings = TQORef<RV_TNodeViewSettings>(settings);
    return settings;
}
