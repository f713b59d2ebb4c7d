// Text fields in a window edited with scripted key events through the window's field editor: the
// begin, change and end messages with their movements, the key view loop, Escape reaching the
// delegate and then the responders past the field, formatters refusing partial and final texts;
// the cell's geometry and hit testing; search fields; panels.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

// Records what a field tells its delegate; can take the cancel command and refuse failed texts.
class TFDelegate : public QOObject, public QOTextFieldDelegate {
    QO_CLASS(TFDelegate, QOObject)
public:
    std::vector<std::string> log;
    std::vector<long> movements;
    bool takesCancel = false;
    bool acceptsFailure = false;
    void controlTextDidBeginEditing(QONotification* n) override {
        log.push_back("begin");
        EXPECT_NE(n->userInfo()->objectForKey(QOFieldEditorUserInfoKey), nullptr);
    }
    void controlTextDidChange(QONotification*) override { log.push_back("change"); }
    void controlTextDidEndEditing(QONotification* n) override {
        log.push_back("end");
        movements.push_back(
            static_cast<QONumber*>(n->userInfo()->objectForKey(QOTextMovementUserInfoKey))->integerValue());
    }
    bool control_textView_doCommandBySelector(QOControl*, QOTextView*, QOSel command) override {
        log.push_back(std::string("command ") + command.name());
        return command == QOSel("cancelOperation:") && takesCancel;
    }
    bool control_didFailToFormatString_errorDescription(QOControl*, QOString* text, QOString*) override {
        log.push_back("failed " + text->utf8());
        return acceptsFailure;
    }
};

QO_DEFINE_CLASS(TFDelegate, QOObject)
QO_ADOPTS(QOTextFieldDelegate)
QO_METHOD(controlTextDidBeginEditing, "controlTextDidBeginEditing:")
QO_METHOD(controlTextDidChange, "controlTextDidChange:")
QO_METHOD(controlTextDidEndEditing, "controlTextDidEndEditing:")
QO_METHOD(control_textView_doCommandBySelector, "control:textView:doCommandBySelector:")
QO_METHOD(control_didFailToFormatString_errorDescription, "control:didFailToFormatString:errorDescription:")
QO_END_CLASS

// The pane holding the fields: it answers Escape when nobody before it does, and takes actions.
class TFPane : public QOView {
    QO_CLASS(TFPane, QOView)
public:
    int cancels = 0, actions = 0;
    void cancelOperation(QOObject*) { ++cancels; }
    void fieldAction(QOObject*) { ++actions; }
};

QO_DEFINE_CLASS(TFPane, QOView)
QO_METHOD(cancelOperation, "cancelOperation:")
QO_METHOD(fieldAction, "fieldAction:")
QO_END_CLASS

// Counts the mouse-downs that reach it (from the views inside it that pass them on).
class TFMousePane : public QOView {
    QO_CLASS(TFMousePane, QOView)
public:
    int downs = 0;
    void mouseDown(QOEvent*) override { ++downs; }
};

QO_DEFINE_CLASS(TFMousePane, QOView)
QO_END_CLASS

// Reads only digits: partial texts with anything else are refused; "bad" at the end fails.
class TFDigitsFormatter : public QOFormatter {
    QO_CLASS(TFDigitsFormatter, QOFormatter)
public:
    QOString* stringForObjectValue(QOObject* value) override {
        return value && value->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(value) : nullptr;
    }
    bool getObjectValue_forString_errorDescription(QOObject** value, QOString* string,
                                                   QOString** error) override {
        for (char16_t c : string->view())
            if (c < u'0' || c > u'9') {
                if (error) *error = QOSTR("not a number");
                return false;
            }
        *value = string;
        return true;
    }
    bool isPartialStringValid_newEditingString_errorDescription(QOString* partial, QOString** newString,
                                                                QOString**) override {
        if (newString) *newString = nullptr;
        for (char16_t c : partial->view())
            if ((c < u'0' || c > u'9') && c != u'?') return false;
        return true;
    }
};

QO_DEFINE_CLASS(TFDigitsFormatter, QOFormatter)
QO_END_CLASS

struct Form {
    QOStrong<QOWindow> window;
    QOStrong<TFPane> pane;
    QOStrong<QOTextField> first, second;
    QOStrong<TFDelegate> delegate;

    Form() {
        window = MakeWindow(QOMakeRect(100, 100, 400, 200));
        pane = MakeView<TFPane>(QOMakeRect(0, 0, 400, 200));
        window->contentView()->addSubview(pane.get());
        first = MakeView<QOTextField>(QOMakeRect(20, 150, 200, 22));
        second = MakeView<QOTextField>(QOMakeRect(20, 100, 200, 22));
        pane->addSubview(first.get());
        pane->addSubview(second.get());
        first->setNextKeyView(second.get());
        second->setNextKeyView(first.get());
        delegate = MakeObject<TFDelegate>();
        first->setDelegate(delegate.get());
        first->setAction(QOSel("fieldAction:"));
        first->setTarget(pane.get());
        window->makeKeyAndOrderFront(nullptr);
    }
    void key(char16_t c, QOEventModifierFlags flags = 0) { window->sendEvent(Key(c, flags, window.get())); }
    void type(const char16_t* text) {
        for (const char16_t* p = text; *p; ++p)
            key(*p);
    }
    QOTextView* editor() const { return window->fieldEditor_forObject(false, nullptr); }
    QOObject* editing() const {
        QOTextView* e = QOAsKind<QOTextView>(window->firstResponder());
        return e ? e->_delegateObject() : nullptr;
    }
};

} // namespace

class TextField : public ToolkitFixture {};

TEST_F(TextField, EditingTellsTheDelegateAndTabMovesAlongTheKeyViewLoop) {
    Form f;
    f.first->setStringValue(QOSTR("old"));
    ASSERT_TRUE(f.window->makeFirstResponder(f.first.get()));
    ASSERT_NE(f.editor(), nullptr);
    EXPECT_EQ(f.window->firstResponder(), f.editor());
    EXPECT_EQ(f.first->currentEditor(), f.editor());
    EXPECT_EQ(f.editor()->selectedRange(), QOMakeRange(0, 3)); // the whole text, ready to replace
    EXPECT_TRUE(f.delegate->log.empty());                      // nothing changed yet
    f.type(u"ab");
    EXPECT_EQ(f.delegate->log, (std::vector<std::string>{"begin", "change", "change"}));
    EXPECT_EQ(f.first->stringValue()->utf8(), "old"); // the value is taken when editing ends
    f.key(QOTabCharacter);
    EXPECT_EQ(f.delegate->log.back(), "end");
    EXPECT_EQ(f.delegate->movements, (std::vector<long>{QOTextMovementTab}));
    EXPECT_EQ(f.first->stringValue()->utf8(), "ab");
    EXPECT_EQ(f.editing(), f.second.get());
    EXPECT_EQ(f.first->currentEditor(), nullptr);
    // Backtab comes back; no change, yet the end is told with its movement.
    f.key(QOTabCharacter, QOEventModifierFlagShift);
    EXPECT_EQ(f.editing(), f.first.get());
    // Return ends editing, sends the action up the chain, and the field edits on with its text.
    f.type(u"c");
    f.key(QOCarriageReturnCharacter);
    EXPECT_EQ(f.delegate->movements.back(), QOTextMovementReturn);
    EXPECT_EQ(f.first->stringValue()->utf8(), "c");
    EXPECT_EQ(f.pane->actions, 1);
    EXPECT_EQ(f.editing(), f.first.get());
    EXPECT_EQ(f.editor()->selectedRange(), QOMakeRange(0, 1));
    // Each editing session begins once.
    const long begins = std::count(f.delegate->log.begin(), f.delegate->log.end(), "begin");
    EXPECT_EQ(begins, 2);
}

TEST_F(TextField, EscapeGoesToTheDelegateThenToTheRespondersPastTheField) {
    Form f;
    f.window->makeFirstResponder(f.first.get());
    f.type(u"x");
    f.key(QOEscapeCharacter);
    EXPECT_EQ(f.delegate->log.back(), "command cancelOperation:");
    EXPECT_EQ(f.pane->cancels, 1);         // the delegate did not take it
    EXPECT_EQ(f.editing(), f.first.get()); // the field keeps editing
    f.delegate->takesCancel = true;
    f.key(QOEscapeCharacter);
    EXPECT_EQ(f.pane->cancels, 1);
    EXPECT_EQ(f.editor()->string()->utf8(), "x");
}

TEST_F(TextField, FormattersSeeEveryPartialTextAndTheFinalOne) {
    Form f;
    QOStrong<TFDigitsFormatter> digits = MakeObject<TFDigitsFormatter>();
    f.first->setFormatter(digits.get());
    f.window->makeFirstResponder(f.first.get());
    const long beeps = QOApp->_beepCount();
    f.type(u"1a2");
    EXPECT_EQ(f.editor()->string()->utf8(), "12"); // the refused letter left the text as it was
    EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
    // "?" passes as a partial text but the formatter cannot read it: the delegate keeps editing
    // open, or lets it end with the value as it was.
    f.type(u"?");
    f.key(QOTabCharacter);
    EXPECT_EQ(f.delegate->log.back(), "failed 12?");
    EXPECT_EQ(f.editing(), f.first.get());
    f.delegate->acceptsFailure = true;
    f.key(QOTabCharacter);
    EXPECT_EQ(f.editing(), f.second.get());
    EXPECT_EQ(f.first->stringValue()->utf8(), "");
    // A text it reads becomes the value.
    f.key(QOTabCharacter, QOEventModifierFlagShift);
    f.editor()->selectAll(nullptr);
    f.type(u"42");
    f.key(QOTabCharacter);
    EXPECT_EQ(f.first->stringValue()->utf8(), "42");
}

TEST_F(TextField, EndEditingForAndAbortEditingTakeTheFieldEditorAway) {
    Form f;
    f.window->makeFirstResponder(f.first.get());
    f.type(u"typed");
    f.window->endEditingFor(f.first.get());
    EXPECT_EQ(f.first->currentEditor(), nullptr);
    EXPECT_EQ(f.first->stringValue()->utf8(), "typed");
    EXPECT_EQ(f.editor()->superview(), nullptr);
    f.first->selectText(nullptr);
    f.type(u"gone");
    const int actions = f.pane->actions;
    f.delegate->movements.clear();
    EXPECT_TRUE(f.first->abortEditing());
    EXPECT_EQ(f.first->stringValue()->utf8(), "typed");
    // The delegate hears the edit end by a cancel; no action goes.
    EXPECT_EQ(f.delegate->movements, (std::vector<long>{QOTextMovementCancel}));
    EXPECT_EQ(f.pane->actions, actions);
    EXPECT_FALSE(f.first->abortEditing());
}

// Text pasted into a field (one line) through the window: line and paragraph breaks and tabs
// become spaces, NULs and halves of surrogate pairs stay out, whole pairs and the rest go in.
TEST_F(TextField, PastedBreaksAndTabsBecomeSpacesAndNULsAndHalfPairsStayOut) {
    using namespace std::string_literals;
    struct Case {
        std::u16string pasted, value;
    } cases[] = {
        {u"two\nlines", u"two lines"},
        {u"a\r\nb\rc", u"a b c"},
        {u"tab\there", u"tab here"},
        {u"p\u2028q\u2029r\u0085s\vt\fu", u"p q r s t u"},
        {u"nu\0ll"s, u"null"},
        {u"half\xD800 pair"s, u"half pair"},
        {u"\xDC00trail\xD83D"s, u"trail"},
        {u"pair \U0001F600 e\u0301", u"pair \U0001F600 e\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pasted.size() << " units pasted");
        Form f;
        QOPasteboard::generalPasteboard()->clearContents();
        QOPasteboard::generalPasteboard()->setString_forType(
            QOString::stringWithCharacters(c.pasted.data(), c.pasted.size()), QOPasteboardTypeString);
        const QOPoint in = f.first->convertPoint_toView({100, 11}, nullptr);
        QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, in, f.window.get()), false);
        QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, in, f.window.get()));
        ASSERT_NE(f.first->currentEditor(), nullptr);
        QOApp->sendEvent(Key(u'v', QOEventModifierFlagCommand, f.window.get()));
        EXPECT_EQ(std::u16string(f.editor()->string()->view()), c.value);
        QOApp->sendEvent(Key(QOCarriageReturnCharacter, 0, f.window.get()));
        EXPECT_EQ(std::u16string(f.first->stringValue()->view()), c.value);
    }
}

namespace {
class TFEditorSupplier : public QOObject, public QOWindowDelegate {
    QO_CLASS(TFEditorSupplier, QOObject)
public:
    QOStrong<QOTextView> editor;
    QOObject* askedFor = nullptr;
    QOTextView* windowWillReturnFieldEditor_toObject(QOWindow*, QOObject* object) override {
        askedFor = object;
        return editor.get();
    }
};
QO_DEFINE_CLASS(TFEditorSupplier, QOObject)
QO_ADOPTS(QOWindowDelegate)
QO_METHOD(windowWillReturnFieldEditor_toObject, "windowWillReturnFieldEditor:toObject:")
QO_END_CLASS
} // namespace

TEST_F(TextField, TheWindowDelegateMaySupplyTheFieldEditor) {
    Form f;
    QOTextView* own = f.window->fieldEditor_forObject(true, f.first.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(f.window->fieldEditor_forObject(true, f.second.get()), own); // one per window
    EXPECT_TRUE(own->isFieldEditor());
    QOStrong<TFEditorSupplier> supplier = MakeObject<TFEditorSupplier>();
    supplier->editor = QOStrong<QOTextView>::Adopt((new QOTextView)->initWithFrame(QOMakeRect(0, 0, 10, 10)));
    f.window->setDelegate(supplier.get());
    EXPECT_EQ(f.window->fieldEditor_forObject(true, f.second.get()), supplier->editor.get());
    EXPECT_EQ(supplier->askedFor, f.second.get());
    f.window->makeFirstResponder(f.second.get());
    EXPECT_EQ(f.window->firstResponder(), supplier->editor.get());
    f.window->setDelegate(nullptr);
}

TEST_F(TextField, TheCellMeasuresWithTheLayoutAndHitsTextOnlyOverItsGlyphs) {
    QOStrong<QOTextField> label = QOStrong<QOTextField>(QOTextField::labelWithString(QOSTR("Name")));
    QOTextFieldCell* cell = label->textFieldCell();
    QOFont* font = cell->font();
    const QOSize natural = cell->cellSize();
    EXPECT_NEAR(natural.height, font->lineHeight(), 1e-9);
    QOStrong<QOAttributedString> text = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(QOSTR("Name"), cell->_textAttributes()));
    EXPECT_NEAR(natural.width, text->size().width + 4, 1e-9); // 2 points free at each end
    EXPECT_EQ(label->intrinsicContentSize(), (QOSize{std::ceil(natural.width), std::ceil(natural.height)}));
    // A bezeled field adds 3 points on every side.
    QOStrong<QOTextField> field = MakeView<QOTextField>(QOMakeRect(0, 0, 200, 22));
    field->setStringValue(QOSTR("Name"));
    EXPECT_NEAR(field->textFieldCell()->cellSize().height, font->lineHeight() + 6, 1e-9);
    EXPECT_EQ(field->textFieldCell()->titleRectForBounds(field->bounds()), QOMakeRect(3, 3, 194, 16));
    EXPECT_NEAR(field->firstBaselineOffsetFromTop(), 3 + font->ascender(), 1e-9);
    // One attributes dictionary for the same settings: rows share it.
    EXPECT_EQ(cell->_textAttributes(), cell->_textAttributes());

    // Wrapping at the preferred width gives more lines.
    QOStrong<QOTextField> wrap =
        QOStrong<QOTextField>(QOTextField::labelWithString(QOSTR("a long label that wraps over lines")));
    const QOSize oneLine = wrap->intrinsicContentSize();
    wrap->setPreferredMaxLayoutWidth(60);
    const QOSize wrapped = wrap->intrinsicContentSize();
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GE(wrapped.height, 2 * std::floor(oneLine.height));

    // Hit testing: the content area over the laid-out text only, the editable area over the title.
    QOStrong<QOWindow> window = MakeWindow(QOMakeRect(0, 0, 300, 100));
    window->contentView()->addSubview(field.get());
    auto hit = [&](double x) {
        QOEvent* e =
            Mouse(QOEventTypeLeftMouseDown, field->convertPoint_toView({x, 11}, nullptr), window.get());
        return field->textFieldCell()->hitTestForEvent_inRect_ofView(e, field->bounds(), field.get());
    };
    EXPECT_EQ(hit(10), QOCellHitContentArea | QOCellHitEditableTextArea);
    EXPECT_EQ(hit(150), QOCellHitEditableTextArea);
    field->setEnabled(false);
    EXPECT_EQ(hit(150), QOCellHitNone);
}

TEST_F(TextField, SearchFieldsLeaveRoomForTheirButtons) {
    QOStrong<QOSearchField> search = MakeView<QOSearchField>(QOMakeRect(0, 0, 200, 22));
    auto* cell = static_cast<QOSearchFieldCell*>(search->cell());
    const QORect b = search->bounds();
    const QORect s = cell->searchButtonRectForBounds(b), c = cell->cancelButtonRectForBounds(b);
    const QORect t = cell->titleRectForBounds(b);
    EXPECT_LE(QORectGetMaxX(s), t.origin.x);
    EXPECT_LE(QORectGetMaxX(t), c.origin.x);
    EXPECT_TRUE(QORectContainsRect(b, s));
    EXPECT_TRUE(QORectContainsRect(b, c));
    EXPECT_GE(search->intrinsicContentSize().width, QOSearchFieldCell::ButtonsWidth());
    search->setPlaceholderString(QOSTR("Search the folder"));
    const double withPlaceholder = search->intrinsicContentSize().width;
    EXPECT_GT(withPlaceholder, QOSearchFieldCell::ButtonsWidth() + 40);
}

namespace {
class TFSecondaryPanel : public QOPanel {
    QO_CLASS(TFSecondaryPanel, QOPanel)
public:
    bool canBecomeKeyWindow() const override { return true; }
    bool _canBecomeSecondaryKeyWindow() const override { return true; }
    double _focusRingThickness() const override { return 3; }
    int resigns = 0;
    void _resignKeyFocus() override { ++resigns; }
};
QO_DEFINE_CLASS(TFSecondaryPanel, QOPanel)
QO_END_CLASS
} // namespace

TEST_F(TextField, AKeyChildPanelLeavesItsParentLookingKey) {
    QOStrong<QOWindow> parent = MakeWindow(QOMakeRect(0, 0, 300, 200));
    parent->makeKeyAndOrderFront(nullptr);
    QOStrong<TFSecondaryPanel> panel = QOStrong<TFSecondaryPanel>::Adopt(
        static_cast<TFSecondaryPanel*>((new TFSecondaryPanel)
                                           ->initWithContentRect_styleMask_backing_defer(
                                               QOMakeRect(10, 10, 50, 20), 0, QOBackingStoreBuffered, true)));
    EXPECT_TRUE(panel->hidesOnDeactivate());
    parent->addChildWindow_ordered(panel.get(), QOWindowAbove);
    panel->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_FALSE(parent->isKeyWindow());
    EXPECT_TRUE(parent->_hasKeyAppearance());
    parent->makeKeyWindow();
    EXPECT_EQ(panel->resigns, 1);
    EXPECT_TRUE(parent->_hasKeyAppearance());
    // A plain panel leaves no such look, and one that becomes key only if needed stays out of
    // the way of clicks on views that do not need it.
    QOStrong<QOPanel> plain = QOStrong<QOPanel>::Adopt(static_cast<QOPanel*>(
        (new QOPanel)
            ->initWithContentRect_styleMask_backing_defer(
                QOMakeRect(200, 10, 80, 40), QOWindowStyleMaskTitled | QOWindowStyleMaskUtilityWindow,
                QOBackingStoreBuffered, false)));
    parent->addChildWindow_ordered(plain.get(), QOWindowAbove);
    plain->makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(parent->_hasKeyAppearance());
    plain->setBecomesKeyOnlyIfNeeded(true);
    parent->makeKeyWindow();
    QOStrong<QOView> inert = MakeView(QOMakeRect(0, 0, 80, 40));
    plain->contentView()->addSubview(inert.get());
    plain->sendEvent(Mouse(QOEventTypeLeftMouseDown, {10, 10}, plain.get()));
    EXPECT_FALSE(plain->isKeyWindow());
    QOStrong<QOTextField> field = MakeView<QOTextField>(QOMakeRect(0, 0, 80, 22));
    plain->contentView()->addSubview(field.get());
    plain->sendEvent(Mouse(QOEventTypeLeftMouseDown, {10, 10}, plain.get()));
    EXPECT_TRUE(plain->isKeyWindow());
}

// A label (neither editable nor selectable) passes a mouse-down to the view it stands in, so that
// a row or a control under it takes the click and any drag from it; a field that edits or selects
// its text keeps it.
TEST_F(TextField, ALabelPassesTheMouseDownToTheViewItStandsIn) {
    struct Case {
        bool editable, selectable, reachesPane;
    } const cases[] = {{false, false, true}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("editable ") + (c.editable ? "yes" : "no") + ", selectable " +
                     (c.selectable ? "yes" : "no"));
        QOStrong<QOWindow> window = MakeWindow(QOMakeRect(100, 100, 300, 100));
        QOStrong<TFMousePane> pane = MakeView<TFMousePane>(QOMakeRect(0, 0, 300, 100));
        window->contentView()->addSubview(pane.get());
        QOStrong<QOTextField> field = MakeView<QOTextField>(QOMakeRect(20, 40, 200, 22));
        field->setStringValue(QOSTR("Favourites"));
        field->setEditable(c.editable);
        field->setSelectable(c.selectable);
        field->setBezeled(false);
        field->setDrawsBackground(false);
        pane->addSubview(field.get());
        window->makeKeyAndOrderFront(nullptr);
        Click(field->convertPoint_toView({30, 11}, nullptr), window.get());
        EXPECT_EQ(pane->downs, c.reachesPane ? 1 : 0);
        window->orderOut(nullptr);
    }
}
