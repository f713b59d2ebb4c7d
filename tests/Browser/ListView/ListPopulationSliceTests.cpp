// The first population of a large folder goes into the list a slice per main run loop turn: the
// rows appear in order, the end state is the one of the whole list at once, and what happens
// meanwhile (a change, a reload, a tear-down, a selection waiting for its row, type-select) sees
// the rows applied so far.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/TTypeSelect.h"
#include "Platform/Object/QOString.h"
#include "Shared/TThread.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using rovantest::ListViewHost;
using Kind = rovantest::RecordingListView::Kind;

namespace {

// More rows than the first slice holds, so that the population takes several slices.
constexpr int kFiles = 5000;

std::string ItemName(int i) {
    char name[32];
    snprintf(name, sizeof name, "item %05d.txt", i);
    return name;
}

class ListPopulationSlices : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fFolderPath = fs::canonical(fDir.path()) / "many";
        fs::create_directory(fFolderPath);
        for (int i = 0; i < kFiles; ++i) Touch(ItemName(i));
        fFolder = nodetest::NodeAt(fFolderPath);
        ASSERT_TRUE(fFolder);
        fHost = std::make_unique<ListViewHost>(fFolder);
    }
    void TearDown() override {
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    // A new list on the folder, the last one gone as at the end of a test.
    void Reopen() {
        fHost.reset();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
        fHost = std::make_unique<ListViewHost>(fFolder);
    }
    void Touch(const std::string& name) const {
        const int fd = open((fFolderPath / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    rovantest::RVTestListViewController* Controller() const { return fHost->controller(); }
    rovantest::RecordingListView* Outline() const { return fHost->outline(); }
    TRENode Node(const std::string& name) const { return nodetest::NodeAt(fFolderPath / name); }
    size_t DataSourceCount() const {
        StQOReadLock lock(fHost->dataSource());
        return fHost->dataSource()->numberOfSortedChildrenForContainerNode(fFolder);
    }
    // The held change lists as one, one payload per container, which the data source's state
    // now accounts for.
    TDataSourceChangeList TakeHeld() {
        TDataSourceChangeBatch batch;
        for (const TDataSourceChangeList& list : Controller()->held)
            for (const TDataSourceChangeBatch& each : list)
                for (const auto& [container, payload] : each) {
                    TBVDSChangedPayload& into = batch[container];
                    into.addedNodes.insert(into.addedNodes.end(), payload.addedNodes.begin(),
                                           payload.addedNodes.end());
                    into.removedNodes.insert(into.removedNodes.end(), payload.removedNodes.begin(),
                                             payload.removedNodes.end());
                    into.isFullyPopulated = payload.isFullyPopulated;
                }
        Controller()->held.clear();
        Controller()->holdChanges = false;
        return {batch};
    }
    // Removes the items of these indexes from the folder with the list's changes held, and waits
    // until the data source has them out and is idle (false after the deadline); TakeHeld then
    // answers the removals.
    [[nodiscard]] bool RemoveItemsHeld(std::initializer_list<int> indexes) {
        Controller()->holdChanges = true;
        for (int index : indexes)
            fs::remove(fFolderPath / ItemName(index));
        const size_t left = size_t(kFiles) - indexes.size();
        const bool removed = ListViewHost::SpinUntil([&] {
            return !Controller()->held.empty() && DataSourceCount() == left && !fHost->dataSource()->isBusy();
        });
        if (removed) fHost->WaitIdle();
        return removed;
    }
    // The folder's whole first population, held back.
    TDataSourceChangeList HeldFirstPopulation() {
        Controller()->holdChanges = true;
        EXPECT_TRUE(fHost->OpenAndWait(60));
        return TakeHeld();
    }
    // Starts the sliced population with the slices held: the announcement takes no row in, the
    // first slice's turn is held like the others.
    void StartOpening() {
        const TDataSourceChangeList first = HeldFirstPopulation();
        Controller()->holdSlices = true;
        Outline()->ops.clear();
        Controller()->dataSourceChanged(first);
        ASSERT_TRUE(Controller()->populationOpeningPending());
        ASSERT_EQ(Rows(), 0u);
    }
    // As StartOpening, then the first slice's turn: only the first slice is in.
    void StartSliced() {
        StartOpening();
        Controller()->applyNextPopulationSlice();
        ASSERT_TRUE(Controller()->populationSlicesPending());
        ASSERT_FALSE(Controller()->populationOpeningPending());
    }
    // For a test run in both states: the first slice still waiting for its turn, or in (the folder
    // opened again for the latter).
    void StartIn(bool openingOnly) {
        if (openingOnly) {
            StartOpening();
            return;
        }
        Reopen();
        StartSliced();
    }
    // Applies the held slices until the population is in; answers how many it took.
    int FinishSlices() {
        int slices = 0;
        while (Controller()->populationSlicesPending() && slices < kFiles) {
            Controller()->applyNextPopulationSlice();
            ++slices;
        }
        return slices;
    }
    QOObject* HeaderItem() const { return ListViewItemForNode(Controller()->fakeHeaderRowNode()); }
    // The rows under the header row.
    size_t Rows() const { return size_t(std::max<QOInteger>(0, Outline()->numberOfRows() - 1)); }

    rovantest::TempDir fDir;
    fs::path fFolderPath;
    TRENode fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

// The slices insert the rows in order under the header row, each after the ones before; the
// outline's count check never disagrees (no reload), and the end state is the data source's.
TEST_F(ListPopulationSlices, RowsArriveInOrderAndEndAsTheWholeListWould) {
    StartSliced();
    const size_t firstSlice = Rows();
    ASSERT_GT(firstSlice, 0u);
    ASSERT_LT(firstSlice, size_t(kFiles));
    const TRENodeVector expected = fHost->ExpectedRowNodes();
    // A prefix of the final rows, and the counts the outline reads follow it.
    EXPECT_EQ(fHost->RowNodes(), TRENodeVector(expected.begin(), expected.begin() + 1 + firstSlice));
    EXPECT_EQ(Controller()->outlineView_numberOfChildrenOfItem(Outline(), HeaderItem()), QOInteger(firstSlice));
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");

    EXPECT_GT(FinishSlices(), 0);
    EXPECT_EQ(fHost->RowNodes(), expected);
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    // Each row holds the one item the controller keeps for its node.
    EXPECT_EQ(Controller()->itemObjectCountForTesting(), expected.size());
    for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row)
        ASSERT_EQ(Outline()->itemAtRow(row), Controller()->itemForNode(expected[size_t(row)])) << row;
    EXPECT_EQ(Controller()->outlineView_numberOfChildrenOfItem(Outline(), HeaderItem()), QOInteger(kFiles));
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadData).empty());
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadItem).empty());
    int64_t next = 0;
    for (const auto& op : Outline()->OpsOf(Kind::Insert)) {
        EXPECT_EQ(op.node, Controller()->fakeHeaderRowNode());
        ASSERT_FALSE(op.indexes.empty());
        EXPECT_EQ(op.indexes.front(), next);
        EXPECT_EQ(op.indexes.back(), next + int64_t(op.indexes.size()) - 1);
        next += int64_t(op.indexes.size());
    }
    EXPECT_EQ(next, kFiles);
}

// The data source's own lists as they came (its flags may ride in a batch of their own) start
// the slices too.
TEST_F(ListPopulationSlices, TheDataSourcesOwnListsStartTheSlices) {
    Controller()->holdChanges = true;
    ASSERT_TRUE(fHost->OpenAndWait(60));
    const std::vector<TDataSourceChangeList> lists = std::move(Controller()->held);
    Controller()->held.clear();
    Controller()->holdChanges = false;
    Controller()->holdSlices = true;
    bool sliced = false;
    for (const TDataSourceChangeList& list : lists) {
        Controller()->dataSourceChanged(list);
        sliced = sliced || Controller()->populationSlicesPending();
    }
    EXPECT_TRUE(sliced);
    FinishSlices();
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
}

// Unheld, the slices run on their own turns of the main run loop until the rows are in.
TEST_F(ListPopulationSlices, SlicesRunOnTheirOwnTurns) {
    StartSliced();
    Controller()->holdSlices = false;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !Controller()->populationSlicesPending(); }, 60));
    EXPECT_GT(Controller()->dueSlices, 0);
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
}

// Changes of rows that arrive meanwhile (a file gone among the rows in, one gone among those to
// come) take the rest of the population in first, then apply as to the whole list:
// the end state is the data source's, with no reload. Changed properties alone leave the slices
// going.
TEST_F(ListPopulationSlices, AChangeMidPopulationFoldsTheRestInThenApplies) {
    StartSliced();
    TDataSourceChangeBatch touched;
    touched[fFolder].changedProperties[Node(ItemName(1))] = {'logs'};
    Controller()->dataSourceChanged({touched});
    EXPECT_TRUE(Controller()->populationSlicesPending());
    ASSERT_TRUE(RemoveItemsHeld({10, kFiles - 10}));
    const TDataSourceChangeList changes = TakeHeld();
    Outline()->ops.clear();
    Controller()->dataSourceChanged(changes);
    EXPECT_FALSE(Controller()->populationSlicesPending());
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
    EXPECT_EQ(Rows(), size_t(kFiles - 2));
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadData).empty());
}

// Until the first slice's turn the list shows none of the rows, and its answers agree: no child
// counted, no type-select candidate, nothing selected by select-all, the mirror empty. The turn
// then takes the first slice, with the rest of the list that started the slices.
TEST_F(ListPopulationSlices, TheFirstSliceWaitsForItsOwnTurnWithTheListEmpty) {
    StartOpening();
    EXPECT_TRUE(Outline()->OpsOf(Kind::Insert).empty());
    EXPECT_EQ(Controller()->outlineView_numberOfChildrenOfItem(Outline(), HeaderItem()), 0);
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    EXPECT_TRUE(Controller()->typeSelectCandidateNodes().empty());
    Outline()->selectAll(nullptr);
    TRENodeVector selected;
    Controller()->getSelectedNodes(selected);
    EXPECT_TRUE(selected.empty());
    Controller()->holdSlices = false;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !Controller()->populationOpeningPending(); }, 60));
    const TRENodeVector expected = fHost->ExpectedRowNodes();
    const size_t in = Rows();
    ASSERT_GT(in, 0u);
    EXPECT_EQ(fHost->RowNodes(), TRENodeVector(expected.begin(), expected.begin() + 1 + in));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !Controller()->populationSlicesPending(); }, 60));
    EXPECT_EQ(fHost->RowNodes(), expected);
    EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
}

// A change list announced before the first slice's turn goes in after the list that started the
// slices, as it would have with the first slice in: changed properties take the first slice in
// and leave the rest going; a change of rows (files gone among the first slice's rows and the
// later ones) takes every row in, then applies. No stale row is left, no reload.
TEST_F(ListPopulationSlices, ChangesBeforeTheFirstSlicesTurnGoInAfterIt) {
    for (const bool rowsChange : {false, true}) {
        SCOPED_TRACE(rowsChange ? "rows changed" : "properties changed");
        if (rowsChange) Reopen();
        StartOpening();
        TDataSourceChangeList changes;
        if (rowsChange) {
            ASSERT_TRUE(RemoveItemsHeld({3, kFiles - 3}));
            // The slices' turns are held, so the first slice is still waiting.
            ASSERT_TRUE(Controller()->populationOpeningPending());
            changes = TakeHeld();
        } else {
            TDataSourceChangeBatch touched;
            touched[fFolder].changedProperties[Node(ItemName(1))] = {'logs'};
            changes = {touched};
        }
        Controller()->dataSourceChanged(changes);
        EXPECT_FALSE(Controller()->populationOpeningPending());
        // The first insertion is the first slice's, at the top.
        const auto inserts = Outline()->OpsOf(Kind::Insert);
        ASSERT_FALSE(inserts.empty());
        EXPECT_EQ(inserts.front().indexes.front(), 0);
        EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
        EXPECT_TRUE(Outline()->OpsOf(Kind::ReloadData).empty());
        if (!rowsChange) {
            EXPECT_TRUE(Controller()->populationSlicesPending());
            EXPECT_LT(Rows(), size_t(kFiles));
            FinishSlices();
        }
        EXPECT_FALSE(Controller()->populationSlicesPending());
        EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
        EXPECT_EQ(Rows(), size_t(rowsChange ? kFiles - 2 : kFiles));
        for (const TRENode& row : fHost->RowNodes()) ASSERT_TRUE(row);
    }
}

// A reload of the whole list mid-population, or before the first slice's turn, takes every row
// at once: no slice follows.
TEST_F(ListPopulationSlices, AReloadEndsTheSlices) {
    for (const bool openingOnly : {true, false}) {
        SCOPED_TRACE(openingOnly ? "before the first slice" : "after the first slice");
        StartIn(openingOnly);
        Outline()->reloadData();
        EXPECT_FALSE(Controller()->populationSlicesPending());
        EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
        Outline()->ops.clear();
        Controller()->holdSlices = false;
        rovantest::DrainMainRunLoop();
        EXPECT_TRUE(Outline()->OpsOf(Kind::Insert).empty());
        EXPECT_EQ(fHost->MirrorMapInconsistency(), "");
    }
}

// After tear-down no slice runs, even one already scheduled: the first slice still waiting for
// its turn, or a later one.
TEST_F(ListPopulationSlices, NoSliceRunsAfterTearDown) {
    for (const bool openingOnly : {true, false}) {
        SCOPED_TRACE(openingOnly ? "before the first slice" : "after the first slice");
        StartIn(openingOnly);
        Controller()->holdSlices = false;
        Controller()->dueSlices = 0;
        Controller()->aboutToTearDown();
        EXPECT_FALSE(Controller()->populationSlicesPending());
        Outline()->ops.clear();
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(Controller()->dueSlices, 0);
        EXPECT_TRUE(Outline()->OpsOf(Kind::Insert).empty());
        EXPECT_EQ(Outline()->numberOfRows(), 0);
    }
}

// A selection asked for before its row is in waits for the slice that brings the row.
TEST_F(ListPopulationSlices, APendingSelectionWaitsForItsRow) {
    const TDataSourceChangeList first = HeldFirstPopulation();
    const TRENode late = Node(ItemName(kFiles - 1));
    Controller()->selectNodesNowOrLater({late});
    Controller()->holdSlices = true;
    Controller()->dataSourceChanged(first);
    ASSERT_TRUE(Controller()->populationSlicesPending());
    TRENodeVector selected;
    Controller()->getSelectedNodes(selected);
    EXPECT_TRUE(selected.empty());
    FinishSlices();
    selected.clear();
    Controller()->getSelectedNodes(selected);
    EXPECT_EQ(selected, TRENodeVector{late});
}

// Type-select and select-all during the slices see the rows applied so far.
TEST_F(ListPopulationSlices, TypeSelectAndSelectAllSeeTheRowsIn) {
    StartSliced();
    const size_t in = Rows();
    const TRENodeVector candidates = Controller()->typeSelectCandidateNodes();
    EXPECT_EQ(candidates.size(), in);
    EXPECT_EQ(candidates.back(), Node(ItemName(int(in) - 1)));
    Outline()->selectAll(nullptr);
    TRENodeVector selected;
    Controller()->getSelectedNodes(selected);
    EXPECT_EQ(selected.size(), in);
    // Rows arriving later join the list, not the selection made before them.
    FinishSlices();
    selected.clear();
    Controller()->getSelectedNodes(selected);
    EXPECT_EQ(selected.size(), in);
    EXPECT_EQ(fHost->RowNodes(), fHost->ExpectedRowNodes());
}

// What a settled list's type-select answers with the first `in` items as its rows: the least
// name not below the typed text (these names compare as their bytes do, case aside), or none.
std::string SettledAnswer(const std::string& typed, size_t in) {
    std::string lower = typed;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (size_t i = 0; i < in; ++i)
        if (ItemName(int(i)) >= lower) return ItemName(int(i));
    return "";
}

std::string Stem(size_t i) {
    const std::string name = ItemName(int(i));
    return name.substr(0, name.size() - 4);
}

class ListPopulationTypeSelect : public ListPopulationSlices {
protected:
    TTypeSelectKeyCache* Keys() const { return Controller()->typeSelectKeyCache(); }
    // A fresh search for `typed`: the name of the node it answers, or "" for none; the answer
    // is then the selection.
    std::string Selects(const std::string& typed) {
        fTime += 10;
        const int answers = Controller()->typeSelectAnswers;
        Controller()->handleUnicodeTextInput_atTime(QOString::stringWithUTF8String(typed.c_str()), fTime);
        EXPECT_EQ(Controller()->typeSelectAnswers, answers + 1);
        const TRENode answer = Controller()->typeSelectAnswer;
        TRENodeVector selected;
        Controller()->getSelectedNodes(selected);
        EXPECT_EQ(selected, answer ? TRENodeVector{answer} : TRENodeVector());
        return answer ? answer.Name().c_str() : "";
    }
    // Every typed text of the table gets the settled list's answer for the rows in now.
    void ExpectSettledAnswers() {
        const size_t in = Rows();
        const std::string table[] = {"item 0",  "ITEM 00007", Stem(in - 1), Stem(in), "item 04999",
                                     "item 05", "a",          "zzz",        ""};
        for (const std::string& typed : table) {
            if (typed.empty()) continue;
            SCOPED_TRACE("typed \"" + typed + "\" with " + std::to_string(in) + " rows in");
            EXPECT_EQ(Selects(typed), SettledAnswer(typed, in));
        }
    }
    bool BuildArrives(uint64_t arrived) {
        return ListViewHost::SpinUntil([&] { return Keys()->arrivedBuildsForTesting() > arrived; });
    }

    double fTime = 1000;
};

// Before the first slice's turn the list has no row to answer with, before the keys come and
// after; the first slice's turn brings the settled list's answers for its rows.
TEST_F(ListPopulationTypeSelect, KeystrokesBeforeTheFirstSliceAnswerNoRow) {
    StartOpening();
    const uint64_t arrived = Keys()->arrivedBuildsForTesting();
    for (const bool keysIn : {false, true}) {
        SCOPED_TRACE(keysIn ? "keys in" : "keys being made");
        if (keysIn) {
            ASSERT_TRUE(BuildArrives(arrived));
        }
        for (const char* typed : {"item 0", "item 00042", "a", "zzz"}) EXPECT_EQ(Selects(typed), "") << typed;
        ASSERT_TRUE(Controller()->populationOpeningPending());
    }
    Controller()->applyNextPopulationSlice();
    ASSERT_GT(Rows(), 0u);
    ExpectSettledAnswers();
    FinishSlices();
    ExpectSettledAnswers();
}

// The keys of all the rows are made on a work queue as the slices start: a keystroke before
// they come is answered from the rows in, and leaves the build going; once they have come, the
// keystrokes search them for the rows in so far, slice after slice, with the settled list's
// answers, and without making keys again.
TEST_F(ListPopulationTypeSelect, KeystrokesDuringAndAfterTheSlicesAnswerAsASettledList) {
    StartSliced();
    const uint64_t arrived = Keys()->arrivedBuildsForTesting();
    ASSERT_TRUE(Keys()->IsBuildingAhead());
    EXPECT_EQ(Selects("item 00042"), ItemName(42));
    EXPECT_EQ(Selects(Stem(Rows())), "");
    EXPECT_TRUE(Keys()->IsBuildingAhead()) << "a keystroke leaves the build to finish";

    ASSERT_TRUE(BuildArrives(arrived));
    ASSERT_TRUE(Keys()->HoldsKeys());
    EXPECT_FALSE(Keys()->IsValid()) << "made before the first slice: compared with the rows first";
    ExpectSettledAnswers();
    EXPECT_TRUE(Keys()->IsValid());
    EXPECT_EQ(Keys()->Candidates().size(), size_t(kFiles));
    EXPECT_EQ(Keys()->AnsweringCount(), Rows());

    Controller()->applyNextPopulationSlice();
    ASSERT_TRUE(Controller()->populationSlicesPending());
    EXPECT_FALSE(Keys()->IsValid());
    ExpectSettledAnswers();
    EXPECT_EQ(Keys()->AnsweringCount(), Rows());

    FinishSlices();
    ExpectSettledAnswers();
    EXPECT_EQ(Keys()->AnsweringCount(), size_t(kFiles));
    EXPECT_EQ(Keys()->arrivedBuildsForTesting(), arrived + 1);
    EXPECT_EQ(Keys()->Candidates().size(), size_t(kFiles)) << "the keys made ahead, not made again";

    // Once the list settles, the made keys are confirmed for it without a keystroke.
    Keys()->RowsMayHaveChanged();
    Controller()->buildTypeSelectKeysAhead();
    EXPECT_TRUE(Keys()->IsValid());
    EXPECT_FALSE(Keys()->IsBuildingAhead());
    ExpectSettledAnswers();
}

// Made-ahead keys that no longer fit the rows answer nothing: a row gone among those in (the
// rest of the population folds in) has the keys made again from the rows.
TEST_F(ListPopulationTypeSelect, MadeAheadKeysThatNoLongerFitTheRowsAreMadeAgain) {
    StartSliced();
    const uint64_t arrived = Keys()->arrivedBuildsForTesting();
    ASSERT_TRUE(BuildArrives(arrived));
    ASSERT_TRUE(Keys()->HoldsKeys());
    ASSERT_TRUE(RemoveItemsHeld({10}));
    Controller()->dataSourceChanged(TakeHeld());
    ASSERT_FALSE(Controller()->populationSlicesPending());
    ASSERT_EQ(Rows(), size_t(kFiles - 1));
    EXPECT_EQ(Selects("item 00010"), ItemName(11));
    EXPECT_EQ(Selects("item 00012"), ItemName(12));
    EXPECT_EQ(Selects("item 04999"), ItemName(4999));
    EXPECT_EQ(Keys()->Candidates().size(), size_t(kFiles - 1));

}

// A change that can change a display name while the keys are being made drops what they make.
TEST_F(ListPopulationTypeSelect, AChangeThatCanChangeADisplayNameDropsTheKeysBeingMade) {
    StartSliced();
    const uint64_t arrived = Keys()->arrivedBuildsForTesting();
    ASSERT_TRUE(Keys()->IsBuildingAhead());
    Controller()->dataSourceItemsDidChange({{Node(ItemName(3)), {'dnam'}}});
    EXPECT_FALSE(Keys()->IsBuildingAhead());
    ASSERT_TRUE(BuildArrives(arrived));
    EXPECT_FALSE(Keys()->HoldsKeys()) << "what the build made is dropped";
    EXPECT_EQ(Selects("item 00003"), ItemName(3));
    EXPECT_EQ(Keys()->Candidates().size(), Rows()) << "made by the keystroke from the rows in";
}

} // namespace
