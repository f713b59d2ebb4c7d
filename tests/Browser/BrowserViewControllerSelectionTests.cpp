// The browser view controller's pending selection and rename: requests kept until their items
// are listed, the edit started once they all are, what drops a request, the cloud drive's
// libraries, type-select's candidates and the selection after a task.
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/NimbraFolderTypes.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOEvent.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;
using rovantest::SpinMainRunLoopUntil;

namespace {

// The view lists exactly the nodes the test says; selecting, deselecting, editing and reports
// are recorded.
class PendingSelectionController : public TestBrowserViewController {
    QO_CLASS(PendingSelectionController, TestBrowserViewController)
public:
    // Answers from fListed alone, so listing a node gives it no row index, and filling fRows does
    // not make a node count as listed.
    bool containsNode(const TRENode& node) const override { return fListed.count(node) != 0; }
    // An index outside fRows yields an empty node. The sign is tested before the cast, since a
    // negative index turned into size_t would become a huge one.
    TRENode nodeAtIndex(int64_t index) const override {
        return index >= 0 && static_cast<size_t>(index) < fRows.size() ? fRows[static_cast<size_t>(index)]
                                                                       : TRENode();
    }
    bool nodeIsSelected(const TRENode& node) const override {
        return std::find(fSelection.begin(), fSelection.end(), node) != fSelection.end();
    }
    // The new nodes replace fSelection even when extend is true; the flag is only recorded, so a
    // test that cares about extending must look at fExtends.
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override {
        fSelectCalls.push_back(nodes);
        fExtends.push_back(extend);
        fSelection = nodes;
        fEvents.push_back("select");
    }
    // Counted but not logged in fEvents, so a deselection leaves no trace in the order checks.
    void deselectAllNodes() override {
        ++fDeselects;
        fSelection.clear();
    }
    // No editor is opened: the request is recorded and reported as started. The operation is kept
    // as a bare pointer, so the test has to hold its own reference while it compares.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override {
        fEdits.emplace_back(node, renameOp);
        fEvents.push_back("edit");
        return true;
    }
    // Logged before the base runs, and the base still runs, so the override watches the report
    // without swallowing it.
    void selectionChanged() override {
        fEvents.push_back("changed");
        TestBrowserViewController::selectionChanged();
    }

    // Only adds to what is listed and triggers no selection attempt; a test calls
    // attemptToSelectPendingNodes itself to play the arrival of new items.
    void List(std::initializer_list<TRENode> nodes) {
        for (const TRENode& node : nodes)
            fListed.insert(node);
    }

    std::unordered_set<TRENode> fListed;
    TRENodeVector fRows;
    // One entry for each selection call, in step with fExtends: entry i of both belongs to the
    // same call.
    std::vector<TRENodeVector> fSelectCalls;
    std::vector<bool> fExtends;
    int fDeselects = 0;
    std::vector<std::pair<TRENode, RV_TRenameOperation*>> fEdits;
    // One log shared by selecting, editing and reporting, because their relative order cannot be
    // told from the separate records.
    std::vector<std::string> fEvents;
};

QO_DEFINE_CLASS(PendingSelectionController, TestBrowserViewController)
QO_END_CLASS

class PendingSelectionTest : public ::testing::Test {
protected:
    // The counted set-up comes before the first controller is made and is balanced by
    // finalizeCounted at the end of TearDown.
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        fFolder = nodetest::NodeAt(fRoot);
        a = File("A");
        b = File("B");
        c = File("C");
        NewController();
    }
    void TearDown() override {
        // Goes through fControllers rather than fController, because a test that loops over cases
        // replaces the current controller and the earlier ones need tearing down too. The data
        // source is passed as null here: the controllers may share it, so it is torn down once,
        // after them.
        for (auto& controller : fControllers)
            bvctest::TearDown(controller.get(), nullptr);
        fControllers.clear();
        if (fDataSource) fDataSource->aboutToTearDown();
        rovantest::DrainMainRunLoop();
        // The hooks and the library mapping are set outside the fixture's own objects, so they are
        // put back to empty here or the next test in the process would inherit them.
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        SetCloudLibraryContainerForTesting(TRENode(), TRENode());
        RVRovanViewGutsController::finalizeCounted();
    }
    // A new controller of the folder in a new container; it becomes fController.
    void NewController() {
        // Containers outlive their controllers, as they do when they tear them down.
        fContainer = MakeContainer(fFolder);
        fContainers.push_back(fContainer);
        // AdoptQORef takes over the reference that new and init produced, without adding one. The
        // cast is needed because the initializer is declared on a base class.
        auto* made = new PendingSelectionController;
        fController = AdoptQORef(static_cast<PendingSelectionController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({fFolder}, nullptr,
                                                                                fContainer.get())));
        (void)fController->view();
        fControllers.push_back(fController);
    }
    TRENode File(const char* name) { return nodetest::NodeAt(fDir.file(name)); }
    // Reads the whole request without consuming it, so a test may ask repeatedly between attempts.
    TRENodeVector Pending() { return fController->pendingNodesToSelectUpTo(kUnlimitedNodeCount); }

    // Members are destroyed in reverse order: the controllers go before the containers they were
    // given, and the pool, declared first, goes last.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder, a, b, c;
    TQORef<TestContainer> fContainer;
    std::vector<TQORef<TestContainer>> fContainers;
    TQORef<PendingSelectionController> fController;
    std::vector<TQORef<PendingSelectionController>> fControllers;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
};

TEST_F(PendingSelectionTest, APartlyListedRequestSelectsWhatIsThereAndStaysWholeUntilTheRestArrives) {
    PendingSelectionController* controller = fController.get();
    controller->List({a});
    controller->selectNodesNowOrLater({a, b});
    ASSERT_EQ(controller->fSelectCalls.size(), 1u);
    EXPECT_EQ(controller->fSelectCalls[0], (TRENodeVector{a}));
    EXPECT_EQ(controller->fExtends[0], false);
    EXPECT_EQ(Pending(), (TRENodeVector{a, b})); // A included, so both are selected together later
    // The limit cuts from the front of the request: 1 out of {A, B} leaves {A}.
    EXPECT_EQ(controller->pendingNodesToSelectUpTo(1), (TRENodeVector{a}));
    EXPECT_EQ(fContainer->notices.browserSelectionChanged, 0); // not reported while partial

    // Nothing new listed: A is selected again and the request still kept whole.
    controller->attemptToSelectPendingNodes();
    EXPECT_EQ(controller->fSelectCalls.back(), (TRENodeVector{a}));
    EXPECT_EQ(Pending(), (TRENodeVector{a, b}));

    controller->List({b});
    // Earlier attempts may have left reveals behind; clearing both records makes the two entries
    // below belong to the complete attempt alone.
    controller->fRevealed.clear();
    controller->fRevealSelects.clear();
    controller->attemptToSelectPendingNodes();
    EXPECT_EQ(controller->fSelectCalls.back(), (TRENodeVector{a, b}));
    // Both ends of the selection are revealed, neither selected by the reveal.
    ASSERT_EQ(controller->fRevealed.size(), 2u);
    EXPECT_EQ(controller->fRevealed[0], (TRENodeVector{a}));
    EXPECT_EQ(controller->fRevealed[1], (TRENodeVector{b}));
    EXPECT_EQ(controller->fRevealSelects, (std::vector<bool>{false, false}));
    EXPECT_FALSE(controller->hasPendingNodesToSelect());
    // One report for three attempts: the two partial ones added nothing, the complete one added
    // this.
    EXPECT_EQ(fContainer->notices.browserSelectionChanged, 1);
    EXPECT_TRUE(controller->fEdits.empty());
}

TEST_F(PendingSelectionTest, RequestsByTheirOutcome) {
    // Nodes are given as indexes because the table is built before the nodes can be named in it;
    // pick turns them into nodes for the current case.
    struct Case {
        const char* what;
        std::vector<int> listed;  // 0 the target, 1 A, 2 B
        std::vector<int> request; // likewise
        std::vector<int> selected;
        bool selectCalled;
        int deselects;
        bool reported;
    } cases[] = {
        {"the target alone is revealed, the selection kept", {0}, {0}, {}, false, 0, true},
        {"the target with another item is selected", {0, 1}, {0, 1}, {0, 1}, true, 0, true},
        {"an empty request deselects everything", {1}, {}, {}, false, 1, false},
        {"nothing listed selects nothing", {}, {1}, {}, false, 0, false},
    };
    for (const Case& k : cases) {
        // A fresh controller and container for each case, so that the call records and the notice
        // count start from zero.
        NewController();
        const TRENode nodes[] = {fFolder, a, b};
        // Looks the indexes up in nodes, whose order must match the numbering in Case: {0, 1}
        // becomes the folder and A.
        auto pick = [&](const std::vector<int>& indexes) {
            TRENodeVector picked;
            for (int i : indexes)
                picked.push_back(nodes[i]);
            return picked;
        };
        PendingSelectionController* controller = fController.get();
        // No case lists B (index 2), so the earlier request for B below selects nothing and does
        // not disturb the counts that follow.
        for (const TRENode& node : pick(k.listed))
            controller->fListed.insert(node);
        // An earlier request of B is dropped by an empty one and replaced by any other.
        controller->selectNodesNowOrLater({b});
        const TRENodeVector request = pick(k.request);
        controller->_selectNodesNowOrLaterDetails_startEditing_renameOp(request, false, nullptr);
        EXPECT_EQ(!controller->fSelectCalls.empty(), k.selectCalled) << k.what;
        if (k.selectCalled) {
            EXPECT_EQ(controller->fSelectCalls.back(), pick(k.selected)) << k.what;
        }
        EXPECT_EQ(controller->fDeselects, k.deselects) << k.what;
        EXPECT_EQ(fContainer->notices.browserSelectionChanged, k.reported ? 1 : 0) << k.what;
        // For the request {0, 1} the first reveal must hold the folder alone, not both nodes. With
        // an empty request or nothing listed there is no first node to reveal, so the check is
        // skipped.
        if (!request.empty() && !k.listed.empty()) {
            ASSERT_FALSE(controller->fRevealed.empty()) << k.what;
            EXPECT_EQ(controller->fRevealed.front(), (TRENodeVector{request.front()})) << k.what;
        }
        // True only for the last case, where A is requested and nothing is listed, leaving {A}
        // pending. In the others the expected list is empty, which also shows that the earlier
        // request for B is gone.
        const bool keptPending = !request.empty() && k.listed.empty();
        EXPECT_EQ(Pending(), keptPending ? request : TRENodeVector{}) << k.what;
    }
}

TEST_F(PendingSelectionTest, AUserSelectionChangeDropsARequestUnlessAnAnimationSuspendsIt) {
    PendingSelectionController* controller = fController.get();
    // A is not listed yet, so the request has to wait and there is something for the user's change
    // to drop.
    controller->selectNodesNowOrLater({a});
    controller->selectionChangedByUserAction(true);
    EXPECT_FALSE(controller->hasPendingNodesToSelect());

    // During a suspended animation the request is stored untried and survives the click.
    controller->List({a});
    controller->suspendPendingNodeSelectionDuringAnimation();
    // A is listed by now, so it is the suspension, not a missing item, that holds the selection
    // back.
    controller->selectNodesNowOrLater({a});
    EXPECT_TRUE(controller->fSelectCalls.empty());
    controller->selectionChangedByUserAction(true);
    EXPECT_EQ(Pending(), (TRENodeVector{a}));
    // A change the program made never drops it.
    controller->selectionChangedByUserAction(false);
    EXPECT_EQ(Pending(), (TRENodeVector{a}));
    // The attempt after the animation selects it and ends the suspension.
    controller->attemptToSelectPendingNodes();
    ASSERT_EQ(controller->fSelectCalls.size(), 1u);
    EXPECT_FALSE(controller->hasPendingNodesToSelect());
    // B is unlisted and so stays pending; that the user's change drops it again shows the
    // suspension did not outlast the attempt.
    controller->selectNodesNowOrLater({b});
    controller->selectionChangedByUserAction(true);
    EXPECT_FALSE(controller->hasPendingNodesToSelect());
    // Each report reached the container.
    EXPECT_EQ(fContainer->notices.browserSelectionChanged, 5);
}

TEST_F(PendingSelectionTest, TheEditorStartsOnlyOnceTheNodeIsListedAndAfterItIsSelected) {
    PendingSelectionController* controller = fController.get();
    TQORef<RV_TRenameOperation> renameOp = AdoptQORef((new RV_TRenameOperation)->init());
    // The answer is already true although A is unlisted and no editor has started; the result says
    // nothing about whether editing began.
    EXPECT_TRUE(controller->startEditingNodeNowOrLater_renameOp(a, renameOp.get()));
    EXPECT_TRUE(controller->fEdits.empty());
    EXPECT_EQ(Pending(), (TRENodeVector{a}));

    controller->List({a});
    // Empties the log so that the sequence checked below starts with this attempt.
    controller->fEvents.clear();
    controller->attemptToSelectPendingNodes();
    ASSERT_EQ(controller->fEdits.size(), 1u);
    EXPECT_EQ(controller->fEdits[0].first, a);
    EXPECT_EQ(controller->fEdits[0].second, renameOp.get());
    // The node is selected before its editor starts, and the change is reported last, after the
    // edit.
    EXPECT_EQ(controller->fEvents, (std::vector<std::string>{"select", "edit", "changed"}));
    EXPECT_FALSE(controller->hasPendingNodesToSelect());
    // The answer is YES whatever happens, also for a node listed already.
    EXPECT_TRUE(controller->startEditingNodeNowOrLater_renameOp(a, nullptr));
    EXPECT_EQ(controller->fEdits.size(), 2u);
}

TEST_F(PendingSelectionTest, APartlyListedEditRequestKeepsItsEditAndOperationForLater) {
    PendingSelectionController* controller = fController.get();
    TQORef<RV_TRenameOperation> renameOp = AdoptQORef((new RV_TRenameOperation)->init());
    controller->List({a});
    controller->setPendingNodesToSelect_startEditing_renameOp({a, b}, true, renameOp.get());
    controller->attemptToSelectPendingNodes();
    // A, the node to edit, is listed and could be edited now; the edit still waits because B is
    // missing.
    EXPECT_TRUE(controller->fEdits.empty());
    controller->List({b});
    controller->attemptToSelectPendingNodes();
    ASSERT_EQ(controller->fEdits.size(), 1u);
    // With two nodes requested, only the first one, A, gets an editor, and it gets the operation
    // stored with the request.
    EXPECT_EQ(controller->fEdits[0].first, a);
    EXPECT_EQ(controller->fEdits[0].second, renameOp.get());
}

// What the cloud drive's hooks name: the live drive node and one library's container node.
TRENode sLiveDrive;
// Reads sLiveDrive at the time of the call, so the loop in the test can change the live drive
// without installing the hooks again.
bool IsTheLiveDrive(const TRENode& node) {
    return node == sLiveDrive;
}

TEST_F(PendingSelectionTest, InTheLiveCloudDriveALibraryRootIsLookedForAsItsContainerNode) {
    const TRENode libraryRoot = a, libraryContainer = c;
    // Plain files serve here: A is mapped as the library's root and C as its container node.
    SetCloudLibraryContainerForTesting(libraryRoot, libraryContainer);
    RVStandardViewSettingsSeams::NimbraTestHooks hooks;
    hooks.isLiveNode = &IsTheLiveDrive;
    RVStandardViewSettingsSeams::SetNimbraTestHooks(hooks);
    for (bool live : {false, true}) {
        NewController();
        // In the second pass the shown folder itself is the live drive; in the first no real node
        // matches the hook.
        sLiveDrive = live ? fFolder : TRENode();
        PendingSelectionController* controller = fController.get();
        controller->List({libraryContainer});
        controller->selectNodesNowOrLater({libraryRoot, b});
        // Only C is listed. Outside the live drive the request stays {A, B} and nothing can be
        // selected; inside it becomes {C, B}, and C is selected at once while B is awaited.
        const TRENode expected = live ? libraryContainer : libraryRoot;
        EXPECT_EQ(Pending(), (TRENodeVector{expected, b})) << live;
        EXPECT_EQ(controller->fSelectCalls.size(), live ? 1u : 0u) << live;
        if (live) {
            EXPECT_EQ(controller->fSelectCalls[0], (TRENodeVector{libraryContainer}));
        }
    }
    // TearDown does not touch this global, so it is emptied here; otherwise it would keep the
    // folder's node beyond the test.
    sLiveDrive = TRENode();
}

TEST_F(PendingSelectionTest, TheNodesToRestoreAreTheSelectionOrTheTargetAlone) {
    PendingSelectionController* controller = fController.get();
    EXPECT_EQ(controller->nodesToRestore(), (TRENodeVector{fFolder}));
    // B before A on purpose: the selection must come back in its own order, not sorted.
    controller->fSelection = {b, a};
    EXPECT_EQ(controller->nodesToRestore(), (TRENodeVector{b, a}));
}

TEST_F(PendingSelectionTest, ACloudStatusChangeOfASelectedNodeReportsTheSelectionAgain) {
    PendingSelectionController* controller = fController.get();
    controller->fSelection = {a};
    controller->selectNodesNowOrLater({c}); // not listed: pending
    // B is not selected, so its change neither reports nor disturbs the pending request for C.
    controller->ubiquityStatusChange(b);
    EXPECT_EQ(fContainer->notices.browserSelectionChanged, 0);
    EXPECT_TRUE(controller->hasPendingNodesToSelect());
    controller->ubiquityStatusChange(a);
    EXPECT_EQ(fContainer->notices.browserSelectionChanged, 1);
    EXPECT_FALSE(controller->hasPendingNodesToSelect()); // reported as the user's change
}

TEST_F(PendingSelectionTest, TypeSelectAsksTheContainerOnlyAfterTheBaseSaysYes) {
    struct Case {
        const char* characters;
        std::optional<bool> container;
        bool expected;
    } cases[] = {
        {" ", true, false}, // a space without search text: the base says NO
        {"r", true, true},
        {"r", false, false},
    };
    for (const Case& k : cases) {
        // The controller stays the same through the cases; only the container's answer changes.
        // The first case answers true and still expects false, so the container cannot overrule a
        // NO from the base, while the two "r" cases show that it can overrule a YES.
        fContainer->answers.shouldTypeSelect = k.container;
        QOString* text = QOString::stringWithUTF8String(k.characters);
        QOEvent* event = QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, QOMakePoint(0, 0), 0, 0, 0, nullptr, text, text, false, 0);
        EXPECT_EQ(fController->shouldTypeSelectForEvent_withCurrentSearchString(event, QOSTR("")), k.expected)
            << k.characters;
    }
}

TEST_F(PendingSelectionTest, NodesFromAnIndexSetComeInAscendingOrderUpToTheLimit) {
    PendingSelectionController* controller = fController.get();
    controller->fRows = {a, b, c};
    QOMutableIndexSet* indexes = QOMutableIndexSet::indexSet();
    // Added as 2, then 0, so that the result {A, C} can only come from index order, not from the
    // order of adding.
    indexes->addIndex(2);
    indexes->addIndex(0);
    // Starts with an unrelated node to show that the call replaces the vector's contents instead
    // of appending; the second call likewise cuts two nodes down to one.
    TRENodeVector nodes{fFolder};
    controller->getNodes_fromIndexSet_upTo(nodes, indexes, kUnlimitedNodeCount);
    EXPECT_EQ(nodes, (TRENodeVector{a, c}));
    controller->getNodes_fromIndexSet_upTo(nodes, indexes, 1);
    EXPECT_EQ(nodes, (TRENodeVector{a}));
}

TEST_F(PendingSelectionTest, TypeSelectCandidatesAreTheTargetsSortedChildrenAndATaskSelectsAfterTheFlush) {
    // Kept in the fixture so that TearDown ends it after the controllers, also when an assertion
    // leaves the test early.
    fDataSource = MakeDataSource('dnam');
    PendingSelectionController* controller = fController.get();
    controller->setDataSource(fDataSource.get());
    controller->openTarget();
    // The folder is listed asynchronously, so the run loop is spun until all three children have
    // arrived before their order is compared.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return controller->typeSelectCandidateNodes().size() == 3; }));
    EXPECT_EQ(controller->typeSelectCandidateNodes(), (TRENodeVector{a, b, c}));

    // The completion runs once the data source has applied what is pending, then selects.
    controller->List({b});
    controller->selectNodesForTask_startEditing({b}, false);
    // B is listed already, yet nothing is selected on return: the selection waits for the flush,
    // which needs the run loop.
    EXPECT_TRUE(controller->fSelectCalls.empty());
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return !controller->fSelectCalls.empty(); }));
    EXPECT_EQ(controller->fSelectCalls[0], (TRENodeVector{b}));

    // An empty task selects nothing, and a controller torn down meanwhile is left alone.
    controller->selectNodesForTask_startEditing({}, false);
    controller->selectNodesForTask_startEditing({a}, false);
    // Closed and torn down without spinning the run loop in between, so the task for A is still
    // outstanding at this point.
    controller->closeTarget();
    controller->aboutToTearDown();
    bool flushed = false;
    // Requested after the task for A, so waiting for the marker gives that task's completion its
    // turn before the count is checked.
    rstd::unique_function<void()> marker([&flushed] { flushed = true; });
    fDataSource->flushPendingEvents(&marker);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return flushed; }));
    // The one call is the earlier selection of B.
    EXPECT_EQ(controller->fSelectCalls.size(), 1u);
}

} // namespace
