// The search bar, its scope bar and its criteria rows: the scope bar's menu, buttons and
// reports (pressed through the window), the swap of buttons and menu in a narrow bar, the rows'
// stored form and restored controls, the tree of choices and its menus, the chooser's end, and
// the bar's criteria dictionary, slices and actions on a query node of a real folder.
#include "FindFile/RV_TSlicesInterpreter.h"
#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "FindFile/Slices/RV_TSearchScopeSliceController.h"
#include "FindFile/Slices/RV_TSearchSliceController.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QODatePicker.h"
#include "Platform/Toolkit/QOLabelView.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_QOLabelViewAdditions.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TTextControls.h"
#include "support/CriteriaRowSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// Exercises the search bar in three layers, each with a fixture and window of its own: the scope
// bar with a delegate that logs its reports, the criteria rows with their stored and restored
// forms, and the whole bar with a stand-alone search field and a container that supplies the node
// to search. The rows share one piece of state beyond their fixture, preference 302, which is
// cleared before and after each of their tests. The whole bar acts on the node its container
// returns, so its tests must call UseQueryNode before they expect any change. Texts are compared
// through BarText, which gives "?" for null or a non-string and so tells a missing value from an
// empty one.
std::string BarText(const QOObject* o) {
    auto* s = o && o->isKindOfClass(QOString::Class()) ? static_cast<const QOString*>(o) : nullptr;
    return s ? s->utf8() : std::string("?");
}

// The array and its strings are autoreleased, so the caller needs an open pool.
QOArray* BarStrings(std::initializer_list<const char*> strings) {
    QOMutableArray* out = QOMutableArray::mutableArray();
    for (const char* s : strings) out->addObject(QOString::stringWithUTF8String(s));
    return out;
}

// The point is in window coordinates. Click count 1 makes it a single click; time, modifiers and
// event number stay 0.
QOEvent* BarMouse(QOEventType type, QOPoint at, QOWindow* window) {
    return QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                    type, at, 0, 0, window->windowNumber(), nullptr, 0, 1, 1.0f);
}

// A click at the middle of the view, through the window's dispatch.
void BarClick(QOView* view) {
    const QORect b = view->bounds();
    // Converting to a null view gives window coordinates, which mouse events use. The bounds'
    // origin is included, so the middle is right for a scrolled view too: origin 10 and width 40
    // give x = 30.
    const QOPoint at = view->convertPoint_toView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
    // The mouse-up is queued before the mouse-down is sent. A button handles the mouse-down by
    // waiting in a tracking loop for the mouse-up, so sending them in the natural order would
    // leave sendEvent waiting.
    QOApp->postEvent_atStart(BarMouse(QOEventTypeLeftMouseUp, at, view->window()), false);
    QOApp->sendEvent(BarMouse(QOEventTypeLeftMouseDown, at, view->window()));
}

// Records what the scope bar reports, in order.
class TScopeRecorder : public QOObject, public TSearchScopeSliceControllerDelegate {
    QO_CLASS(TScopeRecorder, QOObject)
public:
    // The sender is ignored; the index becomes part of the entry, as in "changed:2".
    void scopeChanged_index(QOObject*, long index) override { log.push_back("changed:" + std::to_string(index)); }
    void fieldChanged_nameOnly(QOObject*, bool) override { log.push_back("field"); }
    void saveButtonPressed(QOObject*) override { log.push_back("save"); }
    // The flag is true for the plus form and false for the minus form.
    void plusMinusButtonPressed_title(QOObject*, bool add) override { log.push_back(add ? "plus" : "minus"); }
    void scopeSetByUser(long index) override { log.push_back("user:" + std::to_string(index)); }
    // One log for all callbacks, so a test can also check the order between different reports.
    std::vector<std::string> log;
};
// Ties each method to its selector, with one colon for each argument: scopeChanged_index is
// "scopeChanged:index:". A method added to the recorder needs its entry here.
QO_DEFINE_CLASS(TScopeRecorder, QOObject)
QO_ADOPTS(TSearchScopeSliceControllerDelegate)
QO_METHOD(scopeChanged_index, "scopeChanged:index:")
QO_METHOD(fieldChanged_nameOnly, "fieldChanged:nameOnly:")
QO_METHOD(saveButtonPressed, "saveButtonPressed:")
QO_METHOD(plusMinusButtonPressed_title, "plusMinusButtonPressed:title:")
QO_METHOD(scopeSetByUser, "scopeSetByUser:")
QO_END_CLASS

class ScopeBarTest : public ::testing::Test {
protected:
    // Leaves the bar in a visible window, 700 wide and without scopes; each test sets its own
    // titles.
    void SetUp() override {
        window = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
                {{100, 100}, {700, 60}}, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable, QOBackingStoreBuffered,
                false));
        controller = AdoptQORef(static_cast<RV_TSearchScopeSliceController*>((new RV_TSearchScopeSliceController)->init()));
        recorder = AdoptQORef(static_cast<TScopeRecorder*>((new TScopeRecorder)->init()));
        // Set before the view is first asked for, so that reports made from then on reach the
        // recorder.
        controller->setScopeSliceDelegate(recorder.get());
        QOView* bar = controller->view();
        window->contentView()->addSubview(bar);
        // Without this the view's autoresizing mask would add constraints that compete with the
        // ones below.
        bar->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Pinned at both sides, so the bar's width follows the window's, which the narrow-bar test
        // depends on. There is no bottom constraint: the height stays the bar's own.
        QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects(
                {bar->leadingAnchor()->constraintEqualToAnchor(window->contentView()->leadingAnchor()),
                 bar->trailingAnchor()->constraintEqualToAnchor(window->contentView()->trailingAnchor()),
                 bar->topAnchor()->constraintEqualToAnchor(window->contentView()->topAnchor())}));
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, the recorder before the controller, so the
        // controller has to let go of it first.
        controller->setScopeSliceDelegate(nullptr);
        window->orderOut(nullptr);
    }
    RV_TSearchScopeSlice* Slice() const { return controller->scopeSlice(); }
    std::vector<std::string> MenuTitles() const {
        std::vector<std::string> out;
        QOMenu* menu = Slice()->scopeDropdown()->menu();
        for (long i = 0; i < menu->numberOfItems(); ++i) out.push_back(menu->itemAtIndex(i)->title()->utf8());
        return out;
    }
    // Subview i is the button of scope i. The index is not checked, so it must be below the number
    // of scopes.
    QOButton* Radio(long i) const {
        return QOAsKind<QOButton>(Slice()->axScopeRadioGroupView()->_subviews()[static_cast<size_t>(i)].get());
    }
    TQORef<QOWindow> window;
    TQORef<RV_TSearchScopeSliceController> controller;
    TQORef<TScopeRecorder> recorder;
};

TEST_F(ScopeBarTest, TheMenuListsTheScopesInOrderAndItsWidthIgnoresTheSecondTitle) {
    QOAutoreleasePool pool;
    // Every later line goes through Slice(), so the test stops here if there is none.
    ASSERT_TRUE(Slice());
    EXPECT_EQ(Slice()->bannerType(), 4);
    EXPECT_TRUE(Slice()->saveButton()->isHidden());
    // Titles and help tags are paired by index. The second title is by far the longest, so a width
    // that counted it would differ clearly from the one expected below.
    controller->setButtonTitles_andToolTips(
            BarStrings({"This Computer", "A much longer title of the second scope", "Reports"}),
            BarStrings({"tip 0", "tip 1", "tip 2"}));
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"This Computer", "A much longer title of the second scope",
                                                      "Reports"}));
    EXPECT_EQ(Slice()->scopeDropdown()->itemAtIndex(2)->toolTip()->utf8(), "tip 2");
    // The maximum width is the menu's with the first and third titles only.
    TQORef<RV_TPopUpButton> shorter = AdoptQORef(static_cast<RV_TPopUpButton*>((new RV_TPopUpButton)->initWithFrame({})));
    // A separate pop-up holding only the first and third titles measures the expected width with
    // the same control and font.
    shorter->addItemWithTitle(QOSTR("This Computer"));
    shorter->addItemWithTitle(QOSTR("Reports"));
    // Never below 60, the minimum width checked next, so the two constraints cannot contradict
    // each other.
    EXPECT_DOUBLE_EQ(Slice()->scopeDropdownMaxWidthConstraint()->constant(),
                     std::max(60.0, shorter->intrinsicContentSize().width));
    EXPECT_DOUBLE_EQ(Slice()->scopeDropdownMinWidthConstraint()->constant(), 60);
    // One button per scope, the first on; the button's help tag is its scope's.
    ASSERT_EQ(Slice()->axScopeRadioGroupView()->_subviews().size(), 3u);
    EXPECT_EQ(controller->scopeSelection(), 0);
    EXPECT_EQ(Radio(1)->toolTip()->utf8(), "tip 1");

    // One scope: one item, one button.
    controller->setButtonTitles_andToolTips(BarStrings({"Reports"}), BarStrings({"only"}));
    // New titles replace the old ones: three items become one, and the buttons follow.
    EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"Reports"}));
    EXPECT_EQ(Slice()->axScopeRadioGroupView()->_subviews().size(), 1u);
    EXPECT_EQ(controller->currentScopeString()->utf8(), "Reports");

    // No button on: the not-found index.
    Slice()->chooseScopeButton(nullptr);
    // With no button on, the result is not a usable index, and the scope string is null. Callers
    // have to test for this before they index the scopes.
    EXPECT_EQ(controller->scopeSelection(), kScopeSliceNotFound);
    EXPECT_EQ(controller->currentScopeString(), nullptr);
}

TEST_F(ScopeBarTest, TheMenuReportsAChangeOnlyAndAButtonBothInOrder) {
    QOAutoreleasePool pool;
    controller->setButtonTitles_andToolTips(BarStrings({"This Computer", "Documents", "Reports"}),
                                            BarStrings({"", "", ""}));
    // The click is aimed at the middle of the button, so the button needs its final frame first.
    window->contentView()->layoutSubtreeIfNeeded();
    // Drops whatever was reported while the titles were set, so the log holds the click alone.
    recorder->log.clear();
    // A radio button pressed through the window: the change, then the user's choice.
    BarClick(Radio(2));
    // The third button has index 2. The change comes first and the user's choice second, and the
    // comparison is exact, so an extra or swapped report fails.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"changed:2", "user:2"}));
    EXPECT_EQ(controller->scopeSelection(), 2);
    // The hidden counterpart is kept in step: pressing a button also selects the same item in the
    // menu.
    EXPECT_EQ(Slice()->scopeDropdown()->indexOfSelectedItem(), 2);
    // The drop-down menu: the change only, and the buttons follow.
    recorder->log.clear();
    QOMenu* menu = Slice()->scopeDropdown()->menu();
    // Names the item that the menu would choose if it were opened, so that no real mouse tracking
    // is needed.
    menu->_setItemToChooseOnNextPopUp(menu->itemAtIndex(1));
    Slice()->scopeDropdown()->setHidden(false);
    Slice()->scopeDropdownChanged(Slice()->scopeDropdown());
    // Selecting an item from code does not send the control's action, so the handler is called by
    // hand on the next line.
    Slice()->scopeDropdown()->selectItemAtIndex(1);
    Slice()->scopeDropdownChanged(Slice()->scopeDropdown());
    // Only the last entry is compared, because the handler has run twice since the log was
    // cleared, the first time before item 1 was selected.
    EXPECT_EQ(recorder->log.back(), "changed:1");
    // Unlike a button press, which logs "user:2" above, a choice in the menu must not be reported
    // as set by the user.
    EXPECT_EQ(std::count(recorder->log.begin(), recorder->log.end(), "user:1"), 0);
    EXPECT_EQ(controller->scopeSelection(), 1);
}

TEST_F(ScopeBarTest, ThePlusFormReportsTrueAndTheMinusFormFalse) {
    QOAutoreleasePool pool;
    controller->setButtonTitles_andToolTips(BarStrings({"This Computer"}), BarStrings({""}));
    window->contentView()->layoutSubtreeIfNeeded();
    // The same button serves both forms. Its form, set here, decides which value the next press
    // reports.
    controller->setScopePlusMinusButtonTitle(true);
    controller->setScopePlusMinusButtonEnabled(true);
    BarClick(Slice()->plusMinusButton());
    controller->setScopePlusMinusButtonTitle(false);
    BarClick(Slice()->plusMinusButton());
    // The log was not cleared after setup, so this also shows that setting the titles, the form
    // and the enabled state reported nothing.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"plus", "minus"}));
    // A disabled button reports nothing.
    controller->setScopePlusMinusButtonEnabled(false);
    BarClick(Slice()->plusMinusButton());
    // Still the two entries from before.
    EXPECT_EQ(recorder->log.size(), 2u);
}

TEST_F(ScopeBarTest, ANarrowBarSwapsInTheMenuAndAWideOneSwapsBack) {
    QOAutoreleasePool pool;
    controller->setButtonTitles_andToolTips(
            BarStrings({"This Computer", "The folder with a long name", "Shared with the whole team", "Reports"}),
            BarStrings({"", "", "", ""}));
    RV_TScopeBarStackView* stack = Slice()->stackView();
    // The window's layout passes until nothing more changes (the swap takes a second pass).
    auto Settle = [&] {
        // Swapping the views changes the constraints, which calls for another pass. A fixed count
        // of four ends even if the layout never settled.
        for (int i = 0; i < 4; ++i) window->contentView()->layoutSubtreeIfNeeded();
    };
    // A view the stack has taken out is still known to it but not shown. Null stands for no such
    // view.
    auto detached = [&](QOView* view) {
        QOArray* views = stack->detachedViews();
        for (QOUInteger i = 0; views && i < views->count(); ++i)
            if (views->objectAtIndex(i) == view) return true;
        return false;
    };
    // The test begins from a known wide state rather than the 700 of SetUp, since the result
    // depends on the width.
    window->setContentSize({900, 60});
    Settle();
    // Each state is checked on both views: exactly one of the buttons and the menu is in the
    // stack, never both or neither.
    EXPECT_FALSE(detached(Slice()->axScopeRadioGroupView()));
    EXPECT_TRUE(detached(Slice()->scopeDropdown()));
    // Too narrow for the buttons: the menu takes their place.
    window->setContentSize({300, 60});
    Settle();
    EXPECT_TRUE(detached(Slice()->axScopeRadioGroupView()));
    EXPECT_FALSE(detached(Slice()->scopeDropdown()));
    // Wide again: the buttons come back, the menu goes.
    window->setContentSize({900, 60});
    Settle();
    // Growing again has to undo the swap, so the bar must still know how much room the detached
    // buttons need.
    EXPECT_FALSE(detached(Slice()->axScopeRadioGroupView()));
    EXPECT_TRUE(detached(Slice()->scopeDropdown()));
}

// -- The criteria rows

class CriteriaRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The preference holds the root attributes, from which the first menu is built. A value
        // left by an earlier run would change the item counts, so it goes before the controller is
        // made.
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(302));
        window = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
                {{100, 100}, {700, 300}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        criteria = AdoptQORef(static_cast<RV_TSearchCriteriaViewController*>(
                (new RV_TSearchCriteriaViewController)->initWithNibName(nullptr)));
        QOView* rows = criteria->view();
        rows->setFrame({{0, 0}, {700, 200}});
        window->contentView()->addSubview(rows);
    }
    void TearDown() override {
        // Torn down before the preference is removed, so that anything the controller wrote up to
        // then is removed as well.
        criteria->aboutToTearDown();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(302));
    }
    QORuleEditor* Editor() const { return criteria->criteriaRuleEditor(); }
    // The column comes first, then the row. Separators are listed as "-", so their places can be
    // checked, and a cell without a pop-up gives one telling entry instead of a crash.
    std::vector<std::string> MenuOf(long column, long row) const {
        std::vector<std::string> out;
        QOPopUpButton* popUp = Editor()->popUpButtonForColumn_ofRow(column, row);
        if (!popUp) return {"<no menu>"};
        for (long i = 0; i < popUp->menu()->numberOfItems(); ++i) {
            QOMenuItem* item = popUp->menu()->itemAtIndex(i);
            out.push_back(item->isSeparatorItem() ? "-" : item->title()->utf8());
        }
        return out;
    }
    // Builds a row as it is stored: c holds the criteria and v the display values, paired by
    // index. Type 0 is a simple row and type 1 a compound one, which carries subrows.
    static TRef<KFDictionaryRef> Row(std::initializer_list<const QOObject*> c, std::initializer_list<const QOObject*> v,
                                     int type = 0, KFArrayRef subrows = nullptr) {
        return TRef<KFDictionaryRef>(rovantest::StoredCriteriaRow(c, v, type, subrows));
    }
    // Criteria below an attribute are stored as number objects, not as strings.
    static QONumber* N(int code) { return QONumber::numberWithInt(code); }
    TQORef<QOWindow> window;
    TQORef<RV_TSearchCriteriaViewController> criteria;
};

TEST_F(CriteriaRowsTest, ShowCriteriaAbsentAndEmptyAndTheStoredFormOfRows) {
    QOAutoreleasePool pool;
    // Null and empty differ: null shows no rows at all, while an empty array shows one default
    // row.
    criteria->showCriteria(nullptr);
    EXPECT_EQ(criteria->criteriaCount(), 0);
    criteria->showCriteria(QOArray::array());
    ASSERT_EQ(criteria->criteriaCount(), 1);
    // The default first row: Kind is any.
    TRef<KFArrayRef> stored = criteria->slicesAsPlist();
    // A default row is real content: it is stored like any other row although nobody entered it.
    ASSERT_EQ(stored->count(), 1u);
    auto* first = static_cast<const QODictionary*>(stored->objectAtIndex(0));
    QOArray* c = static_cast<QOArray*>(first->objectForKey(QOSTR("criteria")));
    EXPECT_EQ(BarText(c->objectAtIndex(0)), "kMDItemKind");

    // A name row with an empty field stores the empty string; a compound row keeps its sub-rows
    // and a simple row's "subrows" come back empty.
    TRef<KFDictionaryRef> name = Row({kMDItemDisplayName, N(100), N(104)}, {QOSTR("Name"), QOSTR("contains"), QOSTR("")});
    // A simple row that wrongly carries a sub-row, to show that the sub-row is dropped.
    TRef<KFDictionaryRef> withSubrows =
            Row({kMDItemDisplayName, N(103), N(104)}, {QOSTR("Name"), QOSTR("is"), QOSTR("x")}, 0,
                QOArray::arrayWithObjects({name.get()}));
    TRef<KFDictionaryRef> compound = Row({QOSTR("com_meridane_CompoundSliceAny"), N(20000)}, {QOSTR("Any"), QOSTR("")}, 1,
                                         QOArray::arrayWithObjects({name.get(), name.get()}));
    criteria->showCriteria(QOArray::arrayWithObjects({name.get(), withSubrows.get(), compound.get()}));
    // Counts rows at every level: the name row, the simple row without its sub-row, the compound
    // row and its two sub-rows, 1 + 1 + 1 + 2 = 5.
    EXPECT_EQ(criteria->criteriaCount(), 5);
    TRef<KFArrayRef> back = criteria->slicesAsPlist();
    // The stored array holds top-level rows only; the compound's two are nested inside it.
    ASSERT_EQ(back->count(), 3u);
    auto values = [](KFTypeRef row) {
        return static_cast<QOArray*>(static_cast<const QODictionary*>(row)->objectForKey(QOSTR("displayValues")));
    };
    auto subrows = [](KFTypeRef row) {
        return static_cast<QOArray*>(static_cast<const QODictionary*>(row)->objectForKey(QOSTR("subrows")));
    };
    ASSERT_EQ(values(back->objectAtIndex(0))->count(), 3u);
    // The empty text is kept as the third value. Were it lost, BarText would give "?" or the count
    // above would be 2.
    EXPECT_EQ(BarText(values(back->objectAtIndex(0))->objectAtIndex(2)), "");
    EXPECT_EQ(subrows(back->objectAtIndex(1))->count(), 0u);
    ASSERT_EQ(subrows(back->objectAtIndex(2))->count(), 2u);
    EXPECT_EQ(BarText(values(subrows(back->objectAtIndex(2))->objectAtIndex(1))->objectAtIndex(1)), "contains");
}

TEST_F(CriteriaRowsTest, DateAndLabelCriteriaRestoreFreshControls) {
    QOAutoreleasePool pool;
    // A whole number of seconds, which a double holds exactly, so the restored date can be
    // compared for equality.
    QODate* day = QODate::dateWithTimeIntervalSinceReferenceDate(700000000);
    TRef<KFDictionaryRef> date = Row({kMDItemFSContentChangeDate, N(800), N(803), N(1000)},
                                     {QOSTR("Modified"), QOSTR("is"), QOSTR("before"), day});
    TRef<KFDictionaryRef> label = Row({kMDItemFSLabel, N(1400)}, {QOSTR("Label"), N(3)});
    // Restoring turns stored values into live controls at the same index: the date at index 3
    // becomes a date picker, and the number at index 1 of the label row a label view.
    TQORef<QOMutableDictionary> d = criteria->unarchivedSliceForRow(date.get());
    TQORef<QOMutableDictionary> l = criteria->unarchivedSliceForRow(label.get());
    auto* picker = QOAsKind<QODatePicker>(static_cast<QOArray*>(d->objectForKey(QOSTR("displayValues")))->objectAtIndex(3));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->dateValue()->timeIntervalSinceReferenceDate(), 700000000);
    // The control carries its criterion's code as its tag, here 1000, the last code of the row.
    EXPECT_EQ(picker->tag(), 1000);
    auto* labels = QOAsKind<QOLabelView>(static_cast<QOArray*>(l->objectForKey(QOSTR("displayValues")))->objectAtIndex(1));
    ASSERT_TRUE(labels);
    EXPECT_EQ(labelValueRE_RV(labels), 3);
    // Two restorations make two controls, and the stored form gives the values back.
    TQORef<QOMutableDictionary> again = criteria->unarchivedSliceForRow(date.get());
    // A view can have only one superview, so two rows that shared a picker could not both show it.
    EXPECT_NE(static_cast<QOArray*>(again->objectForKey(QOSTR("displayValues")))->objectAtIndex(3), picker);
    // The way back: the label view is replaced by its value, the number 3, so the stored form
    // holds no views.
    TRef<KFDictionaryRef> stored = criteria->archivedRowForSlice(l.get());
    EXPECT_EQ(static_cast<QONumber*>(static_cast<QOArray*>(stored->objectForKey(QOSTR("displayValues")))->objectAtIndex(1))
                      ->integerValue(),
              3);
    // A row whose display values are fewer than its criteria keeps only the pairs it has.
    TRef<KFDictionaryRef> shortRow = Row({kMDItemFSLabel, N(1400)}, {QOSTR("Label")});
    // Two criteria but one display value: the restored row has one value, and the pairing by index
    // never reads past the shorter array.
    TQORef<QOMutableDictionary> s = criteria->unarchivedSliceForRow(shortRow.get());
    EXPECT_EQ(static_cast<QOArray*>(s->objectForKey(QOSTR("displayValues")))->count(), 1u);
}

TEST_F(CriteriaRowsTest, TheFirstMenuWithAndWithoutCustomFieldsAndTheKindMenuInAnyLanguage) {
    QOAutoreleasePool pool;
    criteria->showCriteria(QOArray::array());
    const std::vector<std::string> plain = MenuOf(0, 0);
    // Six attributes, a separator and "Other…" make 8.
    ASSERT_EQ(plain.size(), 8u);
    EXPECT_EQ(plain[0], "Kind");
    EXPECT_EQ(plain[6], "-");
    EXPECT_EQ(plain[7], "Other…");
    // A stored row's attribute missing from the menu is added to the custom fields, once.
    TRef<KFDictionaryRef> author = Row({QOSTR("kMDItemAuthors"), N(100), N(104)}, {QOSTR("Authors"), QOSTR("contains"), QOSTR("")});
    // Two rows with the same unknown attribute, so a list that did not check for duplicates would
    // end up with two custom fields.
    criteria->showCriteria(QOArray::arrayWithObjects({author.get(), author.get()}));
    EXPECT_EQ(criteria->customFields()->count(), 1u);
    const std::vector<std::string> custom = MenuOf(0, 0);
    // The plain menu's 8 plus the custom field and a second separator: attributes at 0 to 5, a
    // separator at 6, the custom field at 7, a separator at 8 and "Other…" at 9.
    ASSERT_EQ(custom.size(), 10u);
    EXPECT_EQ(custom[6], "-");
    EXPECT_EQ(custom[8], "-");
    EXPECT_EQ(custom[9], "Other…");
    // An attribute the schema does not know offers the string operators.
    EXPECT_EQ(RV_TSearchCriteriaViewController::itemChildCount(QOSTR("kMDItemNoSuchThing")), 6);
    // Asks for the first child of an unknown attribute and then for its text, the two steps by
    // which a menu item is made.
    EXPECT_EQ(BarText(RV_TSearchCriteriaViewController::displayValueForCriterion(
                               RV_TSearchCriteriaViewController::itemForChild_andCriterion(0, QOSTR("kMDItemNoSuchThing")))
                               .StringRef()),
              "matches");

    // The kind menu: "any" first and "other" last whatever the texts, the rest by their texts.
    QOMutableDictionary* reversed = QOMutableDictionary::dictionary();
    // Sorted by text, these two would land at the wrong ends: "zzz any" last and "aaa other"
    // first. Their places must therefore come from the criterion and not from what is displayed.
    reversed->setObject_forKey(QOSTR("zzz any"), QOSTR("any"));
    reversed->setObject_forKey(QOSTR("aaa other"), QOSTR("other"));
    reversed->setObject_forKey(QOSTR("Kind"), QOSTR("Kind"));
    // Set before the rows are shown, so that their menus are built with these texts.
    Editor()->setFormattingDictionary(reversed);
    criteria->showCriteria(QOArray::arrayWithObjects({Row({kMDItemKind, N(300), N(400)}, {QOSTR("Kind"), QOSTR("is"), QOSTR("any")}).get()}));
    // Column 2 belongs to the row's third criterion, the kind itself, after the attribute and the
    // operator.
    const std::vector<std::string> kinds = MenuOf(2, 0);
    ASSERT_EQ(kinds.size(), 13u);
    EXPECT_EQ(kinds.front(), "zzz any");
    EXPECT_EQ(kinds.back(), "aaa other");
    // Leaves out the first and last items, whose places are fixed, and ignores case for the 11
    // between them.
    EXPECT_TRUE(std::is_sorted(kinds.begin() + 1, kinds.end() - 1, [](const std::string& x, const std::string& y) {
        return strcasecmp(x.c_str(), y.c_str()) < 0;
    }));
}

TEST_F(CriteriaRowsTest, DurationFieldsAreHalfWidthAndCancellingTheChooserStillWritesTheRoots) {
    QOAutoreleasePool pool;
    TQORef<QOControl> hours = criteria->controlForCriterion(1710);
    TQORef<QOControl> number = criteria->controlForCriterion(1104);
    TQORef<QOControl> extension = criteria->controlForCriterion(1901);
    // Compared as a ratio, so the test holds whatever the full width is.
    EXPECT_DOUBLE_EQ(hours->frame().size.width * 2, number->frame().size.width);
    EXPECT_DOUBLE_EQ(extension->frame().size.width, number->frame().size.width);
    EXPECT_EQ(hours->tag(), 1710);
    // Not every criterion has a control: 300, which the kind row above uses for "is", is a menu
    // choice and gives null.
    EXPECT_FALSE(criteria->controlForCriterion(300));

    // The sheet ends with Cancel: the roots as they are go to the preference.
    criteria->searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
            nullptr, BarStrings({"kMDItemKind"}), QOSTR("kMDItemAuthors"), 0, nullptr);
    auto* stored = QOAsKind<QOArray>(RV_TUserDefaults::objectForRegID(QOClassMsg{}, UDefaults::RegistryID(302)));
    ASSERT_TRUE(stored);
    // Six, the root attributes of the plain first menu, and not the single name passed in.
    EXPECT_EQ(stored->count(), 6u);
    EXPECT_EQ(criteria->customFields()->count(), 0u);
    // With OK the sheet's list becomes the roots and a chosen attribute beyond them a custom field.
    criteria->showCriteria(QOArray::array());
    // Return code 1 takes the list over: the roots shrink to the two names given. kMDItemAuthors
    // is not among them, so it goes to the custom fields instead of being lost.
    criteria->searchCriteriaSheetDidEnd_attributeNamesInMenu_selectedAttributeName_returnCode_contextInfo(
            nullptr, BarStrings({"kMDItemKind", "kMDItemDisplayName"}), QOSTR("kMDItemAuthors"), 1, nullptr);
    EXPECT_EQ(criteria->rootAttributes()->count(), 2u);
    EXPECT_EQ(criteria->customFields()->count(), 1u);
    // The chosen attribute also replaces the one in the row, which was the default kMDItemKind.
    EXPECT_EQ(BarText(Editor()->criteriaForRow(0)->objectAtIndex(0)), "kMDItemAuthors");
    stored = QOAsKind<QOArray>(RV_TUserDefaults::objectForRegID(QOClassMsg{}, UDefaults::RegistryID(302)));
    ASSERT_TRUE(stored);
    // Only the two roots are written; the custom field is not part of this preference.
    EXPECT_EQ(stored->count(), 2u);
}

// "Other…", the first menu's last item, opens the attribute chooser as a sheet on the rows' window,
// the rows its delegate: cancelling it reaches them (the root attributes written), the row as it was.
TEST_F(CriteriaRowsTest, TheOtherItemOpensTheChooserWithTheRowsAsItsDelegate) {
    QOAutoreleasePool pool;
    // A sheet needs a window to hang on, and SetUp leaves this one off screen.
    window->makeKeyAndOrderFront(nullptr);
    criteria->showCriteria(QOArray::array());
    QOPopUpButton* first = Editor()->popUpButtonForColumn_ofRow(0, 0);
    ASSERT_TRUE(first);
    // "Other…" is found by position, the last item, and its title is then checked, so a change in
    // the menu's order stops the test here.
    const long other = first->menu()->numberOfItems() - 1;
    ASSERT_EQ(first->menu()->itemAtIndex(other)->title()->utf8(), "Other…");
    // Runs the item's action as a click would, without opening the menu.
    first->menu()->performActionForItemAtIndex(other);
    rovantest::DrainMainRunLoop();
    QOWindow* sheet = window->attachedSheet();
    ASSERT_TRUE(sheet) << "no chooser sheet";
    // Gets from the sheet's window back to its controller. The cast gives null if some other sheet
    // was opened.
    auto* chooser = qo_cast<RV_TSearchCriteriaSheetController>(sheet->windowController());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->delegate(), static_cast<TSearchCriteriaSheetDelegate*>(criteria.get()));
    EXPECT_EQ(chooser->parentWindow(), window.get());
    // Nothing has been written yet, so the value found after the cancel must come from the
    // chooser's report to the rows.
    EXPECT_FALSE(RV_TUserDefaults::objectForRegID(QOClassMsg{}, UDefaults::RegistryID(302)));
    chooser->cancelButtonPressed(nullptr);
    // The sheet goes away through the run loop, so the test waits for it, at most 30 seconds,
    // instead of assuming that one pass is enough.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !window->attachedSheet(); }, 30.0));
    EXPECT_TRUE(RV_TUserDefaults::objectForRegID(QOClassMsg{}, UDefaults::RegistryID(302)))
            << "the rows did not hear the chooser's end";
    // Choosing "Other…" must not leave the row on that item: after a cancel the default attribute
    // is still there.
    EXPECT_EQ(BarText(Editor()->criteriaForRow(0)->objectAtIndex(0)), "kMDItemKind");
    // TearDown does not take the window off the screen, and this test is the one that showed it.
    window->orderOut(nullptr);
}

// -- The search bar on a query node of a real folder

class TSliceContainer : public QOObject, public TSearchSliceContainer {
    QO_CLASS(TSliceContainer, QOObject)
public:
    // Returned by value each time the bar asks, so a test can change target at any moment and the
    // bar sees it.
    TRENode searchTarget() const override { return target; }
    bool showScopeBar() const override { return shows; }
    bool usesSuggestions() const override { return false; }
    bool isChronarBrowser() const override { return false; }
    // The only trace of the bar's reports; the tests compare counts taken before and after.
    void searchWasChanged() override { ++changes; }
    void targetToSearch(const TRENode&) override {}
    // Empty until UseQueryNode fills it, which is the case of a bar without a query.
    TRENode target;
    bool shows = true;
    int changes = 0;
};
QO_DEFINE_CLASS(TSliceContainer, QOObject)
QO_ADOPTS(TSearchSliceContainer)
QO_END_CLASS

class SearchBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the Reports folder along with a file that matches the query by its name, not by
        // its content.
        fDir.file("Reports/budget.txt", "b");
        window = AdoptQORef((new QOWindow)->initWithContentRect_styleMask_backing_defer(
                {{100, 100}, {700, 300}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        // The field is a neighbour of the bar in the window and not a part of it; the bar learns
        // of it below.
        field = AdoptQORef(static_cast<QOSearchField*>((new QOSearchField)->initWithFrame({{400, 260}, {200, 22}})));
        window->contentView()->addSubview(field.get());
        container = AdoptQORef(static_cast<TSliceContainer*>((new TSliceContainer)->init()));
        bar = AdoptQORef(static_cast<RV_TSearchSliceController*>((new RV_TSearchSliceController)->init()));
        bar->view()->setFrame({{0, 0}, {700, 200}});
        window->contentView()->addSubview(bar->view());
        bar->setToolbarSearchField(field.get());
        bar->setContainerController(container.get());
    }
    void TearDown() override {
        // The bar is torn down while the container still has its node; only then is the node
        // dropped.
        bar->aboutToTearDown();
        container->target = TRENode();
    }
    // Without this call the bar has no query node, and its actions do nothing. An ASSERT in a
    // helper leaves only the helper, so the calling test checks the node again.
    void UseQueryNode() {
        StFetchAndReleaseNodeForQuery builder;
        // Matches names that contain "budget"; the trailing c and d make the match ignore case and
        // diacritics. Spec and location are both set before the node is requested.
        builder.SetQuerySpec(TString("kMDItemFSName = \"*budget*\"cd"), nullptr, 1, TString(), false);
        builder.SetHereLocation(nodetest::NodeAt(fDir.path() / "Reports"));
        container->target = builder.NodeForQueryAlias();
        ASSERT_TRUE(TMDQueryAliasNode::ForNode(container->target));
    }
    nodetest::CustomNodeReleases fReleases;
    // Declared before the window, the container and the bar, so the folder outlives everything
    // that may refer to it.
    rovantest::TempDir fDir{"rovan-search-bar"};
    TQORef<QOWindow> window;
    TQORef<QOSearchField> field;
    TQORef<TSliceContainer> container;
    TQORef<RV_TSearchSliceController> bar;
};

TEST_F(SearchBarTest, WithoutAQueryNodeNothingHappens) {
    QOAutoreleasePool pool;
    // The container's target is still empty, so each of these three calls has to find no query
    // node and return without a report.
    bar->updateQueryFromUIAndClearContent(true);
    bar->updateQueryWithScopeIndex_clearContent(1, true);
    bar->autoEnableScopeSaveButton();
    EXPECT_EQ(container->changes, 0);
    // The container that shows no scope bars: never shown.
    container->shows = false;
    // The result says whether the visibility changed, not whether the call was understood: asked
    // to show, a refused bar gives false.
    EXPECT_FALSE(bar->setScopeIsVisible(true));
    EXPECT_FALSE(bar->scopeSliceIsVisible());
}

TEST_F(SearchBarTest, ThePlainFieldsCriteriaTheScopeBarsShowsAndTheActions) {
    QOAutoreleasePool pool;
    UseQueryNode();
    TMDQueryAliasNode* node = bar->queryNode();
    ASSERT_TRUE(node);
    // A plain field: names only, and its text even when empty.
    TRef<KFDictionaryRef> criteria = bar->userCriteria(true);
    // The boolean is a shared constant, so comparing pointers is enough.
    EXPECT_EQ(KFDictionaryGetValue(criteria.get(), KFSTR("SearchNameOnly")), kKFBooleanTrue);
    // Present and empty: a missing key would give "?".
    EXPECT_EQ(BarText(KFDictionaryGetValue(criteria.get(), KFSTR("AnyAttributeContains"))), "");
    // With no text in the field there are no rows to describe, so the key is left out; with
    // "budget" typed it appears below with one row.
    EXPECT_FALSE(KFDictionaryGetValue(criteria.get(), KFSTR("RXCriteriaSlices")));
    EXPECT_TRUE(KFDictionaryGetValue(criteria.get(), KFSTR("RXScope")));
    field->setStringValue(QOSTR("budget"));
    // The dictionary is a snapshot, so it has to be built anew after the text changes.
    criteria = bar->userCriteria(true);
    EXPECT_EQ(BarText(KFDictionaryGetValue(criteria.get(), KFSTR("AnyAttributeContains"))), "budget");
    auto* rows = cf_cast<KFArrayRef>(KFDictionaryGetValue(criteria.get(), KFSTR("RXCriteriaSlices")));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->count(), 1u);
    // userSlices holds only the rows, written even when empty.
    TRef<KFDictionaryRef> slices = bar->userSlices();
    // Scope, text and the name flag, all found in userCriteria, must not appear here.
    EXPECT_EQ(KFDictionaryGetCount(slices.get()), 1);
    EXPECT_TRUE(KFDictionaryGetValue(slices.get(), KFSTR("RXCriteriaSlices")));

    // The scope bar: a second show changes nothing; hiding a hidden bar neither.
    EXPECT_TRUE(bar->setScopeIsVisible(true));
    // The node records the visibility as well, so the bar and the node have to change together.
    EXPECT_TRUE(node->ScopeIsVisible());
    EXPECT_FALSE(bar->setScopeIsVisible(true));
    EXPECT_TRUE(bar->setScopeIsVisible(false));
    EXPECT_FALSE(bar->setScopeIsVisible(false));
    EXPECT_FALSE(node->ScopeIsVisible());

    // The save button changes nothing.
    EXPECT_TRUE(bar->setScopeIsVisible(true));
    // Taken only now, because the steps above may already have told the container of changes.
    const int changes = container->changes;
    bar->saveButtonPressed(bar->scopeSliceController()->scopeSlice());
    EXPECT_EQ(container->changes, changes);
    EXPECT_FALSE(node->IsSaved());

    // setCriteriaTo with an empty array removes all rows.
    bar->showDefaultCriteria(true);
    EXPECT_GT(bar->criteriaController()->criteriaCount(), 0);
    // Differs from showCriteria on the rows, where an empty array brings the default row: here it
    // leaves none.
    bar->setCriteriaTo(QOArray::array());
    EXPECT_EQ(bar->criteriaController()->criteriaCount(), 0);

    // Action 5 sets the text; a criteria change resets the node's query and tells the container.
    bar->configureForAction_forSearchString(5, QOSTR("notes"));
    EXPECT_EQ(field->stringValue()->utf8(), "notes");
    bar->showDefaultCriteria(true);
    bar->criteriaSliceChange();
    // More than the count taken before the save button, not an exact number, since setting the
    // text and showing the default rows may report too.
    EXPECT_GT(container->changes, changes);
}

} // namespace
