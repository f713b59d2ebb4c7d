// A drag of files inside the application, driven by scripted mouse events through the window's
// event dispatch: the destination view asks a drop state made for the drag, as the views do on
// every mouse move, and answers the drag operation of its decision. The keys held are the ones
// the desktop's drags give: Shift moves, the Control key copies.
#include "Operations/TDropOperation.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Begins a drag of the file URLs on its first mouseDragged.
class TDropSourceView : public QOView, public QODraggingSource {
    QO_CLASS(TDropSourceView, QOView)
public:
    std::vector<TRENode> files;
    TQORef<QODraggingSession> session;

    void mouseDragged(QOEvent* event) override {
        // The script sends several mouseDragged events and the first one starts the session.
        // Without this check a later one reaching the view would start a second session over it.
        if (session) return;
        std::vector<const QOObject*> items;
        for (const TRENode& file : files) {
            // The file's URL is the pasteboard writer. The item is autoreleased and the vector
            // holds bare pointers, so the fixture's pool has to keep the items alive until the
            // array is built from them.
            auto* item = static_cast<QODraggingItem*>(
                (new QODraggingItem)->initWithPasteboardWriter(file.URL().get())->autorelease());
            item->setDraggingFrame({{2, 2}, {16, 16}});
            items.push_back(item);
        }
        // The view passes itself as source, so the session asks it for the operation mask. The
        // reference keeps the session alive after the drag, when the test reads how it ended.
        session = TQORef<QODraggingSession>(beginDraggingSessionWithItems_event_source(
            QOArray::arrayWithObjects_count(items.data(), items.size()), event, this));
    }
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                                          QODraggingContext) override {
        // Permits everything, so that the keys and the folder decide the result and not a limit of
        // the source.
        return QODragOperationEvery;
    }
};

// A folder's view: what the drop state made for the drag says about a drop on the folder.
class TDropFolderView : public QOView {
    QO_CLASS(TDropFolderView, QOView)
public:
    TRENode folder;
    TRENodeVector dragged;
    // The starting values match no expected result, so a folder that is never asked fails the
    // test.
    short modifiers = -1;
    int code = -1;
    bool flagsCached = false;

    QODragOperation ask(QODraggingInfo* info) {
        // A new state for every mouse move is cheap because states with the same sequence number
        // share their caches, so the dragged nodes are not read again each time.
        TDropOperation drop(info->draggingSequenceNumber(), info);
        dragged = drop.AllNodes();
        // The keys are read from the drag itself and then passed on, so the code below reflects
        // the event flags and not a value supplied by the test.
        drop.GetModifiers(&modifiers, nullptr, nullptr);
        code = drop.AcceptableDropActionsForNode(folder, modifiers, 0xFFFFFFFFu);
        // Called for its effect: the flags are marked as cached only when they could be read,
        // which they are not for a drag from another process.
        drop.GetDragRefFlags();
        flagsCached = TDropOperation::sCachedDragRefFlags;
        return drop.NodeAcceptsDrop(folder)
                   ? drop.DropActionsForNode(folder, info->draggingSourceOperationMask())
                   : QODragOperationNone;
    }
    // Entering and moving ask the same question, and each answer overwrites the fields, so the
    // test sees the last one before the drop.
    QODragOperation draggingEntered(QODraggingInfo* info) override { return ask(info); }
    QODragOperation draggingUpdated(QODraggingInfo* info) override { return ask(info); }
    // Takes the drop without touching the disk, so both files are still in src for the next case.
    bool performDragOperation(QODraggingInfo*) override { return true; }
};

QO_DEFINE_CLASS(TDropSourceView, QOView)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS
QO_DEFINE_CLASS(TDropFolderView, QOView)
QO_END_CLASS

namespace drop_in_process_test {

using nodetest::NodeAt;

class DropInProcess : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Set after the base fixture is up and cleared before it goes down. The backend is a
        // member of this fixture, so the global pointer must not outlast it.
        QOBackend::SetCurrent(&fBackend);
        fDir.tree({"src/", "src/a", "src/b", "dst/"});
    }
    void TearDown() override {
        // The flags are global state, and the last case leaves the Control key's flag set.
        QOEventSetCurrentModifierFlags(0);
        TDropOperation::Finalize();
        QOBackend::SetCurrent(nullptr);
        ToolkitFixture::TearDown();
    }

    QOAutoreleasePool fPool;
    QOOffscreenBackend fBackend;
    rovantest::TempDir fDir;
};

TEST_F(DropInProcess, TheKeysOfTheDragDecideWhatADropOnAFolderDoes) {
    const TRENode a = NodeAt(fDir / "src/a");
    const TRENode b = NodeAt(fDir / "src/b");
    struct Case {
        const char* what;
        QOEventModifierFlags flags;
        short modifiers;
        int code;
        QODragOperation ended;
    };
    // No keys and Shift both end as a move, and only the code tells them apart: 1 is the default,
    // 5 is forced. The Control key arrives as the toolkit's command flag and is read as 0x800, the
    // bit that copies.
    const Case cases[] = {
        {"no keys", 0, 0, 1, QODragOperationMove},
        {"Shift", QOEventModifierFlagShift, 0x100, 5, QODragOperationMove},
        {"the Control key", QOEventModifierFlagCommand, 0x800, 6, QODragOperationCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = toolkittest::MakeWindow(QOMakeRect(100, 100, 300, 200));
        auto source = toolkittest::MakeView<TDropSourceView>(QOMakeRect(10, 10, 100, 100));
        source->files = {a, b};
        // The folder covers x from 150 to 250 and the source from 10 to 110, so no point of the
        // script lies in both.
        auto folder = toolkittest::MakeView<TDropFolderView>(QOMakeRect(150, 10, 100, 100));
        folder->folder = NodeAt(fDir / "dst");
        folder->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
        window->contentView()->addSubview(source.get());
        window->contentView()->addSubview(folder.get());
        window->makeKeyAndOrderFront(nullptr);

        using toolkittest::Mouse;
        // Passing false appends to the queue. The whole gesture is queued before the loop runs, in
        // the order down, three drags, up.
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window.get(), c.flags),
                                 false);
        // The first point is ten points from the press and still over the source, so the drag
        // begins there. The other two lie inside the folder, which gives it an entry and then an
        // update.
        for (QOPoint p : {QOMakePoint(30, 20), QOMakePoint(170, 50), QOMakePoint(180, 60)})
            QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, p, window.get(), c.flags), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(180, 60), window.get(), c.flags),
                                 false);
        // Waits for an empty queue as well as for the end of the session, so that no leftover
        // event reaches the next case's window.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return source->session && source->session->isEnded() && QOApp->_queuedEventCount() == 0; },
            30));

        EXPECT_EQ(folder->dragged, (TRENodeVector{a, b}));
        EXPECT_EQ(folder->modifiers, c.modifiers);
        EXPECT_EQ(folder->code, c.code);
        EXPECT_TRUE(folder->flagsCached) << "a drag of this process has its legacy flags read";
        EXPECT_EQ(source->session->endedOperation(), c.ended);
        // The next case opens its window at the same place, so this one is taken off the screen
        // first.
        window->orderOut(nullptr);
    }
}

} // namespace drop_in_process_test
