// Dragging in the sidebar and its widths, on a window of the offscreen backend, the fake clock and a
// temporary home (favourites on the bookmarks file, tags on the layer's tag list, one device
// scripted). Drags out of the sidebar start with the mouse on a row, through the window's own
// dispatch; the dragging session the toolkit then runs is the test's: it moves the mouse, turns
// the clock and ends the drag as the user would. Drags from elsewhere come with dragging
// information and a drop state of the test's making.
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TTagContainerNode.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"
#include "Tags/TSidebarTags.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "Platform/Toolkit/QODraggingSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sidebar_drag_test {

namespace fs = std::filesystem;
using nodetest::NodeAt;

// The toolkit string is read through its reference; a null reference gives an empty string, so
// callers can compare names without checking for null first.
std::string Utf8Of(const TString& text) {
    KFStringRef ref = text;
    return ref ? ref->utf8() : std::string();
}

// The names keep the order of the nodes, so a comparison with an expected list checks positions as
// well as contents.
std::vector<std::string> NamesOf(const TRENodeVector& nodes) {
    std::vector<std::string> out;
    for (const TRENode& node : nodes)
        out.push_back(Utf8Of(node.Name()));
    return out;
}

// Missing parent folders are made first, and the file is truncated. Writing an empty string
// therefore leaves an empty file in place instead of removing it, which is how TearDown empties
// the bookmarks.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The browser a sidebar belongs to: nothing to show, nothing to open.
class TSbDragBrowser : public QOObject, public TSidebarViewControllerDelegate {
    QO_CLASS(TSbDragBrowser, QOObject)
public:
    TRENode target() const override { return {}; }
    // A node is its own original and its own target here, so no mapping by the browser can change
    // which node a test sees.
    TRENode originalNodeForNode(const TRENode& node) const override { return node; }
    TRENode targetForOriginalNode(const TRENode& node) const override { return node; }
    TRENode sidebarTarget() const override { return {}; }
    TRENodeVector targetPath() const override { return {}; }
    bool shouldShowRecents() const override { return false; }
    bool tagsColumnIsVisible() const override { return false; }
    bool isBackupBrowser() const override { return false; }
    bool isSnapshotImageBrowser() const override { return false; }
    TString backupBrowserSnapshotPath() const override { return {}; }
    bool isTheNimbraNode(const TRENode&) const override { return false; }
    bool handleOptivWithEvent(QOEvent*) override { return false; }
    void openLocation_origin(const TRENode&, ISpawnOrigin*) override {}
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override { return path; }
    uint32_t viewStyle() const override { return 1; }
};
QO_DEFINE_CLASS(TSbDragBrowser, QOObject)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_END_CLASS

// What a drag from another program tells the sidebar: the drag pasteboard and where it is.
class TSbDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(TSbDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return location; }
    // Every operation is offered, so when a validation answers none the refusal comes from the
    // sidebar or the drop state and not from the source's mask.
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
    // The tests leave this at the origin: they name the proposed item and child index themselves
    // through Validate and Accept.
    QOPoint location{};
};
QO_DEFINE_CLASS(TSbDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

// A drop of the test's making: its dragged nodes, whether items accept it, what it does on one.
class TSbDrop : public TDropOperation {
public:
    // The dragging information is held as a plain pointer and not owned. The fixture's own
    // reference to it has to outlive the use of the drop.
    TSbDrop(QODraggingInfo* info, TRENodeVector nodes) : fInfo(info), fNodes(std::move(nodes)) {}
    TRENodeVector AllNodes() const override { return fNodes; }
    QODraggingInfo* DraggingInfo() const override { return fInfo; }
    // An empty target is refused even while accepts is true.
    bool NodeAcceptsDrop(const TRENode& target) const override { return accepts && bool(target); }
    // The answer is copy if the caller allows it and zero otherwise. Moves within the sidebar
    // answer move, so a copy answer in a test shows that the drop state was asked.
    uint64_t DropActionsForNode(const TRENode&, uint64_t allowed) const override {
        return QODragOperationCopy & allowed;
    }
    // The target and the on-item flag are recorded before the status goes back, at the same index
    // of two vectors, so a drop that is made to fail is recorded too. No undoable action is handed
    // out.
    std::pair<int32_t, std::shared_ptr<TUndoableAction>>
    ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin>, bool onItem) override {
        received.push_back(target);
        onItems.push_back(onItem);
        return {status, nullptr};
    }
    bool accepts = true;
    // What a received drop answers: zero stands for success, and a test sets a negative value to
    // see the sidebar's accept turn into a refusal.
    int32_t status = 0;
    mutable std::vector<TRENode> received;
    std::vector<bool> onItems;

private:
    QODraggingInfo* fInfo;
    TRENodeVector fNodes;
};

// One step of a scripted drag: the clock turned, then the mouse moved by (dx, dy) screen points
// from where the drag began (y up), with these modifier keys.
struct DragStep {
    // The time counts from the previous step, but the offsets count from the start of the drag and
    // do not add up. The steps {0.1, 200, 0}, {0.9, 200, 0}, {0.0, 0, 0} put the pointer 200
    // points right at 0.1 s, keep it there at 1.0 s, and bring it back to its starting point at
    // the same moment.
    double after;
    double dx, dy;
    QOEventModifierFlags modifiers = 0;
};

// SetUp prepares the stores but builds no sidebar; a test calls Sidebar() when it wants one. That
// leaves room to script other devices first. The model, the window and the controller are then
// shared by the helpers, which rely on Sidebar() having been called.
class SidebarDrag : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        toolkittest::ResetApplication();
        // The clock is replaced before any controller exists, so that the times a drag measures
        // move by what the test turns and not by how fast the machine runs.
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        RV_TNimbraAccountManager::SetStateForTesting({});
        // These containers are scripted so that the sidebar shows the devices given by the test
        // and not those of the machine it runs on.
        ns::UseScriptedSidebarContainerForTesting('vols', true);
        ns::UseScriptedSidebarContainerForTesting('cldd', true);
        fDir->tree({"A/", "B/", "C/", "D/", "E/", "notes.txt", "more.txt"});
        // Kept in name order: index 0 is the folder A and index 4 the folder E.
        for (const char* name : {"A", "B", "C", "D", "E"})
            fFolders.push_back(NodeAt(*fDir / name));
        // Both variables must be set before this runs, because building a path from a null pointer
        // is undefined.
        const fs::path config = std::getenv("XDG_CONFIG_HOME");
        const fs::path data = std::getenv("XDG_DATA_HOME");
        // Favourites and tags saved by an earlier test would otherwise appear among the rows and
        // shift the positions the tests count on.
        fs::remove(data / "rovan" / "sidebar-favorites.plist");
        fs::remove(data / "rovan" / "sidebar-tags.plist");
        // The file names the Desktop and the next line creates it. Both must precede the reset of
        // the factory's Desktop below, so that what is looked up afterwards is this folder.
        WriteBytes(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        fs::create_directories(rovantest::TestHome() / "Desktop");
        std::string bookmarks;
        for (const char* name : {"A", "B", "C", "D", "E"})
            bookmarks += ns::FileURIOfPath((*fDir / name).string()) + "\n";
        // One file URI to a line, in the order A to E; the tests later compare against that order.
        WriteBytes(config / "gtk-3.0" / "bookmarks", bookmarks);
        TRENodeFactory::ResetDesktop();
        // Each container is switched to scripted and back once the files are written, so that it
        // starts from those files and not from content left by an earlier test.
        for (OSType code : {'favs', 'dtag', 'proj'}) {
            ns::UseScriptedSidebarContainerForTesting(code, true);
            ns::UseScriptedSidebarContainerForTesting(code, false);
        }
        ns::ReloadTagListForTesting();
        // This registry entry holds the stored zone order, as the reordering test reads it back.
        // Without it the zones come in their default order: favourites (2), devices (1), tags (3).
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RV_TUserDefaults::RegistryID(304));
        // One device, so that three zones show: favourites, devices, tags.
        ns::SidebarItemSpec root;
        root.target = NodeAt("/").GetNodeRef();
        ns::ReplaceSidebarItems(ns::SidebarContainer('vols'), {root});
    }
    // The hooks and the drag state go first, then the controller, the window and the model, and
    // after them the files. The fake clock stays until nothing that may have taken its time from
    // it is left.
    void TearDown() override {
        // The runner and the drop maker are static hooks that outlive a test. One left in place
        // would be called by the next test's drag with captures that no longer exist.
        QOTableView::_setDraggingSessionRunner(nullptr);
        RV_TDragAndDrop::SetDropMakerForTesting(nullptr);
        RV_TDragAndDrop::endDrop();
        QOAccessibilityClearBadArgumentReports();
        QOPasteboard::pasteboardWithName(QOPasteboardNameDrag)->clearContents();
        // The controller is told before it is released, while its window and model still exist.
        if (fController) fController->aboutToTearDown();
        fController = nullptr;
        fWindow = nullptr;
        toolkittest::ResetApplication();
        // The test's own share of the model is dropped before the singleton is finalized, so that
        // it does not keep the model alive past that call.
        fModel.reset();
        TSidebarController::Finalize();
        Drain();
        // Favourites are scripted while the temporary folder disappears and the bookmarks file is
        // emptied, and go back to the file only afterwards, when it no longer names the removed
        // folders.
        ns::UseScriptedSidebarContainerForTesting('favs', true);
        fFolders.clear();
        fDir.reset();
        WriteBytes(fs::path(std::getenv("XDG_CONFIG_HOME")) / "gtk-3.0" / "bookmarks", "");
        ns::UseScriptedSidebarContainerForTesting('favs', false);
        ns::UseScriptedSidebarContainerForTesting('vols', false);
        ns::UseScriptedSidebarContainerForTesting('cldd', false);
        RV_TNimbraAccountManager::SetStateForTesting({});
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, RV_TUserDefaults::RegistryID(304));
        fClock.reset();
        NodeFactoryTest::TearDown();
    }

    // Work may queue more work, so the loop is drained, run for a while and drained again. The
    // outline is tiled last, because row rectangles read straight after a change could still be
    // those of the old rows.
    void Settle() {
        Drain();
        rovantest::SpinMainRunLoopFor(0.2);
        Drain();
        if (fController) fController->sidebar()->_tileIfNeeded();
    }
    // The sidebar of a key window, its three zones shown with the five bookmarks.
    RV_TSidebarViewController& Sidebar(QOSize size = {160, 600}) {
        // The sidebar is built once per test. A later call returns the same controller and ignores
        // its size argument, so a test that needs another size must pass it in its first call.
        if (fController) return *fController;
        fModel = TSidebarController::Instance(true);
        fBrowser = TQORef<TSbDragBrowser>(toolkittest::MakeObject<TSbDragBrowser>().get());
        // The window is 400 points wide and the sidebar 160 by default. A drag from a row's
        // centre, at about 80, that goes 200 points right ends at about 280: some 120 points past
        // the sidebar's edge but still inside the window.
        fWindow = TQORef<QOWindow>(toolkittest::MakeWindow({{100, 100}, {400, size.height}}).get());
        fController =
            AdoptQORef((new RV_TSidebarViewController)
                           ->init_frame_containerLayoutManager(fBrowser.get(), {{0, 0}, size}, nullptr));
        // The view is in a key window before the first population, so the rows are laid out at
        // their real size and mouse events sent to the window reach them.
        fWindow->contentView()->addSubview(fController->view());
        fWindow->makeKeyAndOrderFront(nullptr);
        fController->initialSidebarPopulation();
        // Population finishes later on the run loop. Waiting for the bookmarks alone would not do,
        // as the devices and the tags arrive on their own; all three zones must show before rows
        // are counted.
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] {
                Drain();
                return Bookmarked().size() == 5 && fController->localZones().size() == 3;
            },
            30));
        Settle();
        return *fController;
    }
    RV_TSidebarView* Outline() { return fController->sidebar(); }
    // Inside a drag: the clock turned, and what fell due served.
    void Turn(double seconds) {
        // The loop is drained in the event-tracking mode, the mode in which a mouse drag runs.
        // Something scheduled for the default mode alone is not served here.
        fClock->advance(seconds);
        rovantest::DrainMainRunLoop(kQOEventTrackingRunLoopMode);
    }
    // Favourites are kept by where they point: those whose target lies in the temporary folder.
    // The Desktop, which is a favourite too, is therefore not counted, and five bookmarks give a
    // size of five.
    std::vector<std::string> Bookmarked() {
        // The closing slash stops a neighbour with a longer name from matching: with "/tmp/x1/" as
        // the prefix, "/tmp/x10/A" is left out.
        const std::string inside = fDir->path().string() + "/";
        std::vector<std::string> names;
        for (const TRENode& item : fModel->FavoriteNodes(true)) {
            const std::string path =
                Utf8Of(TSidebarController::TargetNodeForSidebarNode(item).GetPOSIXPath(false));
            if (path.rfind(inside, 0) == 0) names.push_back(Utf8Of(item.Name()));
        }
        return names;
    }
    // The first favourite of that name is returned, or an empty node if there is none.
    TRENode Favorite(const std::string& name) {
        for (const TRENode& item : fModel->FavoriteNodes(true))
            if (Utf8Of(item.Name()) == name) return item;
        return TRENode();
    }
    QOObject* ItemOf(const TRENode& node) { return Outline()->itemAtRow(fController->rowForNode(node)); }
    // The zone numbers used in these tests are 2 for the favourites, 1 for the devices and 3 for
    // the tags.
    QOObject* Header(TSidebarZone zone) { return fController->zoneItemForKind(zone); }
    // A row's centre in the window.
    QOPoint RowPoint(QOInteger row) {
        // The rectangle is in the outline's own coordinates; converting to a null view gives
        // window coordinates, which mouse events are made with.
        const QORect r = Outline()->rectOfRow(row);
        return Outline()->convertPoint_toView({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2},
                                              nullptr);
    }
    // Drags the row with the mouse: the session moves it by the steps, then ends with the
    // operation (or as cancelled). Answers whether the drag began.
    bool DragRow(QOInteger row, const std::vector<DragStep>& steps, QODragOperation operation, bool cancelled,
                 const std::function<void()>& beforeEnd = {}) {
        bool began = false;
        // The runner is called from inside the mouse-down sent below, in place of the toolkit's
        // own session. It captures locals by reference, so it must be taken away again before this
        // method returns.
        QOTableView::_setDraggingSessionRunner([&](QOTableView* table, QOTableViewDragRecord& record) {
            // This stays false if the outline refuses the drag or never reaches the runner, so a
            // single result covers both.
            began = record.began;
            const QOPoint start = fWindow->convertPointToScreen(RowPoint(row));
            QOPoint at = start;
            for (const DragStep& step : steps) {
                Turn(step.after);
                // Offsets are applied to the start and not to the pointer's last place, in screen
                // points with y growing upwards.
                at = {start.x + step.dx, start.y + step.dy};
                // The keys and the mouse location are set before the table hears of the move,
                // because the code under test may ask the toolkit for the current state while it
                // handles the move.
                QOEventSetCurrentModifierFlags(step.modifiers);
                QOEventSetCurrentMouseLocation(at.x, at.y);
                table->_draggingSessionMovedTo(at);
            }
            // The hook runs with the pointer at the last step and the drag still open. This is
            // where tests look at the cursor or the pasteboard, or make the drop, before the end
            // of the session clears anything.
            if (beforeEnd) beforeEnd();
            table->_draggingSessionEndedAt_operation(at, operation, cancelled);
            QOEventSetCurrentModifierFlags(0);
        });
        const QOPoint from = RowPoint(row);
        const QOPoint to = {from.x + 10, from.y};
        // The drag and release events are queued before the press is sent, because sending the
        // press enters a tracking loop that takes its next events from the queue. Three moves,
        // about 3.3, 6.7 and 10 points to the right, carry the mouse far enough for a drag to
        // start.
        for (int i = 1; i <= 3; ++i)
            QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged,
                                                        {from.x + 10.0 * i / 3, from.y}, fWindow.get()),
                                     false);
        // The release ends the tracking when no drag starts, as for a row that may not move;
        // without it the loop would wait for an event that nobody sends.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, to, fWindow.get()), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, from, fWindow.get()));
        QOTableView::_setDraggingSessionRunner(nullptr);
        Settle();
        return began;
    }
    // A zone header's drag, as the outline starts one (a header row's text takes the mouse here,
    // so the drag starts from the data source's side): written, begun at the header's place.
    bool BeginHeaderDrag(TSidebarZone zone) {
        QOArray* items = QOArray::arrayWithObjects({Header(zone)});
        QOPasteboard* drag = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
        // The pasteboard is shared by name, so it is emptied before the header writes to it.
        drag->clearContents();
        // A refusal by the data source ends it here: no session is announced, so there is none to
        // end either.
        if (!fController->outlineView_writeItems_toPasteboard(Outline(), items, drag)) return false;
        const QOPoint at = fWindow->convertPointToScreen(RowPoint(Outline()->rowForItem(Header(zone))));
        fController->outlineView_draggingSession_willBeginAtPoint_forItems(Outline(), nullptr, at, items);
        return true;
    }
    // This closes what BeginHeaderDrag opened. The two must be paired, or the controller would
    // still take itself to be in a private drag when the test goes on.
    void EndHeaderDrag(QODragOperation operation) {
        fController->outlineView_draggingEndedAt_operation(Outline(), QOEvent::mouseLocation(), operation);
    }
    // A drag from elsewhere of these nodes (its pasteboard as `write` leaves it), begun over the
    // sidebar as the toolkit begins it.
    std::shared_ptr<TSbDrop> DragInFromElsewhere(TRENodeVector nodes,
                                                 const std::function<void(QOPasteboard*)>& write = {}) {
        QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
        // Types left by an earlier drag could otherwise be read as part of this one.
        pasteboard->clearContents();
        if (write) write(pasteboard);
        fInfo = TQORef<TSbDraggingInfo>(toolkittest::MakeObject<TSbDraggingInfo>().get());
        auto drop = std::make_shared<TSbDrop>(fInfo.get(), std::move(nodes));
        // The maker hands out the very drop that is returned here, so a test can change whether it
        // accepts or which status it answers in the middle of a drag, and the sidebar sees the
        // change at its next call. The maker must be in place before the drag enters the sidebar.
        RV_TDragAndDrop::SetDropMakerForTesting([drop](QODraggingInfo*) { return drop; });
        fController->sidebarView_draggingEntered(Outline(), fInfo.get());
        return drop;
    }
    // A child index of -1 means on the item itself, and a null item means the top level. A
    // validation may retarget the drop; the new place is then read from the outline, not from the
    // answer.
    QODragOperation Validate(QOObject* item, QOInteger childIndex) {
        return fController->outlineView_validateDrop_proposedItem_proposedChildIndex(Outline(), fInfo.get(),
                                                                                     item, childIndex);
    }
    bool Accept(QOObject* item, QOInteger childIndex) {
        return fController->outlineView_acceptDrop_item_childIndex(Outline(), fInfo.get(), item, childIndex);
    }
    static void WriteTagURL(QOPasteboard* pasteboard, const std::string& url) {
        // The URL is the one type declared, so the sidebar has to recognise the tag from its text;
        // there is no node or file to fall back on.
        pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
        pasteboard->setPropertyList_forType(QOString::stringWithUTF8String(url.c_str()), QOPasteboardTypeURL);
    }

    // Declared first and therefore destroyed last, after the members below have released their
    // objects.
    QOAutoreleasePool fPool;
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
    // Optional so that TearDown can remove the folder at a chosen moment, before the fixture
    // itself goes away.
    std::optional<rovantest::TempDir> fDir{std::in_place};
    std::vector<TRENode> fFolders;
    std::shared_ptr<TSidebarController> fModel;
    TQORef<TSbDragBrowser> fBrowser;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TSidebarViewController> fController;
    // Replaced at each drag from elsewhere; Validate and Accept pass whichever one is current.
    TQORef<TSbDraggingInfo> fInfo;
};

// The cases bracket each condition for removal. For distance, 79 points sideways with 149 up keeps
// the item and 151 up removes it. For time, letting go when the clock stands at 0.4 s keeps it,
// and holding still until 0.6 s removes it. Command held throughout keeps it although it is far
// out for more than a second.
TEST_F(SidebarDrag, AnItemLeavesTheSidebarOnlyFarEnoughLongEnoughAndWithoutCommand) {
    struct Case {
        const char* what;
        std::vector<DragStep> steps;
        bool removed;
        bool poofAtEnd; // the disappearing-item cursor shows when the drag ends
        // With no operation the drop was taken by nobody, which is the ending after which an item
        // may be removed.
        QODragOperation operation = QODragOperationNone;
        bool cancelled = false;
    } cases[] = {
        {"200 points right, back in the sidebar after 1 s",
         {{0.1, 200, 0}, {0.9, 200, 0}, {0.0, 0, 0}},
         false,
         false},
        {"200 points out within 0.4 s, let go", {{0.3, 200, 0}, {0.1, 200, 0}}, false, false},
        {"200 points out, held still 0.2 s more", {{0.3, 200, 0}, {0.1, 200, 0}}, true, true},
        {"Command held all along",
         {{0.3, 200, 0, QOEventModifierFlagCommand}, {1.0, 220, 0, QOEventModifierFlagCommand}},
         false,
         false},
        {"79 points sideways and 149 up", {{0.3, -79, 149}, {1.0, -79, 149}}, false, false},
        {"151 points up", {{0.3, 0, 151}, {1.0, 0, 151}}, true, true},
        {"out and held, then cancelled",
         {{0.3, 200, 0}, {1.0, 200, 0}},
         false,
         true,
         QODragOperationNone,
         true},
    };
    Sidebar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Desktop, near the top: 149 points up is far outside the 60-point margin.
        const TRENode node = Favorite("Desktop");
        const QOInteger row = fController->rowForNode(node);
        ASSERT_GE(row, 0);
        // A precondition for the cases that keep the row: if the item could not be removed at all,
        // its staying would prove nothing.
        ASSERT_TRUE(TSidebarController::CanRemove(node));
        // This shows that the case with 149 points up is decided by distance. A row centre 40
        // points below the top of the content would put the pointer 109 points above it, well past
        // the margin, so the margin cannot be what keeps the item.
        ASSERT_GT(149 - (fWindow->contentView()->frame().size.height - RowPoint(row).y), 60 + 10);
        const size_t before = fController->zoneList(2).size();
        // The case is recognised by the words of its description, so rewording that text would
        // change what is run.
        const bool held = std::string(c.what).find("held still") != std::string::npos;
        QOCursor* cursorAtEnd = nullptr;
        std::vector<std::string> typesAtEnd;
        // The cursor and the types are taken before the session ends, since the end of the drag
        // may change both.
        const bool began = DragRow(row, c.steps, c.operation, c.cancelled, [&] {
            // Held still: the delayed look at the clock alone turns the cursor.
            if (held) Turn(0.2);
            cursorAtEnd = QOCursor::currentCursor();
            QOArray* types = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag)->types();
            for (QOUInteger i = 0; types && i < types->count(); ++i)
                typesAtEnd.push_back(static_cast<QOString*>(types->objectAtIndex(i))->utf8());
        });
        ASSERT_TRUE(began);
        // The cancelled case shows that cursor and removal are separate: the cursor promises the
        // removal up to the end, yet the cancelled drag removes nothing.
        EXPECT_EQ(cursorAtEnd == QOCursor::disappearingItemCursor(), c.poofAtEnd);
        // The removal form holds the sidebar-item type alone; the item form the file the item
        // names too. Held still, the timer turns the cursor alone: the pasteboard follows at the
        // next move or at the end.
        if (c.poofAtEnd && !held)
            EXPECT_EQ(typesAtEnd, std::vector<std::string>{"com.meridane.rovan.sidebarItem"});
        else
            EXPECT_EQ(typesAtEnd,
                      (std::vector<std::string>{"com.meridane.rovan.node", "public.file-url", "public.url",
                                                "com.meridane.rovan.RovanKit.sourceProcessInformation",
                                                "com.meridane.rovan.sidebarItem"}));
        Settle();
        // A removal reaches the rows later, so the wait lasts until the row is gone. For an item
        // that stays the condition holds at the first look, after one more settling in which a
        // mistaken removal could show itself.
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] {
                Settle();
                return fController->rowForNode(node) < 0 || !c.removed;
            },
            30));
        // Counting the zone as well as looking for the row catches a removal that takes a
        // neighbour along.
        EXPECT_EQ(fController->zoneList(2).size(), c.removed ? before - 1 : before);
        EXPECT_EQ(fController->rowForNode(node) >= 0, !c.removed);
        EXPECT_FALSE(fController->privateDrag());
        if (c.removed) {
            // Removing the Desktop hides it: shown again for the next case.
            fModel->AddFavoriteNode(TRENodeFactory::DesktopInHomeNode(), 1);
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] {
                    Settle();
                    return fController->zoneList(2).size() == before;
                },
                30));
        }
        // The cursor is global. Left as the disappearing-item cursor, it would make the next
        // case's check see the old one.
        QOCursor::arrowCursor()->set();
    }
}

TEST_F(SidebarDrag, AHeaderNeverRemovesAndAnItemThatMayNotMoveStartsNoDrag) {
    Sidebar();
    // A dragged header goes as far as it likes for as long as it likes and removes nothing.
    const size_t favourites = fController->zoneList(2).size();
    ASSERT_TRUE(BeginHeaderDrag(2));
    EXPECT_TRUE(fController->privateDrag());
    const QOPoint start = QOEvent::mouseLocation();
    // Moving 400 points both ways for two seconds is well beyond what lets a favourite go in the
    // test above, so it is being a header that prevents the removal here.
    QOEventSetCurrentMouseLocation(start.x + 400, start.y + 400);
    fClock->advance(2);
    EXPECT_FALSE(fController->dragShouldRemove());
    EndHeaderDrag(QODragOperationNone);
    Settle();
    EXPECT_FALSE(fController->privateDrag());
    EXPECT_EQ(fController->localZones().size(), 3u);
    EXPECT_EQ(fController->zoneList(2).size(), favourites);

    // The all-tags container may not move: its drag never begins, by the mouse or otherwise.
    bool tried = false;
    for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row)
        if (TTagContainerNode::IsTagContainerNode(fController->nodeForItem(Outline()->itemAtRow(row)))) {
            tried = true;
            // The steps would carry a removable item away, but they are not reached: the drag has
            // to be refused when the outline asks for the row to be written.
            EXPECT_FALSE(DragRow(row, {{0.3, 300, 0}}, QODragOperationNone, false));
        }
    (void)tried;
    // An empty list of items is refused before anything is written, so a null pasteboard does for
    // this call.
    EXPECT_FALSE(fController->outlineView_writeItems_toPasteboard(Outline(), QOArray::array(), nullptr));
    EXPECT_FALSE(fController->privateDrag());

    // The two forms on the drag pasteboard: a folder's file with the sidebar-item type, or the
    // sidebar-item type alone (while letting go removes, or with no file to give).
    QOPasteboard* drag = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    auto types = [&] {
        std::vector<std::string> out;
        QOArray* list = drag->types();
        for (QOUInteger i = 0; list && i < list->count(); ++i)
            out.push_back(static_cast<QOString*>(list->objectAtIndex(i))->utf8());
        return out;
    };
    // The form is chosen by the last argument, so both can be checked here without moving the
    // mouse or turning the clock.
    fController->updatePasteboardToMatchDragState_dropNode_dragRemove(drag, fFolders[0], false);
    EXPECT_EQ(types(), (std::vector<std::string>{"com.meridane.rovan.node", "public.file-url", "public.url",
                                                "com.meridane.rovan.RovanKit.sourceProcessInformation",
                                                "com.meridane.rovan.sidebarItem"}));
    // The node can be read back from the pasteboard, which is what a view receiving the drag
    // depends on.
    EXPECT_EQ(NodeForDraggingItem(drag), fFolders[0]);
    // Writing the removal form over the item form must also take the earlier types away. If the
    // file stayed on the pasteboard, another program could still accept the folder while the user
    // means to remove the entry.
    fController->updatePasteboardToMatchDragState_dropNode_dragRemove(drag, fFolders[0], true);
    EXPECT_EQ(types(), std::vector<std::string>{"com.meridane.rovan.sidebarItem"});
    EXPECT_FALSE(NodeForDraggingItem(drag));
    fController->updatePasteboardToMatchDragState_dropNode_dragRemove(drag, TRENode(), false);
    EXPECT_EQ(types(), std::vector<std::string>{"com.meridane.rovan.sidebarItem"});
}

TEST_F(SidebarDrag, AZoneHeaderGoesBeforeOrAfterAZoneNeverOnItsMiddleOrNextToItself) {
    Sidebar();
    ASSERT_EQ(fController->localZones(), (std::vector<TSidebarZone>{2, 1, 3}));
    const QOInteger n = QOInteger(fController->zoneList(2).size());
    // The position that counts as the middle of the zone. With six favourites it is (6 + 1) / 2 =
    // 3: a drop at 3 is refused, at 2 it goes before the zone and at 4 after it.
    const QOInteger middle = (n + 1) / 2;
    struct Case {
        const char* what;
        TSidebarZone dragged;
        TSidebarZone onZone; // 0: the top level
        QOInteger childIndex;
        // The target is counted in the order 2, 1, 3 with the dragged zone still in its place.
        // Favourites before the tags is therefore 2 and favourites at the end 3, while a target of
        // 0 or 1 for the favourites would leave them where they are and is refused.
        QOInteger target; // -1: refused
    } cases[] = {
        {"tags on the favourites' middle", 3, 2, middle, -1},
        {"tags just above the middle: before the favourites", 3, 2, middle - 1, 0},
        {"tags just below the middle: after the favourites", 3, 2, middle + 1, 1},
        {"tags on the favourites header", 3, 2, -1, 0},
        {"tags at the favourites' top", 3, 2, 0, 0},
        {"tags before itself", 3, 3, -1, -1},
        {"tags after itself (the end)", 3, 0, 1, -1},
        {"favourites before itself", 2, 2, -1, -1},
        {"favourites after itself (before the devices)", 2, 1, -1, -1},
        {"favourites before the tags", 2, 3, -1, 2},
        {"favourites at the end", 2, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(BeginHeaderDrag(c.dragged));
        // A drop target that no case expects is set first, so a validation that accepts but
        // forgets to retarget is caught and does not pass on a value left by the previous case.
        Outline()->setDropItem_dropChildIndex(Header(1), 7);
        const QODragOperation answer = Validate(c.onZone ? Header(c.onZone) : nullptr, c.childIndex);
        // Both are read before the drag is ended, as the outline may clear its drop target then.
        QOObject* dropItem = Outline()->_dropItem();
        const QOInteger dropIndex = Outline()->_dropChildIndex();
        EndHeaderDrag(QODragOperationNone);
        if (c.target < 0) {
            EXPECT_EQ(answer, QODragOperationNone);
        } else {
            EXPECT_EQ(answer, QODragOperationMove);
            // A null item is the top level: the zone lands between zones, even when the pointer
            // was among another zone's rows.
            EXPECT_EQ(dropItem, nullptr);
            EXPECT_EQ(dropIndex, c.target);
        }
    }

    // Let go before the tags: the favourites go after the devices, for every process.
    ASSERT_TRUE(BeginHeaderDrag(2));
    ASSERT_EQ(Validate(Header(3), -1), QODragOperationMove);
    // The index comes from the outline, where the validation has just put it, as the toolkit
    // itself would pass it. Here it is 2, the place of the tags, and taking the favourites out
    // from in front of it gives 1, 2, 3.
    EXPECT_TRUE(Accept(nullptr, Outline()->_dropChildIndex()));
    EndHeaderDrag(QODragOperationMove);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return fController->localZones() == std::vector<TSidebarZone>{1, 2, 3};
        },
        30));
    // The order is read back from the preferences and not from this controller, to show that the
    // move was stored and not merely displayed.
    const std::vector<TSidebarZone> stored = SidebarZoneOrderFromStoredValue(
        RV_TUserDefaults::objectForRegID(QOClassMsg{}, RV_TUserDefaults::RegistryID(304)));
    EXPECT_EQ(stored, SidebarZoneOrder(false));
    // The stored list is checked for the relative place of devices and favourites, so it may hold
    // zones that do not show here.
    EXPECT_LT(std::find(stored.begin(), stored.end(), 1), std::find(stored.begin(), stored.end(), 2));
}

// A zone header dragged with the mouse (pressed on the header's text, which only labels the row):
// the outline starts the drag of the header, and let go before the tags the favourites go after
// the devices.
TEST_F(SidebarDrag, AZoneHeaderDraggedWithTheMouseReordersTheZones) {
    Sidebar();
    ASSERT_EQ(fController->localZones(), (std::vector<TSidebarZone>{2, 1, 3}));
    const QOInteger row = Outline()->rowForItem(Header(2));
    // The view is not made on demand: the header must already be showing, since the press has to
    // hit a real view.
    auto* label = qo_cast<QOTextField>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false));
    ASSERT_TRUE(label) << "a header's row is its text field";
    // A hit test takes its point in the superview's coordinates, while RowPoint answers in the
    // window's, so the point is converted from a null view first.
    ASSERT_EQ(Outline()->hitTest(Outline()->superview()->convertPoint_fromView(RowPoint(row), nullptr)),
              static_cast<QOView*>(label))
        << "the press lands on the header's text";
    bool accepted = false;
    // Validation and acceptance are called from the hook, where the drop comes in a real session:
    // after the last move and before the end. A failed assertion in here leaves the hook alone;
    // accepted then stays false and the check further down fails as well.
    const bool began = DragRow(row, {{0.1, 0, 40}}, QODragOperationMove, false, [&] {
        ASSERT_EQ(Validate(Header(3), -1), QODragOperationMove);
        accepted = Accept(nullptr, Outline()->_dropChildIndex());
    });
    ASSERT_TRUE(began) << "the header's drag did not begin";
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return fController->localZones() == std::vector<TSidebarZone>{1, 2, 3};
        },
        30));
}

// A document joins the favourites with Command alone. Option beside it spoils the answer, while
// Caps Lock is ignored. A folder needs no key at all.
TEST_F(SidebarDrag, AFileFromElsewhereMayJoinTheFavouritesByItsKindAndTheModifierKeys) {
    Sidebar();
    const TRENode document = NodeAt(*fDir / "notes.txt");
    const TRENode folder = NodeAt(fDir->dir("Inbox"));
    // The keys as the seat holds them (the backend's flags: the Control key is the Command bit);
    // over the window the toolkit's flags follow the drag's keys: Shift is Command, Ctrl Option.
    constexpr QOEventModifierFlags kSeatShift = QOEventModifierFlagShift;
    constexpr QOEventModifierFlags kSeatCtrl = QOEventModifierFlagCommand;
    struct Case {
        const char* what;
        TRENode node;
        QOEventModifierFlags seat;
        QODragOperation answer;
    } cases[] = {
        {"a document, no keys", document, 0, QODragOperationNone},
        {"a document, Shift (Command alone)", document, kSeatShift, QODragOperationMove},
        {"a document, Ctrl (Option alone)", document, kSeatCtrl, QODragOperationNone},
        {"a document, Ctrl and Shift (Command and Option)", document, kSeatCtrl | kSeatShift,
         QODragOperationNone},
        {"a document, Shift and Caps Lock (Command alone)", document, kSeatShift | QOEventModifierFlagCapsLock,
         QODragOperationMove},
        {"a folder, no keys", folder, 0, QODragOperationMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragInFromElsewhere({c.node});
        // The seat's keys are translated before they are set, as the toolkit does during a drag,
        // so a held Shift reaches the sidebar as Command.
        QOEventSetCurrentModifierFlags(QODraggingModifierFlags(c.seat));
        EXPECT_EQ(Validate(Header(2), 0), c.answer);
        QOEventSetCurrentModifierFlags(0);
        // Leaving the sidebar must end the drop in progress; otherwise the next case would still
        // be answered by this one's drop state.
        fController->sidebarView_draggingExited(Outline(), fInfo.get());
        EXPECT_FALSE(RV_TDragAndDrop::isDropInProgress());
    }

    // Let go with Shift: the document is a favourite before the first bookmark.
    DragInFromElsewhere({document});
    QOEventSetCurrentModifierFlags(QODraggingModifierFlags(kSeatShift));
    // The place of A is looked up because other favourites, such as the Desktop, can stand before
    // the bookmarks.
    const QOInteger at =
        QOInteger(std::find(fController->zoneList(2).begin(), fController->zoneList(2).end(), Favorite("A")) -
                  fController->zoneList(2).begin());
    ASSERT_EQ(Validate(Header(2), at), QODragOperationMove);
    EXPECT_TRUE(Accept(Header(2), at));
    QOEventSetCurrentModifierFlags(0);
    fController->sidebarView_draggingEnded(Outline(), fInfo.get());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked().size() == 6;
        },
        30));
    // The position in the bookmarks follows the position of the drop, so the new entry comes ahead
    // of A and is not appended.
    EXPECT_EQ(Bookmarked(), (std::vector<std::string>{"notes.txt", "A", "B", "C", "D", "E"}));
}

TEST_F(SidebarDrag, TwoFilesFromElsewhereAreNoDraggedNodeAndAreRefused) {
    Sidebar();
    // The test's drop state accepts targets by default, so the refusals below are the sidebar's
    // own decision.
    DragInFromElsewhere({NodeAt(fDir->dir("One")), NodeAt(fDir->dir("Two"))});
    EXPECT_FALSE(fController->draggedNode());
    for (TSidebarZone zone : {2, 1, 3})
        EXPECT_EQ(Validate(Header(zone), 0), QODragOperationNone) << zone;
    EXPECT_FALSE(Accept(Header(2), 0));
    Settle();
    EXPECT_EQ(Bookmarked().size(), 5u);
    // One of them alone is a dragged node.
    DragInFromElsewhere({NodeAt(fDir->dir("One"))});
    EXPECT_EQ(fController->draggedNode(), NodeAt(fDir->dir("One")));
    EXPECT_EQ(Validate(Header(2), 0), QODragOperationMove);
}

TEST_F(SidebarDrag, ATagFromElsewhereIsCreatedOfColourZeroAfterTheTagBeforeTheDrop) {
    Sidebar();
    const std::vector<std::string> seven = NamesOf(fController->zoneList(3));
    // The drop below goes between the second and the third tag, so at least three are needed.
    ASSERT_GE(seven.size(), 3u);
    // No nodes come with the drag, only a URL. The name is percent-encoded, and "Work%20Stuff" has
    // to arrive as "Work Stuff".
    DragInFromElsewhere({}, [](QOPasteboard* p) { WriteTagURL(p, "x-meridane-rovantag:Work%20Stuff"); });
    EXPECT_TRUE(fController->isSingleTagOnPasteboard(fInfo.get()));
    EXPECT_FALSE(fController->draggedNode()) << "no tag of that name yet";
    // On a tag: retargeted to the tags header at the proposed position.
    EXPECT_EQ(Validate(ItemOf(fController->zoneList(3)[1]), 2), QODragOperationMove);
    EXPECT_EQ(fController->zoneForItem(Outline()->_dropItem()), 3);
    EXPECT_EQ(Outline()->_dropChildIndex(), 2);
    EXPECT_EQ(Validate(Header(3), 2), QODragOperationMove);
    EXPECT_EQ(Validate(Header(2), 2), QODragOperationNone) << "a tag joins only the tags";
    EXPECT_TRUE(Accept(Header(3), 2));
    fController->sidebarView_draggingEnded(Outline(), fInfo.get());

    // The tag is expected as soon as the drop is accepted; it is the row for it that may come
    // later, hence the wait below.
    const TRENode made = SidebarNodeForTagName(TString("Work Stuff"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made.GetLabelIndex(true), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return fController->zoneList(3).size() == seven.size() + 1;
        },
        30));
    std::vector<std::string> expected = seven;
    // Index 2 is the slot after the tags at 0 and 1, so the second tag becomes the one before it.
    expected.insert(expected.begin() + 2, "Work Stuff");
    EXPECT_EQ(NamesOf(fController->zoneList(3)), expected) << "right after " << seven[1];
}

TEST_F(SidebarDrag, ATagURLWhoseNameCannotBeATagIsRefusedAndCreatesNothing) {
    Sidebar();
    const size_t tags = fController->zoneList(3).size();
    const std::string tooLong(2000, 'x');
    const char* urls[] = {
        "x-meridane-rovantag:",             // empty after decoding
        "x-meridane-rovantag:Bad%00Name",   // NUL
        "x-meridane-rovantag:Bell%07",      // a control character
        "x-meridane-rovantag:Line%0ABreak", // a line break
        "x-meridane-rovantag:%E2%82",       // half a character
    };
    // The over-long name is built at run time, so the literals are copied into strings to hold all
    // the URLs in one list.
    std::vector<std::string> all(std::begin(urls), std::end(urls));
    all.push_back("x-meridane-rovantag:" + tooLong);
    for (const std::string& url : all) {
        SCOPED_TRACE(url.substr(0, 40));
        DragInFromElsewhere({}, [&](QOPasteboard* p) { WriteTagURL(p, url); });
        // Accept is called without a validation before it, so the name has to be checked at the
        // moment of the drop too.
        EXPECT_FALSE(Accept(Header(3), 1));
        fController->sidebarView_draggingEnded(Outline(), fInfo.get());
    }
    Settle();
    EXPECT_EQ(fController->zoneList(3).size(), tags);
    // The model is checked beside the rows: a tag could have been created without showing.
    EXPECT_EQ(fModel->TagNodes().size(), tags);
    // A name with an encoded NUL must be refused whole and not cut down to the part in front of
    // it.
    EXPECT_FALSE(SidebarNodeForTagName(TString("Bad")));
}

TEST_F(SidebarDrag, AFileDroppedOnAnItemGoesToTheDropStateAndTheHiddenCloudEntryRefusesIt) {
    ns::SidebarItemSpec cloud;
    cloud.target = fFolders[4].GetNodeRef();
    // This value marks the entry that IsNimbraSidebarEntry looks for below.
    cloud.values.emplace_back('icld', ns::Value::Bool(true));
    ns::SidebarItemSpec root;
    root.target = NodeAt("/").GetNodeRef();
    // The whole list is replaced, so the root device is given again. It has to happen before
    // Sidebar() so that the first population already sees both.
    ns::ReplaceSidebarItems(ns::SidebarContainer('vols'), {root, cloud});
    Sidebar();
    TRENode entry;
    for (const TRENode& node : fController->zoneList(1))
        if (TSidebarController::IsNimbraSidebarEntry(node)) entry = node;
    const TRENode folder = Favorite("C");
    std::shared_ptr<TSbDrop> drop = DragInFromElsewhere({NodeAt(*fDir / "more.txt")});

    EXPECT_EQ(Validate(ItemOf(folder), -1), QODragOperationCopy);
    EXPECT_TRUE(Accept(ItemOf(folder), -1));
    // The drop lands on the folder the favourite stands for.
    ASSERT_EQ(drop->received, TRENodeVector{TSidebarController::TargetNodeForSidebarNode(folder)});
    EXPECT_TRUE(drop->onItems[0]);
    // A refused drop: nothing asked of the drop state; a failed one answers NO.
    drop->accepts = false;
    EXPECT_EQ(Validate(ItemOf(folder), -1), QODragOperationNone);
    drop->status = -36;
    EXPECT_FALSE(Accept(ItemOf(folder), -1));

    if (entry) {
        drop->accepts = true;
        // The drop state accepts again at this point, and only the account setting changes between
        // this check and the next, so the refusal is due to the hidden content.
        EXPECT_EQ(Validate(ItemOf(entry), -1), QODragOperationNone) << "the drive's content hidden";
        RV_TNimbraAccountManager::StateForTesting shown;
        shown.showNimbraDriveContent = true;
        RV_TNimbraAccountManager::SetStateForTesting(shown);
        EXPECT_EQ(Validate(ItemOf(entry), -1), QODragOperationCopy);
    } else {
        ADD_FAILURE() << "no cloud entry among the devices";
    }
    // Without a drop state nothing is validated or accepted.
    fController->sidebarView_draggingExited(Outline(), fInfo.get());
    EXPECT_EQ(Validate(ItemOf(folder), -1), QODragOperationNone);
    EXPECT_FALSE(Accept(ItemOf(folder), -1));
}

TEST_F(SidebarDrag, AFavouriteDraggedWithinItsZoneMovesBeforeTheRowAtTheDrop) {
    Sidebar();
    const TRENodeVector& list = fController->zoneList(2);
    auto indexOf = [&](const std::string& name) {
        return QOInteger(std::find(list.begin(), list.end(), Favorite(name)) - list.begin());
    };
    const QOInteger row = fController->rowForNode(Favorite("B"));
    // Measured before the move, while B still stands in front of E.
    const QOInteger beforeE = indexOf("E");
    // The drag moves 30 points down, too little to count as leaving the sidebar. The drop itself
    // is made in the hook by naming header and index, so the pointer's place does not decide the
    // result.
    DragRow(row, {{0.1, 0, -30}}, QODragOperationMove, false, [&] {
        // The item's folder travels with it, for views and programs it may be dropped on.
        const TRENode folder = TSidebarController::TargetNodeForSidebarNode(Favorite("B"));
        ASSERT_TRUE(folder);
        EXPECT_EQ(NodeForDraggingItem(QOPasteboard::pasteboardWithName(QOPasteboardNameDrag)), folder);
        ASSERT_EQ(Validate(Header(2), beforeE), QODragOperationMove);
        EXPECT_TRUE(Accept(Header(2), beforeE));
        EXPECT_TRUE(fController->repopulationSuspended()) << "held back until the drag ends";
        // The outline moved the row itself.
        EXPECT_EQ(fController->nodeForItem(Outline()->child_ofItem(beforeE - 1, Header(2))), Favorite("B"));
    });
    EXPECT_FALSE(fController->repopulationSuspended());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked() == std::vector<std::string>{"A", "C", "D", "B", "E"};
        },
        30));
    // The model and the rows are compared over the whole zone, including favourites that are not
    // among the five bookmarks.
    EXPECT_EQ(NamesOf(fModel->FavoriteNodes(false)), NamesOf(fController->zoneList(2)));
}

// A row dragged with the mouse alone, as on the display: the outline runs the drag as its own
// session, whose drop lands on the sidebar where the pointer lets go. A favourite let go near the
// top of another moves before it; a zone header let go on another zone's header goes before it.
TEST_F(SidebarDrag, RowsDraggedWithTheMouseAloneMoveWhereTheyAreLetGo) {
    Sidebar();
    auto upperPartOf = [&](QOInteger row) {
        // Three points below the row's upper edge, in the outline's coordinates. Near the edge the
        // outline proposes a place before the row, while the centre would mean a drop on it.
        const QORect r = Outline()->rectOfRow(row);
        return Outline()->convertPoint_toView({r.origin.x + r.size.width / 2, r.origin.y + 3}, nullptr);
    };
    auto mouseDrag = [&](QOPoint from, QOPoint to) {
        QOWindow* w = fWindow.get();
        // Four moves at a quarter of the way each, queued with the release before the press is
        // sent, because the tracking that starts with the press reads them from the queue. No
        // runner is installed, so the outline's own session handles both the drag and the drop.
        for (int i = 1; i <= 4; ++i) {
            const QOPoint p{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4};
            QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseDragged, p, w), false);
        }
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, to, w), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, from, w));
        Settle();
    };
    mouseDrag(RowPoint(fController->rowForNode(Favorite("B"))), upperPartOf(fController->rowForNode(Favorite("E"))));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked() == std::vector<std::string>{"A", "C", "D", "B", "E"};
        },
        30))
        << ::testing::PrintToString(Bookmarked());
    EXPECT_FALSE(fController->repopulationSuspended());

    // Moving a favourite must not have touched the zones; the second drag starts from the default
    // order.
    ASSERT_EQ(fController->localZones(), (std::vector<TSidebarZone>{2, 1, 3}));
    mouseDrag(RowPoint(Outline()->rowForItem(Header(2))), RowPoint(Outline()->rowForItem(Header(3))));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return fController->localZones() == std::vector<TSidebarZone>{1, 2, 3};
        },
        30))
        << ::testing::PrintToString(fController->localZones());
    // The session must have ended with the release and left nothing running for later events.
    EXPECT_EQ(QODraggingSession::_current(), nullptr);
}

TEST_F(SidebarDrag, ASelectedRowsWriteThatIsNoListIsReportedAsABadArgument) {
    Sidebar();
    // The attribute takes a list of rows. A string and a null are both wrong for it, which
    // accounts for the two reports below.
    Outline()->accessibilitySetValue_forAttribute(QOSTR("row 2"), QOAccessibilitySelectedRowsAttribute);
    Outline()->accessibilitySetValue_forAttribute(nullptr, QOAccessibilitySelectedRowsAttribute);
    const auto reports = QOAccessibilityBadArgumentReports();
    ASSERT_EQ(reports.size(), 2u);
    // The report names the outline itself, so a reader can tell which element was given the wrong
    // value.
    EXPECT_EQ(reports[0].element, static_cast<QOObject*>(Outline()));
    // A list of two rows, or another attribute: nothing, and no report.
    Outline()->accessibilitySetValue_forAttribute(QOArray::arrayWithObjects({QOSTR("a"), QOSTR("b")}),
                                                  QOAccessibilitySelectedRowsAttribute);
    Outline()->accessibilitySetValue_forAttribute(QOSTR("x"), QOAccessibilityFocusedAttribute);
    EXPECT_EQ(QOAccessibilityBadArgumentReports().size(), 2u);
}

// -- Widths.

TEST_F(SidebarDrag, TheMinimumWidthLeavesRoomForALegacyScrollerOnly) {
    Sidebar();
    auto* scrollView = qo_cast<QOScrollView>(fController->view());
    ASSERT_TRUE(scrollView && scrollView->verticalScroller());
    scrollView->verticalScroller()->setScrollerStyle(QOScrollerStyleOverlay);
    EXPECT_EQ(fController->optionalScrollbarWidth(), 0.0);
    EXPECT_EQ(fController->minimumSidebarWidth(), 128.0);
    scrollView->verticalScroller()->setScrollerStyle(QOScrollerStyleLegacy);
    // The width is asked of the scroller class for the control size in use, so the test does not
    // depend on how wide the toolkit draws a legacy scroller.
    const double legacy = QOScroller::scrollerWidthForControlSize_scrollerStyle(
        scrollView->verticalScroller()->controlSize(), QOScrollerStyleLegacy);
    EXPECT_GT(legacy, 0.0);
    EXPECT_EQ(fController->minimumSidebarWidth(), 128.0 + legacy);
    // The same room is added to the optimal width, which keeps the two widths comparable under
    // either style.
    EXPECT_EQ(fController->optimalWidth(), fController->optimalWidthNoScrollbar() + legacy);
}

TEST_F(SidebarDrag, TheOptimalWidthIsMeasuredAgainForANewRowSizeStyle) {
    Sidebar();
    // A long name among the favourites makes the widest row.
    fs::create_directories(fDir->path() / "A folder with a rather long name for the sidebar");
    fModel->AddFavoriteNode(NodeAt(fDir->path() / "A folder with a rather long name for the sidebar"), -1);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked().size() == 6;
        },
        30));
    Outline()->setRowSizeStyle(QOTableViewRowSizeStyleSmall);
    Settle();
    const double small = fController->optimalWidthNoScrollbar();
    EXPECT_GT(small, 0.0);
    // A row's name grown without any notice: the width is not measured again at the same style.
    auto growName = [&] {
        const QOInteger row = fController->rowForNode(Favorite("A"));
        auto* cell = qo_cast<RV_TSidebarItemCell>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, true));
        ASSERT_TRUE(cell && cell->textField());
        // The text is set straight on the cell, past the controller, so nothing tells it that its
        // measured width is out of date.
        cell->textField()->setStringValue(
            QOSTR("A name far, far longer than any other row of the whole sidebar"));
    };
    growName();
    // The longer text does not count yet, which shows that the width comes from the cache and not
    // from a new measurement.
    EXPECT_EQ(fController->optimalWidthNoScrollbar(), small) << "kept";
    // A new row size style measures again, though nothing invalidated the width.
    Outline()->setRowSizeStyle(QOTableViewRowSizeStyleLarge);
    growName();
    const double large = fController->optimalWidthNoScrollbar();
    EXPECT_GT(large, small);
    // Invalidated: measured again (the names as the rows show them once more).
    Outline()->setRowSizeStyle(QOTableViewRowSizeStyleSmall);
    fController->invalidateOptimalWidthCache();
    EXPECT_EQ(fController->optimalWidthNoScrollbar(), small);

    // A zone: its widest row 5 % wider, and the scroller's room; none without rows.
    auto* scrollView = qo_cast<QOScrollView>(fController->view());
    scrollView->verticalScroller()->setScrollerStyle(QOScrollerStyleLegacy);
    const double scroller = fController->optionalScrollbarWidth();
    EXPECT_GT(scroller, 0.0);
    // For a measured width of 200 and a scroller of 15 this gives 200 × 1.05 + 15 = 225. The five
    // per cent applies to the row and not to the scroller.
    EXPECT_DOUBLE_EQ(fController->optimalWidthForZone(2), small * 1.05 + scroller);
    EXPECT_LT(fController->optimalWidthForZone(3), fController->optimalWidthForZone(2));
    EXPECT_GT(fController->optimalWidthForZone(3), scroller);
    EXPECT_EQ(fController->optimalWidthForZone(5), scroller);
    EXPECT_EQ(fController->optimalWidthForZone(4), scroller);
}

// A row scrolled out of sight is measured without being made, and measures as its own cell does
// once it shows.
TEST_F(SidebarDrag, ARowOutOfSightIsMeasuredAsItsShownCellMeasures) {
    // The sidebar is only 90 points high, so the last favourite lies below what shows.
    Sidebar({160, 90});
    const std::string name = "The longest favourite, at the end of the list";
    fs::create_directories(fDir->path() / name);
    fModel->AddFavoriteNode(NodeAt(fDir->path() / name), -1);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked().size() == 6;
        },
        30));
    fWindow->display();
    const QOInteger row = fController->rowForNode(Favorite(name));
    ASSERT_GE(row, 0);
    // Asking without making answers null for a row with no view; this is what establishes that the
    // row is out of sight.
    ASSERT_EQ(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false), nullptr) << "the row shows";
    fController->invalidateOptimalWidthCache();
    const double unseen = fController->optimalWidthNoScrollbar();
    // Still no view after measuring: the width was worked out without building the cell.
    EXPECT_EQ(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false), nullptr) << "made for the measure";

    Outline()->scrollRowToVisible(row);
    Settle();
    fWindow->display();
    auto* cell = qo_cast<RV_TSidebarItemCell>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false));
    ASSERT_TRUE(cell) << "the row does not show";
    // What the outline keeps beside the cell, such as the indentation, plus the width the cell
    // asks for. With an outline of 160, a cell laid out at 130 and a wish for 300, that is 160 -
    // 130 + 300 = 330.
    const double shown = Outline()->frame().size.width - Outline()->laidOutCellWidthAtRow(row) +
                         cell->optimalWidthForHeight(Outline()->rowHeight());
    EXPECT_EQ(unseen, shown);
    // Measured afresh now that the cell exists, to show that both ways of measuring agree.
    fController->invalidateOptimalWidthCache();
    EXPECT_EQ(fController->optimalWidthNoScrollbar(), unseen);
    // The other rows are narrower: the width is the long name's.
    fModel->RemoveFavoriteNode(Favorite(name));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked().size() == 5;
        },
        30));
    fController->invalidateOptimalWidthCache();
    // With the long name gone the width shrinks, so the earlier figure did come from the row that
    // was out of sight.
    EXPECT_LT(fController->optimalWidthNoScrollbar(), unseen);
}

// The sidebar made as wide as it measures shows the longest favourite's name whole, with the
// scroller's room beside it; with an overlay scroller two points narrower cuts it (a legacy
// scroller's room is kept whether or not the scroller shows).
TEST_F(SidebarDrag, AtTheOptimalWidthTheLongestNameShowsWhole) {
    Sidebar();
    const std::string name = "The quarterly projects under way, with some to come";
    fs::create_directories(fDir->path() / name);
    fModel->AddFavoriteNode(NodeAt(fDir->path() / name), -1);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            Settle();
            return Bookmarked().size() == 6;
        },
        30));
    auto* scrollView = qo_cast<QOScrollView>(fController->view());
    ASSERT_TRUE(scrollView && scrollView->verticalScroller());
    for (const QOScrollerStyle style : {QOScrollerStyleOverlay, QOScrollerStyleLegacy}) {
        SCOPED_TRACE(style == QOScrollerStyleLegacy ? "legacy scroller" : "overlay scroller");
        scrollView->verticalScroller()->setScrollerStyle(style);
        // The cached width is dropped so that both passes measure for themselves.
        fController->invalidateOptimalWidthCache();
        const double optimal = fController->optimalWidth();
        std::vector<double> widths = {optimal};
        if (style == QOScrollerStyleOverlay) widths.push_back(optimal - 2);
        for (const double width : widths) {
            scrollView->setFrameSize({width, scrollView->frame().size.height});
            Settle();
            fWindow->display();
            const QOInteger row = fController->rowForNode(Favorite(name));
            ASSERT_GE(row, 0);
            auto* cell = qo_cast<RV_TSidebarItemCell>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, true));
            ASSERT_TRUE(cell && cell->textField() && cell->textField()->cell());
            // Bounds far wider than any name let the cell answer with the width the whole text
            // needs, whatever room it has at the moment.
            const double whole = cell->textField()->cell()->cellSizeForBounds({{0, 0}, {100000, 100}}).width;
            const double shown = cell->textField()->frame().size.width;
            // An exact comparison works here because the width is the same stored value and not a
            // result computed again.
            if (width == optimal)
                EXPECT_GE(shown, whole) << "cut at the optimal width " << optimal;
            else
                EXPECT_LT(shown, whole) << "room to spare at " << width;
        }
    }
}

// Every zone header's name starts after its disclosure triangle, left to right and right to left,
// level with the items' cells; a reload lays them out alike.
TEST_F(SidebarDrag, AZoneHeadersNameStartsAfterItsDisclosureTriangle) {
    // Wider than the default so that the names have room to spare, which the check for more than
    // 100 points relies on.
    Sidebar({220, 600});
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        Outline()->setUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                       : QOUserInterfaceLayoutDirectionLeftToRight);
        // Repopulating makes the headers be laid out again under the new direction.
        fController->repopulateReadZoneOrderFromPrefs(false);
        Settle();
        fWindow->display();
        int headers = 0;
        for (QOInteger row = 0; row < Outline()->numberOfRows(); ++row) {
            if (!fController->itemIsZoneHeader(Outline()->itemAtRow(row))) continue;
            ++headers;
            SCOPED_TRACE("header row " + std::to_string(row));
            auto* field = qo_cast<QOTextField>(Outline()->viewAtColumn_row_makeIfNecessary(0, row, false));
            ASSERT_TRUE(field);
            const QORect triangle = Outline()->frameOfOutlineCellAtRow(row);
            // An empty rectangle intersects nothing, so without this the overlap check would pass
            // for a header with no triangle.
            ASSERT_FALSE(QORectIsEmpty(triangle));
            const QORect name = field->convertRect_toView(field->bounds(), Outline());
            EXPECT_FALSE(QOIntersectsRect(name, triangle)) << "the triangle draws over the name";
            if (rtl)
                EXPECT_LE(QORectGetMaxX(name), triangle.origin.x);
            else
                EXPECT_GE(name.origin.x, QORectGetMaxX(triangle));
            EXPECT_GT(name.size.width, 100);
            // The items' cells start where the names do (within the half point a name's whole
            // point origin takes).
            ASSERT_LT(row + 1, Outline()->numberOfRows());
            ASSERT_FALSE(fController->itemIsZoneHeader(Outline()->itemAtRow(row + 1)));
            const QORect item = Outline()->frameOfCellAtColumn_row(0, row + 1);
            // The leading edges are compared: the left ones when reading left to right, the right
            // ones when reading right to left.
            EXPECT_NEAR(rtl ? QORectGetMaxX(name) : name.origin.x, rtl ? QORectGetMaxX(item) : item.origin.x, 0.5);
        }
        // The count makes sure that all three headers went through the checks and the loop did not
        // pass by finding none.
        EXPECT_EQ(headers, 3);
    }
    Outline()->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
}

TEST_F(SidebarDrag, AnEmptySidebarIsNoWidthAndTwoPointsHigh) {
    // The controller is made directly and not through Sidebar(), so there is no model, window or
    // population, and the outline stays without rows.
    fBrowser = TQORef<TSbDragBrowser>(toolkittest::MakeObject<TSbDragBrowser>().get());
    fController =
        AdoptQORef((new RV_TSidebarViewController)
                       ->init_frame_containerLayoutManager(fBrowser.get(), {{0, 0}, {160, 300}}, nullptr));
    // Nothing loaded: no rows.
    ASSERT_EQ(fController->sidebar()->numberOfRows(), 0);
    // Asked twice, so that an answer kept from the first call has to equal the measured one.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fController->optimalWidthNoScrollbar(), 0.0);
        EXPECT_EQ(fController->optimalHeight(), 2.0);
    }
    // The ideal size combines the two measures: no width, and the two points of height that remain
    // without rows.
    const QOSize ideal = fController->idealContentSize();
    EXPECT_EQ(ideal.width, 0.0);
    EXPECT_EQ(ideal.height, 2.0);
}

TEST_F(SidebarDrag, TheOptimalHeightIsTheLastRowsBottomAndTwoPoints) {
    Sidebar();
    const QOInteger rows = Outline()->numberOfRows();
    ASSERT_GT(rows, 0);
    const QORect last = Outline()->rectOfRow(rows - 1);
    // Rows are laid out downwards from the top, so origin plus height is the lower edge. A last
    // row at 240 that is 24 high gives 240 + 24 + 2 = 266.
    EXPECT_EQ(fController->optimalHeight(), last.origin.y + last.size.height + 2.0);
}

} // namespace sidebar_drag_test
