// The collection view and item bases in a window over a real folder: events through the
// window's dispatch, the delegate asked first, one coalescing span per mouse-up and key-down, the
// inline editor, drop forwarding and the items' looks.
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/StSelectionCoalescer.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Shared/Tavin/RV_TFloatingInputWindow.h"
#include "support/CollectionViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace collectionviewbasestest {

namespace fs = std::filesystem;
using collectiontest::CollectionHost;
using collectiontest::NameOf;

constexpr QOEventModifierFlags kControl = 0x40000;

void PostAndSend(const std::vector<QOEvent*>& events) {
    for (QOEvent* event : events) QOApp->postEvent_atStart(event, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
}

// A drag's information over the window: its location and the number of the session it belongs to.
class BasesDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(BasesDraggingInfo, QOObject)
public:
    QOPoint location{};
    QOInteger sequence = 0;
    QOPoint draggingLocation() override { return location; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    QOInteger draggingSequenceNumber() override { return sequence; }
};

QO_DEFINE_CLASS(BasesDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

QOImage* BasesOpaqueIcon() {
    return QOImage::imageWithSize_flipped_drawingHandler({64, 64}, false, [](QORect rect) {
        QOColor::grayColor()->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

class CollectionViewBasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        fs::create_directory(fRoot / "shown");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        ASSERT_TRUE(fFolder);
    }
    void TearDown() override {
        if (RV_TFloatingInputWindowController* shared = RV_TFloatingInputWindowController::_sharedControllerIfAny())
            shared->window()->close();
        fHost.reset();
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    void Show(int files, const CollectionHost::Options& options = {}) {
        for (int i = 0; i < files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d.txt", i);
            fDir.file(std::string("shown/") + name, "x");
        }
        fHost = std::make_unique<CollectionHost>(fFolder, options);
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_TRUE(CollectionHost::SpinUntil([&] { return View()->numberOfItems() == files; }));
        fHost->window()->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(fHost->window()->makeFirstResponder(View()));
        fHost->Realise();
        ASSERT_TRUE(fHost->window()->isKeyWindow());
        // Opaque icons, as the icon view's items show, so that a click on an icon hits its item.
        for (QOObject* object : *View()->visibleItems())
            if (auto* item = qo_cast<RV_TIconViewController>(object))
                if (RV_TIconView* view = item->iconView()) view->setIconImage(BasesOpaqueIcon());
    }
    collectiontest::FixtureCollectionController* Controller() const { return fHost->controller(); }
    collectiontest::RecordingCollectionView* View() const { return fHost->view(); }
    QOIndexPath* Path(QOInteger item) const { return QOIndexPath::indexPathForItem_inSection(item, 0); }
    TRENode NodeAt(QOInteger item) const { return View()->nodeForIndexPath(Path(item)); }
    // The centre of an item, in the window.
    QOPoint InWindow(QOInteger item) const {
        QOCollectionViewLayoutAttributes* attributes = View()->collectionViewLayout()->layoutAttributesForItemAtIndexPath(Path(item));
        const QORect frame = attributes->frame();
        return View()->convertPoint_toView({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2},
                                           nullptr);
    }
    std::vector<QOInteger> SelectedItems() const {
        std::vector<QOInteger> items;
        for (QOObject* object : *View()->selectionIndexPaths())
            items.push_back(QOInteger(qo_cast<QOIndexPath>(object)->indexAtPosition(1)));
        std::sort(items.begin(), items.end());
        return items;
    }

    nodetest::CustomNodeReleases fReleases;
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    std::unique_ptr<CollectionHost> fHost;
};

// ---------------------------------------------------------------------------------------------
// Mouse and keys

// A click that deselects one item and selects another: the delegate hears the mouse-down and the
// mouse-up, and every change of the selection comes inside one coalescing span.
TEST_F(CollectionViewBasesTest, AMouseUpThatChangesTheSelectionTwiceIsOneSpan) {
    Show(3);
    View()->selectItemsAtIndexPaths_scrollPosition(QOSet::setWithObject(Path(0)), 0);
    Controller()->spanDepthAtSelectionChanges.clear();
    Controller()->spansStarted = Controller()->spansEnded = 0;
    PostAndSend({toolkittest::Mouse(QOEventTypeLeftMouseDown, InWindow(1), fHost->window()),
                 toolkittest::Mouse(QOEventTypeLeftMouseUp, InWindow(1), fHost->window())});
    EXPECT_EQ(SelectedItems(), std::vector<QOInteger>{1});
    EXPECT_EQ(Controller()->mouseDowns, 1);
    EXPECT_EQ(Controller()->mouseUps, 1);
    EXPECT_EQ(Controller()->spansStarted, 1);
    EXPECT_EQ(Controller()->spansEnded, 1);
    EXPECT_EQ(Controller()->spanDepth, 0);
    ASSERT_FALSE(Controller()->spanDepthAtSelectionChanges.empty());
    for (const int depth : Controller()->spanDepthAtSelectionChanges) EXPECT_EQ(depth, 1);
}

// A Control-click is the context menu's: no delegate mouse-down, a secondary click on the view,
// the selection left alone.
TEST_F(CollectionViewBasesTest, AControlClickMakesTheContextMenuAndNoDelegateMouseDown) {
    Show(3);
    View()->selectItemsAtIndexPaths_scrollPosition(QOSet::setWithObject(Path(0)), 0);
    PostAndSend({toolkittest::Mouse(QOEventTypeLeftMouseDown, InWindow(2), fHost->window(), kControl),
                 toolkittest::Mouse(QOEventTypeLeftMouseUp, InWindow(2), fHost->window(), kControl)});
    EXPECT_EQ(Controller()->mouseDowns, 0);
    EXPECT_GE(View()->menuRequests, 1);
    EXPECT_EQ(SelectedItems(), std::vector<QOInteger>{0});
}

// A key the input method takes reaches neither the delegate nor the toolkit view; a key it gives
// back reaches the delegate, inside one span.
TEST_F(CollectionViewBasesTest, AKeyTheInputMethodTakesReachesNeitherTheDelegateNorTheView) {
    Show(3);
    View()->selectItemsAtIndexPaths_scrollPosition(QOSet::setWithObject(Path(0)), 0);
    RV_TFloatingInputWindowController* input = RV_TFloatingInputWindowController::singleton();
    TQORef<QOScriptedInputMethod> engine = AdoptQORef((new QOScriptedInputMethod)->init());
    engine->setHandler(QOScriptedInputMethod::UppercasingScript());
    input->inputContext()->setInputMethod(engine.get());
    Controller()->spansStarted = 0;
    // An arrow is not composed: the delegate sees it, inside one span.
    PostAndSend({toolkittest::Key(QORightArrowFunctionKey, 0, fHost->window())});
    EXPECT_EQ(Controller()->keyDowns, 1);
    EXPECT_EQ(Controller()->spansStarted, 1);
    const std::vector<QOInteger> afterArrow = SelectedItems();
    // A letter is composed: it reaches neither the delegate nor the view (the selection stays).
    PostAndSend({toolkittest::Key(u'k', 0, fHost->window())});
    EXPECT_EQ(Controller()->keyDowns, 1);
    EXPECT_EQ(Controller()->spansStarted, 2);
    EXPECT_EQ(SelectedItems(), afterArrow);
    EXPECT_EQ(Controller()->spanDepth, 0);
}

// Nested spans: each guard sends its start and end with its own event.
TEST_F(CollectionViewBasesTest, SelectionCoalescerSpansNest) {
    Show(1);
    QOEvent* first = toolkittest::Key(u'a');
    {
        StSelectionCoalescer outer(Controller(), first);
        EXPECT_EQ(Controller()->spanDepth, 1);
        {
            StSelectionCoalescer inner(Controller(), first);
            EXPECT_EQ(Controller()->spanDepth, 2);
        }
        EXPECT_EQ(Controller()->spanDepth, 1);
    }
    EXPECT_EQ(Controller()->spanDepth, 0);
    StSelectionCoalescer none(nullptr, first);
}

// ---------------------------------------------------------------------------------------------
// The delegate

// Setting the same delegate again registers nothing anew; another delegate (or none) replaces the
// types; a delegate that is gone reads as nil.
TEST_F(CollectionViewBasesTest, SettingTheSameDelegateTwiceDoesNotRegisterTypesAgain) {
    Show(1);
    RV_TCollectionView* view = View();
    ASSERT_EQ(view->collectionViewDelegate(), static_cast<TCollectionViewDelegateProtocol*>(Controller()));
    view->unregisterDraggedTypes();
    view->setCollectionViewDelegate(Controller());
    EXPECT_EQ(view->registeredDraggedTypes()->count(), 0u) << "the same delegate registered its types again";
    view->setCollectionViewDelegate(nullptr);
    EXPECT_EQ(view->collectionViewDelegate(), nullptr);
    EXPECT_EQ(view->registeredDraggedTypes()->count(), 0u);
    view->setCollectionViewDelegate(Controller());
    EXPECT_GT(view->registeredDraggedTypes()->count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Drops

// The formation of a drag comes back after the toolkit's handling: after entering always, after
// an update when the toolkit switched it to stack over an item; updating the dragged items starts
// from none.
TEST_F(CollectionViewBasesTest, TheStackFormationIsSetBack) {
    Show(3);
    Controller()->dropAnswer = QODragOperationCopy;
    TQORef<QODraggingItem> item = AdoptQORef((new QODraggingItem)->initWithPasteboardWriter(QOSTR("dragged")));
    item->setDraggingFrame(QORect{{0, 0}, {10, 10}});
    QOEvent* down = toolkittest::Mouse(QOEventTypeLeftMouseDown, InWindow(0), fHost->window());
    QODraggingSession* session =
        View()->beginDraggingSessionWithItems_event_source(QOArray::arrayWithObject(item.get()), down, Controller());
    ASSERT_TRUE(session);
    ASSERT_EQ(QODraggingSession::_current(), session);
    TQORef<BasesDraggingInfo> info = AdoptQORef(static_cast<BasesDraggingInfo*>((new BasesDraggingInfo)->init()));
    info->sequence = session->draggingSequenceNumber();
    info->location = InWindow(1);
    struct Case {
        const char* what;
        std::function<void()> step;
        QODraggingFormation before, after;
    } cases[] = {
        {"entered", [&] { View()->draggingEntered_dropTargetView(info.get(), View()); }, QODraggingFormationPile,
         QODraggingFormationPile},
        {"updated over an item", [&] { View()->draggingUpdated_dropTargetView(info.get(), View()); },
         QODraggingFormationList, QODraggingFormationList},
        {"dragged items updated", [&] { View()->updateDraggingItemsForDrag_dropTargetView(info.get(), View()); },
         QODraggingFormationList, QODraggingFormationNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->setDraggingFormation(c.before);
        c.step();
        EXPECT_EQ(session->draggingFormation(), c.after);
    }
    // The delegate saw the drag with no formation while its items were updated.
    EXPECT_EQ(Controller()->formationsAtItemUpdates, std::vector<QODraggingFormation>{QODraggingFormationNone});
    // Without the toolkit's switch to stack, an update keeps what the toolkit left.
    info->location = QOPoint{-50, -50};
    session->setDraggingFormation(QODraggingFormationList);
    View()->draggingUpdated_dropTargetView(info.get(), View());
    EXPECT_EQ(session->draggingFormation(), QODraggingFormationList);
    // The controller's own update of the dragged items, asked by the collection view for itself,
    // is not handed back to the view (which would ask the controller again).
    Controller()->dropAnswer = QODragOperationNone;
    View()->updateDraggingItemsForDrag_dropTargetView(info.get(), View());
    session->_endedAt_operation(QOPoint{0, 0}, QODragOperationNone);
    rovantest::DrainMainRunLoop();
}

// ---------------------------------------------------------------------------------------------
// The inline editor

// For a node scrolled out of sight the editor scrolls it in first; for a node whose item view is
// not made it answers false and leaves the edited node as it was; for the nil node false.
TEST_F(CollectionViewBasesTest, TheEditorScrollsItsNodeInOrAnswersFalse) {
    Show(60);
    RV_TIconOrGalleryCollectionView* view = View();
    const TRENode last = NodeAt(59);
    ASSERT_EQ(view->iconViewForNode(last), nullptr) << "the last item is made while out of sight";
    EXPECT_TRUE(view->startEditingWithNode_renameOp_afterDelay(last, nullptr, false));
    EXPECT_EQ(view->nodeBeingEdited(), last);
    EXPECT_NE(view->iconViewForNode(last), nullptr);
    QORect visible = view->visibleRect();
    QORect frame = view->collectionViewLayout()->layoutAttributesForItemAtIndexPath(Path(59))->frame();
    EXPECT_TRUE(QOIntersectsRect(visible, frame));
    view->stopEditing(true);
    EXPECT_EQ(view->nodeBeingEdited(), TRENode());

    EXPECT_FALSE(view->startEditingWithNode_renameOp_afterDelay(TRENode(), nullptr, false));
    EXPECT_FALSE(view->startEditingWithNode_renameOp_afterDelay(nodetest::NodeAt(fRoot), nullptr, false));
    EXPECT_EQ(view->nodeBeingEdited(), TRENode());
}

// After a relayout that removes the edited item the editor is cancelled (nothing committed); after
// the item scrolls out of sight it is committed.
TEST_F(CollectionViewBasesTest, RelayoutWithoutTheEditedItemCancelsScrollingItAwayCommits) {
    Show(60);
    RV_TIconOrGalleryCollectionView* view = View();
    const TRENode first = NodeAt(0);
    ASSERT_TRUE(view->startEditingWithNode_renameOp_afterDelay(first, nullptr, false));
    ASSERT_TRUE(view->stfController());
    view->stfController()->stfTextView()->setString(QOSTR("typed.txt"));
    view->enclosingScrollView()->scrollToPoint(QOPoint{0, view->bounds().size.height - 100});
    fHost->Realise();
    view->updateSTFEditorLocation();
    EXPECT_EQ(view->nodeBeingEdited(), TRENode());
    EXPECT_EQ(Controller()->namesCommitted, std::vector<std::string>{"typed.txt"});
    EXPECT_EQ(Controller()->editorClosed, TRENodeVector{first});

    view->enclosingScrollView()->scrollToPoint(QOPoint{0, 0});
    fHost->Realise();
    const TRENode second = NodeAt(1);
    ASSERT_TRUE(view->startEditingWithNode_renameOp_afterDelay(second, nullptr, false));
    view->stfController()->stfTextView()->setString(QOSTR("other.txt"));
    fs::remove(fRoot / "shown" / NameOf(second));
    ASSERT_TRUE(CollectionHost::SpinUntil([&] { return !view->indexPathForNode(second); }));
    view->updateSTFEditorLocation();
    EXPECT_EQ(view->nodeBeingEdited(), TRENode());
    EXPECT_EQ(Controller()->namesCommitted, std::vector<std::string>{"typed.txt"}) << "a cancel committed";
    EXPECT_EQ(Controller()->editorClosed.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Items

// The icon item's looks from its selected flag and highlight state (0 none, 1 for selection, 2
// for deselection, 3 as drop target); its view is a 100 × 100 icon view; reuse clears the
// torn-down mark.
TEST_F(CollectionViewBasesTest, TheIconItemShowsItsHighlightStateAtOnce) {
    TQORef<RV_TIconViewController> item =
        AdoptQORef(static_cast<RV_TIconViewController*>((new RV_TIconViewController)->init()));
    EXPECT_EQ(item->iconViewNoLoad(), nullptr);
    RV_TIconView* view = item->iconView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), (QORect{{0, 0}, {100, 100}}));
    EXPECT_EQ(RV_TIconViewController::itemIdentifier()->utf8(), "Icon View");
    struct Case {
        bool selected;
        QOInteger state;
        bool showsSelected;
        bool showsDropTarget;
    } cases[] = {
        {false, 0, false, false}, {true, 0, true, false}, {false, 1, true, false},
        {true, 2, false, false},  {true, 3, false, true}, {false, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + " " + std::to_string(c.state));
        item->setHighlightState(0);
        item->setSelected(c.selected);
        item->setHighlightState(c.state);
        EXPECT_EQ(view->isSelected(), c.showsSelected);
        EXPECT_EQ(view->isDropTarget(), c.showsDropTarget);
    }
    item->aboutToTearDown();
    EXPECT_TRUE(item->isTornDown());
    item->prepareForReuse();
    EXPECT_FALSE(item->isTornDown());
}

} // namespace collectionviewbasestest
