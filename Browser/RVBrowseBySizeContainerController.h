// The browse-by-size view's browser: a container with fixed view settings (sorted by size,
// largest first, sizes shown and computed for folders), no sidebar splitter, no accessory views,
// no renaming or duplicating, opening and revealing through the platform workspace, and the
// excluded folders dimmed. Its view settings belong to an empty custom node of its own, so no real
// folder's stored settings ever change. Main thread only.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Shared/TString.h"

#include <vector>

class RVBrowseBySizeContainerController : public RV_TBrowserContainerController {
    QO_CLASS(RVBrowseBySizeContainerController, RV_TBrowserContainerController)
public:
    void commonFinishInitialization(QODictionary* state) override;
    void configureAccessoryViews(QODictionary* state) override { (void)state; }
    bool shouldShowSidebarSplitter() const override { return false; }
    bool canBrowseNode(const TRENode& node) const override {
        (void)node;
        return true;
    }
    bool canDuplicateItems() const override { return false; }
    bool canRenameItems() const override { return false; }
    bool canMoveItemsToTrash() const override { return true; }
    bool optivShouldShowOpenButtonForNode(const TRENode& node) const override {
        (void)node;
        return true;
    }
    bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event, QOString* searchString);
    bool urlIsDimmed(QOURL* url) const override {
        (void)url;
        return false;
    }
    bool panelDisableNode(const TRENode& node) const override {
        (void)node;
        return false;
    }
    bool allowsBrowsingPackages() const override { return false; }
    bool canSelectNode(const TRENode& node) const override {
        (void)node;
        return true;
    }
    bool allowsMultipleSelection() const override { return true; }
    bool canClickDimmedNodes() const override { return false; }
    void clickedOnDisabledNode(const TRENode& node) override { (void)node; }
    void openLocation_origin(const TRENode& location, const TString& origin) override;
    // The excluded items.
    bool nodeIsDimmed(const TRENode& node) const override { return nodeIsExcluded(node); }

    // The excluded folders' paths, each ending in "/" (the guts controller adds a missing one).
    void setExcludedPaths(const std::vector<TString>& paths) { _excludedPaths = paths; }
    const std::vector<TString>& excludedPaths() const { return _excludedPaths; }
    // Whether the node's path with a "/" after it begins with one of the excluded paths: an
    // excluded folder and everything inside it, never a sibling whose name merely begins alike.
    bool nodeIsExcluded(const TRENode& node) const;

    // Opens each target of the open command with the platform workspace.
    void openSelection() override;
    // Reveals the command's target nodes in the file manager.
    void cmdShowInRovan(QOObject* sender);

    RV_TNodeViewSettings* nodeViewSettings() const override;

private:
    std::vector<TString> _excludedPaths;
    mutable TQORef<RV_TNodeViewSettings> _fixedViewSettings;
};
