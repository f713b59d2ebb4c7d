// Drags inside the application on the offscreen backend, driven by scripted mouse events through
// the application's event dispatch: a view begins the session from its own mouseDragged code,
// the destination under the pointer hears entered, updated, exited, prepare, perform, conclude
// and ended in order, and the source hears the end with the operation. Also the mask by context
// and modifiers, the drag's modifier mapping, the private drag framework's answers, drags the
// window backend reports, and the cursor.

#include "tests/Platform/Toolkit/TableTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QODraggingBackend.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/Tessen.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace toolkittest;

namespace {

using DragLog = std::vector<std::string>;

// Begins a drag of one text item on its first mouseDragged; records what the session tells it.
class TDSourceView : public QOView, public QODraggingSource {
    QO_CLASS(TDSourceView, QOView)
public:
    DragLog* log = nullptr;
    QODragOperation insideMask = QODragOperationEvery;
    QODragOperation outsideMask = QODragOperationCopy;
    bool ignoresModifiers = false;
    QOStrong<QODraggingSession> session;
    QODragOperation endedOperation = 12345;
    int downs = 0, ups = 0, drags = 0;
    std::vector<QOStrong<QOObject>> writers;

    void mouseDown(QOEvent*) override { ++downs; }
    void mouseUp(QOEvent*) override { ++ups; }
    void mouseDragged(QOEvent* event) override {
        ++drags;
        if (session) return;
        std::vector<const QOObject*> items;
        for (const auto& writer : writers) {
            auto* item = static_cast<QODraggingItem*>(
                (new QODraggingItem)->initWithPasteboardWriter(writer)->autorelease());
            item->setDraggingFrame({{2, 2}, {16, 16}});
            items.push_back(item);
        }
        session = beginDraggingSessionWithItems_event_source(
            QOArray::arrayWithObjects_count(items.data(), items.size()), event, this);
        if (log) log->push_back("begun");
    }

    QODragOperation
    draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*,
                                                          QODraggingContext context) override {
        return context == QODraggingContextWithinApplication ? insideMask : outsideMask;
    }
    void draggingSession_willBeginAtPoint(QODraggingSession*, QOPoint) override {
        if (log) log->push_back("willBegin");
    }
    // The toolkit's flags at each move, as a source reads them.
    std::vector<QOEventModifierFlags> flagsWhenMoved;
    void draggingSession_movedToPoint(QODraggingSession*, QOPoint) override {
        flagsWhenMoved.push_back(QOEventCurrentModifierFlags());
    }
    void draggingSession_endedAtPoint_operation(QODraggingSession*, QOPoint,
                                                QODragOperation operation) override {
        endedOperation = operation;
        if (log) log->push_back("source-ended");
    }
    bool ignoreModifierKeysForDraggingSession(QODraggingSession*) override { return ignoresModifiers; }
};
QO_DEFINE_CLASS(TDSourceView, QOView)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS

// A destination answering a set operation; records each call and what the info said.
class TDDestinationView : public QOView {
    QO_CLASS(TDDestinationView, QOView)
public:
    DragLog* log = nullptr;
    std::string name = "dest";
    QODragOperation answer = QODragOperationCopy;
    bool prepares = true, performs = true;
    bool followsUpdates = true;
    QODragOperation lastMask = 0;
    QOObject* lastSource = nullptr;
    QOPasteboard* lastPasteboard = nullptr;
    QOInteger lastSequence = 0;
    QOEventModifierFlags flagsDuringUpdate = 0;
    uint32_t tessenModifiersDuringPerform = 0;
    uint32_t tessenAttributesDuringPerform = 0;

    void note(const char* what, QODraggingInfo* info) {
        if (log) log->push_back(name + "-" + what);
        lastMask = info->draggingSourceOperationMask();
        lastSource = info->draggingSource();
        lastPasteboard = info->draggingPasteboard();
        lastSequence = info->draggingSequenceNumber();
    }
    QODragOperation draggingEntered(QODraggingInfo* info) override {
        note("entered", info);
        return answer;
    }
    QODragOperation draggingUpdated(QODraggingInfo* info) override {
        note("updated", info);
        flagsDuringUpdate = QOEventCurrentModifierFlags();
        return followsUpdates ? answer : QOView::draggingUpdated(info);
    }
    void draggingExited(QODraggingInfo* info) override { note("exited", info); }
    bool prepareForDragOperation(QODraggingInfo* info) override {
        note("prepare", info);
        return prepares;
    }
    bool performDragOperation(QODraggingInfo* info) override {
        note("perform", info);
        TessenGetModifiers(info->draggingSequenceNumber(), &tessenModifiersDuringPerform, nullptr, nullptr);
        TessenGetAttributes(info->draggingSequenceNumber(), &tessenAttributesDuringPerform);
        return performs;
    }
    void concludeDragOperation(QODraggingInfo* info) override { note("conclude", info); }
    void draggingEnded(QODraggingInfo* info) override { note("ended", info); }
};
QO_DEFINE_CLASS(TDDestinationView, QOView)
QO_END_CLASS

class ToolkitDragging : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOBackend::SetCurrent(&backend);
        QOAccessibilityClearPostedNotifications();
        TessenSetStandardDropLocationForTesting(0);
    }
    void TearDown() override {
        TessenSetStandardDropLocationForTesting(0);
        QOBackend::SetCurrent(nullptr);
        ToolkitFixture::TearDown();
    }

    // One window with a source view on the left and a destination on the right.
    void MakeOneWindow() {
        if (window) window->orderOut(nullptr);
        window = MakeWindow(QOMakeRect(100, 100, 300, 200));
        source = MakeView<TDSourceView>(QOMakeRect(10, 10, 100, 100));
        source->log = &log;
        source->writers.emplace_back(QOURL::fileURLWithPath(QOSTR("/tmp/dragged.txt")));
        destination = MakeView<TDDestinationView>(QOMakeRect(150, 10, 100, 100));
        destination->log = &log;
        destination->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
        window->contentView()->addSubview(source);
        window->contentView()->addSubview(destination);
        window->makeKeyAndOrderFront(nullptr);
    }

    // Posts a press on the source, drags through the points (window base coordinates of `w`),
    // and the release at the last one, then turns the run loop until the source heard the end.
    void ScriptDrag(QOWindow* w, const std::vector<QOPoint>& path, QOEventModifierFlags flags = 0,
                    QOEventModifierFlags upFlags = ~QOEventModifierFlags(0)) {
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), w, flags), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), w, flags), false);
        for (QOPoint p : path)
            QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, p, w, flags), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, path.back(), w,
                                       upFlags == ~QOEventModifierFlags(0) ? flags : upFlags),
                                 false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return source->session && source->session->isEnded() && QOApp->_queuedEventCount() == 0; },
            30));
    }

    QOOffscreenBackend backend;
    DragLog log;
    QOStrong<QOWindow> window;
    QOStrong<TDSourceView> source;
    QOStrong<TDDestinationView> destination;
};

// A drag from one view onto another in one window: the calls in order, the operation back to
// the source, what the destination learnt, and the source view never seeing the mouse-up.
TEST_F(ToolkitDragging, AScriptedDragInOneWindowRunsTheDestinationCallsInOrder) {
    MakeOneWindow();
    ScriptDrag(window, {QOMakePoint(60, 50), QOMakePoint(170, 50), QOMakePoint(180, 60)});

    EXPECT_EQ(log, (DragLog{"begun", "willBegin", "dest-entered", "dest-updated", "dest-prepare",
                            "dest-perform", "dest-conclude", "dest-ended", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationCopy);
    EXPECT_EQ(source->session->endedOperation(), QODragOperationCopy);
    EXPECT_EQ(destination->lastMask, QODragOperationEvery); // the inside mask, no modifiers
    EXPECT_EQ(destination->lastSource, source.get());
    ASSERT_NE(destination->lastPasteboard, nullptr);
    EXPECT_EQ(destination->lastPasteboard, source->session->draggingPasteboard());
    EXPECT_EQ(destination->lastSequence, source->session->draggingSequenceNumber());
    EXPECT_NE(destination->lastSequence, 0);
    EXPECT_EQ(destination->tessenAttributesDuringPerform & kTessenDragInsideSenderApplication,
              kTessenDragInsideSenderApplication);
    EXPECT_EQ(source->downs, 1);
    EXPECT_EQ(source->ups, 0);
    EXPECT_EQ(source->drags, 1); // only the drag that began the session
    EXPECT_EQ(QODraggingSession::_current(), nullptr);

    // The accepted drop is announced on the destination; the cursor is back to the arrow.
    bool announced = false;
    for (const auto& posted : QOAccessibilityPostedNotifications())
        announced |= posted.element == destination.get() &&
                     posted.notification == "QOAccessibilityDragAcceptedNotification";
    EXPECT_TRUE(announced);
    EXPECT_EQ(backend.cursor(), QOCursor::arrowCursor());

    // The next press on the source is an ordinary click again.
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window));
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(20, 20), window));
    EXPECT_EQ(source->downs, 2);
    EXPECT_EQ(source->ups, 1);
}

// Across two windows: the drag leaves the first window's destination (exited) and enters the
// second window's; the drop happens there.
TEST_F(ToolkitDragging, AScriptedDragCrossesIntoASecondWindow) {
    MakeOneWindow();
    QOStrong<QOWindow> other = MakeWindow(QOMakeRect(500, 100, 200, 200));
    auto second = MakeView<TDDestinationView>(QOMakeRect(20, 20, 100, 100));
    second->log = &log;
    second->name = "second";
    second->answer = QODragOperationMove;
    second->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
    other->contentView()->addSubview(second);
    other->makeKeyAndOrderFront(nullptr);
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->isKeyWindow());

    // Window coordinates of the source window: 450 is x 550 on the screen, inside `other`.
    ScriptDrag(window, {QOMakePoint(170, 50), QOMakePoint(450, 50), QOMakePoint(460, 60)});
    EXPECT_EQ(log, (DragLog{"begun", "willBegin", "dest-entered", "dest-exited", "second-entered",
                            "second-updated", "second-prepare", "second-perform", "second-conclude",
                            "second-ended", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationMove);
}

// A drop that is refused at any step gives none to the source; only a drop with an operation
// is prepared, and only a prepared one performed.
TEST_F(ToolkitDragging, ARefusedDropGivesNoOperationToTheSource) {
    struct Case {
        QODragOperation answer;
        bool prepares, performs;
        DragLog tail;
    };
    const Case cases[] = {
        {QODragOperationNone, true, true, {"dest-exited", "dest-ended"}},
        {QODragOperationCopy, false, true, {"dest-prepare", "dest-ended"}},
        {QODragOperationCopy, true, false, {"dest-prepare", "dest-perform", "dest-ended"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << c.prepares << c.performs);
        log.clear();
        MakeOneWindow();
        destination->answer = c.answer;
        destination->prepares = c.prepares;
        destination->performs = c.performs;
        ScriptDrag(window, {QOMakePoint(170, 50)});
        DragLog expected{"begun", "willBegin", "dest-entered"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("source-ended");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(source->endedOperation, QODragOperationNone);
    }
}

// A drag that ends over no destination (the source's own empty part, or outside every window)
// tells the source none, and a destination left behind hears exited.
TEST_F(ToolkitDragging, ADragEndingOverNoDestinationEndsWithNone) {
    MakeOneWindow();
    ScriptDrag(window, {QOMakePoint(170, 50), QOMakePoint(2000, 2000)});
    EXPECT_EQ(log, (DragLog{"begun", "willBegin", "dest-entered", "dest-exited", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationNone);
}

// A press while the drag runs (its mouse-up was lost): the drag ends with none and the press
// reaches its view.
TEST_F(ToolkitDragging, APressWhileTheDragRunsEndsItWithNone) {
    MakeOneWindow();
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(170, 50), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return source->session && source->session->isEnded(); }, 30));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return source->downs == 2; }, 30));
    EXPECT_EQ(log, (DragLog{"begun", "willBegin", "dest-entered", "dest-exited", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationNone);
    EXPECT_EQ(QODraggingSession::_current(), nullptr);
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(20, 20), window));
    EXPECT_EQ(source->ups, 1);
}

// Escape while the drag runs, through the window's dispatch: the drag ends with none, the
// destination hears it left and performs nothing, and the mouse-up that follows is no drop.
TEST_F(ToolkitDragging, EscapeWhileTheDragRunsCancelsItWithNothingDropped) {
    MakeOneWindow();
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(170, 50), window), false);
    QOApp->postEvent_atStart(toolkittest::Key(0x1B, 0, window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(170, 50), window), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return source->session && source->session->isEnded() && QOApp->_queuedEventCount() == 0; }, 30));
    EXPECT_EQ(log, (DragLog{"begun", "willBegin", "dest-entered", "dest-exited", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationNone);
    EXPECT_EQ(QODraggingSession::_current(), nullptr);
    EXPECT_EQ(source->ups, 0) << "the source's press ended with the drag";
}

// The destination is the deepest view under the pointer registered for a type the pasteboard
// holds; a view registered only for other types is passed over for its superview.
TEST_F(ToolkitDragging, TheDeepestViewRegisteredForAnOfferedTypeIsTheDestination) {
    MakeOneWindow();
    auto inner = MakeView<TDDestinationView>(QOMakeRect(10, 10, 50, 50));
    inner->log = &log;
    inner->name = "inner";
    inner->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypePNG));
    destination->addSubview(inner);
    auto innermost = MakeView<QOView>(QOMakeRect(5, 5, 20, 20)); // registered for nothing
    inner->addSubview(innermost);

    ScriptDrag(window, {QOMakePoint(170, 30)}); // over innermost, inside inner, inside destination
    EXPECT_EQ(log.at(2), "dest-entered");

    log.clear();
    source->session.reset();
    inner->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
    ScriptDrag(window, {QOMakePoint(170, 30)});
    EXPECT_EQ(log.at(2), "inner-entered");
    inner->unregisterDraggedTypes();
    log.clear();
    source->session.reset();
    ScriptDrag(window, {QOMakePoint(170, 30)});
    EXPECT_EQ(log.at(2), "dest-entered");
}

// The toolkit's flags are the drag's for the whole drag: over the destination, over our window
// and outside every window of ours (where the seat's Shift would otherwise hold no Command); the
// seat's again once the drag ends.
TEST_F(ToolkitDragging, TheToolkitsFlagsAreTheDragsWhereverThePointerIs) {
    MakeOneWindow();
    const QOPoint outside = QOMakePoint(900, 50); // right of the 300-point window
    ScriptDrag(window, {QOMakePoint(170, 50), QOMakePoint(280, 190), outside, QOMakePoint(170, 50), outside},
               QOEventModifierFlagShift);
    ASSERT_GE(source->flagsWhenMoved.size(), 5u);
    for (size_t i = 0; i < source->flagsWhenMoved.size(); ++i)
        EXPECT_EQ(source->flagsWhenMoved[i] & (QOEventModifierFlagCommand | QOEventModifierFlagShift),
                  QOEventModifierFlagCommand)
            << "move " << i;
    EXPECT_EQ(source->endedOperation, QODragOperationNone) << "let go outside";
    EXPECT_EQ(QOEventCurrentModifierFlags() & (QOEventModifierFlagCommand | QOEventModifierFlagShift),
              QOEventModifierFlagShift);
    QOEventSetCurrentModifierFlags(0);
}

// The drag's modifier mapping: Shift gives Command, the Control key (Command from the backend)
// gives Option, both give both; other flags stay.
TEST(ToolkitDraggingModifiers, TheDragMapsShiftAndControlToTheForcingBits) {
    constexpr QOEventModifierFlags S = QOEventModifierFlagShift, Cmd = QOEventModifierFlagCommand,
                                   Opt = QOEventModifierFlagOption, Ctl = QOEventModifierFlagControl,
                                   Caps = QOEventModifierFlagCapsLock;
    struct Case {
        QOEventModifierFlags backend, drag;
    };
    const Case cases[] = {
        {0, 0}, {S, Cmd}, {Cmd, Opt}, {S | Cmd, Cmd | Opt}, {Opt, 0}, {Ctl, Ctl}, {Caps | S, Caps | Cmd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QODraggingModifierFlags(c.backend), c.drag) << std::hex << c.backend;
}

// The mask a destination sees: the source's mask for inside the application, narrowed by the
// modifier rule (Shift: move and generic; Control key: copy; both: link) unless the source
// ignores the modifiers; the framework's allowable actions are the source's own mask.
TEST_F(ToolkitDragging, TheMaskFollowsTheContextAndTheModifiers) {
    constexpr QOEventModifierFlags S = QOEventModifierFlagShift, Ctrl = QOEventModifierFlagCommand;
    struct Case {
        QODragOperation insideMask;
        QOEventModifierFlags flags;
        bool ignores;
        QODragOperation seen;
    };
    const Case cases[] = {
        {QODragOperationEvery, 0, false, QODragOperationEvery},
        {QODragOperationEvery, S, false, QODragOperationGeneric | QODragOperationMove},
        {QODragOperationEvery, Ctrl, false, QODragOperationCopy},
        {QODragOperationEvery, S | Ctrl, false, QODragOperationLink},
        {QODragOperationLink, S, false, QODragOperationNone},
        {19, Ctrl, false, QODragOperationCopy},
        {QODragOperationEvery, S, true, QODragOperationEvery},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.insideMask << " " << c.flags << " " << c.ignores);
        log.clear();
        MakeOneWindow();
        source->insideMask = c.insideMask;
        source->ignoresModifiers = c.ignores;
        ScriptDrag(window, {QOMakePoint(170, 50)}, c.flags);
        EXPECT_EQ(destination->lastMask, c.seen);
        QODragOperation allowed = 0;
        EXPECT_EQ(TessenGetAllowableActions(source->session->draggingSequenceNumber(), &allowed),
                  kTessenNoErr);
        EXPECT_EQ(allowed, c.insideMask);
        EXPECT_EQ(QODraggingBackend::sessionOperationMask(source->session, false), QODragOperationCopy);
    }
}

// During the drag over our window the toolkit's flags are the drag's, the framework reports the
// mapped bits, and a flags change re-asks the destination.
TEST_F(ToolkitDragging, AFlagsChangeDuringTheDragUpdatesTheDestinationWithTheDragsBits) {
    MakeOneWindow();
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(170, 50), window), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return log.size() >= 3; }, 30));
    EXPECT_EQ(log.back(), "dest-entered");

    QOApp->postEvent_atStart(
        QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeFlagsChanged, QOZeroPoint, QOEventModifierFlagShift, QOClockNow(),
                window->windowNumber(), nullptr, QOSTR(""), QOSTR(""), false, 56),
        false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return log.back() == "dest-updated"; }, 30));
    EXPECT_EQ(destination->flagsDuringUpdate & (QOEventModifierFlagCommand | QOEventModifierFlagShift),
              QOEventModifierFlagCommand);
    EXPECT_EQ(destination->lastMask, QODragOperationGeneric | QODragOperationMove);

    QOApp->postEvent_atStart(
        Mouse(QOEventTypeLeftMouseUp, QOMakePoint(170, 50), window, QOEventModifierFlagShift), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return source->session->isEnded(); }, 30));
    EXPECT_EQ(destination->tessenModifiersDuringPerform & 0x1F0000u, uint32_t(QOEventModifierFlagCommand));
    uint32_t current = 0, down = 1, up = 0;
    ASSERT_EQ(TessenGetModifiers(source->session->draggingSequenceNumber(), &current, &down, &up),
              kTessenNoErr);
    EXPECT_EQ(down, 0u);
    EXPECT_EQ(up, uint32_t(QOEventModifierFlagCommand));
}

// The cursor follows the destination's answer: copy, link, refused; the arrow after the drop.
TEST_F(ToolkitDragging, TheCursorShowsTheOperation) {
    struct Case {
        QODragOperation answer;
        QOCursor* cursor;
    };
    const Case cases[] = {
        {QODragOperationCopy, QOCursor::dragCopyCursor()},
        {QODragOperationLink, QOCursor::dragLinkCursor()},
        {QODragOperationNone, QOCursor::operationNotAllowedCursor()},
        {QODragOperationMove, QOCursor::arrowCursor()},
    };
    for (const Case& c : cases) {
        log.clear();
        MakeOneWindow();
        destination->answer = c.answer;
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), window), false);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(170, 50), window), false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return QOApp->_queuedEventCount() == 0 && log.size() >= 3; }, 30));
        EXPECT_EQ(backend.cursor(), c.cursor) << c.answer;
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(170, 50), window), false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return source->session->isEnded(); }, 30));
        EXPECT_EQ(backend.cursor(), QOCursor::arrowCursor());
    }
}

// The private drag framework: every call fails for an unknown drag; for a drag begun here it
// answers the pasteboard, bit 2, 'unkn' (or what was set, or the test hook's location), and the
// drop actions set during the drop replace what the source hears.
TEST_F(ToolkitDragging, TheDragFrameworkAnswersByDragNumber) {
    const TessenDragRef unknown = 987654321;
    uint32_t bits = 0;
    QODragOperation actions = 0;
    QOPasteboardRef pasteboard = nullptr;
    OSType location = 0;
    const OSStatus statuses[] = {
        TessenGetModifiers(unknown, &bits, &bits, &bits),
        TessenGetAllowableActions(unknown, &actions),
        TessenSetDropActions(unknown, 0),
        TessenGetPasteboardRef(unknown, &pasteboard),
        TessenGetAttributes(unknown, &bits),
        TessenGetStandardDropLocation(unknown, &location),
        TessenSetStandardDropLocation(unknown, kTessenDropLocationTrash),
        TessenChangeBehaviors(unknown, kTessenBehaviorDontHideWindowOnDrop, 0),
        TessenSetTrashDrawProc(unknown, nullptr, nullptr),
        TessenSetTrashLabel(unknown, QOSTR("N199")),
    };
    for (OSStatus status : statuses)
        EXPECT_EQ(status, kTessenUnknownDragErr);

    MakeOneWindow();
    ScriptDrag(window, {QOMakePoint(170, 50)});
    const TessenDragRef drag = source->session->draggingSequenceNumber();
    ASSERT_EQ(TessenGetPasteboardRef(drag, &pasteboard), kTessenNoErr);
    EXPECT_EQ(pasteboard, source->session->draggingPasteboard());
    ASSERT_EQ(TessenGetAttributes(drag, &bits), kTessenNoErr);
    EXPECT_EQ(bits & kTessenDragInsideSenderApplication, kTessenDragInsideSenderApplication);
    ASSERT_EQ(TessenGetStandardDropLocation(drag, &location), kTessenNoErr);
    EXPECT_EQ(location, kTessenDropLocationUnknown);
    EXPECT_EQ(TessenSetTrashDrawProc(drag, nullptr, nullptr), kTessenNoErr);
    EXPECT_EQ(TessenSetTrashLabel(drag, QOSTR("N199")), kTessenNoErr);
    EXPECT_EQ(TessenChangeBehaviors(drag, kTessenBehaviorDontHideWindowOnDrop, 0), kTessenNoErr);
    EXPECT_EQ(TessenSetStandardDropLocation(drag, kTessenDropLocationTrash), kTessenNoErr);
    ASSERT_EQ(TessenGetStandardDropLocation(drag, &location), kTessenNoErr);
    EXPECT_EQ(location, kTessenDropLocationTrash);
    EXPECT_EQ(TessenGetPasteboardRef(drag, nullptr), kTessenParamErr);

    // The test hook's location stands for every drag.
    log.clear();
    MakeOneWindow();
    TessenSetStandardDropLocationForTesting(kTessenDropLocationTrash);
    ScriptDrag(window, {QOMakePoint(2000, 2000)});
    ASSERT_EQ(TessenGetStandardDropLocation(source->session->draggingSequenceNumber(), &location),
              kTessenNoErr);
    EXPECT_EQ(location, kTessenDropLocationTrash);
    // The earlier drag is forgotten once a new one began.
    EXPECT_EQ(TessenGetAttributes(drag, &bits), kTessenUnknownDragErr);
}

// A receiver that tells no operation through the framework makes the source hear none, though
// the drop was performed.
class TDNoOperationReceiver : public TDDestinationView {
    QO_CLASS(TDNoOperationReceiver, TDDestinationView)
public:
    bool performDragOperation(QODraggingInfo* info) override {
        TDDestinationView::performDragOperation(info);
        TessenSetDropActions(info->draggingSequenceNumber(), QODragOperationNone);
        return true;
    }
};
QO_DEFINE_CLASS(TDNoOperationReceiver, TDDestinationView)
QO_END_CLASS

TEST_F(ToolkitDragging, DropActionsSetByTheReceiverReachTheSource) {
    MakeOneWindow();
    destination->removeFromSuperview();
    auto receiver = MakeView<TDNoOperationReceiver>(QOMakeRect(150, 10, 100, 100));
    receiver->log = &log;
    receiver->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
    window->contentView()->addSubview(receiver);
    ScriptDrag(window, {QOMakePoint(170, 50)});
    EXPECT_EQ(log.back(), "source-ended");
    EXPECT_NE(std::find(log.begin(), log.end(), "dest-conclude"), log.end());
    EXPECT_EQ(source->endedOperation, QODragOperationNone);
}

// The destination enumerates the dragged items with reading classes: each item a class reads,
// with its index among all items (an item no class reads still counts); stop ends the walk.
class TDEnumeratingReceiver : public TDDestinationView {
    QO_CLASS(TDEnumeratingReceiver, TDDestinationView)
public:
    std::vector<std::pair<QOInteger, std::string>> seen;
    QOInteger stopAt = -1;
    bool performDragOperation(QODraggingInfo* info) override {
        TDDestinationView::performDragOperation(info);
        info->enumerateDraggingItemsWithOptions_forView_classes_searchOptions_usingBlock(
            0, this, {QOURL::Class()}, nullptr, [&](QODraggingItem* item, QOInteger index, bool* stop) {
                auto* url = static_cast<QOURL*>(item->item());
                seen.emplace_back(index, url->path()->UTF8String());
                if (index == stopAt) *stop = true;
            });
        return true;
    }
};
QO_DEFINE_CLASS(TDEnumeratingReceiver, TDDestinationView)
QO_END_CLASS

// Writes a plain string: an item no URL reader takes.
class TDStringWriter : public QOObject, public QOPasteboardWriting {
    QO_CLASS(TDStringWriter, QOObject)
public:
    QOArray* writableTypesForPasteboard(QOPasteboard*) const override {
        return QOArray::arrayWithObject(QOPasteboardTypeString);
    }
    QOObject* pasteboardPropertyListForType(QOString*) const override { return QOSTR("plain"); }
};
QO_DEFINE_CLASS(TDStringWriter, QOObject)
QO_ADOPTS(QOPasteboardWriting)
QO_END_CLASS

TEST_F(ToolkitDragging, TheDestinationEnumeratesTheItemsItsClassesRead) {
    for (QOInteger stopAt : {QOInteger(-1), QOInteger(0)}) {
        log.clear();
        MakeOneWindow();
        source->writers.clear();
        source->writers.emplace_back(QOURL::fileURLWithPath(QOSTR("/tmp/a")));
        source->writers.emplace_back(MakeObject<TDStringWriter>().get());
        source->writers.emplace_back(QOURL::fileURLWithPath(QOSTR("/tmp/b c")));
        destination->removeFromSuperview();
        auto receiver = MakeView<TDEnumeratingReceiver>(QOMakeRect(150, 10, 100, 100));
        receiver->stopAt = stopAt;
        receiver->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
        window->contentView()->addSubview(receiver);
        ScriptDrag(window, {QOMakePoint(170, 50)});
        using Seen = std::vector<std::pair<QOInteger, std::string>>;
        if (stopAt < 0)
            EXPECT_EQ(receiver->seen, (Seen{{0, "/tmp/a"}, {2, "/tmp/b c"}}));
        else
            EXPECT_EQ(receiver->seen, (Seen{{0, "/tmp/a"}}));
        EXPECT_EQ(source->session->draggingPasteboard()->_itemCount(), 3);
    }
}

// A drag the window backend reports from another program: entered with the offered data and
// actions, moves, the drop answering the operation; the framework answers the offered actions and
// no bit 2; a drag that leaves is forgotten.
TEST_F(ToolkitDragging, ADragFromAnotherProgramReachesTheDestinationThroughTheBackend) {
    MakeOneWindow();
    QOPasteboard* offered = QOPasteboard::pasteboardWithName(QOSTR("DraggingTests.offered"));
    offered->clearContents();
    offered->writeObjects(QOArray::arrayWithObject(QOURL::fileURLWithPath(QOSTR("/tmp/from outside"))));

    QODragOperation operation = 99;
    const QOInteger drag =
        QODraggingBackend::dragEntered(window, QOMakePoint(170, 50), 0, offered,
                                       QODragOperationCopy | QODragOperationMove, nullptr, &operation);
    EXPECT_NE(drag, 0);
    EXPECT_EQ(operation, QODragOperationCopy);
    EXPECT_EQ(destination->lastSource, nullptr);
    EXPECT_EQ(destination->lastPasteboard, offered);
    EXPECT_EQ(destination->lastMask, QODragOperationCopy | QODragOperationMove);
    QODragOperation allowed = 0;
    uint32_t attributes = 99;
    ASSERT_EQ(TessenGetAllowableActions(drag, &allowed), kTessenNoErr);
    EXPECT_EQ(allowed, QODragOperationCopy | QODragOperationMove);
    ASSERT_EQ(TessenGetAttributes(drag, &attributes), kTessenNoErr);
    EXPECT_EQ(attributes, 0u);

    // The program offers copy alone now; then Shift held: the drag's move bit, seen in the
    // toolkit's flags, and no operation left in the mask.
    QODraggingBackend::setOfferedOperations(drag, QODragOperationCopy);
    ASSERT_EQ(TessenGetAllowableActions(drag, &allowed), kTessenNoErr);
    EXPECT_EQ(allowed, QODragOperationCopy);
    EXPECT_EQ(QODraggingBackend::dragMoved(drag, QOMakePoint(172, 50), QOEventModifierFlagShift),
              QODragOperationCopy);
    EXPECT_EQ(destination->lastMask, QODragOperationNone);
    QODraggingBackend::setOfferedOperations(drag, QODragOperationCopy | QODragOperationMove);
    log.pop_back();
    // Shift held: the drag's move bit, seen in the mask and the toolkit's flags.
    EXPECT_EQ(QODraggingBackend::dragMoved(drag, QOMakePoint(175, 50), QOEventModifierFlagShift),
              QODragOperationCopy);
    EXPECT_EQ(destination->lastMask, QODragOperationMove);
    EXPECT_EQ(QOEventCurrentModifierFlags() & QOEventModifierFlagCommand, QOEventModifierFlagCommand);
    EXPECT_EQ(QODraggingBackend::dragDropped(drag, QOMakePoint(175, 50), 0), QODragOperationCopy);
    EXPECT_EQ(log, (DragLog{"dest-entered", "dest-updated", "dest-prepare", "dest-perform", "dest-conclude",
                            "dest-ended"}));
    // Still readable until it is finished.
    EXPECT_EQ(TessenGetAttributes(drag, &attributes), kTessenNoErr);
    QODraggingBackend::dragFinished(drag);
    EXPECT_EQ(TessenGetAttributes(drag, &attributes), kTessenUnknownDragErr);

    log.clear();
    const QOInteger second = QODraggingBackend::dragEntered(window, QOMakePoint(170, 50), 0, offered,
                                                            QODragOperationCopy, nullptr, nullptr);
    QODraggingBackend::dragLeft(second);
    EXPECT_EQ(log, (DragLog{"dest-entered", "dest-exited"}));
    EXPECT_EQ(TessenGetAttributes(second, &attributes), kTessenUnknownDragErr);
    EXPECT_EQ(QODraggingBackend::dragDropped(second, QOMakePoint(170, 50), 0), QODragOperationNone);
}

// A runner that takes the session over (a window backend's real drag): the session ignores the
// application's events, and the runner's reports move and end it.
class TDRecordingRunner : public QODraggingRunner {
public:
    QODraggingSession* began = nullptr;
    QOWindow* window = nullptr;
    bool beginDraggingSession(QODraggingSession* session, QOWindow* w, QOEvent*) override {
        began = session;
        window = w;
        return true;
    }
};

TEST_F(ToolkitDragging, ARunnerThatTakesTheSessionReportsItsMovesAndEnd) {
    TDRecordingRunner runner;
    QODraggingBackend::setRunner(&runner);
    MakeOneWindow();
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDown, QOMakePoint(20, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(30, 20), window), false);
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseDragged, QOMakePoint(170, 50), window), false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return QOApp->_queuedEventCount() == 0; }, 30));
    QODraggingBackend::setRunner(nullptr);
    ASSERT_NE(runner.began, nullptr);
    EXPECT_EQ(runner.began, source->session.get());
    EXPECT_EQ(runner.window, window.get());
    EXPECT_EQ(source->drags, 2); // the window kept the gesture
    EXPECT_EQ(log, (DragLog{"begun"}));

    // A real drag of our own over our window: the destination sees the session's source.
    QODragOperation operation = 0;
    const QOInteger drag = QODraggingBackend::dragEntered(window, QOMakePoint(170, 50), 0, nullptr,
                                                          QODragOperationNone, source->session, &operation);
    EXPECT_EQ(drag, source->session->draggingSequenceNumber());
    EXPECT_EQ(destination->lastSource, source.get());
    EXPECT_EQ(QODraggingBackend::dragDropped(drag, QOMakePoint(170, 50), 0), QODragOperationCopy);
    QODraggingBackend::sessionMovedTo(source->session, QOMakePoint(300, 150));
    QODraggingBackend::sessionEndedAt(source->session, QOMakePoint(300, 150), QODragOperationCopy);
    EXPECT_EQ(log, (DragLog{"begun", "dest-entered", "dest-prepare", "dest-perform", "dest-conclude",
                            "dest-ended", "willBegin", "source-ended"}));
    EXPECT_EQ(source->endedOperation, QODragOperationCopy);
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseUp, QOMakePoint(170, 50), window));
}

// A table that begins a session from its own tracking loop (as a list does on a drag past the
// threshold): the session takes the rest of the gesture from the loop, the drop lands, and the
// table sends no action for the gesture.
class TDDraggingTable : public QOTableView {
    QO_CLASS(TDDraggingTable, QOTableView)
public:
    QOStrong<QODraggingSession> session;
    TDSourceView* source = nullptr; // answers the session's questions
    void _mouseDraggedInTrackingLoop(QOEvent* event) override {
        if (session) return;
        auto* item = static_cast<QODraggingItem*>(
            (new QODraggingItem)
                ->initWithPasteboardWriter(QOURL::fileURLWithPath(QOSTR("/tmp/row")))
                ->autorelease());
        session = beginDraggingSessionWithItems_event_source(QOArray::arrayWithObject(item), event, source);
    }
};
QO_DEFINE_CLASS(TDDraggingTable, QOTableView)
QO_END_CLASS

TEST_F(ToolkitDragging, ASessionBegunInsideATableTrackingLoopTakesTheRestOfTheGesture) {
    using namespace tabletest;
    TableScene scene;
    auto table =
        Adopt(static_cast<TDDraggingTable*>((new TDDraggingTable)->initWithFrame({{0, 0}, {300, 200}})));
    auto rowsSource = MakeObject<TTblSource>();
    rowsSource->setRows({"a", "b", "c"});
    scene.make(table, rowsSource, 1);
    auto answering = MakeView<TDSourceView>(QOMakeRect(0, 0, 1, 1));
    answering->log = &log;
    table->source = answering;
    destination = MakeView<TDDestinationView>(QOMakeRect(410, 0, 80, 600));
    destination->log = &log;
    destination->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
    scene.window->contentView()->addSubview(destination);

    const QOPoint from = scene.centreOfRow(0);
    ClickDrag(scene, from, {450, from.y}, 0, 4);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return table->session && table->session->isEnded(); }, 30));
    EXPECT_EQ(log.back(), "source-ended");
    EXPECT_NE(std::find(log.begin(), log.end(), "dest-perform"), log.end());
    EXPECT_EQ(answering->endedOperation, QODragOperationCopy);
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

// Dragging items: the frame, the components asked each time from the provider, or one component
// of the contents.
TEST(ToolkitDraggingItems, ImageComponentsAreAskedWhenNeeded) {
    auto item = Adopt((new QODraggingItem)->initWithPasteboardWriter(QOSTR("x")));
    EXPECT_EQ(item->imageComponents()->count(), 0u);
    int asked = 0;
    item->setImageComponentsProvider([&] {
        ++asked;
        return QOArray::array();
    });
    EXPECT_EQ(asked, 0);
    item->imageComponents();
    item->imageComponents();
    EXPECT_EQ(asked, 2);
    item->setDraggingFrame_contents(QOMakeRect(1, 2, 30, 40), QOSTR("picture"));
    EXPECT_FALSE(item->imageComponentsProvider());
    QOArray* components = item->imageComponents();
    ASSERT_EQ(components->count(), 1u);
    EXPECT_EQ(static_cast<QODraggingImageComponent*>(components->objectAtIndex(0))->frame().size.width, 30);
    EXPECT_EQ(item->draggingFrame().origin.y, 2);
}

} // namespace
