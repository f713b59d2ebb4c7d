// A browser container for tests: every question answers what the test sets (the base pane's
// answer until then) and every notice is recorded. Browser view controllers under test hold it
// as their container.
//
//     TQORef<rovantest::TestBrowserContainerController> container = rovantest::MakeTestContainer();
//     container->answers.isBackupBrowser = true;
//     controller->setContainerController(container.get());
#pragma once

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Shared/TRef.h"

#include <functional>
#include <optional>
#include <vector>

namespace rovantest {

// Both structs are plain public data, so a test may change an answer between two calls and the
// next call sees it. Nothing tells the view controller of such a change.
class TestBrowserContainerController : public RV_TBrowserContainerController {
    QO_CLASS(TestBrowserContainerController, RV_TBrowserContainerController)
public:
    // What the questions answer; an empty value or function keeps the base pane's answer.
    struct Answers {
        // The last node is the target. An empty path is itself an answer: target() then returns a
        // default-made TRENode, and the base is not asked.
        TRENodeVector targetPath;
        // Each has three states: unset asks the base, while true and false both override it.
        // Setting isDesktop to false therefore forces false even where the base would say true.
        std::optional<bool> isBackupBrowser, isSnapshotImageBrowser, isDesktop, isNimbra, inBrowseMode,
            browserViewHasFocus, allowsMultipleSelection, canClickDimmedNodes, allowsBrowsingPackages,
            canShare, canDuplicateItems, canRenameItems, canMoveItemsToTrash, downloadsUbiquitousContents,
            shouldTypeSelect;
        std::optional<bool> allowsNewDocumentButton;
        // Returned as it stands, so null here means viewSettings() returns null. Callers get a
        // bare pointer, and this reference is what keeps the object for them.
        TQORef<RV_TNodeViewSettings> viewSettings;
        std::optional<TGroupBy> groupBy;
        // A set but empty string still counts as an answer and hides the base's text.
        std::optional<TString> searchFieldText;
        // Called anew for each question, so it can answer differently per sort key or follow
        // variables it captures; what it captures by reference must outlive its use.
        std::function<bool(TSortBy)> sortInIncreasingOrder;
        std::function<bool(TSortBy, TGroupBy)> sortFoldersFirst;
        // Each is tested for being set before it is called, so leaving one empty is fine and
        // affects that question alone.
        std::function<bool(const TRENode&)> nodeIsDimmed, canSelectNode, canBrowseNode, nodeIsInNimbra,
            isTheNimbraNode;
    };
    // The notices heard, in order of arrival within each kind.
    struct Notices {
        // The counters and lists are separate, so the order between notices of different kinds is
        // not kept.
        int browserSelectionChanged = 0;
        std::vector<TQORef<RV_TBVDSChangedNotificationData>> viewDidSyncToDataSource;
        int viewDidFullyPopulate = 0;
        std::vector<TRENodeVector> prefetchEnableStates;
        // One flat list with one node per click, so the same node clicked twice appears twice.
        TRENodeVector clickedOnDisabledNode;
        int openSelection = 0;
        TRENodeVector openOptivNode;
        int cmdBack = 0;
        int cmdForward = 0;
        // The scopes offered, paired with the selected index exactly as passed; the index is not
        // checked against the number of scopes.
        std::vector<std::pair<std::vector<TString>, int64_t>> searchDidBegin;
        std::vector<bool> setTargetIsPopulated;
    };

    Answers answers;
    // Grows for the container's whole life, since no method here resets it. A test that checks one
    // step should compare with the earlier count or assign a fresh Notices first.
    Notices notices;

    TRENodeVector targetPath() const override;
    TRENode target() const override;
    // The pointer is borrowed from answers.viewSettings; replacing that answer may leave an
    // earlier result dangling.
    RV_TNodeViewSettings* viewSettings() const override;
    TGroupBy groupBy() const override;
    TString searchFieldText() const override;
    bool inBrowseMode() const override;
    bool browserViewHasFocus() const override;
    bool isBackupBrowser() const override;
    bool isSnapshotImageBrowser() const override;
    bool isDesktop() const override;
    bool isNimbra() const override;
    bool downloadsUbiquitousContents() const override;
    bool nodeIsInNimbra_allowQueryHits(const TRENode& node, bool allowQueryHits) const override;
    bool isTheNimbraNode(const TRENode& node) const override;
    bool nodeIsDimmed(const TRENode& node) const override;
    bool canBrowseNode(const TRENode& node) const override;
    bool allowsBrowsingPackages() const override;
    bool canSelectNode(const TRENode& node) const override;
    bool allowsMultipleSelection() const override;
    bool canClickDimmedNodes() const override;
    bool canShare() const override;
    bool canDuplicateItems() const override;
    bool canRenameItems() const override;
    bool canMoveItemsToTrash() const override;
    bool allowsNewDocumentButton() const override;
    bool shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                          QOString* searchString) const override;
    bool shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const override;
    bool shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy, TGroupBy groupBy) const override;

    void browserSelectionChanged() override;
    void viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) override;
    void viewDidFullyPopulate() override;
    void prefetchEnableStates(const TRENodeVector& nodes) override;
    void clickedOnDisabledNode(const TRENode& node) override;
    void openSelection() override;
    void openOptivNode(const TRENode& node) override;
    void cmdBack(QOObject* sender) override;
    void cmdForward(QOObject* sender) override;
    void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>& scopes,
                                                     int64_t index) override;
    // The one notice that is both recorded and passed to the base.
    void setTargetIsPopulated(bool populated) override;

protected:
    // Protected, so a container can be neither a local variable nor deleted directly from outside;
    // tests hold it through the reference from MakeTestContainer.
    ~TestBrowserContainerController() override = default;
};

// A new test container (owned by the holder).
TQORef<TestBrowserContainerController> MakeTestContainer();

} // namespace rovantest
