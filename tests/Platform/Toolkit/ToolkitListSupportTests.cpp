// What the list relies on in the toolkit: the one-way resize cursors reach the backend by name, the
// menu's separator and plug-in values survive a copy, the pasteboard keeps property lists under
// declared types with a weak owner, and the text view hands its context menu to its delegate.

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOTrackingArea.h"

#include <gtest/gtest.h>

namespace {

using toolkittest::Adopt;
using toolkittest::MakeObject;

TEST(ToolkitCursors, TheOneWayResizeCursorsReachTheBackendByName) {
    QOOffscreenBackend backend;
    QOBackend::SetCurrent(&backend);
    struct Case {
        QOCursor* cursor;
        const char* name;
    };
    const Case cases[] = {{QOCursor::resizeLeftCursor(), "resizeLeft"},
                          {QOCursor::resizeRightCursor(), "resizeRight"},
                          {QOCursor::resizeLeftRightCursor(), "resizeLeftRight"}};
    for (const Case& c : cases) {
        c.cursor->set();
        EXPECT_EQ(backend.cursor(), c.cursor);
        EXPECT_EQ(QOCursor::currentCursor(), c.cursor);
        ASSERT_NE(c.cursor->_name(), nullptr);
        EXPECT_EQ(c.cursor->_name()->utf8(), c.name);
    }
    EXPECT_NE(QOCursor::resizeLeftCursor(), QOCursor::resizeRightCursor());
    EXPECT_EQ(QOCursor::resizeLeftCursor(), QOCursor::resizeLeftCursor()) << "one shared cursor each";
    QOCursor::arrowCursor()->set();
    QOBackend::SetCurrent(nullptr);
}

TEST(ToolkitMenuValues, SeparatorAndPluginValuesAreKeptAndCopied) {
    QOAutoreleasePool pool;
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("m")));
    EXPECT_FALSE(menu->_condensesSeparators());
    EXPECT_EQ(menu->_menuPluginInsertionMode(), 0);
    menu->_setCondensesSeparators(true);
    menu->_setMenuPluginInsertionMode(1);
    auto copy = Adopt(static_cast<QOMenu*>(menu->copy()));
    EXPECT_TRUE(copy->_condensesSeparators());
    EXPECT_EQ(copy->_menuPluginInsertionMode(), 1);
}

TEST(ToolkitPasteboard, DeclaredTypesHoldPropertyListsUnderAWeakOwner) {
    QOAutoreleasePool pool;
    auto board = MakeObject<QOPasteboard>();
    auto owner = MakeObject<QOObject>();
    const long before = board->changeCount();
    board->setString_forType(QOSTR("old"), QOPasteboardTypeString);
    const long declared =
        board->declareTypes_owner(QOArray::arrayWithObject(QOPasteboardTypeFileURL), owner.get());
    EXPECT_GT(declared, before);
    EXPECT_EQ(board->stringForType(QOPasteboardTypeString), nullptr)
        << "a declaration empties the pasteboard";
    EXPECT_EQ(board->_owner(), owner.get());
    ASSERT_EQ(board->types()->count(), 1u);
    EXPECT_TRUE(
        static_cast<QOString*>(board->types()->objectAtIndex(0))->isEqualToString(QOPasteboardTypeFileURL));
    EXPECT_EQ(board->propertyListForType(QOPasteboardTypeFileURL), nullptr);

    // An empty array under the declared type; an undeclared type or no value is refused.
    EXPECT_TRUE(board->setPropertyList_forType(QOArray::array(), QOPasteboardTypeFileURL));
    auto* kept = QOAsKind<QOArray>(board->propertyListForType(QOPasteboardTypeFileURL));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->count(), 0u);
    const long afterWrite = board->changeCount();
    EXPECT_FALSE(board->setPropertyList_forType(QOArray::array(), QOPasteboardTypeURL));
    EXPECT_FALSE(board->setPropertyList_forType(nullptr, QOPasteboardTypeFileURL));
    EXPECT_EQ(board->changeCount(), afterWrite);
    EXPECT_EQ(board->propertyListForType(QOPasteboardTypeURL), nullptr);

    // The string type takes a string without a declaration, and is listed after the declared ones.
    EXPECT_TRUE(board->setPropertyList_forType(QOSTR("text"), QOPasteboardTypeString));
    EXPECT_FALSE(board->setPropertyList_forType(QOArray::array(), QOPasteboardTypeString));
    EXPECT_EQ(board->types()->count(), 2u);
    EXPECT_EQ(board->stringForType(QOPasteboardTypeString)->utf8(), "text");

    // The owner is not kept alive; clearing forgets everything.
    owner.reset();
    EXPECT_EQ(board->_owner(), nullptr);
    board->clearContents();
    EXPECT_EQ(board->types()->count(), 0u);
    EXPECT_EQ(board->propertyListForType(QOPasteboardTypeFileURL), nullptr);
}

// A field that adds an item to its editor's context menu at index 1 and records the index.
class TLPMenuField : public QOTextField {
    QO_CLASS(TLPMenuField, QOTextField)
public:
    long asked = 0;
    QOUInteger index = 999;
    bool answerNull = false;
    QOMenu* textView_menu_forEvent_atIndex(QOTextView*, QOMenu* menu, QOEvent*, QOUInteger at) override {
        asked++;
        index = at;
        if (answerNull) return nullptr;
        auto item = Adopt(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("added"), QOSel("x:"), QOSTR("")));
        menu->insertItem_atIndex(item, 1);
        return menu;
    }
};

QO_DEFINE_CLASS(TLPMenuField, QOTextField)
QO_METHOD(textView_menu_forEvent_atIndex, "textView:menu:forEvent:atIndex:")
QO_END_CLASS

class ToolkitTextMenu : public toolkittest::ToolkitFixture {};

TEST_F(ToolkitTextMenu, TheFieldEditorHandsItsContextMenuToTheField) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {300, 100}});
    auto field = toolkittest::MakeView<TLPMenuField>({{10, 40}, {200, 22}});
    auto plain = toolkittest::MakeView<QOTextField>({{10, 10}, {200, 22}});
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(plain);
    field->setStringValue(QOSTR("abcdef"));
    plain->setStringValue(QOSTR("abcdef"));
    window->makeKeyAndOrderFront(nullptr);

    ASSERT_TRUE(window->makeFirstResponder(field));
    QOTextView* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    auto base = Adopt((new QOMenu)->initWithTitle(QOSTR("text")));
    base->addItemWithTitle_action_keyEquivalent(QOSTR("Copy"), QOSel("copy:"), QOSTR(""));
    base->addItemWithTitle_action_keyEquivalent(QOSTR("Paste"), QOSel("paste:"), QOSTR(""));
    editor->setMenu(base);
    // A right click past the end of the text: the index is the text's end.
    QOPoint far = editor->convertPoint_toView({190, 5}, nullptr);
    QOEvent* click = toolkittest::Mouse(QOEventTypeRightMouseDown, far, window);
    QOMenu* shown = editor->menuForEvent(click);
    ASSERT_EQ(shown, base.get());
    EXPECT_EQ(field->asked, 1);
    EXPECT_EQ(field->index, 6u);
    ASSERT_EQ(shown->numberOfItems(), 3);
    EXPECT_EQ(shown->itemAtIndex(1)->title()->utf8(), "added");
    // The delegate may take the menu away.
    field->answerNull = true;
    EXPECT_EQ(editor->menuForEvent(click), nullptr);

    // A field that does not answer the hook: the editor's own menu, unchanged.
    ASSERT_TRUE(window->makeFirstResponder(plain));
    QOTextView* plainEditor = plain->currentEditor();
    ASSERT_NE(plainEditor, nullptr);
    auto other = Adopt((new QOMenu)->initWithTitle(QOSTR("other")));
    plainEditor->setMenu(other);
    EXPECT_EQ(plainEditor->menuForEvent(click), other.get());
    EXPECT_EQ(other->numberOfItems(), 0);
    plainEditor->setMenu(nullptr);
    EXPECT_EQ(plainEditor->menuForEvent(click), nullptr);
}

} // namespace
