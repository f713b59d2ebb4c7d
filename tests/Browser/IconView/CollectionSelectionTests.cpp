// The collection browser base's selection and keys on a real folder, through the window's event
// dispatch with the run loop turning: one notice per mouse-up, Control-clicks, keys an input
// method takes, arrows with nothing selected, the keys passed on, the selection operations and a
// deleted selected file.
#include "CollectionSelectionSupport.h"

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Records the key-downs that reach it.
class RVSelKeyRecorder : public QOResponder {
    QO_CLASS(RVSelKeyRecorder, QOResponder)
public:
    std::vector<char16_t> keys;
    void keyDown(QOEvent* event) override {
        QOString* characters = event ? event->charactersIgnoringModifiers() : nullptr;
        keys.push_back(characters && characters->length() ? characters->characterAtIndex(0) : 0);
    }

protected:
    ~RVSelKeyRecorder() override = default;
};

QO_DEFINE_CLASS(RVSelKeyRecorder, QOResponder)
QO_END_CLASS

// A view that takes the keys when made first responder.
class RVSelKeyView : public QOView {
    QO_CLASS(RVSelKeyView, QOView)
public:
    bool acceptsFirstResponder() override { return true; }

protected:
    ~RVSelKeyView() override = default;
};

QO_DEFINE_CLASS(RVSelKeyView, QOView)
QO_END_CLASS

namespace {

namespace fs = std::filesystem;
using rovantest::CollectionHost;

constexpr char16_t kUp = 0xF700, kDown = 0xF701, kLeft = 0xF702, kRight = 0xF703;
constexpr char16_t kHome = 0xF729, kEnd = 0xF72B;

// A folder of files "a" … the count given, shown 4 items a row (80 points, spacing 10, in 400
// points).
class CollectionSelection : public ::testing::Test {
protected:
    void Show(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file(name, "");
        fHost = std::make_unique<CollectionHost>(nodetest::NodeAt(fs::canonical(fDir.path())));
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_EQ(fHost->view()->numberOfItems(), static_cast<QOInteger>(names.size()));
        fHost->window()->makeFirstResponder(fHost->view());
    }
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        QOEventSetCurrentModifierFlags(0);
    }
    RVSelTestCollectionController* Controller() const { return fHost->controller(); }
    int Notices() const { return fHost->container()->notices.browserSelectionChanged; }
    void Select(const std::vector<std::string>& names) {
        TRENodeVector nodes;
        for (const std::string& name : names)
            nodes.push_back(fHost->NodeOf(name));
        Controller()->setSelectedNodes_byExtendingSelection(nodes, false);
    }
    double ScrollY() const { return fHost->view()->visibleRect().origin.y; }
    void ScrollTo(double y) {
        QOClipView* clip = Controller()->testScrollView()->contentView();
        clip->scrollToPoint(QOPoint{0, y});
        Controller()->testScrollView()->reflectScrolledClipView(clip);
        fHost->Realise();
    }

    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    std::unique_ptr<CollectionHost> fHost;
};

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return std::vector<std::string>(names.begin(), names.end());
}

std::vector<std::string> Letters(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::string(1, char('a' + i)));
    return names;
}

TEST_F(CollectionSelection, OneMouseUpThatMovesTheSelectionGivesOneNotice) {
    Show(Letters(6));
    fHost->Click(fHost->NodeOf("a"));
    ASSERT_EQ(fHost->SelectedNames(), Names({"a"}));
    const int before = Notices();
    // The toolkit deselects "a", then selects "b": two changes inside one mouse-up.
    fHost->Click(fHost->NodeOf("b"));
    EXPECT_EQ(fHost->SelectedNames(), Names({"b"}));
    EXPECT_EQ(Notices() - before, 1);
    // Outside any span every change is heard at once.
    Controller()->selectionChanged();
    Controller()->selectionChanged();
    EXPECT_EQ(Notices() - before, 3);
    // Spans nest: only the outermost end sends the notice of the changes made inside.
    Controller()->startSelectionCoalescing(nullptr);
    Controller()->startSelectionCoalescing(nullptr);
    Controller()->selectionChanged();
    Controller()->endSelectionCoalescing(nullptr);
    EXPECT_EQ(Notices() - before, 3);
    Controller()->endSelectionCoalescing(nullptr);
    EXPECT_EQ(Notices() - before, 4);
    // An end without a change sends nothing.
    Controller()->startSelectionCoalescing(nullptr);
    Controller()->endSelectionCoalescing(nullptr);
    EXPECT_EQ(Notices() - before, 4);
}

TEST_F(CollectionSelection, AControlClickMakesTheContextMenuAndNoDelegateMouseDown) {
    Show(Letters(3));
    QOMenu* menu = fHost->view()->menu();
    ASSERT_NE(menu, nullptr);
    const long opened = menu->_lastPopUp().count;
    fHost->Click(fHost->NodeOf("b"), QOEventModifierFlagControl);
    EXPECT_EQ(Controller()->delegateMouseDowns, 0);
    EXPECT_EQ(menu->_lastPopUp().count, opened + 1);
    // A plain click reaches the delegate and opens no menu.
    fHost->Click(fHost->NodeOf("b"));
    EXPECT_EQ(Controller()->delegateMouseDowns, 1);
    EXPECT_EQ(menu->_lastPopUp().count, opened + 1);
    EXPECT_EQ(fHost->SelectedNames(), Names({"b"}));
}

TEST_F(CollectionSelection, AKeyAnInputMethodTakesReachesNeitherTheControllerNorTheView) {
    Show(Names({"pear", "kiwi", "lime"}));
    RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton();
    TQORef<QOScriptedInputMethod> engine = AdoptQORef((new QOScriptedInputMethod)->init());
    engine->setHandler(QOScriptedInputMethod::UppercasingScript());
    input->inputContext()->setInputMethod(engine.get());
    fHost->Key(u'k');
    EXPECT_EQ(Controller()->delegateKeyDowns, 0);
    EXPECT_TRUE(fHost->SelectedNames().empty());
    // Without the engine the letter goes to the controller, whose type-select picks "lime".
    input->inputContext()->setInputMethod(nullptr);
    input->window()->close();
    fHost->Key(u'l');
    EXPECT_EQ(Controller()->delegateKeyDowns, 1);
    EXPECT_EQ(fHost->SelectedNames(), Names({"lime"}));
}

TEST_F(CollectionSelection, ArrowsWithNothingSelectedSelectAndRevealAnEnd) {
    // 24 items in 6 rows of 4: 530 points of content in a 300-point view.
    Show(Letters(24));
    const struct {
        char16_t key;
        double scrollFrom;
        const char* selected;
    } cases[] = {
        {kDown, 300, "a"},
        {kRight, 300, "a"},
        {kUp, 0, "x"},
        {kLeft, 0, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.key));
        Controller()->deselectAllNodes();
        ScrollTo(c.scrollFrom);
        fHost->Key(c.key);
        EXPECT_EQ(fHost->SelectedNames(), Names({c.selected}));
        // Revealed: the item lies inside the visible rectangle now.
        const QORect frame = Controller()->frameForNode(fHost->NodeOf(c.selected));
        const QORect visible = fHost->view()->visibleRect();
        EXPECT_GE(frame.origin.y, visible.origin.y);
        EXPECT_LE(frame.origin.y + frame.size.height, visible.origin.y + visible.size.height);
    }
    // With a selection the collection view moves it in layout order.
    ScrollTo(0);
    Select(Names({"b"}));
    fHost->Key(kRight);
    EXPECT_EQ(fHost->SelectedNames(), Names({"c"}));
    fHost->Key(kDown);
    EXPECT_EQ(fHost->SelectedNames(), Names({"g"}));
    // Home and End scroll to the ends and leave the selection.
    fHost->Key(kEnd);
    EXPECT_GT(ScrollY(), 0);
    fHost->Key(kHome);
    EXPECT_EQ(ScrollY(), 0);
    EXPECT_EQ(fHost->SelectedNames(), Names({"g"}));
}

TEST_F(CollectionSelection, TabEscapeSlashAndTildeGoToTheNextResponderUntouched) {
    Show(Names({"alpha", "beta", "slash"}));
    TQORef<RVSelKeyRecorder> recorder =
        AdoptQORef(static_cast<RVSelKeyRecorder*>((new RVSelKeyRecorder)->init()));
    QOResponder* next = fHost->view()->nextResponder();
    fHost->view()->setNextResponder(recorder.get());
    Select(Names({"beta"}));
    const char16_t keys[] = {QOTabCharacter, QOBackTabCharacter, QOEscapeCharacter, u'/', u'~'};
    for (char16_t key : keys)
        fHost->Key(key);
    fHost->view()->setNextResponder(next);
    EXPECT_EQ(recorder->keys, std::vector<char16_t>(std::begin(keys), std::end(keys)));
    // Neither the view nor type-select ("/" and "~" would pick "slash") moved the selection.
    EXPECT_EQ(fHost->SelectedNames(), Names({"beta"}));
    // A letter with Control or Command is no type-select; without, it is.
    fHost->Key(u's', QOEventModifierFlagControl);
    fHost->Key(u's', QOEventModifierFlagCommand);
    EXPECT_EQ(fHost->SelectedNames(), Names({"beta"}));
    fHost->Key(u's');
    EXPECT_EQ(fHost->SelectedNames(), Names({"slash"}));
}

TEST_F(CollectionSelection, TheSelectionOperationsAnswerForTheView) {
    Show(Letters(6));
    RVSelTestCollectionController* c = Controller();
    // Three selected, room for one: one node, and the count of all three.
    Select(Names({"b", "d", "e"}));
    TRENodeVector nodes{fHost->NodeOf("a"), fHost->NodeOf("a")};
    EXPECT_EQ(c->getSelectedNodesFromView_upTo(nodes, 1), 3u);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(c->nodeIsSelected(nodes.front()));
    EXPECT_EQ(c->selectedNodesCount(), 3u);
    EXPECT_FALSE(c->nodeIsSelected(TRENode()));
    EXPECT_FALSE(c->nodeIsSelected(fHost->folder()));
    // Nodes the view does not show deselect everything.
    c->setSelectedNodes_byExtendingSelection(TRENodeVector{fHost->folder()}, true);
    EXPECT_TRUE(fHost->SelectedNames().empty());
    // One allowed node; a refused one leaves nothing selected, and both are reported.
    int before = Notices();
    EXPECT_TRUE(c->setSelectedNodeIfAllowed(fHost->NodeOf("c")));
    EXPECT_EQ(fHost->SelectedNames(), Names({"c"}));
    c->refused = {fHost->NodeOf("d")};
    EXPECT_FALSE(c->setSelectedNodeIfAllowed(fHost->NodeOf("d")));
    EXPECT_TRUE(fHost->SelectedNames().empty());
    EXPECT_GE(Notices() - before, 2);
    // Flat order: the node after the last one given; none after the last item.
    EXPECT_EQ(c->nextNodeInViewAfter({fHost->NodeOf("a"), fHost->NodeOf("c")}), fHost->NodeOf("d"));
    EXPECT_EQ(c->nextNodeInViewAfter({fHost->NodeOf("f")}), TRENode());
    EXPECT_EQ(c->nextNodeInViewAfter({}), TRENode());
    // Not selectable: every operation does nothing and answers 0 or false.
    Select(Names({"a"}));
    fHost->view()->setSelectable(false);
    nodes = {fHost->NodeOf("a")};
    EXPECT_EQ(c->getSelectedNodesFromView_upTo(nodes, 5), 0u);
    EXPECT_TRUE(nodes.empty());
    EXPECT_FALSE(c->setSelectedNodeIfAllowed(fHost->NodeOf("b")));
    c->selectAllNodes();
    fHost->view()->setSelectable(true);
    EXPECT_EQ(fHost->SelectedNames(), Names({"a"}));
    c->refused.clear();
    c->selectAllNodes();
    EXPECT_EQ(fHost->SelectedNames().size(), 6u);
}

TEST_F(CollectionSelection, APartlyHiddenItemIsNotVisibleAndFramesFollowTheLayout) {
    Show(Letters(16)); // 4 rows: 350 points in 300
    ScrollTo(40);
    TRENodeVector visible;
    Controller()->getVisibleNodes(visible);
    // Row 0 (0 to 80) is cut at 40 and row 3 (270 to 350) at 340: rows 1 and 2 only.
    std::vector<std::string> names;
    for (const TRENode& node : visible)
        names.push_back(node.Name().StringRef()->utf8());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, Names({"e", "f", "g", "h", "i", "j", "k", "l"}));
    // The item's frame is where its view stands; the flow spreads the 4 items of a row over 400.
    QOView* itemView = fHost->view()->iconViewForNode(fHost->NodeOf("f"));
    ASSERT_NE(itemView, nullptr);
    EXPECT_EQ(Controller()->frameForNode(fHost->NodeOf("f")), itemView->frame());
    EXPECT_EQ(Controller()->frameForNode(fHost->folder()), QOZeroRect);
    EXPECT_EQ(Controller()->frameForNode(TRENode()), QOZeroRect);
    // The section: from its first item to its last (no header).
    EXPECT_EQ(Controller()->frameForSection(0), (QORect{{0, 0}, {400, 350}}));
    EXPECT_EQ(Controller()->frameForSection(1), QOZeroRect);
}

TEST_F(CollectionSelection, ItemsDrawActiveWhileTheCollectionViewIsFirstResponder) {
    Show(Letters(3));
    RVSelTestCollectionController* c = Controller();
    // Another view of the window takes the keys, then a click on an item gives them back.
    TQORef<QOView> other = AdoptQORef((new RVSelKeyView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    fHost->window()->contentView()->addSubview(other.get());
    auto lastAppearance = [&](const char* name) {
        auto* item =
            qo_cast<RVSelTestItem>(fHost->view()->itemAtIndexPath(c->indexPathForNode(fHost->NodeOf(name))));
        return item && !item->activeAppearances.empty() ? int(item->activeAppearances.back()) : -1;
    };
    ASSERT_TRUE(c->useActiveAppearance());
    ASSERT_TRUE(fHost->window()->makeFirstResponder(other.get()));
    rovantest::DrainMainRunLoop();
    EXPECT_FALSE(c->useActiveAppearance());
    EXPECT_EQ(lastAppearance("a"), 0);
    EXPECT_EQ(lastAppearance("c"), 0);
    fHost->Click(fHost->NodeOf("b"));
    EXPECT_TRUE(c->useActiveAppearance());
    EXPECT_EQ(lastAppearance("a"), 1);
    fHost->window()->makeFirstResponder(other.get());
    EXPECT_FALSE(c->useActiveAppearance());
    other->removeFromSuperview();
}

TEST_F(CollectionSelection, DeletingTheSelectedFileReportsAChangeNotMadeByTheUser) {
    Show(Names({"keep", "gone", "other"}));
    Select(Names({"gone"}));
    // A pending request is dropped by a change the user made, kept by one the program made.
    rovantest::TempDir elsewhere;
    elsewhere.file("later", "");
    Controller()->setPendingNodesToSelect_startEditing_renameOp(
        TRENodeVector{nodetest::NodeAt(fs::canonical(elsewhere.path()) / "later")}, false, nullptr);
    const int before = Notices();
    fs::remove(fs::canonical(fDir.path()) / "gone");
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return fHost->view()->numberOfItems() == 2; }));
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(fHost->SelectedNames().empty());
    EXPECT_GE(Notices() - before, 1);
    EXPECT_TRUE(Controller()->hasPendingNodesToSelect());
}

} // namespace
