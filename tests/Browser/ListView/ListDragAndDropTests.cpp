// The list's drags and drops in a real pane on a real folder: the modifier keys that let files be
// dropped in (flags-changed events through the application), the operation for moves inside the
// shown folder, the drop target under the pointer, and the flocking frames of dragged items.
#include "support/TestDraggingInfo.h"
#include "Browser/ListView/RV_TListView.h"

#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/TRef.h"
#include "support/ListViewTestSupport.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

constexpr QOEventModifierFlags kShift = QOEventModifierFlagShift;
constexpr QOEventModifierFlags kControl = QOEventModifierFlagControl;
constexpr QOEventModifierFlags kOption = QOEventModifierFlagOption;
constexpr QOEventModifierFlags kCommand = QOEventModifierFlagCommand;

// A drop state whose nodes, and the targets it accepts, the test names.
class TListTestDrop final : public TDropOperation {
public:
    TRENodeVector nodes;
    TRENodeVector accepted;
    TRENodeVector AllNodes() const override { return nodes; }
    bool NodeAcceptsDrop(const TRENode& target) const override {
        return std::find(accepted.begin(), accepted.end(), target) != accepted.end();
    }
};

// A view that takes dropped file URLs with a copy, recording the URLs, the source, the session
// and whether the drop was performed.
class RVListTestDropView : public QOView {
    QO_CLASS(RVListTestDropView, QOView)
public:
    std::vector<std::string> paths;
    QOObject* source = nullptr;
    TQORef<QODraggingSession> session;
    int performed = 0;
    QODragOperation draggingEntered(QODraggingInfo*) override { return QODragOperationCopy; }
    QODragOperation draggingUpdated(QODraggingInfo*) override { return QODragOperationCopy; }
    bool performDragOperation(QODraggingInfo* info) override {
        ++performed;
        source = info->draggingSource();
        session = QODraggingSession::_current();
        QOArray* urls = info->draggingPasteboard()->readObjectsForClasses_options({QOURL::Class()}, nullptr);
        for (QOUInteger i = 0; urls && i < urls->count(); ++i)
            if (auto* url = qo_cast<QOURL>(urls->objectAtIndex(i))) paths.push_back(url->path()->utf8());
        return true;
    }

protected:
    ~RVListTestDropView() override = default;
};

} // namespace

QO_DEFINE_CLASS(RVListTestDropView, QOView)
QO_END_CLASS

namespace {

// The folder "shown": "Alpha.txt", "Beta.txt" and the folder "Gamma", listed by name.
class ListDragAndDrop : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        QOEventSetCurrentModifierFlags(0);
        fFolder = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fFolder);
        for (const char* name : {"Alpha.txt", "Beta.txt"})
            std::ofstream(fFolder / name) << name;
        fs::create_directory(fFolder / "Gamma");
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder));
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->Realise();
    }
    void TearDown() override {
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(nullptr);
        SendFlags(0);
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOEventSetCurrentModifierFlags(0);
        toolkittest::ResetApplication();
    }
    RV_TListView* Outline() const { return fHost->outline(); }
    RV_TListViewController* Controller() const { return fHost->controller(); }
    // A flags-changed event through the application, as the keyboard sends it.
    void SendFlags(QOEventModifierFlags flags) {
        QOApp->sendEvent(toolkittest::Key(0, flags, fHost ? fHost->window() : nullptr, QOEventTypeFlagsChanged));
    }
    std::vector<std::string> RegisteredTypes() const {
        std::vector<std::string> types;
        for (QOObject* type : *Outline()->registeredDraggedTypes())
            types.push_back(qo_cast<QOString>(type)->utf8());
        return types;
    }
    // Until the controller's modifier monitor (installed shortly after the view is configured)
    // answers the keys.
    bool WaitForModifierMonitor() {
        return ListViewHost::SpinUntil([&] {
            SendFlags(kOption);
            const bool answered = !RegisteredTypes().empty();
            SendFlags(0);
            return answered;
        });
    }
    TQORef<TTestDraggingInfo> InfoAt(QOPoint inWindow) {
        TQORef<TTestDraggingInfo> info = AdoptQORef(new TTestDraggingInfo);
        info->location = inWindow;
        info->window = fHost->window();
        return info;
    }
    QOPoint RowCenterInWindow(QOInteger row) const {
        const QORect r = Outline()->rectOfRow(row);
        return Outline()->convertPoint_toView({r.origin.x + 40, r.origin.y + r.size.height / 2}, nullptr);
    }
    // Selects the rows, puts a destination over the right part of the window, and drags from the
    // first row's name onto it: pressed, moved by each of `steps` from the press (a step of x
    // below 0 goes half way to the destination), then over the destination and let go; answers
    // the destination once the drag has ended.
    TQORef<RVListTestDropView> DragRowsOntoDropView(const std::vector<QOInteger>& selected,
                                                     std::initializer_list<double> steps) {
        QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
        for (QOInteger row : selected)
            rows->addIndex(static_cast<QOUInteger>(row));
        Outline()->selectRowIndexes_byExtendingSelection(rows, false);
        QOView* content = fHost->window()->contentView();
        const QORect bounds = content->bounds();
        TQORef<RVListTestDropView> drop = AdoptQORef(static_cast<RVListTestDropView*>(
            (new RVListTestDropView)->initWithFrame({{bounds.size.width - 80, 0}, {80, bounds.size.height}})));
        drop->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
        content->addSubview(drop.get());

        RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(selected.front());
        EXPECT_TRUE(cell);
        if (!cell) return drop;
        QOView* field = cell->nameTextField();
        const QORect b = field->bounds();
        const QOPoint down = field->convertPoint_toView({b.origin.x + 8, b.origin.y + b.size.height / 2}, nullptr);
        const QOPoint over = drop->convertPoint_toView({40, bounds.size.height / 2}, nullptr);
        QOWindow* window = fHost->window();
        std::vector<QOEvent*> events{toolkittest::Mouse(QOEventTypeLeftMouseDown, down, window)};
        for (double step : steps)
            events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseDragged,
                                                step < 0 ? QOPoint{(down.x + over.x) / 2, over.y}
                                                         : QOPoint{down.x + step, down.y},
                                                window));
        events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseDragged, over, window));
        events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseUp, over, window));
        for (QOEvent* event : events)
            QOApp->postEvent_atStart(event, false);
        EXPECT_TRUE(ListViewHost::SpinUntil([&] { return QOApp->_queuedEventCount() == 0 && drop->session &&
                                                          drop->session->isEnded(); }));
        return drop;
    }

    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

} // namespace

TEST_F(ListDragAndDrop, FilesMayBeDroppedInOnlyWhileCommandOrOptionIsHeld) {
    // A new list takes no drags.
    EXPECT_TRUE(RegisteredTypes().empty());
    ASSERT_TRUE(WaitForModifierMonitor());
    const std::vector<std::string> accepted = {"public.content",
                                               "com.meridane.pasteboard.promised-file-url",
                                               QOFilenamesPboardType->utf8(),
                                               "com.meridane.rovan.node",
                                               "com.meridane.rovan.RovanKit.itemURL",
                                               "public.url"};
    struct Case {
        const char* what;
        QOEventModifierFlags flags;
        bool allowed;
    } cases[] = {
        {"Option", kOption, true},
        {"nothing", 0, false},
        {"Command", kCommand, true},
        {"Command and Shift", kCommand | kShift, true},
        {"Shift", kShift, false},
        {"Control", kControl, false},
        {"Option and Control", kOption | kControl, true},
        {"released", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendFlags(c.flags);
        EXPECT_EQ(Controller()->allowsDraggingFilesIn(), c.allowed);
        EXPECT_EQ(RegisteredTypes(), c.allowed ? accepted : std::vector<std::string>{});
    }
    // Torn down, the monitor no longer answers the keys.
    RV_TListView* outline = Outline();
    TQORef<RV_TListView> keep(outline);
    fHost->Close();
    QOApp->sendEvent(toolkittest::Key(0, kOption, nullptr, QOEventTypeFlagsChanged));
    EXPECT_TRUE(outline->registeredDraggedTypes()->count() == 0);
    QOApp->sendEvent(toolkittest::Key(0, 0, nullptr, QOEventTypeFlagsChanged));
}

TEST_F(ListDragAndDrop, MovesInsideTheShownFolderTakeTheirOperationFromTheModifierKeys) {
    struct Case {
        const char* what;
        QOEventModifierFlags flags;
        QODragOperation operation;
    } cases[] = {
        {"no keys", 0, QODragOperationNone},
        {"Option alone", kOption, QODragOperationCopy},
        {"Command alone", kCommand, QODragOperationMove},
        {"Option and Command", kOption | kCommand, QODragOperationLink},
        {"Shift and Option", kShift | kOption, QODragOperationLink},
        {"Control and Command", kControl | kCommand, QODragOperationLink},
        {"Shift alone", kShift, QODragOperationNone},
        {"Control and Shift", kControl | kShift, QODragOperationNone},
        {"Caps Lock and Option", QOEventModifierFlagCapsLock | kOption, QODragOperationCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendFlags(c.flags);
        EXPECT_EQ(Controller()->dragOperationWhenMovingInsideTargetAndCheckingModifiers(), c.operation);
    }
}

TEST_F(ListDragAndDrop, TheDropTargetIsTheRowUnderTheDragWhenTheDropAcceptsItElseTheShownFolder) {
    const TRENode shown = fHost->folder();
    const TRENode gamma = fHost->NodeOf("Gamma");
    const TRENode alpha = fHost->NodeOf("Alpha.txt");
    ASSERT_TRUE(gamma && alpha);
    auto drop = std::make_shared<TListTestDrop>();
    drop->nodes = {alpha};
    drop->accepted = {gamma};
    const QOPoint overGamma = RowCenterInWindow(fHost->RowOf("Gamma"));
    const QOPoint overAlpha = RowCenterInWindow(fHost->RowOf("Alpha.txt"));
    QOView* browser = Controller()->browserView();
    struct Case {
        const char* what;
        QOPoint at;
        QOView* view;
        bool dropInProgress;
        TRENode expected;
    } cases[] = {
        {"the browser view itself: its background", overGamma, browser, true, shown},
        {"a folder row the drop accepts", overGamma, nullptr, true, gamma},
        {"a row the drop refuses", overAlpha, nullptr, true, shown},
        {"an accepted row with no drop in progress", overGamma, nullptr, false, shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RV_TDragAndDrop::SetCurrentDropOperationForTesting(c.dropInProgress ? drop : nullptr);
        TQORef<TTestDraggingInfo> info = InfoAt(c.at);
        // Another view than the browser view: the window's content view.
        QOView* view = c.view ? c.view : fHost->window()->contentView();
        TRENode out = alpha;
        Controller()->getDropTargetNode_fromDraggingInfo_inDropTargetView(out, info.get(), view);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(ListDragAndDrop, DraggedItemsFlockToTheIconFramesOfTheListsRows) {
    const TRENode alpha = fHost->NodeOf("Alpha.txt");
    QOView* browser = Controller()->browserView();
    const QORect icon = Controller()->iconFrameForNode(alpha);
    ASSERT_GT(icon.size.width, 0);
    const double size = Controller()->iconSize();
    EXPECT_EQ(Controller()->dragFlockingFrameSizeForDropTargetView(browser), (QOSize{size, size}));
    // Over the list: the row's icon frame; over another view of the window, the same place in it.
    EXPECT_EQ(Controller()->dragFlockingFrameForNode_dropTargetView(alpha, browser), icon);
    QOView* content = fHost->window()->contentView();
    EXPECT_EQ(Controller()->dragFlockingFrameForNode_dropTargetView(alpha, content),
              content->convertRect_fromView(icon, browser));
    // A node without a row: the icon size at the frame's origin.
    const TRENode elsewhere = nodetest::NodeAt(fs::canonical(fDir.path()));
    const QORect none = Controller()->dragFlockingFrameForNode_dropTargetView(elsewhere, browser);
    EXPECT_EQ(none.size, (QOSize{size, size}));
}

TEST_F(ListDragAndDrop, AForeignItemTakesTheListsItemSizeAndItsIconTheItemsOwnShape) {
    // A 200 by 100 icon component of a picture from elsewhere, dragged with the pointer a quarter
    // in from its left and half-way up.
    QODraggingItem* item =
        static_cast<QODraggingItem*>((new QODraggingItem)->initWithPasteboardWriter(QOSTR("x"))->autorelease());
    item->setDraggingFrame(QORect{{100, 100}, {200, 100}});
    QODraggingImageComponent* foreign = QODraggingImageComponent::draggingImageComponentWithKey(
        QODraggingImageComponentIconKey);
    foreign->setFrame(QORect{{0, 0}, {200, 100}});
    item->setImageComponentsProvider([foreign] { return QOArray::arrayWithObject(foreign); });
    EXPECT_EQ(ImageAspectRatioFromDraggingItem(item), 2.0);

    Controller()->setIconSize(32);
    const double size = Controller()->iconSize();
    ASSERT_GT(size, 0);
    QOView* browser = Controller()->browserView();
    const QORect flocked =
        Controller()->dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(item, browser, {150, 150});
    EXPECT_EQ(flocked, (QORect{{150 - size * 0.25, 150 - size * 0.5}, {size, size}}));
    // An item without extent keeps the pointer at its middle.
    item->setDraggingFrame(QORect{{100, 100}, {0, 0}});
    EXPECT_EQ(Controller()->dragFlockingFrameForDraggingItem_dropTargetView_mouseLocationInView(item, browser, {150, 150}),
              (QORect{{150 - size / 2, 150 - size / 2}, {size, size}}));

    // The list's own images of a node: a square icon of the icon size; fitted to the ratio it is
    // half as high, a quarter of the size higher, and its image is of the new frame's size.
    QOArray* components =
        Controller()->dragFlockingImageComponentsForNode_dropTargetView(fHost->NodeOf("Alpha.txt"), browser);
    QODraggingImageComponent* icon = nullptr;
    for (QOObject* object : *components)
        if (auto* c = qo_cast<QODraggingImageComponent>(object); c && c->key()->isEqualToString(QODraggingImageComponentIconKey))
            icon = c;
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->frame(), (QORect{{0, 0}, {size, size}}));
    AdjustComponentsForAspectRatio(components, 2.0);
    const QORect fitted{{0, size / 4}, {size, size / 2}};
    EXPECT_EQ(icon->frame(), fitted);
    auto* image = qo_cast<QOImage>(icon->contents());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), fitted.size);
    // A ratio of 1 or 0 changes nothing; a frame no longer square keeps its shape.
    AdjustComponentsForAspectRatio(components, 1.0);
    AdjustComponentsForAspectRatio(components, 0);
    AdjustComponentsForAspectRatio(components, 0.5);
    EXPECT_EQ(icon->frame(), fitted);
}

TEST_F(ListDragAndDrop, TwoSelectedRowsDraggedPastTheThresholdTravelAsTheirFilesAndTheSourceHearsTheOperation) {
    // Pressed on Alpha's name, moved 3 points (no drag yet), then on to the destination.
    TQORef<RVListTestDropView> drop =
        DragRowsOntoDropView({fHost->RowOf("Alpha.txt"), fHost->RowOf("Beta.txt")}, {3, 12, -1});
    ASSERT_TRUE(drop->session && drop->session->isEnded());
    EXPECT_EQ(drop->performed, 1);
    EXPECT_EQ(drop->source, static_cast<QOObject*>(Controller()));
    EXPECT_EQ(drop->paths, (std::vector<std::string>{(fFolder / "Alpha.txt").string(), (fFolder / "Beta.txt").string()}));
    EXPECT_EQ(drop->session->endedOperation(), QODragOperationCopy);
    // The drag is over: the controller keeps no dragged nodes.
    EXPECT_TRUE(Controller()->nodesBeingDragged().empty());
    EXPECT_TRUE(Controller()->nodesBeingDraggedAreAllAtTheRootLevel());
    drop->removeFromSuperview();
}

// The drag's picture, made by the offscreen backend when the drag begins: each of the three rows'
// images (its icon and name) stands where its row is, and the picture covers no part of the
// window above the first row or below the last.
TEST_F(ListDragAndDrop, ThreeRowsDraggedMakeAPictureOfThreeImagesWhereTheRowsAre) {
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    const std::vector<QOInteger> rowsDragged{fHost->RowOf("Alpha.txt"), fHost->RowOf("Beta.txt"), fHost->RowOf("Gamma")};
    TQORef<RVListTestDropView> drop = DragRowsOntoDropView(rowsDragged, {12});
    ASSERT_TRUE(drop->session && drop->session->isEnded());
    QOWindow* window = fHost->window();
    EXPECT_EQ(drop->paths.size(), 3u);
    // Each item stands in its row (the frames reach the screen as rectangles of the flipped list).
    QOArray* items = drop->session->draggingItems();
    ASSERT_EQ(items->count(), 3u);
    for (QOUInteger i = 0; i < 3; ++i) {
        const QORect frame = window->convertRectFromScreen(static_cast<QODraggingItem*>(items->objectAtIndex(i))->draggingFrame());
        const QORect row = Outline()->convertRect_toView(Outline()->rectOfRow(rowsDragged[i]), nullptr);
        EXPECT_TRUE(QORectContainsRect(row, frame)) << "item " << i << " stands outside its row";
    }

    QOBitmapImageRep* picture = backend->lastDragImage();
    ASSERT_TRUE(picture) << "no picture of the drag";
    const QORect area = backend->lastDragImageBounds();
    EXPECT_EQ(picture->size(), area.size);
    // Drawn pixels along a line of the picture (window coordinates), left to right.
    auto drawnAlong = [&](double y) {
        int drawn = 0;
        for (double x = area.origin.x + 0.5; x < QORectGetMaxX(area); x += 1)
            if (drawingtest::PixelAt(picture, x - area.origin.x, y - area.origin.y).a > 0) ++drawn;
        return drawn;
    };
    double top = -1e9, bottom = 1e9;
    for (QOInteger row : rowsDragged) {
        SCOPED_TRACE(row);
        const QORect r = Outline()->convertRect_toView(Outline()->rectOfRow(row), nullptr);
        top = std::max(top, QORectGetMaxY(r));
        bottom = std::min(bottom, r.origin.y);
        const double middle = r.origin.y + r.size.height / 2;
        ASSERT_TRUE(QOPointInRect({area.origin.x + 1, middle}, area)) << "the picture leaves the row out";
        EXPECT_GE(drawnAlong(middle), 6) << "nothing drawn across the row";
    }
    // The picture is the rows' part of the window: nothing above the first row or below the last.
    EXPECT_GE(area.origin.y, bottom - 1);
    EXPECT_LE(QORectGetMaxY(area), top + 1);
    drop->removeFromSuperview();
}


// The same list with the file manager, started by the bus, performing the moves and copies.
class ListDropFromAnotherProgram : public ListDragAndDrop {
protected:
    void SetUp() override {
        if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty()) GTEST_SKIP() << "no dbus-daemon";
        ListDragAndDrop::SetUp();
    }
};

TEST_F(ListDropFromAnotherProgram, AFileOnTheFolderRowIsCopiedWithCtrlMovedWithShiftAndRefusedWithNoKey) {
    ASSERT_TRUE(WaitForModifierMonitor());
    const fs::path elsewhere = fs::canonical(fDir.path()) / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path gamma = fFolder / "Gamma";
    const QOInteger gammaRow = fHost->RowOf("Gamma");
    const QOPoint overGamma = RowCenterInWindow(gammaRow);
    // A drop lands on a row only over its content, and its icon is content only once drawn (it
    // is fetched after the row shows): as a person, the test drags onto the icon it sees.
    ASSERT_TRUE(ListViewHost::SpinUntil([&] {
        QOView* cell = Outline()->viewAtColumn_row_makeIfNecessary(0, gammaRow, false);
        if (!cell || !cell->superview()) return false;
        const QOPoint inRow = cell->superview()->convertPoint_fromView(overGamma, nullptr);
        QOView* hit = cell->hitTest(inRow);
        return hit && hit != cell;
    })) << "the row's icon is not drawn under the drag";
    // The seat's keys as the window backend reports them (the Control key comes as Command), held
    // from the entry or pressed over the row.
    struct Case {
        const char* what;
        QOEventModifierFlags atEntry, seat;
        QODragOperation told;
        bool inGamma, leftBehind;
    } cases[] = {
        {"no key", 0, 0, QODragOperationNone, false, true},
        {"Ctrl pressed over the row", 0, kCommand, QODragOperationCopy, true, true},
        {"Shift held from the entry", kShift, kShift, QODragOperationMove, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Dragged" + std::to_string(++n) + ".txt";
        std::ofstream(elsewhere / name) << c.what;
        // The other program's file list as the window backend hands it over: an item of the file's URL.
        TQORef<QOPasteboard> pasteboard(QOPasteboard::pasteboardWithUniqueName());
        TQORef<QOPasteboardItem> item = AdoptQORef(static_cast<QOPasteboardItem*>((new QOPasteboardItem)->init()));
        item->setString_forType(
            QOURL::fileURLWithPath(QOString::stringWithUTF8String((elsewhere / name).c_str()))->absoluteString(),
            QOPasteboardTypeFileURL);
        pasteboard->_replaceItemsFromOutside(QOArray::arrayWithObject(item.get()));
        QODragOperation entered = 0;
        const QOInteger drag = QODraggingBackend::dragEntered(
            fHost->window(), overGamma, c.atEntry, pasteboard.get(),
            QODragOperationCopy | QODragOperationMove | QODragOperationLink | QODragOperationGeneric, nullptr,
            &entered);
        if (c.seat != c.atEntry) QODraggingBackend::dragModifiersChanged(drag, c.seat);
        QODraggingBackend::dragMoved(drag, {overGamma.x + 1, overGamma.y}, c.seat);
        const QODragOperation told = QODraggingBackend::dragDropped(drag, {overGamma.x + 1, overGamma.y}, c.seat);
        EXPECT_EQ(told, c.told);
        if (c.inGamma)
            EXPECT_TRUE(ListViewHost::SpinUntil([&] {
                return fs::exists(gamma / name) && fs::exists(elsewhere / name) == c.leftBehind;
            }));
        else
            rovantest::DrainMainRunLoop();
        EXPECT_EQ(fs::exists(gamma / name), c.inGamma);
        EXPECT_EQ(fs::exists(elsewhere / name), c.leftBehind);
        EXPECT_FALSE(fs::exists(fFolder / name));
        QODraggingBackend::dragFinished(drag);
    }
}
