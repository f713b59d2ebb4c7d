// The collection browser base as a drop destination (the target of a proposed drop, dragging over
// the view itself, the drop state's word on preparing), its drag images, icon prefetching of
// inserted items in view only, and the refresh of items whose thumbnail changed, shown through
// themselves or a proxy, on real folders.
#include "support/TestDraggingInfo.h"
#include "CollectionSelectionSupport.h"

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Nodes/TProxyNode.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Shared/TDropOperation.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A drop state whose dragged nodes, and the targets it accepts, the test names.
class TCollectionTestDrop final : public TDropOperation {
public:
    TRENodeVector nodes;
    TRENodeVector accepted;
    TRENodeVector AllNodes() const override { return nodes; }
    bool NodeAcceptsDrop(const TRENode& target) const override {
        return std::find(accepted.begin(), accepted.end(), target) != accepted.end();
    }
};

// A plain proxy of a node.
class TCollectionTestProxy : public TProxyNode {
protected:
    explicit TCollectionTestProxy(const TRENode& source) : TProxyNode(source) {}
};

} // namespace

namespace {

namespace fs = std::filesystem;
using rovantest::CollectionHost;

class CollectionDrops : public ::testing::Test {
protected:
    void Show(const std::vector<std::string>& names) {
        fFolder = fs::canonical(fDir.path());
        for (const std::string& name : names)
            std::ofstream(fFolder / name) << name;
        fHost = std::make_unique<CollectionHost>(nodetest::NodeAt(fFolder));
        ASSERT_TRUE(fHost->OpenAndWait());
        ASSERT_EQ(fHost->view()->numberOfItems(), static_cast<QOInteger>(names.size()));
        fInfo = AdoptQORef(static_cast<TTestDraggingInfo*>((new TTestDraggingInfo)->init()));
        fInfo->window = fHost->window();
    }
    void TearDown() override {
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
    }
    std::shared_ptr<TCollectionTestDrop> StartDrop(const TRENodeVector& accepted) {
        auto drop = std::make_shared<TCollectionTestDrop>();
        drop->accepted = accepted;
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(drop);
        return drop;
    }
    RVSelTestCollectionController* Controller() const { return fHost->controller(); }
    // The item view of the node (made, since the whole folder is in view).
    QOView* ItemView(const char* name) const { return fHost->view()->iconViewForNode(fHost->NodeOf(name)); }
    // The item views' icon counts by name.
    std::map<std::string, int> IconCounts() const {
        std::map<std::string, int> counts;
        fHost->view()->enumerateAvailableItemsUsingBlock([&](RV_TCollectionViewItem* item, bool*) {
            auto* view = static_cast<RVSelTestItem*>(item)->testView();
            const TRENode node = item->node();
            std::string name = node.Name().StringRef()->utf8();
            if (TProxyNode::FindProxyWithType<TProxyNode>(node.GetSource()).first == node)
                name = "proxy:" + name;
            counts[name] = view ? view->iconImagesSet : -1;
        });
        return counts;
    }

    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<CollectionHost> fHost;
    TQORef<TTestDraggingInfo> fInfo;
};

TEST_F(CollectionDrops, AProposedDropGoesToItsItemOrToTheBackgroundOfTheShownFolder) {
    Show({"a", "b", "c"});
    const TRENode b = fHost->NodeOf("b");
    const QOInteger bIndex = static_cast<QOInteger>(fHost->controller()->indexPathForNode(b)->item());
    const QOInteger kNotFound = kCollectionViewNotFound;
    const struct {
        const char* what;
        bool dropInProgress;
        bool acceptsB;
        QOInteger item;
        QOCollectionViewDropOperation operation;
        QOInteger expectedItem;
        QOCollectionViewDropOperation expectedOperation;
    } cases[] = {
        {"on b, which takes it", true, true, bIndex, QOCollectionViewDropOn, bIndex, QOCollectionViewDropOn},
        {"on b, which refuses it", true, false, bIndex, QOCollectionViewDropOn, kNotFound,
         QOCollectionViewDropOn},
        {"before b, refused", true, false, bIndex, QOCollectionViewDropBefore, kNotFound,
         QOCollectionViewDropOn},
        {"past the last item", true, true, 99, QOCollectionViewDropBefore, kNotFound, QOCollectionViewDropOn},
        {"on the background", true, true, kNotFound, QOCollectionViewDropOn, kNotFound,
         QOCollectionViewDropOn},
        {"no drop in progress", false, true, bIndex, QOCollectionViewDropOn, bIndex, QOCollectionViewDropOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
        if (c.dropInProgress) StartDrop(c.acceptsB ? TRENodeVector{b} : TRENodeVector{});
        // The pointer is over b in every case.
        fInfo->location = fHost->WindowPointOf(b);
        QOIndexPath* path = QOIndexPath::indexPathForItem_inSection(c.item, 0);
        QOCollectionViewDropOperation operation = c.operation;
        const QODragOperation answer =
            Controller()->collectionView_validateDrop_proposedIndexPath_dropOperation(
                fHost->view(), fInfo.get(), &path, &operation);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->section(), 0u);
        EXPECT_EQ(static_cast<QOInteger>(path->item()), c.expectedItem);
        EXPECT_EQ(operation, c.expectedOperation);
        if (!c.dropInProgress) {
            EXPECT_EQ(answer, QODragOperationNone);
        }
    }
    // Without a drop in progress nothing is accepted.
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
    EXPECT_FALSE(Controller()->collectionView_acceptDrop_indexPath_dropOperation(
        fHost->view(), fInfo.get(), QOIndexPath::indexPathForItem_inSection(bIndex, 0),
        QOCollectionViewDropOn));
}

TEST_F(CollectionDrops, DraggingOverTheViewItselfAnswersMoveAndPreparingAsksTheDropState) {
    Show({"a", "b"});
    RV_TCollectionView* view = fHost->view();
    QOView* itemView = ItemView("b");
    ASSERT_NE(itemView, nullptr);
    fInfo->location = fHost->WindowPointOf(fHost->NodeOf("b"));
    // Over the view itself: move, with or without a drop in progress.
    EXPECT_EQ(Controller()->draggingUpdated_dropTargetView(fInfo.get(), view), QODragOperationMove);
    // Through an item view the collection view decides: without a drop in progress, none.
    EXPECT_EQ(Controller()->draggingUpdated_dropTargetView(fInfo.get(), itemView), QODragOperationNone);
    auto drop = StartDrop({fHost->NodeOf("b")});
    EXPECT_EQ(Controller()->draggingUpdated_dropTargetView(fInfo.get(), view), QODragOperationMove);
    // Preparing: the drop state's word for its current target.
    const struct {
        const char* target;
        bool prepared;
    } cases[] = {{"b", true}, {"a", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        drop->SetCurrentDropTargetItem(fHost->NodeOf(c.target));
        EXPECT_EQ(Controller()->prepareForDragOperation_dropTargetView(fInfo.get(), view), c.prepared);
    }
    RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
    EXPECT_FALSE(Controller()->prepareForDragOperation_dropTargetView(fInfo.get(), view));
}

TEST_F(CollectionDrops, DragImagesComeFromTheItemViewAndTheCompleteOneSpansBoth) {
    Show({"a"});
    const TRENode a = fHost->NodeOf("a");
    QORect frame{{9, 9}, {9, 9}};
    EXPECT_EQ(Controller()->makeDragImageForNode_forTitle_outFrame(TRENode(), true, &frame), nullptr);
    EXPECT_EQ(frame, QOZeroRect);
    QOImage* title = Controller()->dragFlockLabelImageForNode_outFrame_inView(a, &frame, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(frame, RVSelTestItemView::kTitleFrame);
    QOImage* icon = Controller()->dragFlockIconImageForNode_atIconSize_inView(a, 64, nullptr);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), RVSelTestItemView::kIconFrame.size);
    // Icon (20, 40, 32 × 32) and title (4, 10, 60 × 14): one image of their union, 60 × 62, whose
    // offset is the union's x.
    QOSize offset{7, 7};
    QOImage* complete = Controller()->makeCompleteDragImageForNode_outOffset(a, &offset);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(complete->size(), (QOSize{60, 62}));
    EXPECT_EQ(offset, (QOSize{4, 0}));
    EXPECT_EQ(Controller()->makeCompleteDragImageForNode_outOffset(TRENode(), &offset), nullptr);
    EXPECT_EQ(offset, (QOSize{0, 0}));
    // Without an item view (this class's hook answers none) there are no images.
    Controller()->dragImagesFromItemViews = false;
    EXPECT_EQ(Controller()->makeDragImageForNode_forTitle_outFrame(a, false, &frame), nullptr);
    EXPECT_EQ(frame, QOZeroRect);
}

TEST_F(CollectionDrops, AThumbnailChangeRefreshesEveryKeyNodeShownThroughItselfOrItsProxy) {
    fFolder = fs::canonical(fDir.path());
    for (const char* name : {"a", "b", "c", "d"})
        std::ofstream(fFolder / name) << name;
    const TRENode folder = nodetest::NodeAt(fFolder);
    const TRENode bNode = nodetest::NodeAt(fFolder / "b");
    auto proxy = TCustomNode::MakeInstance<TCollectionTestProxy>(bNode);
    fHost = std::make_unique<CollectionHost>(folder);
    // The proxy of b is shown first, before the folder's own items.
    fHost->controller()->leading = {proxy.first};
    fHost->view()->reloadData();
    ASSERT_TRUE(fHost->OpenAndWait());
    ASSERT_EQ(fHost->view()->numberOfItems(), 5);
    ASSERT_EQ(fHost->controller()->nodeAtIndex(0), proxy.first);
    Controller()->setShowIconPreview(true);
    fHost->Realise();

    const std::map<std::string, int> before = IconCounts();
    // Found in layout order: the proxy of b, then b, then c. The refresh must not end at two
    // items found for two key nodes while c is still to come.
    Controller()->invalidateThumbnailForKeyNodes({bNode, fHost->NodeOf("c")});
    std::map<std::string, int> delta = IconCounts();
    for (auto& [name, count] : delta)
        count -= before.at(name);
    const std::map<std::string, int> expected{{"a", 0}, {"b", 1}, {"c", 1}, {"d", 0}, {"proxy:b", 1}};
    EXPECT_EQ(delta, expected);

    // Without icon previews nothing is refreshed.
    Controller()->setShowIconPreview(false);
    const std::map<std::string, int> off = IconCounts();
    Controller()->invalidateThumbnailForKeyNodes({fHost->NodeOf("c")});
    EXPECT_EQ(IconCounts(), off);
    fHost->Close();
    fHost.reset();
    proxy = {};
}

TEST_F(CollectionDrops, OnlyInsertedItemsInViewArePrefetched) {
    // 40 files in 10 rows of 4; a 300-point view shows the first four rows.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "m%02d", i);
        names.push_back(name);
    }
    Show(names);
    auto& prefetched = fHost->container()->notices.prefetchEnableStates;
    auto names_since = [&](size_t from) {
        std::vector<std::string> out;
        for (size_t i = from; i < prefetched.size(); ++i)
            for (const TRENode& node : prefetched[i])
                out.push_back(node.Name().StringRef()->utf8());
        std::sort(out.begin(), out.end());
        return out;
    };
    const struct {
        bool supports;
        const char* first;
        const char* last;
        std::vector<std::string> expected;
    } cases[] = {
        // Off: nothing is fetched.
        {false, "a1", "z1", {}},
        // On: the file that sorts first lies in view, the one that sorts last below it.
        {true, "a2", "z2", {"a2"}},
    };
    QOInteger shown = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Controller()->setSupportsPrefetching(c.supports);
        const size_t from = prefetched.size();
        std::ofstream(fFolder / c.first) << "x";
        std::ofstream(fFolder / c.last) << "x";
        shown += 2;
        ASSERT_TRUE(CollectionHost::SpinUntil([&] { return fHost->view()->numberOfItems() == shown; }));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(names_since(from), c.expected);
        if (c.supports) {
            // The item view of the fetched node has its icon already.
            RV_TCollectionView* view = fHost->view();
            fHost->Realise();
            auto* itemView = qo_cast<RVSelTestItemView>(view->iconViewForNode(fHost->NodeOf(c.first)));
            ASSERT_NE(itemView, nullptr);
            EXPECT_GE(itemView->iconImagesSet, 1);
        }
    }
    // Every fetcher ends and is let go.
    EXPECT_TRUE(CollectionHost::SpinUntil([&] { return Controller()->pendingIconFetchers().empty(); }));
}

} // namespace

// A view that begins a drag of one text item when asked.
class RVCollectionTestDragSource : public QOView, public QODraggingSource {
    QO_CLASS(RVCollectionTestDragSource, QOView)
public:
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                                          QODraggingContext) override {
        return QODragOperationEvery;
    }

protected:
    ~RVCollectionTestDragSource() override = default;
};

QO_DEFINE_CLASS(RVCollectionTestDragSource, QOView)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS

// The dragging information of a running session of this process.
class RVCollectionTestSessionInfo : public TTestDraggingInfo {
    QO_CLASS(RVCollectionTestSessionInfo, TTestDraggingInfo)
public:
    QOInteger sequence = 0;
    QOInteger draggingSequenceNumber() override { return sequence; }

protected:
    ~RVCollectionTestSessionInfo() override = default;
};

QO_DEFINE_CLASS(RVCollectionTestSessionInfo, TTestDraggingInfo)
QO_END_CLASS

namespace {

TEST_F(CollectionDrops, TheFormationOfADragOverAnItemIsSetBackAfterTheViewStacksIt) {
    Show({"a", "b"});
    const TRENode b = fHost->NodeOf("b");
    StartDrop({b});
    // A drag of this process, begun from a view of the window, in pile formation.
    TQORef<RVCollectionTestDragSource> source = AdoptQORef(static_cast<RVCollectionTestDragSource*>(
        (new RVCollectionTestDragSource)->initWithFrame(QOMakeRect(0, 0, 10, 10))));
    fHost->window()->contentView()->addSubview(source.get());
    auto* item = static_cast<QODraggingItem*>(
        (new QODraggingItem)->initWithPasteboardWriter(QOSTR("dragged"))->autorelease());
    item->setDraggingFrame(QOMakeRect(0, 0, 10, 10));
    QOEvent* down = QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDragged, QOPoint{5, 5}, 0, 1, fHost->window()->windowNumber(), nullptr, 0, 1,
            1.0f);
    TQORef<QODraggingSession> session(source->beginDraggingSessionWithItems_event_source(
        QOArray::arrayWithObject(item), down, source.get()));
    ASSERT_NE(session.get(), nullptr);
    ASSERT_EQ(QODraggingSession::_current(), session.get());
    session->setDraggingFormation(QODraggingFormationPile);
    TQORef<RVCollectionTestSessionInfo> info =
        AdoptQORef(static_cast<RVCollectionTestSessionInfo*>((new RVCollectionTestSessionInfo)->init()));
    info->window = fHost->window();
    info->sequence = session->draggingSequenceNumber();
    info->location = fHost->WindowPointOf(b);
    // Through the toolkit's entry, as the drag sends it: the view stacks the images over b, and the
    // formation the drag had comes back.
    fHost->view()->draggingUpdated(info.get());
    EXPECT_EQ(session->draggingFormation(), QODraggingFormationPile);
    QOIndexPath* target = fHost->view()->_dropIndexPath();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(fHost->controller()->nodeForIndexPath(target), b);
    session->_endedAt_operation(QOPoint{0, 0}, QODragOperationNone);
    source->removeFromSuperview();
}

} // namespace
