// The drag source: the clipping data a dragged clipping file carries, and (with a drag begun on a
// view of an offscreen window) the operations a drag allows, the nodes it records and its end.
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/TDragSource.h"
#include "Operations/TPasteboard.h"
#include "Operations/UDragging.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/Tessen.h"
#include "support/OperationRequestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Operations/DropTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace drag_source_test {

using nodetest::NodeAt;

// Builds the four-byte key under which a clipping's dictionary keeps a flavour. Shifting puts the
// highest byte first on any machine: 0x54455854 becomes 54 45 58 54, the letters TEXT.
QOData* CodeKey(OSType code) {
    const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return QOData::dataWithBytes(bytes, 4);
}

class DragSource : public nodetest::NodeFactoryTest {
protected:
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir{"rovan-drag-source"};
};

TEST_F(DragSource, AClippingFileGivesItsTypedDataAndOtherItemsNone) {
    const TRENode folder = NodeAt(fDir.path());
    // The new dictionary belongs to the caller; autorelease hands it to the fixture's pool, so no
    // early return of an ASSERT leaks it.
    QOMutableDictionary* data = QOMutableDictionary::newMutableDictionary(2);
    data->autorelease();
    data->setObject_forKey(QOData::dataWithBytes("hello", 5), CodeKey(0x54455854));       // 'TEXT'
    data->setObject_forKey(QOData::dataWithBytes("\x00\x11\xff", 3), CodeKey(0x50494354)); // 'PICT'
    NodeRef made = nullptr;
    // The kind 0x636C7070 is the four letters 'clpp', the picture kind, which goes with the 'PICT'
    // datum.
    ASSERT_EQ(NodeCreateNewClipping(folder.GetNodeRef(), QOSTR("Dropped text"), nullptr, nullptr, 0x636C7070, data,
                                    &made, 0),
              kNodeNoErr);
    const TRENode clipping(made, false);

    // The list starts with a record that is in no clipping. A size of 2 rather than 3 shows that
    // loading replaces the contents instead of adding to them.
    std::vector<TTypedData> typed = {{1, {9}}};
    ASSERT_TRUE(LoadClippingDataForNode(clipping, typed));
    ASSERT_EQ(typed.size(), 2u);
    std::vector<TTypedData> expected = {{0x54455854, {'h', 'e', 'l', 'l', 'o'}}, {0x50494354, {0x00, 0x11, 0xff}}};
    // The records come out of a dictionary, so each is looked for anywhere in the list and no
    // order is required.
    for (const TTypedData& e : expected)
        EXPECT_EQ(std::count(typed.begin(), typed.end(), e), 1) << std::hex << e.type;

    // A plain file, a folder, a file named as a clipping that holds no clipping, the nil node:
    // no data, and the list emptied.
    const TRENode plain = NodeAt(fDir.file("plain.txt", "text"));
    // It has the extension of a clipping but not the contents, so the name alone must not be
    // enough.
    const TRENode fake = NodeAt(fDir.file(std::string("fake.") + kClippingExtension, "not a property list"));
    for (const TRENode& node : {plain, folder, fake, TRENode()}) {
        // Filled again for each node, since the call before has emptied it and an empty list would
        // prove nothing.
        typed = {{1, {9}}};
        EXPECT_FALSE(LoadClippingDataForNode(node, typed));
        EXPECT_TRUE(typed.empty());
    }
}


// A view that drags its nodes through the drag source once the mouse moved far enough, and hands
// the session's questions and end to it, as the browser views do.
class TDSNodeView : public QOView, public QODraggingSource {
    QO_CLASS(TDSNodeView, QOView)
public:
    // Must be set before the press, because the drag reads it when the pointer crosses the
    // threshold.
    TRENodeVector nodes;
    QOPoint down{};
    // Set when a drag begins and kept after it ends, so that a test can still ask whether it has
    // ended. A test that wants another drag must clear it first, as mouseDragged does nothing
    // while it is set.
    TQORef<QODraggingSession> session;
    int ends = 0;

    void mouseDown(QOEvent* event) override { down = event->locationInWindow(); }
    void mouseDragged(QOEvent* event) override {
        // One drag at most for each cleared session, and none until the pointer is far enough from
        // the press. The distance is taken from `down`, not from the last move, so small moves add
        // up.
        if (session || !UDragging::CrossedDragThreshold(down, event->locationInWindow())) return;
        session = TQORef<QODraggingSession>(TDragSource::BeginDraggingNodes(
            nodes, event, this, this, [](const TRENode&, QOView*) { return QORect{{2, 2}, {16, 16}}; },
            [](const TRENode&, const TQOWeakPtr<QOView>&) { return QOArray::array(); }));
    }
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                                          QODraggingContext context) override {
        // The answer comes from the drag source's own record of the current drag; the session
        // asking is not consulted.
        return TDragSource::SourceOperationMaskForDraggingContext(context);
    }
    void draggingSession_endedAtPoint_operation(QODraggingSession* ended, QOPoint, QODragOperation) override {
        ++ends;
        // The drag source is told of the end through this call. The tests expect its recorded
        // nodes and origin group to be gone afterwards.
        TDragSource::DraggingEnded(ended);
    }
};
QO_DEFINE_CLASS(TDSNodeView, QOView)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS

class DragSourceDrags : public DragSource {
protected:
    void SetUp() override {
        DragSource::SetUp();
        toolkittest::ResetApplication();
        fWindow = TQORef<QOWindow>(toolkittest::MakeWindow({{100, 100}, {300, 200}}).get());
        // The view covers 10 to 110 in both directions of a 300 by 200 window. The press at (30,
        // 30) therefore lands on it, and the release at (250, 180) is outside it but still in the
        // window.
        fView = TQORef<TDSNodeView>(toolkittest::MakeView<TDSNodeView>({{10, 10}, {100, 100}}).get());
        fWindow->contentView()->addSubview(fView.get());
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        fView = TQORef<TDSNodeView>();
        // The window is missing if SetUp stopped early, hence the check. The view's reference goes
        // first, then the window's, and the application is reset only when both are gone.
        if (fWindow) fWindow->orderOut(nullptr);
        fWindow = TQORef<QOWindow>();
        toolkittest::ResetApplication();
        DragSource::TearDown();
    }
    // Presses on the view and moves by `dx` points, through the application's event dispatch.
    void PressAndMove(QOFloat dx) {
        // Both events go to the end of the queue (`false`), so the press is handled before the
        // move and `down` is set by the time the distance is measured.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDown, {30, 30}, fWindow.get()), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {30 + dx, 30}, fWindow.get()), false);
        // A failed ASSERT in a helper leaves only the helper, not the test that called it, so the
        // tests check `session` themselves afterwards.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    }
    // The drag dropped on nothing (the pointer moved away from every view first).
    void DropOnNothing() {
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {250, 180}, fWindow.get()), false);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {250, 180}, fWindow.get()), false);
        // An empty queue alone does not count as the end: the session must also say it has ended.
        // If no drag ever began, the condition stays false and the wait runs out.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return fView->session && fView->session->isEnded() && QOApp->_queuedEventCount() == 0; }, 30));
    }

    TQORef<QOWindow> fWindow;
    TQORef<TDSNodeView> fView;
};

TEST_F(DragSourceDrags, ADragBeginsOnlyBeyondFourPointsAndRecordsItsNodesUntilItEnds) {
    const TRENode a = NodeAt(fDir.file("a b.txt", "a"));
    const TRENode b = NodeAt(fDir.dir("Folder"));
    fView->nodes = {a, b};
    // Moves from 30 to 34, exactly on the limit, which must not begin a drag.
    PressAndMove(4);
    EXPECT_FALSE(fView->session) << "4 points are not enough";
    EXPECT_FALSE(TDragSource::IsInternalDrag());
    // There is no new press, so the distance still counts from 30: the pointer at 34.5 is 4.5
    // points away.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, {34.5, 30}, fWindow.get()), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }, 30));
    ASSERT_TRUE(fView->session) << "4.5 points begin the drag";
    EXPECT_TRUE(TDragSource::IsInternalDrag());

    EXPECT_EQ(TDragSource::NodesInDrag().Size(), 2u);
    for (const TRENode& node : {a, b}) {
        // Both forms of a node's URL must lead back to it. One name has a space in it, so the
        // lookup also has to cope with an escaped path.
        EXPECT_EQ(TDragSource::NodeInDragFromURL(node.URL().get()), node);
        EXPECT_EQ(TDragSource::NodeInDragFromURL(node.FilePathURL().get()), node);
    }
    EXPECT_FALSE(TDragSource::NodeInDragFromURL(QOURL::URLWithString(QOSTR("file:///nowhere/x"))));
    EXPECT_FALSE(TDragSource::NodeInDragFromURL(nullptr));
    // Set in the middle of the drag, to show below that the end clears this list along with the
    // nodes.
    TDragSource::SetOriginGroupNodes({b});
    EXPECT_EQ(TDragSource::OriginGroupNodes(), TRENodeVector{b});

    // The drag's pasteboard: one item per node, each read back inside the process as the very
    // node dragged, with the view's window in the source-process record.
    QOPasteboard* pasteboard = fView->session->draggingPasteboard();
    ASSERT_EQ(pasteboard->_itemCount(), 2);
    QOArray* read = pasteboard->readObjectsForClasses_options({RV_TRENodePasteboardItem::Class()}, nullptr);
    ASSERT_TRUE(read && read->count() == 2);
    // Items are in the order of the view's nodes: the file first, the folder second.
    EXPECT_EQ(static_cast<RV_TRENodePasteboardItem*>(read->objectAtIndex(0))->node(), a);
    EXPECT_EQ(static_cast<RV_TRENodePasteboardItem*>(read->objectAtIndex(1))->node(), b);
    auto* record = qo_cast<QODictionary>(
        pasteboard->_itemAtIndex(0)->propertyListForType(kRovanSourceProcessInformationPasteboardType));
    ASSERT_TRUE(record);
    auto* window = qo_cast<QONumber>(record->objectForKey(QOSTR("windowNumber")));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->longLongValue(), fWindow->windowNumber());
    EXPECT_TRUE(DragWithinProcess(fView->session->draggingSequenceNumber()));
    EXPECT_FALSE(DragWithinProcess(fView->session->draggingSequenceNumber() + 1000)) << "a drag nobody knows";
    // The drop side's view of the drag's pasteboard, by the drag's number.
    TPasteboard byNumber(fView->session->draggingSequenceNumber());
    EXPECT_EQ(byNumber.GetQOPasteboard(), pasteboard);
    EXPECT_EQ(byNumber.NumberOfItems(), 2u);
    // Items are numbered from 1 here, while _itemAtIndex and objectAtIndex above count from 0.
    EXPECT_EQ(byNumber.PromisedNode(1), TRENode()) << "no promise";
    TPasteboard unknown(fView->session->draggingSequenceNumber() + 1000);
    EXPECT_EQ(unknown.GetPasteboardRef(), nullptr);

    // A drag that cannot begin (no view) leaves the current one in place.
    EXPECT_EQ(TDragSource::BeginDraggingNodes({a}, nullptr, fView.get(), nullptr, {}, {}), nullptr);
    // The failed call asked to drag `a` alone, so still finding `b` shows that the record was not
    // replaced before the failure.
    EXPECT_EQ(TDragSource::NodeInDragFromURL(b.URL().get()), b);

    DropOnNothing();
    // One end for the one real drag; the attempt that never began reports none.
    EXPECT_EQ(fView->ends, 1);
    EXPECT_FALSE(TDragSource::IsInternalDrag());
    EXPECT_TRUE(TDragSource::NodesInDrag().Empty());
    EXPECT_TRUE(TDragSource::OriginGroupNodes().empty());
    EXPECT_FALSE(TDragSource::NodeInDragFromURL(a.URL().get()));
}

TEST_F(DragSourceDrags, TheOperationsADragAllowsOutsideAndInsideTheApplication) {
    nodetest::CustomNodeReleases releases;
    const QODragOperation every = QODragOperationEvery;
    const TRENode documents = TRENodeFactory::Documents();
    ASSERT_TRUE(documents);
    // The masks are sums of bits: 55 is 1 + 2 + 4 + 16 + 32, and 19 is 1 + 2 + 16, so a restricted
    // drag loses 4 and 32 outside the application. One restricted node is enough: a plain file
    // beside the documents folder gets 19, not 55. Inside, everything stays allowed except for the
    // link-only container, which has 2 in both places.
    const struct {
        const char* what;
        TRENodeVector nodes;
        QODragOperation outside, inside;
    } cases[] = {
        {"ordinary files", {NodeAt(fDir.file("one.txt", "1")), NodeAt(fDir.file("two.txt", "2"))}, 55, every},
        {"the documents folder (restricted)", {documents}, 19, every},
        {"a file beside the documents folder", {NodeAt(fDir.file("three.txt", "3")), documents}, 19, every},
        {"a cloud library container (link only)",
         {nodetest::VirtualNode("library", kNodeIsCloudLibrary | kNodeIsContainer)}, 2, 2},
        {"the computer, on a read-only volume", {TRENodeFactory::Computer()}, 7, every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The node that makes a case special stands last in its list, so this catches one that
        // could not be made.
        ASSERT_TRUE(c.nodes.back());
        fView->nodes = c.nodes;
        // Without this the view would take the next move as part of the previous case's drag and
        // begin none.
        fView->session = TQORef<QODraggingSession>();
        PressAndMove(10);
        ASSERT_TRUE(fView->session);
        EXPECT_EQ(TDragSource::SourceOperationMaskForDraggingContext(QODraggingContextOutsideApplication), c.outside);
        EXPECT_EQ(TDragSource::SourceOperationMaskForDraggingContext(QODraggingContextWithinApplication), c.inside);
        // What the session learns from its source.
        EXPECT_EQ(fView->session->_sourceMaskForContext(QODraggingContextOutsideApplication), c.outside);
        EXPECT_EQ(fView->session->_sourceMaskForContext(QODraggingContextWithinApplication), c.inside);
        // The drag source keeps one current drag for the process, so each case must end its own
        // before the next begins.
        DropOnNothing();
        EXPECT_FALSE(TDragSource::IsInternalDrag());
    }
}

TEST_F(DragSourceDrags, ADragLetGoOnTheLauncherBarsTrashEjectsItsVolumeUnlessTheDragIsRestricted) {
    nodetest::CustomNodeReleases releases;
    // A disk mounted under /mnt, as the test's mount table says (the root's drags are restricted).
    const std::string mnt = "/mnt/rovan-trash-drag-" + std::to_string(getpid());
    std::error_code made;
    std::filesystem::create_directories(mnt, made);
    if (made) GTEST_SKIP() << "a disk needs a folder under /mnt: " << made.message();
    const std::string table = (fDir / "mountinfo").string();
    // The stream is a temporary, closed at the end of this statement, so the whole table is on
    // disk before it is read below. The second line follows Linux's mountinfo: mount 71 under
    // mount 1, device 8:209, mounted at the test's folder as vfat.
    std::ofstream(table) << droptest::RootMountLine() << "\n71 1 8:209 / " << mnt << " rw - vfat /dev/sdz1 rw\n";
    ns::SetMountInfoPathForTesting(table.c_str());
    ns::ReloadVolumes();
    ns::ResetVolumesForTesting();
    // Its destructor runs on every way out of the test, a failed ASSERT included. It goes back to
    // the usual mount table and reloads the volumes before it removes the folder. Being declared
    // after `table`, it runs while that string still exists.
    struct PutBack {
        std::string mnt;
        ~PutBack() {
            ns::SetMountInfoPathForTesting(nullptr);
            ns::ReloadVolumes();
            ns::ResetVolumesForTesting();
            std::filesystem::remove_all(mnt);
        }
    } putBack{mnt};
    const TRENode volume = NodeAt(mnt);
    // Shows that the made-up table is in use; otherwise the path would be a plain folder and the
    // cases below would mean nothing.
    ASSERT_TRUE(volume.IsVolume());
    const TRENode documents = TRENodeFactory::Documents();
    ASSERT_TRUE(documents);
    // `requests` is how many operation requests the drag's end should record. Only the
    // unrestricted drag let go on 'trsh' gives one; adding the documents folder restricts the
    // whole drag, so the volume is not ejected either.
    const struct {
        const char* what;
        OSType location;
        TRENodeVector nodes;
        size_t requests;
    } cases[] = {
        {"a volume let go on the Trash", 'trsh', {volume}, 1},
        {"a volume let go where nothing is known", 'unkn', {volume}, 0},
        {"a restricted drag (the documents folder beside a volume)", 'trsh', {volume, documents}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests pile up over the process, so they are cleared for the count to be this case's
        // own.
        rovantest::ClearRecordedRequests();
        // Set before the drag starts, because it is read when the drag ends, and put back to 0
        // once it has.
        TessenSetStandardDropLocationForTesting(c.location);
        fView->nodes = c.nodes;
        fView->session = TQORef<QODraggingSession>();
        PressAndMove(10);
        ASSERT_TRUE(fView->session);
        DropOnNothing();
        TessenSetStandardDropLocationForTesting(0);
        const auto requests = rovantest::RecordedRequests();
        // An ASSERT, so that the first request is read below only when there is one.
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests) EXPECT_EQ(requests[0].nodes, TRENodeVector{volume}) << "the volume is ejected";
        EXPECT_FALSE(TDragSource::IsInternalDrag());
    }
}

TEST(DragSourceTrash, TheLauncherBarsTrashTakesTheEjectImageOnlyForAnUnrestrictedDragThatNeedsIt) {
    const OSType none = 0x6E6F6E65; // 'none', a marker
    const OSType eject = 0x656A6563, burn = 0x6275726E;
    // A restricted drag leaves the marker even when it asks for ejecting. Otherwise `burn` gives
    // the burn image, and `eject` or `fourth` the eject image even with `trash` set. With only
    // `trash` set the marker stays, but with no flag at all the eject image appears, so a false
    // `trash` is itself a reason for it.
    const struct {
        bool restricted, eject, burn, fourth, trash;
        OSType image;
    } cases[] = {
        {true, true, false, false, false, none},  {false, true, false, false, true, eject},
        {false, false, true, false, false, burn}, {false, false, false, false, true, none},
        {false, false, false, false, false, eject}, {false, false, false, true, true, eject},
    };
    for (const auto& c : cases) {
        // The marker is set before each row. Without it an image left by the row before, such as
        // 'burn', would hide that the call changed nothing.
        UDragging::SetDragTrashImage(0, none);
        ConfigureQuaylineForDrag(0, c.restricted, c.eject, c.burn, c.fourth, c.trash);
        EXPECT_EQ(UDragging::DragTrashImageType(), c.image)
            << c.restricted << c.eject << c.burn << c.fourth << c.trash;
    }
}

} // namespace drag_source_test
