// The rule editor (rows as paths through a delegate's tree, pop-up menus, live controls, the plus
// and minus buttons, nesting, the "rows" binding, reuse of row views), the date picker (elements,
// stepping and typing through the window) and the search field's cancel button.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QODatePicker.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPopUpButton.h"
#include "Platform/Toolkit/QORuleEditor.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOTextField.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using toolkittest::Adopt;
using toolkittest::MakeObject;

namespace {

std::string RuleText(QOObject* o) {
    if (auto* s = o && o->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(o) : nullptr) return s->utf8();
    return "?";
}

// A small tree: simple rows choose "name" (then "is" or "contains", then a text field), "size"
// (then "less", a separator, "more"; then a text field) or "other" (a menu item with its own
// action); compound rows choose "any" or "all", then "of".
class TRuleTree : public QOObject, public QORuleEditorDelegate {
    QO_CLASS(TRuleTree, QOObject)
public:
    std::vector<std::string> ChildrenOf(QOObject* criterion, QORuleEditorRowType type) const {
        if (!criterion) {
            if (type == QORuleEditorRowTypeCompound) return {"any", "all"};
            return {"name", "size", "other"};
        }
        const std::string c = RuleText(criterion);
        if (c == "name") return {"is", "contains"};
        if (c == "size") return {"less", "-", "more"};
        if (c == "is" || c == "contains" || c == "less" || c == "more") return {"field"};
        if (c == "any" || c == "all") return {"of"};
        return {};
    }
    long ruleEditor_numberOfChildrenForCriterion_withRowType(QORuleEditor*, QOObject* criterion,
                                                             QORuleEditorRowType type) override {
        return static_cast<long>(ChildrenOf(criterion, type).size());
    }
    QOObject* ruleEditor_child_forCriterion_withRowType(QORuleEditor*, long index, QOObject* criterion,
                                                        QORuleEditorRowType type) override {
        return QOString::stringWithUTF8String(ChildrenOf(criterion, type).at(index).c_str());
    }
    QOObject* ruleEditor_displayValueForCriterion_inRow(QORuleEditor*, QOObject* criterion, long) override {
        const std::string c = RuleText(criterion);
        if (c == "field") {
            ++fieldsMade;
            QOTextField* field = QOTextField::textFieldWithString(QOSTR(""));
            field->setFrameSize({80, 19});
            return field;
        }
        if (c == "-") return QOMenuItem::separatorItem();
        if (c == "other") {
            auto* item = static_cast<QOMenuItem*>(
                    (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("Other…"), QOSel("pick:"), nullptr)
                            ->autorelease());
            item->setTarget(this);
            return item;
        }
        return criterion;
    }
    // Reverse alphabetical order under "name", to show that the delegate orders the menu.
    QOComparisonResult
    ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue(
            QORuleEditor*, QOObject* parent, QOObject*, QOString* a, QOObject*, QOString* b) override {
        if (RuleText(parent) != "name") return QOOrderedSame;
        const std::string x = a->utf8(), y = b->utf8();
        return x > y ? QOOrderedAscending : x < y ? QOOrderedDescending : QOOrderedSame;
    }
    void ruleEditorRowsDidChange(QONotification*) override { ++changes; }
    void pick(QOObject* sender) { pickedRow = editor ? editor->rowForDisplayValue(sender) : -2; }

    QORuleEditor* editor = nullptr;
    int changes = 0;
    int fieldsMade = 0;
    long pickedRow = -3;
};
QO_DEFINE_CLASS(TRuleTree, QOObject)
QO_ADOPTS(QORuleEditorDelegate)
QO_METHOD(ruleEditor_numberOfChildrenForCriterion_withRowType, "ruleEditor:numberOfChildrenForCriterion:withRowType:")
QO_METHOD(ruleEditor_child_forCriterion_withRowType, "ruleEditor:child:forCriterion:withRowType:")
QO_METHOD(ruleEditor_displayValueForCriterion_inRow, "ruleEditor:displayValueForCriterion:inRow:")
QO_METHOD(ruleEditor_parentCriterion_compareCriterion_withLocalizedDisplayValue_toCriterion_withLocalizedDisplayValue,
          "ruleEditor:parentCriterion:compareCriterion:withLocalizedDisplayValue:toCriterion:withLocalizedDisplayValue:")
QO_METHOD(ruleEditorRowsDidChange, "ruleEditorRowsDidChange:")
QO_METHOD(pick, "pick:")
QO_END_CLASS

// The far side of the "rows" binding.
class TRuleModel : public QOObject {
    QO_CLASS(TRuleModel, QOObject)
public:
    QOArray* rules() const { return fRules.get(); }
    void setRules(QOArray* rules) {
        QOChangeValueForKey(this, QOSTR("rules"), [&] { fRules = rules; });
        ++writes;
    }
    QOStrong<QOArray> fRules;
    int writes = 0;
};
QO_DEFINE_CLASS(TRuleModel, QOObject)
QO_PROPERTY("rules", rules, setRules)
QO_END_CLASS

std::vector<std::string> RuleCriteria(QORuleEditor* editor, long row) {
    std::vector<std::string> out;
    QOArray* criteria = editor->criteriaForRow(row);
    for (QOUInteger i = 0; i < criteria->count(); ++i) out.push_back(RuleText(criteria->objectAtIndex(i)));
    return out;
}

QOPoint RuleCentreInWindow(QOView* view) {
    const QORect b = view->bounds();
    return view->convertPoint_toView({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, nullptr);
}

class ToolkitRuleEditor : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        window = toolkittest::MakeWindow({{100, 100}, {500, 300}});
        tree = MakeObject<TRuleTree>();
        editor = Adopt((new QORuleEditor)->initWithFrame({{0, 100}, {500, 150}}));
        tree->editor = editor.get();
        editor->setDelegate(tree.get());
        window->contentView()->addSubview(editor.get());
        window->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        editor->setDelegate(nullptr);
        tree->editor = nullptr;
        ToolkitFixture::TearDown();
    }
    void ClickView(QOView* view, QOEventModifierFlags flags = 0) {
        const QOPoint p = RuleCentreInWindow(view);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, p, window.get(), flags), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, p, window.get(), flags));
    }
    // Opens the pop-up menu through the window and picks the item with the title.
    void Choose(QOPopUpButton* popUp, const char* title) {
        QOMenu* menu = popUp->menu();
        ASSERT_TRUE(menu);
        QOMenuItem* item = nullptr;
        for (long i = 0; i < menu->numberOfItems(); ++i)
            if (menu->itemAtIndex(i)->title()->utf8() == title) item = menu->itemAtIndex(i);
        ASSERT_TRUE(item) << title;
        menu->_setItemToChooseOnNextPopUp(item);
        ClickView(popUp);
    }

    QOStrong<QOWindow> window;
    QOStrong<TRuleTree> tree;
    QOStrong<QORuleEditor> editor;
};

TEST_F(ToolkitRuleEditor, RowsFollowTheTreeAndThePopUpMenusRebuildThePathBelowAChoice) {
    QOAutoreleasePool pool;
    editor->setFormattingDictionary(QODictionary::dictionaryWithPairs({{QOSTR("name"), QOSTR("Name")},
                                                                        {QOSTR("size"), QOSTR("Size")}}));
    int notes = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            QORuleEditorRowsDidChangeNotification, editor.get(), [&] { ++notes; });
    editor->insertRowAtIndex_withType_asSubrowOfRow_animate(0, QORuleEditorRowTypeSimple, -1, false);
    ASSERT_EQ(editor->numberOfRows(), 1);
    EXPECT_EQ(RuleCriteria(editor.get(), 0), (std::vector<std::string>{"name", "is", "field"}));
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(tree->changes, 1);

    // The first column's menu: localized titles, the other-attribute item; the second column's is
    // in the delegate's order ("is" after "contains" reversed).
    QOPopUpButton* first = editor->popUpButtonForColumn_ofRow(0, 0);
    ASSERT_TRUE(first);
    std::vector<std::string> titles;
    for (long i = 0; i < first->menu()->numberOfItems(); ++i) titles.push_back(first->menu()->itemAtIndex(i)->title()->utf8());
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Size", "Other…"}));
    QOPopUpButton* second = editor->popUpButtonForColumn_ofRow(1, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->menu()->itemAtIndex(0)->title()->utf8(), "is");
    EXPECT_EQ(second->titleOfSelectedItem()->utf8(), "is");
    // The value field is the delegate's live control, placed in the row.
    QOView* field = QOAsKind<QOView>(editor->displayValuesForRow(0)->objectAtIndex(2));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->superview(), editor->viewForRow(0));

    // Choosing "Size" through the window rebuilds the path from each level's first child; the
    // separator is no choice.
    Choose(first, "Size");
    EXPECT_EQ(RuleCriteria(editor.get(), 0), (std::vector<std::string>{"size", "less", "field"}));
    EXPECT_EQ(notes, 2);
    QOPopUpButton* op = editor->popUpButtonForColumn_ofRow(1, 0);
    ASSERT_TRUE(op);
    ASSERT_EQ(op->menu()->numberOfItems(), 3);
    EXPECT_TRUE(op->menu()->itemAtIndex(1)->isSeparatorItem());
    Choose(op, "more");
    EXPECT_EQ(RuleCriteria(editor.get(), 0), (std::vector<std::string>{"size", "more", "field"}));

    // A menu item with an action of its own is sent first, and it finds its row.
    Choose(editor->popUpButtonForColumn_ofRow(0, 0), "Other…");
    EXPECT_EQ(tree->pickedRow, 0);
    EXPECT_EQ(RuleCriteria(editor.get(), 0), (std::vector<std::string>{"other"}));
    QONotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(ToolkitRuleEditor, PlusAndMinusButtonsAddRemoveAndNestRows) {
    QOAutoreleasePool pool;
    editor->addRow(nullptr);
    ASSERT_EQ(editor->numberOfRows(), 1);
    ClickView(editor->plusButtonForRow(0));
    ASSERT_EQ(editor->numberOfRows(), 2);
    EXPECT_EQ(editor->parentRowForRow(1), -1);

    // With Option the plus button adds a compound row after the row.
    ClickView(editor->plusButtonForRow(1), QOEventModifierFlagOption);
    ASSERT_EQ(editor->numberOfRows(), 3);
    EXPECT_EQ(editor->rowTypeForRow(2), QORuleEditorRowTypeCompound);
    EXPECT_EQ(RuleCriteria(editor.get(), 2), (std::vector<std::string>{"any", "of"}));
    // A compound row's plus button adds a sub-row at its end.
    ClickView(editor->plusButtonForRow(2));
    ClickView(editor->plusButtonForRow(2));
    ASSERT_EQ(editor->numberOfRows(), 5);
    EXPECT_EQ(editor->parentRowForRow(3), 2);
    EXPECT_EQ(editor->parentRowForRow(4), 2);
    EXPECT_EQ(editor->subrowIndexesForRow(2)->count(), 2u);

    // The rows as dictionaries nest the sub-rows.
    QOArray* rows = editor->rows();
    ASSERT_EQ(rows->count(), 3u);
    auto* compound = static_cast<QODictionary*>(rows->objectAtIndex(2));
    EXPECT_EQ(static_cast<QONumber*>(compound->objectForKey(QOSTR("rowType")))->integerValue(), 1);
    EXPECT_EQ(static_cast<QOArray*>(compound->objectForKey(QOSTR("subrows")))->count(), 2u);

    // The minus button of the compound row removes it with its sub-rows.
    ClickView(editor->minusButtonForRow(2));
    EXPECT_EQ(editor->numberOfRows(), 2);
    ClickView(editor->minusButtonForRow(0));
    EXPECT_EQ(editor->numberOfRows(), 1);

    // Rows take their height; sizeToFit makes the frame as high as they are.
    editor->sizeToFit();
    EXPECT_DOUBLE_EQ(editor->frame().size.height, 25);
}

TEST_F(ToolkitRuleEditor, BoundRowsGoBothWaysAndBadRowsAreMended) {
    QOAutoreleasePool pool;
    auto model = MakeObject<TRuleModel>();
    // A stored row with criteria and no display values, one without criteria, one that is no
    // dictionary, and a chain of compound rows deeper than the editor keeps.
    QOMutableDictionary* deep = QOMutableDictionary::dictionary();
    QOMutableDictionary* level = deep;
    for (int i = 0; i < 40; ++i) {
        QOMutableDictionary* sub = QOMutableDictionary::dictionary();
        level->setObject_forKey(QONumber::numberWithInt(1), QOSTR("rowType"));
        level->setObject_forKey(QOArray::arrayWithObjects({QOSTR("all"), QOSTR("of")}), QOSTR("criteria"));
        level->setObject_forKey(QOArray::arrayWithObjects({sub}), QOSTR("subrows"));
        level = sub;
    }
    model->setRules(QOArray::arrayWithObjects(
            {QODictionary::dictionaryWithPairs(
                     {{QOSTR("criteria"), QOArray::arrayWithObjects({QOSTR("name"), QOSTR("contains"), QOSTR("field")})}}),
             QODictionary::dictionary(), QOSTR("not a row"), deep}));
    editor->bind_toObject_withKeyPath_options(QOSTR("rows"), model.get(), QOSTR("rules"), nullptr);
    // Missing display values are asked for; a row without criteria gets the first path; the chain
    // stops at 33 levels.
    EXPECT_EQ(RuleCriteria(editor.get(), 0), (std::vector<std::string>{"name", "contains", "field"}));
    EXPECT_TRUE(QOAsKind<QOTextField>(editor->displayValuesForRow(0)->objectAtIndex(2)));
    EXPECT_EQ(RuleCriteria(editor.get(), 1), (std::vector<std::string>{"name", "is", "field"}));
    EXPECT_EQ(editor->numberOfRows(), 2 + 33);

    // An edit in the editor writes the rows back.
    const int writes = model->writes;
    ClickView(editor->minusButtonForRow(1));
    EXPECT_GT(model->writes, writes);
    EXPECT_EQ(model->rules()->count(), 2u);
    // A change of the model shows in the editor.
    model->setRules(QOArray::array());
    EXPECT_EQ(editor->numberOfRows(), 0);
    editor->unbind(QOSTR("rows"));
}

TEST_F(ToolkitRuleEditor, RowViewsAreReusedAndReloadKeepsWhatIsStillInTheTree) {
    QOAutoreleasePool pool;
    editor->addRow(nullptr);
    QOView* rowView = editor->viewForRow(0);
    QOPopUpButton* popUp = editor->popUpButtonForColumn_ofRow(0, 0);
    QOObject* field = editor->displayValuesForRow(0)->objectAtIndex(2);
    const int made = tree->fieldsMade;
    // Another row leaves the first row's views and control as they were.
    editor->addRow(nullptr);
    EXPECT_EQ(editor->viewForRow(0), rowView);
    EXPECT_EQ(editor->popUpButtonForColumn_ofRow(0, 0), popUp);
    EXPECT_EQ(editor->displayValuesForRow(0)->objectAtIndex(2), field);
    EXPECT_EQ(editor->rowForDisplayValue(field), 0);
    EXPECT_EQ(editor->rowForDisplayValue(editor->displayValuesForRow(1)->objectAtIndex(2)), 1);
    EXPECT_EQ(editor->rowForDisplayValue(QOSTR("nothing")), -1);

    // Reloading keeps the path and its live control; a path no longer in the tree is rebuilt.
    editor->reloadCriteria();
    EXPECT_EQ(editor->displayValuesForRow(0)->objectAtIndex(2), field);
    editor->setCriteria_andDisplayValues_forRowAtIndex(
            QOArray::arrayWithObjects({QOSTR("size"), QOSTR("gone")}), nullptr, 1);
    EXPECT_EQ(RuleCriteria(editor.get(), 1), (std::vector<std::string>{"size", "gone"}));
    editor->reloadCriteria();
    EXPECT_EQ(RuleCriteria(editor.get(), 1), (std::vector<std::string>{"size", "less", "field"}));
    EXPECT_GT(tree->fieldsMade, made);
}

// -- The date picker

class ToolkitDatePicker : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        const char* tz = std::getenv("TZ");
        fOldTZ = tz ? tz : "";
        fHadTZ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (fHadTZ)
            setenv("TZ", fOldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ToolkitFixture::TearDown();
    }
    std::string fOldTZ;
    bool fHadTZ = false;
};

class TDateTarget : public QOObject {
    QO_CLASS(TDateTarget, QOObject)
public:
    void changed(QOObject* sender) { values.push_back(static_cast<QODatePicker*>(sender)->displayString()->utf8()); }
    void cancelled(QOObject* sender) { values.push_back("cancel:" + static_cast<QOControl*>(sender)->stringValue()->utf8()); }
    void typed(QOObject* sender) { values.push_back("action:" + static_cast<QOControl*>(sender)->stringValue()->utf8()); }
    std::vector<std::string> values;
};
QO_DEFINE_CLASS(TDateTarget, QOObject)
QO_METHOD(changed, "changed:")
QO_METHOD(cancelled, "cancelled:")
QO_METHOD(typed, "typed:")
QO_END_CLASS

TEST_F(ToolkitDatePicker, ElementsStepAndTypeThroughTheWindow) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 100}});
    auto picker = Adopt((new QODatePicker)->initWithFrame({{10, 10}, {120, 22}}));
    auto target = MakeObject<TDateTarget>();
    picker->setDatePickerElements(QODatePickerElementFlagYearMonthDay);
    picker->setTarget(target.get());
    picker->setAction(QOSel("changed:"));
    // 2024-01-31 00:00 UTC.
    picker->setDateValue(QODate::dateWithTimeIntervalSince1970(1706659200));
    EXPECT_EQ(picker->displayString()->utf8(), "2024-01-31");
    EXPECT_EQ(picker->objectValue(), picker->dateValue());
    window->contentView()->addSubview(picker.get());
    window->makeKeyAndOrderFront(nullptr);

    // A click on the day selects it; Up rolls the day within January; Left goes to the month,
    // whose step keeps the day inside February.
    const QORect day = picker->rectForElement(QODatePicker::Element::kDay);
    toolkittest::Click(picker->convertPoint_toView({QORectGetMidX(day), QORectGetMidY(day)}, nullptr), window.get());
    ASSERT_TRUE(picker->hasSelectedElement());
    EXPECT_EQ(picker->selectedElement(), QODatePicker::Element::kDay);
    EXPECT_EQ(window->firstResponder(), picker.get());
    QOApp->sendEvent(toolkittest::Key(QOUpArrowFunctionKey, 0, window.get()));
    EXPECT_EQ(picker->displayString()->utf8(), "2024-01-01");
    QOApp->sendEvent(toolkittest::Key(QODownArrowFunctionKey, 0, window.get()));
    QOApp->sendEvent(toolkittest::Key(QOLeftArrowFunctionKey, 0, window.get()));
    QOApp->sendEvent(toolkittest::Key(QOUpArrowFunctionKey, 0, window.get()));
    EXPECT_EQ(picker->displayString()->utf8(), "2024-02-29");
    // Digits type into the selected element; the stepper's upper half steps up.
    QOApp->sendEvent(toolkittest::Key(QORightArrowFunctionKey, 0, window.get()));
    QOApp->sendEvent(toolkittest::Key(u'0', 0, window.get()));
    QOApp->sendEvent(toolkittest::Key(u'5', 0, window.get()));
    EXPECT_EQ(picker->displayString()->utf8(), "2024-02-05");
    const QORect stepper = picker->stepperRect();
    toolkittest::Click(picker->convertPoint_toView({QORectGetMidX(stepper), stepper.origin.y + 3}, nullptr),
                       window.get());
    EXPECT_EQ(picker->displayString()->utf8(), "2024-02-06");
    EXPECT_EQ(target->values, (std::vector<std::string>{"2024-01-01", "2024-01-31", "2024-02-29", "2024-02-01",
                                                        "2024-02-05", "2024-02-06"}));
    // A value that is no date is ignored.
    picker->setObjectValue(QOSTR("2020-01-01"));
    EXPECT_EQ(picker->displayString()->utf8(), "2024-02-06");

    // The small size draws a smaller font: a lower intrinsic height.
    const double regular = picker->intrinsicContentSize().height;
    picker->setControlSize(kQOControlSizeSmall);
    EXPECT_LT(picker->intrinsicContentSize().height, regular);
}

// -- The search field's cancel button

TEST_F(ToolkitDatePicker, SearchFieldCancelButtonClearsAndSendsTheCancelAction) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 100}});
    auto field = Adopt((new QOSearchField)->initWithFrame({{10, 10}, {200, 22}}));
    auto target = MakeObject<TDateTarget>();
    field->setTarget(target.get());
    field->setAction(QOSel("typed:"));
    field->setCancelAction(QOSel("cancelled:"));
    window->contentView()->addSubview(field.get());
    window->makeKeyAndOrderFront(nullptr);
    const QORect cancel = field->searchFieldCell()->cancelButtonRectForBounds(field->bounds());
    const QOPoint at = field->convertPoint_toView({QORectGetMidX(cancel), QORectGetMidY(cancel)}, nullptr);

    field->setStringValue(QOSTR("report"));
    toolkittest::Click(at, window.get());
    EXPECT_EQ(field->stringValue()->utf8(), "");
    EXPECT_EQ(target->values, (std::vector<std::string>{"action:", "cancel:"}));
    // A press that leaves the button before the release clears nothing.
    field->setStringValue(QOSTR("again"));
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, {at.x - 150, at.y}, window.get()), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, window.get()));
    EXPECT_EQ(field->stringValue()->utf8(), "again");
    EXPECT_EQ(target->values, (std::vector<std::string>{"action:", "cancel:"}));
    // Without text the button is not there: the click goes to the field, no cancel is sent.
    field->setStringValue(QOSTR(""));
    toolkittest::Click(at, window.get());
    EXPECT_EQ(std::count(target->values.begin(), target->values.end(), "cancel:"), 1);
}

} // namespace
