// The selection guard around a batch of changes: when it reads the selection, when it selects the
// remembered nodes again and reveals them, and that it keeps its controller for the whole scope.
#include "Browser/TSelectionPreserver.h"

#include "tests/Browser/BrowserViewControllerTestSupport.h"

#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace {

// What a controller heard, kept apart from it so that it outlives the controller.
struct Heard {
    int reads = 0;
    std::optional<TRENodeVector> selected; // the nodes of the last setSelectedNodes call
    bool extended = true;
    std::optional<TRENodeVector> revealed; // the nodes of the last revealNodes call
    bool revealSelects = true;
    bool deallocated = false;
};

} // namespace

// A controller answering what the guard asks, and recording what it is told.
class RVTestSelectionController : public QOObject {
    QO_CLASS(RVTestSelectionController, QOObject)
public:
    TViewStyle viewStyle() const { return style; }
    bool isGrouping() const { return grouping; }
    uint64_t getSelectedNodes(TRENodeVector& out) {
        ++heard->reads;
        out = selection;
        return out.size();
    }
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) {
        heard->selected = nodes;
        heard->extended = extend;
        selection = nodes;
    }
    void revealNodes_select(const TRENodeVector& nodes, bool select) {
        heard->revealed = nodes;
        heard->revealSelects = select;
    }

    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    TViewStyle style = 'icnv';
    bool grouping = false;
    TRENodeVector selection;

protected:
    ~RVTestSelectionController() override { heard->deallocated = true; }
};

QO_DEFINE_CLASS(RVTestSelectionController, QOObject)
QO_END_CLASS

// The browser view controller as the system's guards hold it, recording what it is told to select.
class RVTestPreservedBrowserViewController : public bvctest::TestBrowserViewController {
    QO_CLASS(RVTestPreservedBrowserViewController, bvctest::TestBrowserViewController)
public:
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override {
        fSelectCalls.push_back(nodes);
        fExtends.push_back(extend);
        fSelection = nodes;
    }
    std::vector<TRENodeVector> fSelectCalls;
    std::vector<bool> fExtends;
};

QO_DEFINE_CLASS(RVTestPreservedBrowserViewController, bvctest::TestBrowserViewController)
QO_END_CLASS

namespace {

using nodetest::NodeAt;
using Preserver = TSelectionPreserverOf<RVTestSelectionController>;

class SelectionPreserverTest : public ::testing::Test {
protected:
    TRENode File(const char* name) {
        std::ofstream(fDir.path() / name) << "x";
        return NodeAt(fDir.path() / name);
    }
    rovantest::TempDir fDir{"selection-preserver"};
};

TEST_F(SelectionPreserverTest, ReadsSelectsAgainAndRevealsAsItsFlagsAndTheGroupedListSay) {
    const TRENode a = File("a"), b = File("b");
    enum Sel { kNone, kA, kAB };
    auto vec = [&](Sel s) {
        TRENodeVector v;
        if (s != kNone) v.push_back(a);
        if (s == kAB) v.push_back(b);
        return v;
    };
    const struct {
        const char* what;
        bool reloaded, restore, reveal;
        TViewStyle style;
        bool grouping;
        Sel selection;
        int reads;
        std::optional<Sel> selected, revealed; // none: not called
    } cases[] = {
        {"no flags", false, false, false, 'icnv', false, kA, 0, {}, {}},
        {"sections reloaded", true, false, false, 'icnv', false, kAB, 1, kAB, {}},
        {"restore and reveal", false, true, true, 'icnv', false, kA, 1, kA, kA},
        {"restore with nothing selected", false, true, false, 'icnv', false, kNone, 1, {}, {}},
        {"reveal alone reveals nothing", false, false, true, 'icnv', false, kA, 0, {}, kNone},
        {"grouped list, nothing selected", false, false, false, 'Nlsv', true, kNone, 1, kNone, {}},
        {"grouped list", false, false, true, 'Nlsv', true, kAB, 1, kAB, kAB},
        {"ungrouped list", false, false, false, 'Nlsv', false, kA, 0, {}, {}},
        {"grouped icons", false, false, false, 'icnv', true, kA, 0, {}, {}},
    };
    for (const auto& c : cases) {
        auto* controller = new RVTestSelectionController;
        controller->style = c.style;
        controller->grouping = c.grouping;
        controller->selection = vec(c.selection);
        std::shared_ptr<Heard> heard = controller->heard;
        {
            Preserver preserver(controller, c.reloaded, c.restore, c.reveal);
            EXPECT_EQ(heard->reads, c.reads) << c.what;
            // The batch changes the selection; the guard puts back what it remembered.
            controller->selection = vec(kNone);
        }
        EXPECT_EQ(heard->selected.has_value(), c.selected.has_value()) << c.what;
        if (c.selected && heard->selected) {
            EXPECT_EQ(*heard->selected, vec(*c.selected)) << c.what;
            EXPECT_FALSE(heard->extended) << c.what;
        }
        EXPECT_EQ(heard->revealed.has_value(), c.revealed.has_value()) << c.what;
        if (c.revealed && heard->revealed) {
            EXPECT_EQ(*heard->revealed, vec(*c.revealed)) << c.what;
            EXPECT_FALSE(heard->revealSelects) << c.what;
        }
        controller->release();
        EXPECT_TRUE(heard->deallocated) << c.what;
    }
}

TEST_F(SelectionPreserverTest, KeepsItsControllerUntilTheScopeEnds) {
    const TRENode a = File("a");
    auto* controller = new RVTestSelectionController;
    controller->selection = TRENodeVector{a};
    std::shared_ptr<Heard> heard = controller->heard;
    {
        Preserver preserver(controller, true, false, true);
        controller->release(); // the caller lets go inside the scope
        EXPECT_FALSE(heard->deallocated);
    }
    ASSERT_TRUE(heard->selected);
    EXPECT_EQ(*heard->selected, TRENodeVector{a});
    EXPECT_TRUE(heard->deallocated) << "the guard gives its reference back at the end";

    // A guard without a controller does nothing.
    { Preserver none(nullptr, true, true, true); }
}

// The form the collection views and the list make, over a browser view controller: the selection
// the view reports before the batch is selected again and revealed after it.
TEST_F(SelectionPreserverTest, TheBrowserViewControllersSelectionComesBackAfterTheBatch) {
    QOAutoreleasePool pool;
    const TRENode a = File("a"), b = File("b");
    TQORef<bvctest::TestContainer> container = bvctest::MakeContainer(NodeAt(fDir.path()));
    auto* made = new RVTestPreservedBrowserViewController;
    TQORef<RVTestPreservedBrowserViewController> controller =
        AdoptQORef(static_cast<RVTestPreservedBrowserViewController*>(
            made->initWithTargetPath_containerLayoutManager_containerController(
                TRENodeVector{NodeAt(fDir.path())}, nullptr, container.get())));
    (void)controller->view();
    controller->fSelection = TRENodeVector{a, b};
    {
        TSelectionPreserver preserver(controller.get(), true, false, true);
        EXPECT_EQ(preserver.nodes(), (TRENodeVector{a, b}));
        controller->fSelection.clear(); // the batch lost the selection
    }
    ASSERT_EQ(controller->fSelectCalls.size(), 1u);
    EXPECT_EQ(controller->fSelectCalls[0], (TRENodeVector{a, b}));
    EXPECT_FALSE(controller->fExtends[0]);
    ASSERT_EQ(controller->fRevealed.size(), 1u);
    EXPECT_EQ(controller->fRevealed[0], (TRENodeVector{a, b}));
    EXPECT_FALSE(controller->fRevealSelects[0]);
    bvctest::TearDown(controller.get(), nullptr);
}

} // namespace
