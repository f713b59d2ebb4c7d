// The name fields of list and column view rows: they never edit in place but ask their owner for
// the rename editor (once, never while one is open, never re-entered, never unless armed), the
// room they give the editor in both directions, and the accessibility of their cells: the file
// name and selected attributes, the open and show-menu actions and the events those post.
#include "Browser/ListView/RV_TListNameField.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A list owner that counts rename requests and can run something inside one.
class NameFieldTestDelegate : public QOObject, public TListNameFieldDelegate {
    QO_CLASS(NameFieldTestDelegate, QOObject)
public:
    // The count goes up before the hook runs, so a request that gets back in here from inside the
    // hook is counted too, and a test can tell one start from two.
    void startEditingSelectedRow() override {
        ++starts;
        if (during) during();
    }
    // Reports only what was last set. Starting an edit here does not raise the flag, so this
    // delegate does not by itself tell a nested request that a rename is under way.
    bool isEditing() override { return editing; }
    void setEditing(bool flag) override { editing = flag; }

    int starts = 0;
    bool editing = false;
    // Optional: left empty it is skipped, since calling an empty std::function would throw.
    std::function<void()> during;
};

QO_DEFINE_CLASS(NameFieldTestDelegate, QOObject)
QO_ADOPTS(TListNameFieldDelegate)
QO_END_CLASS

namespace {

// A null string becomes the text "(null)", so a missing value shows up as a readable mismatch;
// building a std::string from a null pointer would be undefined.
std::string Str(const QOString* s) {
    return s ? std::string(TString(s).c_str()) : std::string("(null)");
}

// Copies the array into a vector that gtest can compare and print. A null array gives an empty
// vector because the loop condition tests the pointer before asking for the count.
std::vector<std::string> Strings(QOArray* array) {
    std::vector<std::string> out;
    for (QOUInteger i = 0; array && i < array->count(); ++i)
        out.push_back(Str(qo_cast<QOString>(array->objectAtIndex(i))));
    return out;
}

// Takes over the reference that new hands out, so the field lives as long as the returned TQORef
// and the tests need no release of their own.
TQORef<RV_TListNameField> MakeNameField(QORect frame = QOMakeRect(0, 0, 120, 17)) {
    return AdoptQORef(static_cast<RV_TListNameField*>((new RV_TListNameField)->initWithFrame(frame)));
}

// Every event waiting in the application's queue, in order.
std::vector<TQORef<QOEvent>> TakeQueuedEvents() {
    std::vector<TQORef<QOEvent>> events;
    // The last argument takes each event off the queue, which is what lets the loop end. Tests
    // also call this and drop the result, to start from an empty queue.
    while (QOEvent* e = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMaskAny, 0,
                                                                              kQODefaultRunLoopMode, true))
        events.emplace_back(e);
    return events;
}

} // namespace

TEST(ListNameField, RenameRequestsGoToTheDelegateOnlyWhenArmedAndIdle) {
    QOAutoreleasePool pool;
    // In each row, answer is what becomeFirstResponder() must return and starts is how many
    // renames the delegate must have been asked for. Each refusal row differs from the first in
    // the condition it is about.
    struct Case {
        const char* what;
        bool shouldEdit;
        bool hasDelegate;
        bool editing;
        bool answer;
        int starts;
    } cases[] = {
        {"armed and idle", true, true, false, true, 1},
        {"not armed, whatever the delegate says", false, true, false, false, 0},
        {"no delegate", true, false, false, false, 0},
        {"a rename already open", true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = MakeNameField();
        // Created even for the row without a delegate, so that its start count can still be read
        // and shown to be 0.
        auto delegate = AdoptQORef(static_cast<NameFieldTestDelegate*>((new NameFieldTestDelegate)->init()));
        delegate->editing = c.editing;
        field->setShouldEdit(c.shouldEdit);
        if (c.hasDelegate) field->setLnfDelegate(delegate.get());
        // Accepting focus follows the armed flag alone: with a rename already open the field still
        // accepts, and it is becomeFirstResponder() that refuses.
        EXPECT_EQ(field->acceptsFirstResponder(), c.shouldEdit);
        EXPECT_EQ(field->becomeFirstResponder(), c.answer);
        EXPECT_EQ(delegate->starts, c.starts);
        // The re-entry flag must be down again after a refusal as well as after a start, or a
        // later request would find it still raised.
        EXPECT_FALSE(field->becomingFirstResponder());
    }
}

// Without a guard in the field, the hook and becomeFirstResponder() would call each other without
// end, because the delegate goes on reporting that nothing is being edited.
TEST(ListNameField, ARequestMadeWhileTheEditorOpensStartsNothing) {
    QOAutoreleasePool pool;
    auto field = MakeNameField();
    auto delegate = AdoptQORef(static_cast<NameFieldTestDelegate*>((new NameFieldTestDelegate)->init()));
    field->setShouldEdit(true);
    field->setLnfDelegate(delegate.get());
    // Both start at the opposite of the expected value, so the test fails if the hook never runs.
    bool flagDuring = false, secondAnswer = true;
    delegate->during = [&] {
        flagDuring = field->becomingFirstResponder();
        // The editor opening moves the focus, which asks the field again.
        secondAnswer = field->becomeFirstResponder();
    };
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(flagDuring);
    EXPECT_FALSE(secondAnswer);
    // The nested request must be turned away before it reaches the delegate; had it got through,
    // the count would be 2.
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_FALSE(field->becomingFirstResponder());
}

TEST(ListNameField, TheDelegateIsHeldWeakly) {
    QOAutoreleasePool pool;
    auto field = MakeNameField();
    // Armed here so that the refusal at the end can be put down to the missing delegate and not to
    // the flag.
    field->setShouldEdit(true);
    {
        // Locals are destroyed in reverse order: first the delegate's own reference goes, then
        // this pool lets go of whatever was autoreleased in the block. Nothing then keeps the
        // delegate alive for the checks that follow.
        QOAutoreleasePool inner;
        auto delegate = AdoptQORef(static_cast<NameFieldTestDelegate*>((new NameFieldTestDelegate)->init()));
        field->setLnfDelegate(delegate.get());
        EXPECT_EQ(field->lnfDelegate(), delegate.get());
    }
    // The field must read back null, not a stale pointer, and then treat a request as it would
    // with no delegate set.
    EXPECT_EQ(field->lnfDelegate(), nullptr);
    EXPECT_FALSE(field->becomeFirstResponder());
}

TEST(ColumnNameTextField, RenameRequestsRunTheStoredFunctionOnlyWhenArmed) {
    QOAutoreleasePool pool;
    auto field = AdoptQORef(static_cast<RV_TColumnNameTextField*>(
        (new RV_TColumnNameTextField)->initWithFrame(QOMakeRect(0, 0, 120, 17))));
    EXPECT_TRUE(field->cell()->isKindOfClass(RV_TColumnNameTextFieldCell::Class()));
    int renames = 0;
    bool secondAnswer = true;
    // No function yet.
    field->setShouldEdit(true);
    // Armed but with nothing to run, the field has to answer no instead of calling an empty
    // function.
    EXPECT_FALSE(field->becomeFirstResponder());
    field->setRenameFunc([&] {
        // The stored function asks the field again while it is running, as the delegate's hook
        // does in the list field's test; the nested call must return false and leave the count at
        // 1.
        ++renames;
        secondAnswer = field->becomeFirstResponder();
    });
    // Disarmed with the function already stored, so this refusal comes from the flag alone.
    field->setShouldEdit(false);
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_EQ(renames, 0);
    field->setShouldEdit(true);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(renames, 1);
    EXPECT_FALSE(secondAnswer);
}

TEST(ListNameField, AnEditableLabelInTheLabelColour) {
    QOAutoreleasePool pool;
    auto field = MakeNameField();
    EXPECT_TRUE(field->cell()->isKindOfClass(RV_TListNameFieldCell::Class()));
    EXPECT_TRUE(field->isEditable());
    EXPECT_EQ(field->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
    // Hugging at 1000 keeps the field from stretching wider than its text, while the much lower
    // resistance of 280 lets a narrow row squeeze it. Middle truncation then keeps both ends of
    // the name in view, the extension included.
    EXPECT_EQ(field->contentHuggingPriorityForOrientation(QOLayoutConstraintOrientationHorizontal), 1000);
    EXPECT_EQ(
        field->contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientationHorizontal),
        280);
    EXPECT_EQ(field->textColor(), QOColor::labelColor());
    field->setDimmed(true);
    EXPECT_EQ(field->textColor(), QOColor::tertiaryLabelColor());
    field->setDimmed(false);
    EXPECT_EQ(field->textColor(), QOColor::labelColor());
    // Its intrinsic size is its ideal size.
    field->setFont(QOFont::systemFontOfSize(13));
    field->setStringValue(QOSTR("Report.txt"));
    EXPECT_EQ(field->intrinsicContentSize(), field->idealSize());
}

TEST(ListNameField, TheEditorsRoomStartsAtTheLeadingEdgeAndMayReachPastTheTrailingOne) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        QOAutoreleasePool pool;
        // The origin (30, 4) is deliberately not zero: the editor's frame is expected in the
        // field's own coordinates, so neither number may turn up in the result.
        auto field = MakeNameField(QOMakeRect(30, 4, 100, 17));
        field->setUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                   : QOUserInterfaceLayoutDirectionLeftToRight);
        field->setFont(QOFont::systemFontOfSize(13));
        field->setStringValue(QOSTR("Report.txt"));
        // Wider than the field's 100, so the editor has to overhang by 160. Right to left that
        // puts its left edge at 100 - 260 = -160 and its right edge at -160 + 260 = 100, level
        // with the field's.
        field->setMaxWidthAvailable(260);
        EXPECT_EQ(field->isLTRLocalization(), !rtl);
        const QORect r = field->editorViewMaxFrame();
        // Left to right from x 0 out past the right edge; right to left ending at the right edge
        // (100) and reaching past the left one.
        EXPECT_DOUBLE_EQ(r.origin.x, rtl ? 100 - 260 : 0);
        EXPECT_DOUBLE_EQ(r.origin.y, 0);
        EXPECT_DOUBLE_EQ(r.size.width, 260);
        // The height comes from the text's ideal size, not from the frame's 17.
        EXPECT_DOUBLE_EQ(r.size.height, field->idealSize().height);
    }
}

TEST(ListNameFieldCell, FileNameAttributesAndTheOpenAndShowMenuActions) {
    QOAutoreleasePool pool;
    auto listField = MakeNameField();
    auto columnField = AdoptQORef(static_cast<RV_TColumnNameTextField*>(
        (new RV_TColumnNameTextField)->initWithFrame(QOMakeRect(0, 0, 120, 17))));
    // The two cell classes have to meet the same contract, so one body checks both through their
    // base types.
    for (QOTextField* field :
         {static_cast<QOTextField*>(listField.get()), static_cast<QOTextField*>(columnField.get())}) {
        SCOPED_TRACE(field->qoClass()->name());
        field->setStringValue(QOSTR("Report.txt"));
        QOCell* cell = field->cell();
        EXPECT_TRUE(cell->_accessibilityUseConvenienceAPI());

        const std::vector<std::string> names = Strings(cell->accessibilityAttributeNames());
        // Has to stop the test here: with fewer than two names, size() - 2 would wrap round to a
        // huge unsigned index.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], Str(QOAccessibilityFilenameAttribute));
        EXPECT_EQ(names.back(), Str(QOAccessibilitySelectedAttribute));

        EXPECT_EQ(Str(qo_cast<QOString>(cell->accessibilityAttributeValue(QOAccessibilityFilenameAttribute))),
                  "Report.txt");
        EXPECT_FALSE(cell->accessibilityIsAttributeSettable(QOAccessibilityFilenameAttribute));
        auto selected = [&] {
            return qo_cast<QONumber>(cell->accessibilityAttributeValue(QOAccessibilitySelectedAttribute))
                ->boolValue();
        };
        EXPECT_FALSE(selected());
        // The selected attribute is read from the cell's background style, so changing the style
        // is enough to flip it both ways, with no table or row involved.
        cell->setBackgroundStyle(QOBackgroundStyleEmphasized);
        EXPECT_TRUE(selected());
        cell->setBackgroundStyle(QOBackgroundStyleNormal);
        EXPECT_FALSE(selected());

        // Open first, then show-menu, each once.
        EXPECT_EQ(
            Strings(cell->accessibilityActionNames()),
            (std::vector<std::string>{Str(QOAccessibilityOpenAction), Str(QOAccessibilityShowMenuAction)}));
        EXPECT_EQ(Str(cell->accessibilityActionDescription(QOAccessibilityOpenAction)), "open");
        // A bare QOCell supplies the expected wording: the show-menu description must match the
        // base class's, whatever that text is, while only the open action has its own.
        QOCell* plain = Autorelease(static_cast<QOCell*>((new QOCell)->init()));
        EXPECT_EQ(Str(cell->accessibilityActionDescription(QOAccessibilityShowMenuAction)),
                  Str(plain->accessibilityActionDescription(QOAccessibilityShowMenuAction)));
    }
}

TEST(ListNameFieldCell, OpenDoubleClicksAndShowMenuRightClicksTheFieldsCentre) {
    QOAutoreleasePool pool;
    QOWindow* window = Autorelease(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(
                QOMakeRect(100, 100, 300, 100), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    auto field = MakeNameField(QOMakeRect(40, 30, 120, 20));
    window->contentView()->addSubview(field.get());
    // Clears whatever building the window and adding the field may have queued, so that the events
    // read later come from the actions alone.
    TakeQueuedEvents();
    // Half of 120 by 20, converted to window coordinates by the null view. Being the middle, it is
    // the same point whether or not the field's y axis is flipped.
    const QOPoint centre = field->convertPoint_toView({60, 10}, nullptr);

    field->cell()->accessibilityPerformAction(QOAccessibilityOpenAction);
    std::vector<TQORef<QOEvent>> events = TakeQueuedEvents();
    std::vector<std::string> got;
    for (auto& e : events) {
        got.push_back(std::string(e->type() == QOEventTypeLeftMouseDown ? "down " : "up ") +
                      std::to_string(e->clickCount()));
        EXPECT_EQ(e->locationInWindow(), centre);
        EXPECT_EQ(e->windowNumber(), window->windowNumber());
    }
    // A double click is two full press and release pairs, with the click count rising from 1 to 2
    // on the second pair.
    EXPECT_EQ(got, (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2"}));

    field->cell()->accessibilityPerformAction(QOAccessibilityShowMenuAction);
    events = TakeQueuedEvents();
    // A single press with no matching release. The size is asserted so that the indexing below
    // stays in range.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->type(), QOEventTypeRightMouseDown);
    EXPECT_EQ(events[0]->locationInWindow(), centre);
    EXPECT_EQ(events[0]->windowNumber(), window->windowNumber());
    EXPECT_EQ(events[0]->clickCount(), 1);
    EXPECT_FLOAT_EQ(events[0]->pressure(), 1.0f);
    EXPECT_EQ(events[0]->modifierFlags(), 0u);

    // Any other action does nothing.
    field->cell()->accessibilityPerformAction(QOSTR("QOAccessibilityPressAction"));
    // A null action name must be ignored in the same way as an unknown one.
    field->cell()->accessibilityPerformAction(nullptr);
    EXPECT_TRUE(TakeQueuedEvents().empty());
    window->close();
}

TEST(ContextMenu, ShowingAtAPointNeedsAViewAndAPoint) {
    QOAutoreleasePool pool;
    // The queue belongs to the application and is shared between tests, so leftovers are dropped
    // before checking that nothing is posted.
    TakeQueuedEvents();
    const QOPoint point{3, 4};
    // The point is passed by address so that it can be absent. Leaving out either the view or the
    // point must post nothing.
    RV_TContextMenu::showContextMenuInView_atPoint(nullptr, &point);
    auto view = AdoptQORef((new QOView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    RV_TContextMenu::showContextMenuInView_atPoint(view.get(), nullptr);
    EXPECT_TRUE(TakeQueuedEvents().empty());
    // A view in no window still posts, with no window number.
    RV_TContextMenu::showContextMenuInView_atPoint(view.get(), &point);
    std::vector<TQORef<QOEvent>> events = TakeQueuedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->windowNumber(), 0);
}
