// The inline name editor: what the host hears for each way an edit ends (a fixture host records
// it), the limit on typed, pasted and composed text, the delayed start, and the box's geometry
// (maximum frame, line limit, alignment, baselines, moves without layout, selection highlight).
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"

#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/UAnimation.h"
#include "Shared/Tavin/TViewUtils.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The library holds objects with its own holders: the holder helpers are the library tests' own.
using namespace rvtabletest;
using toolkittest::Chars;
using toolkittest::Key;
using toolkittest::MakeScreen;
using toolkittest::Mouse;
using toolkittest::ResetApplication;
using toolkittest::ToolkitFakeClockFixture;
using toolkittest::ToolkitFixture;

namespace {

// Stands in for the owner of the edit. Both endings go into one log in the order they arrive, so a
// test can compare the whole sequence. Openings are counted apart and don't appear in that log.
class RecordingHost : public QOObject, public TShrinkToFitDelegateProtocol {
    QO_CLASS(RecordingHost, QOObject)
public:
    bool opens = true;
    int opened = 0;
    std::vector<std::string> log;
    bool shrinkToFitTextViewAboutToOpen() override {
        ++opened;
        return opens;
    }
    // The name is logged unchanged behind a prefix, so "a:b" becomes "complete:a:b" and a trimmed
    // or altered name would fail the comparison.
    void shrinkToFitTextViewEditingComplete(QOString* name) override {
        log.push_back("complete:" + name->utf8());
    }
    void shrinkToFitTextViewAboutToClose() override { log.push_back("close"); }
};
QO_DEFINE_CLASS(RecordingHost, QOObject)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_END_CLASS

QOString* U16(const std::u16string& s) {
    return QOString::stringWithCharacters(s.data(), s.size());
}

// Global coordinates with y pointing up: the frame covers x 150 to 350 and y 300 to 360, and the
// baseline at 340 lies inside it.
const QORect kMaxFrame{{150, 300}, {200, 60}};
const double kBaseline = 340;

// The objects of one edit. Members are destroyed in reverse order, so the controller goes before
// the window, operation and host whose plain pointers it was given. Tests also clear controller or
// host early to play an owner that has gone.
struct Editor {
    TQORef<QOWindow> parent;
    TQORef<RecordingHost> host;
    TQORef<RV_TRenameOperation> op;
    TQORef<RV_TShrinkToFitController> controller;

    Editor() {
        parent = MakeWindow(QOMakeRect(100, 100, 500, 400));
        parent->makeKeyAndOrderFront(nullptr);
        host = MakeObject<RecordingHost>();
        op = AdoptQORef((new RV_TRenameOperation)->init());
        controller =
            AdoptQORef((new RV_TShrinkToFitController)
                           ->initWithParentWindow_renameOp_delegate(parent.get(), op.get(), host.get()));
        controller->setMaxGlobalFrame_andGlobalBaseline(kMaxFrame, kBaseline);
        controller->setFont(QOFont::systemFontOfSize(13));
    }
    // Text and selection go in first, since startEditing(true) opens the box at once, without the
    // delay of startEditing(false).
    void open(const std::u16string& text, QORange selection) {
        controller->setText_selectionRange(TString(U16(text)), selection);
        controller->startEditing(true);
    }
    RV_TShrinkToFitTextView* box() const { return controller->stfTextView(); }
    RV_TShrinkToFitWindow* panel() const { return box() ? box()->stfWindow() : nullptr; }
    // Sends the key straight to the panel. ASSERT_NE leaves only this helper, not the calling
    // test, so a missing panel is reported while the test runs on.
    void key(char16_t c, QOEventModifierFlags flags = 0) {
        QOWindow* w = panel();
        ASSERT_NE(w, nullptr);
        w->sendEvent(Key(c, flags, w));
    }
    void type(const std::u16string& text) {
        for (char16_t c : text)
            key(c);
    }
    // "(no box)" keeps a closed editor apart from an open one with an empty text.
    std::string text() const { return box() ? box()->string()->utf8() : "(no box)"; }
};

} // namespace

class TavinInlineEditor : public ToolkitFixture {};

// Return and Tab commit: the host hears the name, then the close, and the operation isn't
// cancelled. Escape, or Return on an empty text, gives the close alone and one cancel. Names such
// as "..", "a/b" or three spaces are passed on as typed, so the editor itself doesn't judge them.
TEST_F(TavinInlineEditor, TheHostGetsExactlyTheTypedNameOrOnlyTheClose) {
    struct Case {
        const char* name;
        std::u16string typed;
        char16_t ending;
        std::vector<std::string> heard;
        int cancels;
    } cases[] = {
        {"Return with a name", u"Report", QOCarriageReturnCharacter, {"complete:Report", "close"}, 0},
        {"Tab commits", u"Report", QOTabCharacter, {"complete:Report", "close"}, 0},
        {"Escape", u"Report", QOEscapeCharacter, {"close"}, 1},
        {"Return on an empty text", u"", QOCarriageReturnCharacter, {"close"}, 1},
        {"a slash", u"a/b", QOCarriageReturnCharacter, {"complete:a/b", "close"}, 0},
        {"a colon", u"a:b", QOCarriageReturnCharacter, {"complete:a:b", "close"}, 0},
        {"a leading dot", u".hidden", QOCarriageReturnCharacter, {"complete:.hidden", "close"}, 0},
        {"only spaces", u"   ", QOCarriageReturnCharacter, {"complete:   ", "close"}, 0},
        {"two dots", u"..", QOCarriageReturnCharacter, {"complete:..", "close"}, 0},
    };
    for (const Case& k : cases) {
        // The previous case's Editor is already destroyed here, so each case starts from a reset
        // application with its own windows and an empty log.
        ResetApplication();
        Editor e;
        e.open(u"", QORange{0, 0});
        ASSERT_TRUE(e.controller->isEditing()) << k.name;
        EXPECT_EQ(e.host->opened, 1);
        e.type(k.typed);
        e.key(k.ending);
        EXPECT_EQ(e.host->log, k.heard) << k.name;
        EXPECT_EQ(e.op->_cancelCount(), k.cancels) << k.name;
        EXPECT_FALSE(e.controller->isEditing()) << k.name;
        EXPECT_EQ(e.controller->editingSelectionType(), 0u);
    }
}

TEST_F(TavinInlineEditor, ArrowKeysActOnTheTextAndUndoWithNothingToUndoCancels) {
    Editor e;
    e.open(u"Report.txt", QORange{0, 6});
    e.key(QORightArrowFunctionKey);
    EXPECT_TRUE(e.controller->isEditing());
    // The right arrow collapses the selection of "Report" to its far end, 0 + 6 = 6, and the edit
    // goes on.
    EXPECT_EQ(e.box()->selectedRange(), QOMakeRange(6, 0));
    // Nothing has been typed, so the undo has no step to take back and ends the edit as Escape
    // does: the close alone and one cancel.
    e.panel()->undo(nullptr);
    EXPECT_EQ(e.host->log, (std::vector<std::string>{"close"}));
    EXPECT_EQ(e.op->_cancelCount(), 1);
    EXPECT_FALSE(e.controller->isEditing());
}

TEST_F(TavinInlineEditor, TheLimitRefusesTypingPastingAndComposingWhole) {
    // 255 is the limit in force when setMaxUniChars isn't called: this text just fits, and one
    // more character is refused.
    const std::u16string full(255, u'a');
    Editor e;
    e.open(full, QORange{255, 0});
    ASSERT_EQ(e.box()->string()->length(), 255u);
    QOApp->_resetBeepCount();
    e.type(u"b");
    EXPECT_EQ(e.box()->string()->length(), 255u);
    EXPECT_EQ(QOApp->_beepCount(), 1);
    // A location of kQONotFound names no explicit range to replace. 255 + 1 is over the limit, so
    // the composition is dropped and leaves no marked text behind.
    e.box()->setMarkedText_selectedRange_replacementRange(QOSTR("k"), QORange{1, 0}, QORange{kQONotFound, 0});
    EXPECT_EQ(e.box()->string()->length(), 255u);
    EXPECT_FALSE(e.box()->hasMarkedText());
    EXPECT_EQ(QOApp->_beepCount(), 2);

    // A hidden ".jpeg" leaves 250; a paste that would pass it inserts nothing, not even a part.
    ResetApplication();
    Editor hidden;
    hidden.controller->setMaxUniChars(250);
    hidden.open(std::u16string(248, u'p'), QORange{248, 0});
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("xyz"), QOPasteboardTypeString);
    // 248 + 3 = 251 passes 250, so none of "xyz" goes in, although two of its characters would
    // fit.
    hidden.box()->paste(nullptr);
    EXPECT_EQ(hidden.box()->string()->length(), 248u);
    hidden.box()->insertText_replacementRange(QOSTR("xyz"), QORange{kQONotFound, 0});
    EXPECT_EQ(hidden.box()->string()->length(), 248u);
    // 248 + 2 = 250: reaching the limit exactly is allowed.
    hidden.type(u"xy");
    EXPECT_EQ(hidden.box()->string()->length(), 250u);
    hidden.key(QOCarriageReturnCharacter);
    EXPECT_EQ(hidden.host->log.front(), "complete:" + std::string(248, 'p') + "xy");
}

TEST_F(TavinInlineEditor, AnInitialTextLongerThanTheLimitOpensEmptyWithTheSelectionClamped) {
    Editor e;
    e.controller->setMaxUniChars(10);
    // The text has 19 characters against a limit of 10. It is refused whole rather than cut, and
    // the selection of 15 shrinks to the empty text that is left.
    e.open(u"a name far too long", QORange{0, 15});
    ASSERT_TRUE(e.controller->isEditing());
    EXPECT_EQ(e.text(), "");
    EXPECT_EQ(e.box()->selectedRange(), QOMakeRange(0, 0));
    e.key(QOCarriageReturnCharacter);
    EXPECT_EQ(e.host->log, (std::vector<std::string>{"close"}));
    EXPECT_EQ(e.op->_cancelCount(), 1);
    // setString: with a longer text while editing is ignored the same way.
    Editor again;
    again.controller->setMaxUniChars(4);
    again.open(u"abc", QORange{3, 0});
    // Eight characters exceed the limit of 4, so "abc" stays, but the new selection still takes
    // effect, cut to that text: location 2 with length 5 becomes length 1, because one character
    // follows location 2.
    again.controller->setText_selectionRange(TString("abcdefgh"), QORange{2, 5});
    EXPECT_EQ(again.text(), "abc");
    EXPECT_EQ(again.box()->selectedRange(), QOMakeRange(2, 1));
}

TEST_F(TavinInlineEditor, LosingKeyStatusCommitsAndAGoneControllerClosesSilently) {
    Editor e;
    e.open(u"Notes", QORange{5, 0});
    ASSERT_TRUE(e.panel()->isKeyWindow());
    // Making the parent key takes key status from the panel, which commits the text as Return
    // does.
    e.parent->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(e.host->log, (std::vector<std::string>{"complete:Notes", "close"}));
    EXPECT_EQ(e.op->_cancelCount(), 0);

    Editor gone;
    gone.open(u"Notes", QORange{5, 0});
    // Fetched and held before the controller goes: panel() reads through the controller, and the
    // window has to outlive it to be inspected.
    TQORef<RV_TShrinkToFitWindow> panel(gone.panel());
    ASSERT_TRUE(panel->isVisible());
    // Releases the controller in the middle of the edit. The panel must be hidden and detached
    // from its parent, yet the host hears neither a name nor a close, and the operation isn't
    // cancelled.
    gone.controller = nullptr;
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(gone.parent->childWindows() == nullptr || gone.parent->childWindows()->count() == 0);
    EXPECT_TRUE(gone.host->log.empty());
    EXPECT_EQ(gone.op->_cancelCount(), 0);
}

// A refusal reports the close and cancels the operation while starting, but the box stays and
// isEditing() remains true with the panel hidden. stopEditing(false) clears that state without
// reporting or cancelling a second time.
TEST_F(TavinInlineEditor, ARefusalClosesAtOnceAndLeavesAQuietBoxUntilStopped) {
    Editor e;
    e.host->opens = false;
    e.open(u"Notes", QORange{0, 5});
    EXPECT_EQ(e.host->log, (std::vector<std::string>{"close"}));
    EXPECT_EQ(e.op->_cancelCount(), 1);
    EXPECT_TRUE(e.controller->isEditing());
    EXPECT_FALSE(e.panel()->isVisible());
    e.controller->stopEditing(false);
    EXPECT_FALSE(e.controller->isEditing());
    EXPECT_EQ(e.host->log.size(), 1u);
    EXPECT_EQ(e.op->_cancelCount(), 1);

    // A gone host refuses too.
    Editor orphan;
    // With the host gone nobody can agree to the edit, and that counts as a refusal. There is no
    // log to read, so the operation's cancel count is the evidence.
    orphan.host = nullptr;
    orphan.open(u"Notes", QORange{0, 5});
    EXPECT_EQ(orphan.op->_cancelCount(), 1);
    EXPECT_FALSE(orphan.panel()->isVisible());
}

TEST_F(TavinInlineEditor, OneBoxPerEditAndTheSelectionTypes) {
    Editor e;
    e.open(u"Report.txt", QORange{0, 6});
    RV_TShrinkToFitTextView* first = e.box();
    // Starting again during an edit changes nothing: the box stays the same and the host isn't
    // asked a second time.
    e.controller->startEditing(true);
    EXPECT_EQ(e.box(), first);
    EXPECT_EQ(e.host->opened, 1);
    // 2 stands for a partial selection, here 6 of 10 characters. Further down, the whole text
    // gives 3, a bare caret 1 and no edit 0.
    EXPECT_EQ(e.controller->editingSelectionType(), 2u);
    e.box()->selectAll(nullptr);
    EXPECT_EQ(e.controller->editingSelectionType(), 3u);
    e.box()->setSelectedRange(QORange{10, 0});
    EXPECT_EQ(e.controller->editingSelectionType(), 1u);
    EXPECT_EQ(e.box()->accessibilityAttributeValue(QOAccessibilityIdentifierAttribute)->description()->utf8(),
              "ShrinkToFit Text Field");
    e.controller->stopEditing(true);
    EXPECT_EQ(e.controller->editingSelectionType(), 0u);
    EXPECT_EQ(e.controller->globalFrame(), QORect{});
}

TEST_F(TavinInlineEditor, TheEditorIsVisibleOnlyWhileTheViewsVisibleAreaHoldsIt) {
    Editor e;
    TQORef<QOView> pane = MakeView<QOView>(QOMakeRect(0, 0, 500, 400));
    e.parent->contentView()->addSubview(pane.get());
    e.open(u"Notes", QORange{5, 0});
    const QORect box = e.controller->globalFrame();
    ASSERT_GT(box.size.width, 0);
    struct Case {
        double dx, dy;
        bool visible;
    } cases[] = {{0, 0, true}, {-1000, 0, false}, {0, 1000, false}};
    for (const Case& k : cases) {
        // Frame and baseline shift together, so the box keeps its place within the frame. An
        // offset of -1000 puts the frame at x -850 to -650 and one of 1000 at y 1300 to 1360, both
        // far outside the parent window.
        e.controller->setMaxGlobalFrame_andGlobalBaseline(
            QORect{{kMaxFrame.origin.x + k.dx, kMaxFrame.origin.y + k.dy}, kMaxFrame.size}, kBaseline + k.dy);
        EXPECT_EQ(e.controller->isVisibleInView(pane.get()), k.visible) << k.dx << "," << k.dy;
    }
}

class TavinInlineEditorClock : public ToolkitFakeClockFixture {};

TEST_F(TavinInlineEditorClock, ADelayedStartWaitsForTheDoubleClickIntervalAndCanBeStopped) {
    Editor e;
    e.controller->setText_selectionRange(TString("Notes"), QORange{0, 5});
    e.controller->startEditing(false);
    const QOTimeInterval t0 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t0 + DoubleClickDuration() * 0.5);
    EXPECT_FALSE(e.controller->isEditing());
    // Stopping at half the interval drops the pending start, and the wait to twice the interval
    // shows that it doesn't fire later. The host was never asked, so neither a close nor a cancel
    // follows.
    e.controller->stopEditing(false);
    rovantest::SpinMainRunLoopUntilDate(t0 + DoubleClickDuration() * 2);
    EXPECT_EQ(e.box(), nullptr);
    EXPECT_EQ(e.host->opened, 0);
    EXPECT_TRUE(e.host->log.empty());
    EXPECT_EQ(e.op->_cancelCount(), 0);

    // Two delayed starts: the first timer opens the box at its time, the second does nothing.
    Editor twice;
    twice.controller->setText_selectionRange(TString("Notes"), QORange{0, 5});
    const QOTimeInterval t1 = QOClockNow();
    twice.controller->startEditing(false);
    rovantest::SpinMainRunLoopUntilDate(t1 + DoubleClickDuration() * 0.5);
    // This start, half an interval after the first, would be due at 1.5 intervals. An open box at
    // 1.1 shows that it didn't push the first one back, and a single opening by 3 shows that it
    // added none of its own.
    twice.controller->startEditing(false);
    rovantest::SpinMainRunLoopUntilDate(t1 + DoubleClickDuration() * 1.1);
    EXPECT_TRUE(twice.controller->isEditing());
    rovantest::SpinMainRunLoopUntilDate(t1 + DoubleClickDuration() * 3);
    EXPECT_EQ(twice.host->opened, 1);
}

TEST_F(TavinInlineEditor, TheMaximumFrameBoundsTheBoxAndTheLineLimitItsHeight) {
    Editor e;
    e.open(u"Notes", QORange{5, 0});
    RV_TShrinkToFitTextView* box = e.box();
    // One line's height measures the rest: the box's minimum is h and its maximum three lines,
    // rounded up to a whole point. With h = 15.5 that would be ceil(46.5) = 47, not the 60 that
    // was passed.
    const double h = box->layoutManager()->defaultLineHeightForFont(box->font());
    EXPECT_EQ(box->minSize().height, h);
    EXPECT_EQ(box->maxGlobalFrame().size.height, std::ceil(3 * h));
    // Top edge kept: the maximum frame hangs from the host's top.
    EXPECT_EQ(box->maxGlobalFrame().origin.y + box->maxGlobalFrame().size.height,
              kMaxFrame.origin.y + kMaxFrame.size.height);
    // The cases run in order on one open box. A frame with a zero width or height leaves the
    // earlier width of 200 standing. Otherwise the width is held between 3 and 10000, so 20000
    // becomes 10000 and 1 becomes 3.
    struct Case {
        QORect frame;
        double width; // the maximum frame's width after it
    } cases[] = {
        {{{10, 10}, {0, 50}}, 200}, // ignored
        {{{10, 10}, {50, 0}}, 200}, // ignored
        {{{10, 10}, {20000, 50}}, 10000}, {{{10, 10}, {1, 50}}, 3}, {{{10, 10}, {120, 50}}, 120},
    };
    for (const Case& k : cases) {
        e.controller->setMaxGlobalFrame_andGlobalBaseline(k.frame, kBaseline);
        EXPECT_EQ(box->maxGlobalFrame().size.width, k.width) << k.frame.size.width;
        EXPECT_LE(box->frame().size.width, std::max(k.width, 3.0));
        EXPECT_EQ(box->maxSize().width, k.width);
    }
    e.controller->setMaxGlobalFrame_andGlobalBaseline(QORect{{10, 10}, {1, 50}}, kBaseline);
    EXPECT_EQ(box->frame().size.width, 3);
    // A fourth line needs the scroller; the scroll view stays within three lines.
    e.controller->setMaxGlobalFrame_andGlobalBaseline(QORect{{150, 300}, {60, 200}}, kBaseline);
    // At 60 points wide the ten words wrap to more than three lines. The box grows with them,
    // while the scroll view around it stops at the limit.
    e.type(u"one two three four five six seven eight nine ten");
    RV_TShrinkToFitScrollView* scroll = e.panel()->stfScrollView();
    EXPECT_GT(box->frame().size.height, std::ceil(3 * h));
    EXPECT_LE(scroll->frame().size.height, std::ceil(3 * h));
    // A legacy scroller takes a strip of its own beside the text, so after sizeToFit() the scroll
    // view is as wide as the box, at most 60, plus the scroller.
    scroll->setScrollerStyle(QOScrollerStyleLegacy);
    scroll->sizeToFit();
    EXPECT_EQ(scroll->frame().size.width,
              std::min(60.0, box->frame().size.width) +
                  QOScroller::scrollerWidthForControlSize_scrollerStyle(
                      scroll->verticalScroller()->controlSize(), QOScrollerStyleLegacy));
}

TEST_F(TavinInlineEditor, ThePanelAlignsInTheMaximumFrameWithItsBaselineOnTheTitles) {
    // Alignments 0, 1 and 2 fix the edge by themselves. With 4 the writing direction decides: 1
    // gives the right edge, 0 the left.
    struct Case {
        long alignment;
        long direction;
        const char* edge; // which edge of the maximum frame the box keeps
    } cases[] = {
        {0, -1, "left"}, {1, -1, "right"}, {2, -1, "centre"}, {4, 1, "right"}, {4, 0, "left"},
    };
    // The odd width makes the rounding matter when centring: a box 40 wide has (101 - 40) * 0.5 =
    // 30.5 to its left, rounded to 31.
    const QORect frame{{150, 300}, {101, 60}};
    for (const Case& k : cases) {
        ResetApplication();
        Editor e;
        e.controller->setMaxGlobalFrame_andGlobalBaseline(frame, kBaseline);
        e.controller->setAlignment(k.alignment);
        e.controller->setBaseWritingDirection(k.direction);
        e.open(u"Notes", QORange{5, 0});
        // The panel is 3 points larger than the box on each side, so that margin is taken off
        // before the edges are compared.
        const QORect panel = e.panel()->frame();
        const QORect box{{panel.origin.x + 3, panel.origin.y + 3},
                         {panel.size.width - 6, panel.size.height - 6}};
        const std::string edge = k.edge;
        if (edge == "left") {
            EXPECT_EQ(box.origin.x, frame.origin.x) << k.alignment;
        } else if (edge == "right") {
            EXPECT_EQ(box.origin.x + box.size.width, frame.origin.x + frame.size.width) << k.alignment;
        } else {
            EXPECT_EQ(box.origin.x, frame.origin.x + std::round((frame.size.width - box.size.width) * 0.5));
        }
        // The box's first baseline lies on the title's (whole points).
        EXPECT_NEAR(e.box()->calcGlobalBaselineFromTop(), kBaseline, 0.5) << k.alignment;
    }
}

TEST_F(TavinInlineEditor, GrowingKeepsTheBaselineOnTheTitlesAndOneEdgeInPlace) {
    for (bool upwards : {true, false}) {
        ResetApplication();
        Editor e;
        e.controller->setTextGrowsUpwards(upwards);
        e.controller->setMaxGlobalFrame_andGlobalBaseline(QORect{{150, 300}, {80, 100}}, kBaseline);
        e.open(u"", QORange{0, 0});
        e.type(u"Short");
        const QORect oneLine = e.panel()->frame();
        const double h = e.box()->minSize().height;
        EXPECT_NEAR(e.box()->calcGlobalBaselineFromTop(), kBaseline, 0.5) << upwards;
        // Words until the text wraps onto a second line.
        for (int i = 0; i < 20 && e.box()->frame().size.height < 1.5 * h; ++i)
            e.type(u" ab");
        // The loop also gives up after 20 words, so this makes sure that it ended on a second
        // line, and not on one line or three.
        ASSERT_NEAR(e.box()->frame().size.height, 2 * h, 1) << upwards;
        const QORect twoLines = e.panel()->frame();
        EXPECT_GT(twoLines.size.height, oneLine.size.height);
        // Upwards the last line's baseline stays on the title's and the bottom edge stays; downwards
        // the first line's baseline and the top edge (to the whole point the placement rounds to).
        EXPECT_NEAR(e.box()->calcGlobalBaselineFromTop(), kBaseline, 0.5) << upwards;
        // With y pointing up, origin.y is the bottom edge and must match exactly when the text
        // grows upwards. Downwards the top edge, origin.y plus height, may differ by a point of
        // rounding.
        if (upwards) {
            EXPECT_EQ(twoLines.origin.y, oneLine.origin.y);
        }
        else
            EXPECT_NEAR(twoLines.origin.y + twoLines.size.height, oneLine.origin.y + oneLine.size.height, 1);
    }
}

TEST_F(TavinInlineEditor, AMoveOfTheMaximumFrameOnlyMovesThePanel) {
    Editor e;
    e.open(u"Report.txt", QORange{0, 6});
    const QORect before = e.panel()->frame();
    // Counted after opening, so an equal count later proves that the move caused no new text
    // layout.
    const size_t passes = e.box()->layoutManager()->_layoutPassCount();
    // The size is unchanged and the baseline drops by the same 20 as the frame, so the box's place
    // inside the frame stays the same and the panel moves by exactly (40, -20).
    e.controller->setMaxGlobalFrame_andGlobalBaseline(
        QORect{{kMaxFrame.origin.x + 40, kMaxFrame.origin.y - 20}, kMaxFrame.size}, kBaseline - 20);
    EXPECT_EQ(e.box()->layoutManager()->_layoutPassCount(), passes);
    EXPECT_EQ(e.panel()->frame().origin.x, before.origin.x + 40);
    EXPECT_EQ(e.panel()->frame().origin.y, before.origin.y - 20);
    EXPECT_EQ(e.panel()->frame().size, before.size);
}

TEST(TavinInlineEditorHighlight, SelectionRectanglesReachTheEdgesOfTheBox) {
    // Padding 1, container 100 wide, container origin 0, view bounds 0..100.
    const QORect bounds{{0, 0}, {100, 20}};
    // An edge within the padding of 1 is moved outwards. For x 20 and width 79 the right edge is
    // 99 = 100 - 1, so it becomes 100 and the width 80. For x 0.5 and width 99 both edges move,
    // giving 0 to 100.
    struct Case {
        double x, w;
        double expectedX, expectedW;
    } cases[] = {
        {1, 10, 0, 11},                    // at the padding: starts at 0, keeps its right edge
        {20, 10, 20, 10},                  // inside: kept
        {20, 79, 20, 80},                  // reaches the container's end
        {0.5, 99, 0, 100}, {20, 0, 20, 0}, // empty: kept
    };
    for (const Case& k : cases) {
        const QORect r = AdjustSTFSelectionRect(QORect{{k.x, 0}, {k.w, 14}}, 1, 100, 0, bounds);
        EXPECT_EQ(r.origin.x, k.expectedX) << k.x << "," << k.w;
        EXPECT_EQ(r.size.width, k.expectedW) << k.x << "," << k.w;
    }
    // A scrolled view: the rectangle reaches the visible bounds' edges.
    const QORect scrolled{{30, 0}, {50, 20}};
    // The visible part runs from 30 to 80. The left edge 20 is cut to 30, and the right edge 79,
    // within the padding of 80, moves out to 80, although the container itself ends at 200.
    const QORect r = AdjustSTFSelectionRect(QORect{{20, 0}, {59, 14}}, 1, 200, 0, scrolled);
    EXPECT_EQ(r.origin.x, 30);
    EXPECT_EQ(r.origin.x + r.size.width, 80);
}

// The box's edge as a user sees it over a white row: while it edits, the focus ring fills the
// panel's margin around the text, at every backing scale.
TEST_F(TavinInlineEditor, TheBoxHasAVisibleEdgeOverAWhiteRow) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ResetApplication();
        QOScreen::setScreens(QOArray::arrayWithObject(MakeScreen({{0, 0}, {1440, 900}}, scale, 1)));
        Editor e;
        e.parent->setBackgroundColor(QOColor::whiteColor());
        e.open(u"Report", QORange{0, 6});
        RV_TShrinkToFitWindow* panel = e.panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isKeyWindow());
        QOOffscreenBackend* backend = QOOffscreenBackend::Current();
        QOBitmapImageRep* picture = backend->imageOfWindow(panel);
        ASSERT_NE(picture, nullptr);
        // The panel over the white row: each premultiplied pixel plus white for what it lets through.
        auto overWhite = [&](double x, double y) {
            // With premultiplied colour, 255 - a is the share of white that shows through. A clear
            // pixel gives plain white, and (0, 50, 100, 128) gives (127, 177, 227).
            const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
            return drawingtest::RGBA{p.r + 255 - p.a, p.g + 255 - p.a, p.b + 255 - p.a, 255};
        };
        const QOSize size = panel->frame().size;
        // Half the ring's thickness in from the panel's edge, so the four samples, one at the
        // middle of each side, fall in the middle of the ring.
        const double m = kSTFFocusRingThickness / 2;
        for (QOPoint at : {QOPoint{m, size.height / 2}, QOPoint{size.width - m, size.height / 2},
                           QOPoint{size.width / 2, m}, QOPoint{size.width / 2, size.height - m}}) {
            const drawingtest::RGBA p = overWhite(at.x, at.y);
            // White has equal blue and red, a difference of 0, so passing 40 takes a clearly
            // bluish ring.
            EXPECT_GT(p.b - p.r, 40) << "no edge at " << at.x << "," << at.y << ": " << p;
        }
        rovantest::TempDir dir("inline-name-editor");
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, panel, dir.path(),
                                             scale == 1 ? "inline-name-editor-ring@1x.png"
                                                        : "inline-name-editor-ring@2x.png"),
                  0);
        e.controller->stopEditing(true);
    }
}
