/*
 * Answers a browser view controller's questions from values a test sets, and records the notices
 * it sends. Each question reads the answers struct afresh on every call; where an optional or a
 * function there is unset, the base pane's own method decides. The target path, the target and the
 * view settings have no such fallback. Notices are counted or appended in the notices struct and
 * stop there, except setTargetIsPopulated, which also goes on to the base.
 */
#include "support/TestBrowserContainerController.h"

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"

namespace rovantest {

QO_DEFINE_CLASS(TestBrowserContainerController, RV_TBrowserContainerController)
QO_END_CLASS

TQORef<TestBrowserContainerController> MakeTestContainer() {
    // AdoptQORef takes over the reference that comes from new and init(), so the caller's holder
    // owns the container. The cast restores the concrete type, through which a test reaches
    // answers and notices.
    return AdoptQORef(
        static_cast<TestBrowserContainerController*>((new TestBrowserContainerController)->init()));
}

TRENodeVector TestBrowserContainerController::targetPath() const {
    return answers.targetPath;
}

TRENode TestBrowserContainerController::target() const {
    // The target is derived from the path, so the two cannot disagree: a path of A, B, C gives C.
    // The empty check comes first because back() on an empty vector is undefined.
    return answers.targetPath.empty() ? TRENode() : answers.targetPath.back();
}

RV_TNodeViewSettings* TestBrowserContainerController::viewSettings() const {
    return answers.viewSettings.get();
}

TGroupBy TestBrowserContainerController::groupBy() const {
    // value_or takes its argument already evaluated, so the base method runs even when an answer
    // is set; only its result is dropped.
    return answers.groupBy.value_or(RV_TBrowserContainerController::groupBy());
}

TString TestBrowserContainerController::searchFieldText() const {
    return answers.searchFieldText.value_or(RV_TBrowserContainerController::searchFieldText());
}

// The one name serves as the method, the Answers field and the base method, so a field must be
// spelled exactly like its question. It fits only const questions that return bool and take no
// arguments.
#define ROVAN_TEST_ANSWER(name)                                                                              \
    bool TestBrowserContainerController::name() const {                                                      \
        return answers.name.value_or(RV_TBrowserContainerController::name());                                \
    }
ROVAN_TEST_ANSWER(inBrowseMode)
ROVAN_TEST_ANSWER(browserViewHasFocus)
ROVAN_TEST_ANSWER(isBackupBrowser)
ROVAN_TEST_ANSWER(isSnapshotImageBrowser)
ROVAN_TEST_ANSWER(isDesktop)
ROVAN_TEST_ANSWER(isNimbra)
ROVAN_TEST_ANSWER(downloadsUbiquitousContents)
ROVAN_TEST_ANSWER(allowsBrowsingPackages)
ROVAN_TEST_ANSWER(allowsMultipleSelection)
ROVAN_TEST_ANSWER(canClickDimmedNodes)
ROVAN_TEST_ANSWER(canShare)
ROVAN_TEST_ANSWER(canDuplicateItems)
ROVAN_TEST_ANSWER(canRenameItems)
ROVAN_TEST_ANSWER(canMoveItemsToTrash)
ROVAN_TEST_ANSWER(allowsNewDocumentButton)
#undef ROVAN_TEST_ANSWER

bool TestBrowserContainerController::nodeIsInNimbra_allowQueryHits(const TRENode& node,
                                                                   bool allowQueryHits) const {
    // The test's function sees the node alone; allowQueryHits reaches only the base. Unlike
    // value_or, the conditional runs just one of the two.
    return answers.nodeIsInNimbra
               ? answers.nodeIsInNimbra(node)
               : RV_TBrowserContainerController::nodeIsInNimbra_allowQueryHits(node, allowQueryHits);
}

bool TestBrowserContainerController::isTheNimbraNode(const TRENode& node) const {
    return answers.isTheNimbraNode ? answers.isTheNimbraNode(node)
                                   : RV_TBrowserContainerController::isTheNimbraNode(node);
}

bool TestBrowserContainerController::nodeIsDimmed(const TRENode& node) const {
    return answers.nodeIsDimmed ? answers.nodeIsDimmed(node)
                                : RV_TBrowserContainerController::nodeIsDimmed(node);
}

bool TestBrowserContainerController::canBrowseNode(const TRENode& node) const {
    return answers.canBrowseNode ? answers.canBrowseNode(node)
                                 : RV_TBrowserContainerController::canBrowseNode(node);
}

bool TestBrowserContainerController::canSelectNode(const TRENode& node) const {
    return answers.canSelectNode ? answers.canSelectNode(node)
                                 : RV_TBrowserContainerController::canSelectNode(node);
}

bool TestBrowserContainerController::shouldTypeSelectForEvent_withCurrentSearchString(
    QOEvent* event, QOString* searchString) const {
    // Written out by hand because the question takes arguments and its field has a shorter name. A
    // set answer holds for every event and search string.
    return answers.shouldTypeSelect.value_or(
        RV_TBrowserContainerController::shouldTypeSelectForEvent_withCurrentSearchString(event,
                                                                                         searchString));
}

bool TestBrowserContainerController::shouldSortInIncreasingOrderForSortBy(TSortBy sortBy) const {
    return answers.sortInIncreasingOrder
               ? answers.sortInIncreasingOrder(sortBy)
               : RV_TBrowserContainerController::shouldSortInIncreasingOrderForSortBy(sortBy);
}

bool TestBrowserContainerController::shouldSortFoldersFirstForSortBy_groupBy(TSortBy sortBy,
                                                                             TGroupBy groupBy) const {
    return answers.sortFoldersFirst
               ? answers.sortFoldersFirst(sortBy, groupBy)
               : RV_TBrowserContainerController::shouldSortFoldersFirstForSortBy_groupBy(sortBy, groupBy);
}

void TestBrowserContainerController::browserSelectionChanged() {
    // Only counted: the base is not called, so nothing the base would do on a selection change
    // happens here.
    ++notices.browserSelectionChanged;
}

void TestBrowserContainerController::viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) {
    // Builds the holder in place from the raw pointer, so a test can read the changes after the
    // call has returned.
    notices.viewDidSyncToDataSource.emplace_back(changes);
}

void TestBrowserContainerController::viewDidFullyPopulate() {
    ++notices.viewDidFullyPopulate;
}

void TestBrowserContainerController::prefetchEnableStates(const TRENodeVector& nodes) {
    // Each call stays a separate entry: calls with two and then three nodes leave two vectors, of
    // sizes 2 and 3, not one of five.
    notices.prefetchEnableStates.push_back(nodes);
}

void TestBrowserContainerController::clickedOnDisabledNode(const TRENode& node) {
    notices.clickedOnDisabledNode.push_back(node);
}

void TestBrowserContainerController::openSelection() {
    ++notices.openSelection;
}

void TestBrowserContainerController::openOptivNode(const TRENode& node) {
    notices.openOptivNode.push_back(node);
}

void TestBrowserContainerController::cmdBack(QOObject*) {
    ++notices.cmdBack;
}

void TestBrowserContainerController::cmdForward(QOObject*) {
    ++notices.cmdForward;
}

void TestBrowserContainerController::searchDidBeginWithScopes_selectedScopeIndex(
    const std::vector<TString>& scopes, int64_t index) {
    notices.searchDidBegin.emplace_back(scopes, index);
}

void TestBrowserContainerController::setTargetIsPopulated(bool populated) {
    notices.setTargetIsPopulated.push_back(populated);
    // The base must hear this one too, as its own state may depend on it; the record is made
    // first, so it is there while the base runs.
    RV_TBrowserContainerController::setTargetIsPopulated(populated);
}

} // namespace rovantest
