// The list's outline at the user's hands: how keys reach the controller, type-select and the
// toolkit (the arrows lose every modifier but Option), first clicks in an inactive window, context
// menus, the cursor over the header row, the live-resize gate on column auto-sizing, the mirror
// map after a disclosed folder goes, and on a real folder in a real pane: clicks on dimmed rows
// tracked from posted events (also when the window leaves the screen before the mouse-up), the
// drag start, clicks on names that are not UTF-8, Tab, and the drop feedback of tag groups.
#include "Browser/ListView/RV_TListView.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Tags/RV_TTagInfo.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;

namespace {

// Each flag is a single bit, so a case can combine them with "or": Option with Shift is 0x80000 |
// 0x20000 = 0xA0000.
constexpr QOEventModifierFlags kCaps = 0x10000;
constexpr QOEventModifierFlags kShift = 0x20000;
constexpr QOEventModifierFlags kControl = 0x40000;
constexpr QOEventModifierFlags kOption = 0x80000;
constexpr QOEventModifierFlags kCommand = 0x100000;

QOPoint Center(QORect r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

// A view's point in its window.
QOPoint InWindow(QOView* view, QOPoint p) {
    // A null target view stands for the window's own coordinates, the space in which a mouse event
    // carries its location.
    return view->convertPoint_toView(p, nullptr);
}

// Builds a key-down that belongs to no window (window number 0). The same string serves as the
// characters with and without modifiers, so a case that adds Shift changes only the flags, never
// the character. The key code stays at its default for letters too, so these tests tell keys apart
// by character.
QOEvent* KeyEvent(char16_t c, QOEventModifierFlags flags, double timestamp = 5,
                  unsigned short keyCode = 123) {
    // One UTF-16 unit is enough here: the arrow function keys have code points that fit in a
    // char16_t, as letters do.
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, timestamp, 0, nullptr, s, s, false, keyCode);
}

} // namespace

// -- A list on its own: a tree of virtual nodes and a delegate that records what it is told.

class RVOutlineInputDelegate : public QOObject,
                               public TListViewDelegate,
                               public QOOutlineViewDataSource,
                               public QOOutlineViewDelegate {
    QO_CLASS(RVOutlineInputDelegate, QOObject)
public:
    // Lookups go through operator[], so a node without an entry simply reads as having no children
    // and gains an empty entry. Tests edit these vectors directly to change what the list is told
    // on its next question.
    std::unordered_map<TRENode, TRENodeVector> children; // the nil node: the root
    // The nodes answered as group rows. This is separate from `grouping`, so a scene that wants
    // groups has to set both.
    std::unordered_set<TRENode> groups;
    bool grouping = false;
    // What the key handler answers. While false, a key is still recorded in keysOffered but goes
    // on to the outline; while true, it stops at the controller.
    bool consumeKeys = false;
    bool consumeText = true;
    // Counts only the calls that pass true; a call that clears the interaction flag leaves it
    // alone.
    int interactions = 0;
    std::vector<uint16_t> keysOffered;
    // Each piece of type-select text with the timestamp it came with, in order of arrival.
    std::vector<std::pair<std::string, double>> texts;
    // Null until a test puts a row view here, which lets a test compare the list with and without
    // a header row view.
    TQORef<QOTableRowView> header;
    TQORef<QOMenu> columnMenu;
    // Column identifiers in the order they were reported, so a test can check order and repetition
    // at once.
    std::vector<std::string> widthsChanged;

    // The outline asks for the root's children with a null item, which is looked up under the nil
    // node.
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return static_cast<QOInteger>(children[ListViewItemNode(item)].size());
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject* item) override {
        // The checked at() throws for an index beyond the children instead of reading past the
        // vector, so a list that asks with a stale row count fails visibly.
        return ListViewItemForNode(children[ListViewItemNode(item)].at(static_cast<size_t>(index)));
    }
    bool outlineView_isItemExpandable(QOOutlineView*, QOObject* item) override {
        // The answer depends on the node's kind and not on its entry in `children`, so an empty
        // folder can still be expanded.
        return ListViewItemNode(item).IsContainer();
    }
    QOObject* outlineView_objectValueForTableColumn_byItem(QOOutlineView*, QOTableColumn*,
                                                           QOObject* item) override {
        return item;
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn* column, QOObject*) override {
        // A new autoreleased cell is made for each request and none is reused, so no cell carries
        // state over from another row.
        auto* cell = static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}})->autorelease());
        // A group row's cell spans the whole row and is asked for with a null column, so it needs
        // an identifier of its own.
        cell->setIdentifier(column ? column->identifier() : QOSTR("group"));
        return cell;
    }
    bool outlineView_isGroupItem(QOOutlineView*, QOObject* item) override {
        return groups.count(ListViewItemNode(item)) > 0;
    }

    // With a container, only that container's entry is filled in and the rest of the map stays.
    // With the nil node the map is rebuilt: everything known before is dropped and the root's
    // entry alone is put back.
    void buildBrowserParentToChildrenMap_forContainerNode(TListParentToChildrenMap& map,
                                                          const TRENode& container) override {
        if (container) {
            map[container] = TRENodeOrderedSet(children[container]);
            return;
        }
        map.clear();
        map[TRENode()] = TRENodeOrderedSet(children[TRENode()]);
    }
    bool isGrouping() const override { return grouping; }
    void setUserHasInteractedWithView(bool interacted) override { interactions += interacted ? 1 : 0; }
    bool handleKeyDown_currentKey(QOEvent*, uint16_t key) override {
        // The key is recorded before the answer is given, so keysOffered also lists the keys that
        // the controller refuses.
        keysOffered.push_back(key);
        return consumeKeys;
    }
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) override {
        // A null text is recorded as "(nil)", because building a std::string from a null pointer
        // is undefined.
        texts.emplace_back(text ? text->UTF8String() : "(nil)", timestamp);
        return consumeText;
    }
    QOTableRowView* headerRowView() const override { return header.get(); }
    QOMenu* menuForColumnHeaders() override { return columnMenu.get(); }
    void didChangeColumnWidthForColumn(QOTableColumn* column) override {
        widthsChanged.push_back(column->identifier()->UTF8String());
    }
};

// The data source and outline delegate methods are listed here under their selector names. The
// overrides of TListViewDelegate have no entry. A new outline method needs both its override and a
// line in this table.
QO_DEFINE_CLASS(RVOutlineInputDelegate, QOObject)
QO_ADOPTS(TListViewDelegate)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_isItemExpandable, "outlineView:isItemExpandable:")
QO_METHOD(outlineView_objectValueForTableColumn_byItem, "outlineView:objectValueForTableColumn:byItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_METHOD(outlineView_isGroupItem, "outlineView:isGroupItem:")
QO_END_CLASS

// The list with the toolkit's handling of Left and Right recorded in place of run.
class RVArrowRecordingListView : public RV_TListView {
    QO_CLASS(RVArrowRecordingListView, RV_TListView)
public:
    // The fields are copied out of the event, so a record stays readable after the autorelease
    // pool has let the event go.
    struct Arrow {
        bool right;
        QOEventModifierFlags flags;
        unsigned short keyCode;
        double timestamp;
    };
    std::vector<Arrow> arrows;

protected:
    // The base method is not called, so an arrow neither expands, collapses nor moves the
    // selection. That keeps the list in the same state from one case to the next.
    bool _handleHorizontalArrow(QOEvent* event, bool right) override {
        arrows.push_back({right, event->modifierFlags(), event->keyCode(), event->timestamp()});
        return true;
    }
    // The destructor is protected because objects of this kind end when their last reference is
    // released; a plain delete from outside would bypass the count.
    ~RVArrowRecordingListView() override = default;
};

QO_DEFINE_CLASS(RVArrowRecordingListView, RV_TListView)
QO_END_CLASS

// A content view that counts the cursor updates passed along to it.
class RVCursorRecordingView : public QOView {
    QO_CLASS(RVCursorRecordingView, QOView)
public:
    int cursorUpdates = 0;
    // The event ends here. The scroll view that holds the list is a subview of this view, so an
    // update that the list passes up the responder chain arrives at this counter.
    void cursorUpdate(QOEvent*) override { ++cursorUpdates; }

protected:
    ~RVCursorRecordingView() override = default;
};

QO_DEFINE_CLASS(RVCursorRecordingView, QOView)
QO_END_CLASS

// A view over the window that runs a function on each mouse-down it gets, while the application
// sends that event (so that the event is the application's current event).
class RVEventProbeView : public QOView {
    QO_CLASS(RVEventProbeView, QOView)
public:
    std::function<void(QOEvent*)> onMouseDown;
    // The base method is not called, so the click stops at the probe and starts no tracking or
    // selection in the list below it. With no function set, the click is swallowed.
    void mouseDown(QOEvent* event) override {
        if (onMouseDown) onMouseDown(event);
    }

protected:
    ~RVEventProbeView() override = default;
};

QO_DEFINE_CLASS(RVEventProbeView, QOView)
QO_END_CLASS

namespace {

// Runs `during` while the application sends the event to a probe over the whole window.
void WhileSending(QOWindow* window, QOEvent* event, const std::function<void(QOEvent*)>& during) {
    // The probe has the bounds of the content view and is added last, so it lies in front of the
    // list and hit-testing finds it for a click at any point of the content.
    QOView* content = window->contentView();
    TQORef<RVEventProbeView> probe =
        AdoptQORef(static_cast<RVEventProbeView*>((new RVEventProbeView)->initWithFrame(content->bounds())));
    // Without this flag a test would pass silently if the event went elsewhere, since the
    // expectations inside `during` would not run at all.
    bool ran = false;
    probe->onMouseDown = [&](QOEvent* sent) {
        ran = true;
        during(sent);
    };
    content->addSubview(probe.get());
    QOApp->sendEvent(event);
    // The probe goes before the result is checked, so later clicks of the same test reach the list
    // again. The function it holds refers to locals of this call and must not be run after it
    // returns.
    probe->removeFromSuperview();
    EXPECT_TRUE(ran) << "the probe did not get the event";
}

} // namespace

namespace {

// Not grouped: the header row's node over "A" (a folder holding "B" and "c") and the files "d"
// and "e"; grouped: two groups "G1" (d, e) and "G2" (c).
struct InputScene {
    // Members are destroyed in reverse order of declaration: the references to the list and the
    // delegate go before those to the scroll view, the content and the window that contain the
    // list.
    TQORef<QOWindow> window;
    TQORef<RVCursorRecordingView> content;
    TQORef<QOScrollView> scroll;
    TQORef<RVOutlineInputDelegate> delegate;
    TQORef<RVArrowRecordingListView> list;
    // One node for each name. The children lists, row() and the tests must all speak of the same
    // node, so they get it through node() instead of making their own.
    std::map<std::string, TRENode> nodes;

    // The tree is complete before the list gets its data source, and the list is in its scroll
    // view before it loads. The window, content, scroll view and list all start with the same
    // width, which the live-resize tests vary.
    explicit InputScene(bool grouped = false, bool rightToLeft = false, double width = 400) {
        window = TQORef<QOWindow>(toolkittest::MakeWindow(QOMakeRect(100, 100, width, 300)).get());
        content = AdoptQORef(static_cast<RVCursorRecordingView*>(
            (new RVCursorRecordingView)->initWithFrame(QOMakeRect(0, 0, width, 300))));
        window->setContentView(content.get());
        scroll = AdoptQORef(
            static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(QOMakeRect(0, 0, width, 300))));
        content->addSubview(scroll.get());
        delegate = AdoptQORef(static_cast<RVOutlineInputDelegate*>((new RVOutlineInputDelegate)->init()));
        // Set before the list gets its delegate, so the list cannot see one grouping state at
        // first and another later.
        delegate->grouping = grouped;
        if (grouped) {
            delegate->children[TRENode()] = {node("G1"), node("G2")};
            delegate->children[node("G1")] = {node("d"), node("e")};
            delegate->children[node("G2")] = {node("c")};
            delegate->groups = {node("G1"), node("G2")};
        } else {
            delegate->children[TRENode()] = {node("H")};
            delegate->children[node("H")] = {node("A"), node("d"), node("e")};
            delegate->children[node("A")] = {node("B"), node("c")};
            // "B" gets a child so that disclosing it gives it something to show, which the mirror
            // map test needs for a second level of entries.
            delegate->children[node("B")] = {node("f")};
        }
        list = AdoptQORef(static_cast<RVArrowRecordingListView*>(
            (new RVArrowRecordingListView)->initWithFrame(QOMakeRect(0, 0, width, 300))));
        list->setUserInterfaceLayoutDirection(rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                                                          : QOUserInterfaceLayoutDirectionLeftToRight);
        list->setAllowsMultipleSelection(true);
        for (const char* identifier : {"name", "b", "c"}) {
            TQORef<QOTableColumn> column = AdoptQORef(
                (new QOTableColumn)->initWithIdentifier(QOString::stringWithUTF8String(identifier)));
            // The widths differ and add up to 300, without the spacing between columns. The
            // live-resize test starts from this sum.
            column->setWidth(identifier == std::string("name") ? 150
                             : identifier == std::string("b")  ? 100
                                                               : 50);
            // The minimum is far below the starting widths, so it does not stop the columns from
            // shrinking in the resize tests.
            column->setMinWidth(10);
            list->addTableColumn(column.get());
            if (identifier == std::string("name")) list->setOutlineTableColumn(column.get());
        }
        // Column widths stay as set unless a test chooses another style, so the positions clicked
        // in the other tests do not shift.
        list->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
        list->setDataSource(delegate.get());
        list->setDelegate(delegate.get());
        scroll->setDocumentView(list.get());
        list->reloadData();
        // Only the top level of the tree in use is expanded. Ungrouped, "H" gives false == true
        // and is expanded, while "G1" gives false == false and is skipped; grouped, it is the
        // other way round. "A" therefore starts collapsed.
        for (const char* shown : {"H", "G1", "G2"}) {
            if (grouped == (shown[0] == 'H')) continue;
            QOObject* item = ListViewItemForNode(node(shown));
            list->expandItem(item);
            list->reloadItem_reloadChildren(item, true);
        }
        window->makeKeyAndOrderFront(nullptr);
        // Rows and columns are laid out now, because the tests take row and cell rectangles from
        // the list straight away.
        list->_tileIfNeeded();
    }
    // The list lets go of its delegate before the window leaves the screen and the references are
    // released, so it does not call the delegate while the scene is being taken apart.
    ~InputScene() {
        list->setDelegate(nullptr);
        window->orderOut(nullptr);
    }

    // Finds the node or makes it on first use, so the children lists can be written in any order
    // and a name may appear before its own children are given.
    TRENode node(const std::string& name) {
        auto found = nodes.find(name);
        if (found != nodes.end()) return found->second;
        // The name decides the kind: a first letter from A to Z makes a folder or group, anything
        // else a file. "G1" is a container and "d" is not; an empty name counts as a file.
        const bool folder = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
        return nodes[name] = nodetest::VirtualNode(name.c_str(), folder ? NodeKindFlags(kNodeIsContainer) : NodeKindFlags(0));
    }
    // The row depends on what is disclosed. Ungrouped at the start the rows are H 0, A 1, d 2, e
    // 3; grouped they are G1 0, d 1, e 2, G2 3, c 4. A node that is not shown gives -1.
    QOInteger row(const std::string& name) { return list->rowForItem(ListViewItemForNode(node(name))); }
    // A mouse event at the middle of the row, in column 0.
    QOEvent* mouse(QOEventType type, QOInteger row, QOEventModifierFlags flags = 0) {
        // The point is worked out from the layout at the time of the call, so the event must be
        // made again if rows or columns move.
        const QORect cell = list->frameOfCellAtColumn_row(0, row);
        return toolkittest::Mouse(type, InWindow(list.get(), Center(cell)), window.get(), flags);
    }
};

} // namespace

// -- Keys.

TEST(ListOutlineKeys, ArrowsReachTheOutlineWithOptionAloneKept) {
    // `flags` is what is typed and `reaches` is what the toolkit's arrow handling should find on
    // the event. The two are equal only for the plain arrow and for Option alone.
    struct Case {
        const char* what;
        char16_t key;
        QOEventModifierFlags flags;
        QOEventModifierFlags reaches;
    } cases[] = {
        {"Left", QOLeftArrowFunctionKey, 0, 0},
        {"Shift-Left", QOLeftArrowFunctionKey, kShift, 0},
        {"Control-Right", QORightArrowFunctionKey, kControl, 0},
        {"Command-Left", QOLeftArrowFunctionKey, kCommand, 0},
        {"Caps Lock-Right", QORightArrowFunctionKey, kCaps, 0},
        {"Option-Left", QOLeftArrowFunctionKey, kOption, kOption},
        {"Option-Shift-Left", QOLeftArrowFunctionKey, kOption | kShift, kOption},
        {"Option-Command-Control-Right", QORightArrowFunctionKey, kOption | kCommand | kControl, kOption},
    };
    InputScene scene;
    // "A" is a folder, so both arrows have a row that they could act on.
    scene.list->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(scene.row("A"))), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        scene.list->arrows.clear();
        // The timestamp and key code differ from KeyEvent's defaults of 5 and 123, so an event
        // rebuilt without its modifiers shows at once if it loses either. 42.5 is exact in binary
        // and can be compared for equality.
        scene.list->keyDown(KeyEvent(c.key, c.flags, 42.5, 124));
        ASSERT_EQ(scene.list->arrows.size(), 1u);
        const auto& arrow = scene.list->arrows[0];
        EXPECT_EQ(arrow.right, c.key == QORightArrowFunctionKey);
        // For Option-Shift-Left, 0xA0000 is typed and 0x80000 arrives. For Shift-Left, 0x20000 is
        // typed and 0 arrives.
        EXPECT_EQ(arrow.flags, c.reaches);
        // Everything else of the key stays as it was typed.
        EXPECT_EQ(arrow.keyCode, 124);
        EXPECT_EQ(arrow.timestamp, 42.5);
    }
}

TEST(ListOutlineKeys, TheControllerSeesEveryKeyFirstAndWhatItTakesGoesNoFurther) {
    InputScene scene;
    QOAutoreleasePool pool;
    scene.list->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(scene.row("A"))), false);
    // With the controller taking every key, neither the arrow handling nor type-select may hear of
    // one, which the two empty records below show.
    scene.delegate->consumeKeys = true;
    scene.list->keyDown(KeyEvent(QOLeftArrowFunctionKey, kShift));
    scene.list->keyDown(KeyEvent(u'r', 0));
    // The key as typed, modifiers ignored.
    EXPECT_EQ(scene.delegate->keysOffered, (std::vector<uint16_t>{QOLeftArrowFunctionKey, u'r'}));
    EXPECT_TRUE(scene.list->arrows.empty());
    EXPECT_TRUE(scene.delegate->texts.empty());
    // Each key counts as an interaction with the view, even though the controller took both of
    // them.
    EXPECT_EQ(scene.delegate->interactions, 2);

    // The same Shift-Left again, now refused by the controller, shows that its answer alone kept
    // the first one from the outline.
    scene.delegate->consumeKeys = false;
    scene.list->keyDown(KeyEvent(QOLeftArrowFunctionKey, kShift));
    EXPECT_EQ(scene.list->arrows.size(), 1u);
}

TEST(ListOutlineKeys, OnlyKeysOtherThanLeftAndRightFeedTypeSelect) {
    // For a letter the answer is whatever the controller says. For the arrows controllerTakes is
    // true and the answer still false, which shows that the controller is not asked.
    struct Case {
        const char* what;
        char16_t key;
        bool controllerTakes;
        bool answer;
        const char* text; // what type-select hears, or null
    } cases[] = {
        {"a letter", u'r', true, true, "r"},
        {"a letter the controller refuses", u'z', false, false, "z"},
        {"Left", QOLeftArrowFunctionKey, true, false, nullptr},
        {"Right", QORightArrowFunctionKey, true, false, nullptr},
    };
    InputScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        scene.delegate->texts.clear();
        scene.delegate->consumeText = c.controllerTakes;
        // The method is called directly here, so the result does not depend on what the outline
        // does with a key before type-select gets it.
        EXPECT_EQ(scene.list->_typeSelectInterpretKeyEvent(KeyEvent(c.key, 0, 77.25)), c.answer);
        if (!c.text) {
            EXPECT_TRUE(scene.delegate->texts.empty());
            continue;
        }
        // A fatal check, because the lines after it read the first entry.
        ASSERT_EQ(scene.delegate->texts.size(), 1u);
        EXPECT_EQ(scene.delegate->texts[0].first, c.text);
        EXPECT_EQ(scene.delegate->texts[0].second, 77.25);
    }
    // Typed into the list, a letter reaches type-select through the outline's own key handling,
    // an arrow never does.
    scene.delegate->texts.clear();
    // consumeKeys is still false, so both keys pass the controller's first look and go on to the
    // outline.
    scene.delegate->consumeText = true;
    scene.list->keyDown(KeyEvent(u'd', 0));
    scene.list->keyDown(KeyEvent(QORightArrowFunctionKey, 0));
    ASSERT_EQ(scene.delegate->texts.size(), 1u);
    EXPECT_EQ(scene.delegate->texts[0].first, "d");
}

// -- First mouse, context menu, cursor.

TEST(ListOutlineFirstMouse, AClickOnTheHeaderRowDoesNotActOtherRowsDo) {
    // The header row and the first group row both sit at row 0 but have different answers, so a
    // check of the row number alone would not do.
    struct Case {
        const char* what;
        bool grouped;
        const char* rowName;
        bool accepts;
    } cases[] = {
        {"the header row", false, "H", false},
        {"an item row", false, "d", true},
        {"a group row while grouped", true, "G1", true},
        {"an item row while grouped", true, "d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pool is declared before the scene and therefore drains after it: autoreleased views
        // and events stay alive while the scene is taken apart.
        QOAutoreleasePool pool;
        InputScene scene(c.grouped);
        const QOInteger row = scene.row(c.rowName);
        ASSERT_GE(row, 0);
        // Makes sure that the cases stand for what they claim: "H" and "G1" are at row 0 and "d"
        // is not, grouped or ungrouped.
        EXPECT_EQ(row == 0, c.rowName[0] == 'H' || c.rowName[0] == 'G');
        // The question is put while the application sends the event, so that the click is also its
        // current event, as it is for a real click.
        WhileSending(scene.window.get(), scene.mouse(QOEventTypeLeftMouseDown, row),
                     [&](QOEvent* event) { EXPECT_EQ(scene.list->acceptsFirstMouse(event), c.accepts); });
    }
}

TEST(ListOutlineFirstMouse, WindowOrderingWaitsForTheClickUnlessCommandAloneIsHeld) {
    InputScene scene;
    QOAutoreleasePool pool;
    // Only Command by itself turns the delay off. Command with Shift, and even Command with Caps
    // Lock, still delays, so the flags have to be compared as a whole and not tested for one bit.
    const struct {
        QOEventModifierFlags flags;
        bool delays;
    } cases[] = {
        {0, true}, {kCommand, false}, {kCommand | kShift, true}, {kOption, true}, {kCommand | kCaps, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(
            scene.list->shouldDelayWindowOrderingForEvent(scene.mouse(QOEventTypeLeftMouseDown, 1, c.flags)),
            c.delays);
    }
}

TEST(ListOutlineSpringLoading, HoveringExpandsAtMostThreeLevelsBelowWhereItBegan) {
    InputScene scene;
    // The distance from the starting level decides, not the level itself. Level 3 from 1 is two
    // apart and continues; level 4 from 1 is three apart and stops, while level 4 from 2
    // continues.
    const struct {
        QOInteger level, began;
        bool continues;
    } cases[] = {{1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 1, false}, {4, 2, true}, {5, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " from " + std::to_string(c.began));
        EXPECT_EQ(scene.list->_shouldContinueExpandAtLevel_beganAtLevel(c.level, c.began), c.continues);
    }
}

TEST(ListOutlineContextMenu, GroupRowsShowTheColumnMenuOthersTheListsAndModifiersOrASheetNone) {
    // Control is the one modifier here that keeps the menu, as it is part of an ordinary secondary
    // click. A sheet takes the menu from item rows and group rows alike.
    struct Case {
        const char* what;
        bool grouped;
        const char* rowName;
        QOEventModifierFlags flags;
        bool sheet;
        const char* menu; // "column", "list" or "none"
    } cases[] = {
        {"an item row", false, "d", 0, false, "list"},
        {"an item row with Control", false, "d", kControl, false, "list"},
        {"an item row with Shift", false, "d", kShift, false, "none"},
        {"an item row with Option", false, "d", kOption, false, "none"},
        {"an item row with Command", false, "d", kCommand, false, "none"},
        {"an item row under a sheet", false, "d", 0, true, "none"},
        {"the header row, not grouped (its row view answers itself)", false, "H", 0, false, "list"},
        {"a group row", true, "G2", 0, false, "column"},
        {"an item row while grouped", true, "c", 0, false, "list"},
        {"a group row under a sheet", true, "G1", 0, true, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        InputScene scene(c.grouped);
        TQORef<QOMenu> listMenu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("list")));
        // Both menus exist in every case, so a wrong choice shows up as the other menu's name
        // instead of passing for no menu.
        scene.delegate->columnMenu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("column")));
        scene.list->setMenu(listMenu.get());
        TQORef<QOWindow> sheet;
        if (c.sheet) {
            // The sheet is attached before the menu is asked for; the check after it makes sure
            // that the window really reports one.
            sheet = TQORef<QOWindow>(toolkittest::MakeWindow(QOMakeRect(0, 0, 100, 50)).get());
            scene.window->beginSheet_completionHandler(sheet.get(), nullptr);
            ASSERT_EQ(scene.window->attachedSheet(), sheet.get());
        }
        QOMenu* menu =
            scene.list->menuForEvent(scene.mouse(QOEventTypeRightMouseDown, scene.row(c.rowName), c.flags));
        // The menu is turned into a word so that a failure is readable. "other" catches a menu
        // that is neither of the two set up above.
        const std::string shown = !menu                                      ? "none"
                                  : menu == listMenu.get()                   ? "list"
                                  : menu == scene.delegate->columnMenu.get() ? "column"
                                                                             : "other";
        EXPECT_EQ(shown, c.menu);
        // The sheet is ended while the window is still up, before the scene orders the window out.
        if (sheet) scene.window->endSheet(sheet.get());
    }
}

TEST(ListOutlineCursor, TheHeaderRowKeepsTheCursorToItself) {
    InputScene scene;
    QOAutoreleasePool pool;
    const QORect headerRect = scene.list->rectOfRow(0);
    // The location is converted from the list's coordinates to the window's, as a real cursor
    // event would carry it.
    auto cursorEventAt = [&](QOPoint inList) {
        return QOEvent::
            enterExitEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_trackingNumber_userData(
                QOEventTypeCursorUpdate, InWindow(scene.list.get(), inList), 0, 1,
                scene.window->windowNumber(), nullptr, 0, 0, nullptr);
    };
    const QOPoint overHeader = Center(headerRect);
    const QOPoint overItem = Center(scene.list->rectOfRow(scene.row("d")));

    // Without a header row view the outline handles the cursor everywhere.
    scene.list->cursorUpdate(cursorEventAt(overHeader));
    EXPECT_EQ(scene.content->cursorUpdates, 1);

    // The header row view gets the frame of row 0, so the same point that reached the content view
    // before now lies over the header.
    scene.delegate->header =
        AdoptQORef(static_cast<QOTableRowView*>((new QOTableRowView)->initWithFrame(headerRect)));
    scene.list->addSubview(scene.delegate->header.get());
    scene.list->cursorUpdate(cursorEventAt(overHeader));
    // The count stays at 1: the list neither handled the update as its own nor passed it up to the
    // content view.
    EXPECT_EQ(scene.content->cursorUpdates, 1);
    scene.list->cursorUpdate(cursorEventAt(overItem));
    // Over an item row the update is passed along again, so the header row view holds back only
    // what lies over it.
    EXPECT_EQ(scene.content->cursorUpdates, 2);
    scene.delegate->header->removeFromSuperview();
}

// -- Live resize.

// The window is live-resized to each width in turn; after each step the column widths are noted.
struct LiveResizeCase {
    // `steps` and `held` go together index by index and must have the same length, since the test
    // reads held[i] for each step i.
    const char* what;
    double startWidth;
    std::vector<double> steps;
    // Whether the columns kept their widths at each step.
    std::vector<bool> held;
};

class ListOutlineLiveResize : public ::testing::TestWithParam<bool> {};

// The first step past the columns' edge is still held and the next one moves them. Narrowing from
// 400, the step to 300 is the first below 309 and is held, and 280 changes the widths. Widening
// from 250, the step to 330 is the first beyond 309 and is held, and 350 changes them.
TEST_P(ListOutlineLiveResize, ColumnsHoldTheirWidthsUntilTheWindowEdgeReachesTheLastColumn) {
    // Columns of 150, 100 and 50 points and their spacing: 309 points.
    const LiveResizeCase cases[] = {
        {"narrowing from room to spare", 400, {350, 320, 300, 280, 260}, {true, true, true, false, false}},
        {"widening from columns wider than the window", 250, {280, 300, 330, 350}, {true, true, true, false}},
        // One step past the columns' edge is held; the change is taken once the resize ends.
        {"widening in one step from columns wider than the window", 250, {350}, {true}},
        {"narrowing in one step from room to spare", 400, {260}, {true}},
    };
    const bool rightToLeft = GetParam();
    for (const LiveResizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        InputScene scene(false, rightToLeft, c.startWidth);
        // The style is turned on only after the scene is built, so the columns start at their set
        // widths whatever the window's width; the check on 300 below confirms it.
        scene.list->setColumnAutoresizingStyle(QOTableViewUniformColumnAutoresizingStyle);
        // Adds up the widths alone. The spacing of three columns accounts for the other 9 of the
        // 309 points.
        auto columnsWidth = [&] {
            double total = 0;
            for (const auto& column : scene.list->_tableColumns())
                total += column->width();
            return total;
        };
        ASSERT_EQ(columnsWidth(), 300);
        // The list shows its leading end, as it does when it opens.
        scene.list->scrollColumnToVisible(0);
        // From here until _endLiveResize the list is in a live resize. The position it is scrolled
        // to is settled before that.
        scene.window->_startLiveResize();
        // Left to right, a last column that ends past the window's edge asks the outline to keep
        // room for it.
        const bool keepsRoom = !rightToLeft && c.startWidth < 309;
        // Of the four cases, only the two that start at 250, read left to right, ask for more than
        // 250 points. From 400 there is room for all 309, and right to left nothing is asked for.
        EXPECT_EQ(scene.list->_columnLayoutMinRequiredVisibleWidth() > 250, keepsRoom)
            << scene.list->_columnLayoutMinRequiredVisibleWidth();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("to " + std::to_string(c.steps[i]));
            // Taken anew for each step, so `held` compares a step with the one before it and not
            // with the start of the resize.
            const double before = columnsWidth();
            // The views are sized directly and the window is not. The scroll view must be tiled
            // before the list, because the list fits its columns to the visible width that the
            // scroll view gives it.
            scene.content->setFrameSize({c.steps[i], 300});
            scene.scroll->setFrameSize({c.steps[i], 300});
            scene.scroll->tile();
            scene.list->_tileIfNeeded();
            EXPECT_EQ(columnsWidth() == before, c.held[i])
                << columnsWidth() << " after " << before << " visible "
                << QOStringFromRect(scene.list->visibleRect())->UTF8String() << " column "
                << QOStringFromRect(scene.list->rectOfColumn(2))->UTF8String();
            // The mark for auto-sizing must be down again after each step, whether the step
            // changed the columns or held them.
            EXPECT_FALSE(scene.list->isAutoSizingColumns());
        }
        // The whole record is compared after this call, so over the entire resize each column is
        // reported exactly once, also where several steps changed its width.
        scene.window->_endLiveResize();
        // Every column's width goes to the controller, in order.
        EXPECT_EQ(scene.delegate->widthsChanged, (std::vector<std::string>{"name", "b", "c"}));
        // Once the resize is over the columns end at the window's edge: no change held back
        // during it is lost, and none is taken twice.
        scene.list->_tileIfNeeded();
        // Holds for either direction and for each case. With a visible width of 260 and a spacing
        // of 3, the columns have to add up to 251.
        EXPECT_EQ(columnsWidth() + 3 * scene.list->intercellSpacing().width,
                  scene.scroll->contentView()->bounds().size.width);
    }
}

// Each test of the fixture runs twice, with false for left to right and true for right to left;
// the names below mark the runs.
INSTANTIATE_TEST_SUITE_P(Directions, ListOutlineLiveResize, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RTL" : "LTR";
                         });

TEST(ListOutlineLiveResize, OutsideALiveResizeTheColumnsFollowEveryChange) {
    InputScene scene(false, false, 400);
    QOAutoreleasePool pool;
    scene.list->setColumnAutoresizingStyle(QOTableViewUniformColumnAutoresizingStyle);
    const double before = scene.list->_tableColumns()[0]->width();
    // 380 still leaves room beyond the 309 points of the columns. During a live resize this step
    // would be held; outside one the columns shrink at once.
    scene.scroll->setFrameSize({380, 300});
    scene.scroll->tile();
    scene.list->_tileIfNeeded();
    EXPECT_LT(scene.list->_tableColumns()[0]->width(), before);
    // The controller hears of widths at the end of a live resize, not from an ordinary change of
    // size such as this one.
    EXPECT_TRUE(scene.delegate->widthsChanged.empty());
}

// -- The mirror map after a removal.

TEST(ListOutlineMirrorMap, ARemovedDisclosedFolderTakesItsEntriesAndItsDescendantsWithIt) {
    InputScene scene;
    QOAutoreleasePool pool;
    // The order matters: "B" has no row until "A" is open, so "A" has to be expanded first.
    for (const char* folder : {"A", "B"}) {
        QOObject* item = ListViewItemForNode(scene.node(folder));
        scene.list->expandItem(item);
        scene.list->reloadItem_reloadChildren(item, true);
    }
    ASSERT_EQ(scene.list->mirrorMapInconsistency(), "");
    // "B" has an entry of its own now that it is disclosed. Without this check, its absence after
    // the removal would prove nothing.
    ASSERT_EQ(scene.list->parentToChildrenInTableMap().count(scene.node("B")), 1u);

    // "A" goes from the folder, as the data source reports a folder removed on disk.
    const QOInteger index = scene.list->childIndexForNode_inParent(scene.node("A"), scene.node("H"));
    // The index was asked for while the list still had "A". The model changes first and the list
    // is told afterwards, so that any count the list asks for during the removal already matches.
    // "A" is the first child of "H", so erasing the first element removes it.
    auto& model = scene.delegate->children[scene.node("H")];
    model.erase(model.begin());
    scene.list->removeNodes_atIndexes_inParent_withAnimation(
        {scene.node("A")}, QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(index)), scene.node("H"), 0);

    const auto& map = scene.list->parentToChildrenInTableMap();
    EXPECT_EQ(map.count(scene.node("A")), 0u);
    EXPECT_EQ(map.count(scene.node("B")), 0u);
    // Only "d" and "e" are left under "H".
    EXPECT_EQ(map.at(scene.node("H")).Size(), 2u);
    EXPECT_EQ(scene.list->mirrorMapInconsistency(), "");
    // Seven rows were shown: H, A, B, f, c, d and e. Removing "A" takes B, f and c along and
    // leaves H, d and e.
    EXPECT_EQ(scene.list->numberOfRows(), 3);
}

// -- In a real pane on a real folder.

namespace {

// Posts the events and lets the application send them (a tracking loop that one of them starts
// takes those after it).
void PostAndSend(const std::vector<QOEvent*>& events) {
    // The events go to the end of the queue one by one, so they are sent in the order given. All
    // of them are queued before the first is sent, which is what a tracking loop needs to find the
    // drags and the mouse-up.
    for (QOEvent* event : events)
        QOApp->postEvent_atStart(event, false);
    // A failed ASSERT ends only this helper and not the test that called it; the test carries on
    // with the failure recorded.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    rovantest::DrainMainRunLoop();
}

// The drawing function captures nothing, so the image can be drawn at any later time without
// depending on this call.
QOImage* SolidImage(QOSize size) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.8, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// Where a click lands on a row: its name, its icon, or a column other than the name's.
enum class Spot { Name, Icon, Elsewhere };

// The folder "shown": "Alpha.txt", "Beta.txt", a name that is not UTF-8 and the folder "Gamma",
// listed by name in a real pane, in either direction.
class ListPaneInput : public ::testing::TestWithParam<bool> {
protected:
    // The folder is filled before the pane opens, so its first listing already holds every file.
    // The layout direction is set before any view is made.
    void SetUp() override {
        toolkittest::ResetApplication();
        QOSetApplicationUserInterfaceLayoutDirection(GetParam() ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                : QOUserInterfaceLayoutDirectionLeftToRight);
        // The canonical path has its symbolic links resolved, so nodes made from it and the paths
        // of the listing agree even when the temporary folder is reached through a link.
        fFolder = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fFolder);
        // The bytes 0xFF and 0xFE cannot occur in valid UTF-8. The space after them also ends the
        // escape, which would otherwise take in any hexadecimal digits that followed. Each file's
        // content is its own name.
        for (const char* name : {"Alpha.txt", "Beta.txt", "bad \xff\xfe name.txt"})
            std::ofstream(fFolder / name) << name;
        fs::create_directory(fFolder / "Gamma");
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder));
        ASSERT_TRUE(fHost->OpenAndWait());
        // The name cells have to exist before their icons can be replaced below.
        Realise();
        // Icons that are opaque all over: only the opaque pixels of an icon take a click.
        for (QOInteger row = 1; row < Outline()->numberOfRows(); ++row)
            if (RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row))
                cell->setIconImage(SolidImage({16, 16}));
    }
    // Also runs after SetUp has failed, when there may be no host yet, hence the check. The host
    // goes before the run loop is drained, so work still queued finishes before the next test
    // begins.
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        // The direction belongs to the whole application, so it is put back for tests that do not
        // set it.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    void Realise() { fHost->Realise(); }
    RV_TListView* Outline() const { return fHost->outline(); }
    QOInteger RowOf(const std::string& name) const { return fHost->RowOf(name); }
    TRENode NodeOf(const std::string& name) const { return fHost->NodeOf(name); }
    // A point of the row in the window.
    QOPoint At(QOInteger row, Spot spot) {
        RV_TListNameCellView* cell = Outline()->nameCellViewAtRow(row);
        EXPECT_TRUE(cell) << "row " << row << " has no name cell";
        // This function returns a value and so cannot use ASSERT. It records the failure above and
        // returns the zero point, and the test goes on.
        if (!cell) return QOZeroPoint;
        switch (spot) {
        case Spot::Name: {
            QOView* field = cell->nameTextField();
            // Inside the text's first characters, not past its end.
            const QORect b = field->bounds();
            // The text starts at the leading edge, which is the right one when reading right to
            // left. In a field from 0 to 100 the point is at x = 8 or x = 92.
            const double x = IsLeftToRight() ? b.origin.x + 8 : QORectGetMaxX(b) - 8;
            return InWindow(field, {x, b.origin.y + b.size.height / 2});
        }
        case Spot::Icon: {
            QOView* icon = cell->iconImageView();
            return InWindow(icon, Center(icon->bounds()));
        }
        case Spot::Elsewhere: {
            // Column 0 would be the name column itself, so the pane needs at least one more
            // visible column for this spot to mean what it says.
            const QOInteger column = Outline()->lastVisibleColumnIndex();
            EXPECT_GT(column, 0);
            const QORect r = Outline()->rectOfColumn(column);
            // The column gives the horizontal position and the row the vertical one, so the point
            // lies where the two cross.
            return InWindow(Outline(), {r.origin.x + r.size.width / 2, Center(Outline()->rectOfRow(row)).y});
        }
        }
        return QOZeroPoint;
    }
    QOEvent* Mouse(QOEventType type, QOInteger row, Spot spot, QOEventModifierFlags flags = 0,
                   long clicks = 1) {
        // The location is fixed when the event is made. A test that builds several events in
        // advance relies on the rows staying where they are until the last one is sent.
        return toolkittest::Mouse(type, At(row, spot), fHost->window(), flags, clicks);
    }
    bool IsLeftToRight() const { return !GetParam(); }
    TRENodeVector Selected() const {
        TRENodeVector nodes;
        fHost->controller()->getSelectedNodes(nodes);
        return nodes;
    }

    // Declared before the host and so destroyed after it: the folder on disk outlasts the pane
    // that shows it.
    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<ListViewHost> fHost;
};

} // namespace

// What counts is where the button is released, as long as the press was on the icon or name.
// Leaving for another column and coming back still reports the click, and pressing on the name and
// releasing on the icon does too; releasing in another column does not.
TEST_P(ListPaneInput, AClickOnADimmedRowIsTrackedAndReportedOnlyWhenReleasedOnItsIconOrName) {
    struct Case {
        const char* what;
        Spot down;
        std::vector<Spot> drags;
        Spot up;
        bool reported;
    } cases[] = {
        {"released on the name after leaving the row's content",
         Spot::Icon,
         {Spot::Elsewhere, Spot::Name},
         Spot::Name,
         true},
        {"released on the icon", Spot::Name, {Spot::Elsewhere}, Spot::Icon, true},
        {"released elsewhere", Spot::Name, {Spot::Icon}, Spot::Elsewhere, false},
        {"pressed and released elsewhere in the row", Spot::Elsewhere, {}, Spot::Elsewhere, false},
    };
    const TRENode beta = NodeOf("Beta.txt");
    ASSERT_TRUE(beta);
    fHost->container()->answers.canClickDimmedNodes = true;
    // The node is captured by value, because the host keeps this function beyond the block in
    // which it is set.
    fHost->container()->answers.nodeIsDimmed = [beta](const TRENode& node) { return node == beta; };
    const QOInteger row = RowOf("Beta.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        fHost->container()->notices.clickedOnDisabledNode.clear();
        // All the points are worked out before the first event is sent, so the dimmed row's
        // pressed look cannot affect where the later events land.
        std::vector<QOEvent*> events{Mouse(QOEventTypeLeftMouseDown, row, c.down)};
        for (Spot spot : c.drags)
            events.push_back(Mouse(QOEventTypeLeftMouseDragged, row, spot));
        events.push_back(Mouse(QOEventTypeLeftMouseUp, row, c.up));
        PostAndSend(events);
        // The whole list is compared, so a click reported twice would fail as well as one not
        // reported.
        EXPECT_EQ(fHost->container()->notices.clickedOnDisabledNode,
                  c.reported ? TRENodeVector{beta} : TRENodeVector{});
        // The click selects nothing, and the row is back to its dimmed look.
        EXPECT_TRUE(Selected().empty());
        // -1 means that no row is being tracked.
        EXPECT_EQ(Outline()->disabledTrackingRow(), -1);
    }
    // A controller that does not let dimmed rows be clicked leaves the click to the outline.
    fHost->container()->answers.canClickDimmedNodes = false;
    PostAndSend(
        {Mouse(QOEventTypeLeftMouseDown, row, Spot::Name), Mouse(QOEventTypeLeftMouseUp, row, Spot::Name)});
    // The last case above reported nothing, so the list of notices was already empty before this
    // click.
    EXPECT_TRUE(fHost->container()->notices.clickedOnDisabledNode.empty());
}

TEST_P(ListPaneInput, ATrackedClickWhoseWindowLeavesTheScreenEndsAndPutsTheRowBack) {
    const TRENode beta = NodeOf("Beta.txt");
    fHost->container()->answers.canClickDimmedNodes = true;
    fHost->container()->answers.nodeIsDimmed = [beta](const TRENode& node) { return node == beta; };
    const QOInteger row = RowOf("Beta.txt");
    QOWindow* window = fHost->window();
    // Neither a row nor the -1 for no tracking, so a block that never ran cannot be mistaken for
    // one that found no tracked row.
    QOInteger pressedRow = -2;
    // Once the loop has taken every posted event and waits for the mouse-up, the window goes.
    QORunLoop::mainRunLoop()->performInModes(
        [&] {
            pressedRow = Outline()->disabledTrackingRow();
            window->orderOut(nullptr);
        },
        QORunLoopModes(kQOEventTrackingRunLoopMode));
    // No mouse-up is posted, so the tracking can end only because the window goes. The block above
    // is queued for the event-tracking mode, so it runs inside the tracking loop and not before
    // the mouse-down.
    PostAndSend({Mouse(QOEventTypeLeftMouseDown, row, Spot::Icon),
                 Mouse(QOEventTypeLeftMouseDragged, row, Spot::Name)});
    EXPECT_EQ(pressedRow, row);
    EXPECT_FALSE(window->isVisible());
    // The row is let go although no mouse-up came, and the unfinished click is not reported.
    EXPECT_EQ(Outline()->disabledTrackingRow(), -1);
    EXPECT_TRUE(fHost->container()->notices.clickedOnDisabledNode.empty());
    EXPECT_TRUE(Selected().empty());
    window->makeKeyAndOrderFront(nullptr);
}

TEST_P(ListPaneInput, NamesThatAreNotUtf8AreSelectedByAClickAndNoClickArmsTheNameField) {
    // The node layer shows the bytes that are not UTF-8 as replacement characters.
    const QOInteger bad = RowOf("bad \xEF\xBF\xBD\xEF\xBF\xBD name.txt");
    // Row 0 is the header row and a missing name gives a negative row, so a found file must be
    // above 0. The name looked up has one replacement character (EF BF BD) for each of the two bad
    // bytes.
    ASSERT_GT(bad, 0);
    const TRENode node = ListViewItemNode(Outline()->itemAtRow(bad));
    PostAndSend(
        {Mouse(QOEventTypeLeftMouseDown, bad, Spot::Name), Mouse(QOEventTypeLeftMouseUp, bad, Spot::Name)});
    EXPECT_EQ(Selected(), TRENodeVector{node});
    EXPECT_EQ(Outline()->selectedRowIndexes()->count(), 1u);
    EXPECT_TRUE(Outline()->isRowSelected(bad));

    // A second plain click on the selected name: renaming from the name field is not allowed, so
    // the field stays unarmed (the rename starts from the command).
    RV_TListNameField* field = Outline()->nameCellViewAtRow(bad)->nameTextField();
    // The field is armed by hand first, so the check after the click shows that the click disarmed
    // it and not merely that it was never armed.
    field->setShouldEdit(true);
    PostAndSend(
        {Mouse(QOEventTypeLeftMouseDown, bad, Spot::Name), Mouse(QOEventTypeLeftMouseUp, bad, Spot::Name)});
    EXPECT_FALSE(field->shouldEdit());
    EXPECT_EQ(Selected(), TRENodeVector{node});
}

TEST_P(ListPaneInput, DragsStartFromTheNameOrIconOfAnUnselectedRowAndNeverFromTheHeaderRow) {
    const QOInteger alpha = RowOf("Alpha.txt");
    const QOInteger beta = RowOf("Beta.txt");
    // With "Beta.txt" selected, the cases can set an unselected row against a selected one.
    Outline()->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(beta)), false);
    struct Case {
        const char* what;
        QOInteger row;
        Spot spot;
        QOEventModifierFlags flags;
        // With Command alone, a selected row is treated like an unselected one: its name starts a
        // drag and its empty part does not. With no modifier, or with Command and Shift together,
        // the toolkit decides.
        int answer; // 0 no, 1 yes, -1 the toolkit's answer
    } cases[] = {
        {"the header row", 0, Spot::Elsewhere, 0, 0},
        {"an unselected row's name", alpha, Spot::Name, 0, 1},
        {"an unselected row's icon", alpha, Spot::Icon, 0, 1},
        {"an unselected row's empty part", alpha, Spot::Elsewhere, 0, 0},
        {"a selected row's name, Command held", beta, Spot::Name, kCommand, 1},
        {"a selected row's empty part, Command held", beta, Spot::Elsewhere, kCommand, 0},
        {"a selected row's empty part", beta, Spot::Elsewhere, 0, -1},
        {"a selected row's empty part, Command and Shift held", beta, Spot::Elsewhere, kCommand | kShift, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        // The header row's point is made directly from its rectangle, because At() records a
        // failure for a row that has no name cell.
        QOEvent* down = c.row == 0 ? toolkittest::Mouse(QOEventTypeLeftMouseDown,
                                                        InWindow(Outline(), Center(Outline()->rectOfRow(0))),
                                                        fHost->window(), c.flags)
                                   : Mouse(QOEventTypeLeftMouseDown, c.row, c.spot, c.flags);
        WhileSending(fHost->window(), down, [&](QOEvent* event) {
            QOIndexSet* rows = QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(c.row));
            // The event carries a window location, while the list expects a point in its own
            // coordinates.
            const QOPoint point = Outline()->convertPoint_fromView(event->locationInWindow(), nullptr);
            // The qualified call skips the list's override and gives the toolkit's own answer. It
            // is asked under the same event and selection, so the two answers can be compared.
            const bool expected = c.answer < 0
                                      ? Outline()->QOOutlineView::canDragRowsWithIndexes_atPoint(rows, point)
                                      : c.answer == 1;
            EXPECT_EQ(Outline()->canDragRowsWithIndexes_atPoint(rows, point), expected);
        });
    }
}

// The parameter is true for right to left. This also covers the tests of the fixture defined
// further down, because the framework puts the cases together only when the run starts.
INSTANTIATE_TEST_SUITE_P(Directions, ListPaneInput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RTL" : "LTR";
                         });

// -- Drop feedback on tag groups, in a pane grouped by tags.

TEST(ListPaneDropFeedback, ADropOnATagGroupCoversTheGroupsHeaderAndEveryRowOfIt) {
    toolkittest::ResetApplication();
    rovantest::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    // Three files share one tag and the fourth has another, so there is a group of several rows
    // and a group of one.
    const std::vector<std::pair<const char*, const char*>> files = {
        {"one.txt", "Work"}, {"two.txt", "Work"}, {"three.txt", "Home"}, {"four.txt", "Work"}};
    for (const auto& [name, tag] : files) {
        std::ofstream(folder / name) << name;
        QOMutableArray* tags = QOMutableArray::mutableArray();
        tags->addObject(RV_TTagInfo::tagAttributes_withLabel(TString(tag), 2));
        // The tags are written before the pane opens, so it can group by them from its first
        // listing. A result of 0 means that the property was set.
        ASSERT_EQ(
            NodeSetPropertyAsKFArray(nodetest::NodeAt(folder / name).GetNodeRef(), 'ftat', tags, nullptr, 0),
            0);
    }
    ListViewHost::Options options;
    // The same property key under which the tags were written above.
    options.groupBy = 'ftat';
    ListViewHost host(nodetest::NodeAt(folder), options);
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListView* list = host.outline();
    list->_tileIfNeeded();
    RV_TListViewController* controller = host.controller();
    ASSERT_TRUE(controller->groupingByTag());

    std::vector<QOInteger> groupRows;
    for (QOInteger row = 0; row < list->numberOfRows(); ++row)
        if (controller->nodeIsGroupNode(ListViewItemNode(list->itemAtRow(row)))) groupRows.push_back(row);
    // Two groups or more are needed so that both ways of finding the bottom edge below are used:
    // by the next group and by the last row.
    ASSERT_GE(groupRows.size(), 2u);
    for (size_t i = 0; i < groupRows.size(); ++i) {
        SCOPED_TRACE("group at row " + std::to_string(groupRows[i]));
        QOAutoreleasePool pool;
        const TRENode group = ListViewItemNode(list->itemAtRow(groupRows[i]));
        // The drop node is set before the feedback views are added, because it decides which rows
        // they cover.
        list->setCurrentDropNode(group);
        EXPECT_TRUE(list->isDroppingOnTagNode());
        list->addDropFeedbackViews();
        QOView* feedback = list->_draggingDestinationView();
        ASSERT_TRUE(feedback);
        const QORect groupRect = list->rectOfRow(groupRows[i]);
        // Down to the next group's row, or for the last group to the end of its last row.
        const double bottom = i + 1 < groupRows.size()
                                  ? list->rectOfRow(groupRows[i + 1]).origin.y
                                  : QORectGetMaxY(list->rectOfRow(list->numberOfRows() - 1));
        EXPECT_EQ(feedback->frame().origin.x, groupRect.origin.x);
        EXPECT_EQ(feedback->frame().origin.y, groupRect.origin.y);
        EXPECT_EQ(feedback->frame().size.width, groupRect.size.width);
        // For a group of three items the height comes to that of four rows: the group row and
        // everything down to the top of the next group.
        EXPECT_EQ(feedback->frame().size.height, bottom - groupRect.origin.y);
    }
    // A drop on an item of a group, or none, is no drop on a tag group.
    list->setCurrentDropNode(ListViewItemNode(list->itemAtRow(groupRows[0] + 1)));
    EXPECT_FALSE(list->isDroppingOnTagNode());
    // The nil node stands for no drop target at all.
    list->setCurrentDropNode(TRENode());
    EXPECT_FALSE(list->isDroppingOnTagNode());
    host.Close();
}

TEST_P(ListPaneInput, TabLeavesTheListForTheNextKeyView) {
    QOWindow* window = fHost->window();
    TQORef<QOTextField> field =
        AdoptQORef(static_cast<QOTextField*>((new QOTextField)->initWithFrame(QOMakeRect(4, 4, 80, 20))));
    window->contentView()->addSubview(field.get());
    // Names the field as the view that Tab moves to from the list.
    Outline()->setNextKeyView(field.get());
    ASSERT_TRUE(window->makeFirstResponder(Outline()));
    const QOInteger alpha = RowOf("Alpha.txt");
    Outline()->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(alpha)), false);
    // The key is sent through the application and not straight to the list, so the window's own
    // handling of Tab takes part as well.
    PostAndSend({toolkittest::Key(QOTabCharacter, 0, window)});
    QOResponder* now = window->firstResponder();
    EXPECT_NE(now, Outline());
    QOView* asView = qo_cast<QOView>(now);
    // A text field that takes the focus may hand it to an editor view inside itself, so a
    // descendant of the field counts too. If the first responder is not a view, asView is null and
    // the check fails.
    EXPECT_TRUE(asView && (asView == field.get() || asView->isDescendantOf(field.get())))
        << "the focus went elsewhere";
    // Type-select took nothing from it: the selection stays.
    EXPECT_EQ(Selected(), TRENodeVector{NodeOf("Alpha.txt")});
    field->removeFromSuperview();
}

TEST_P(ListPaneInput, AControlClickIsASecondaryClickAndSelectsNothing) {
    const QOInteger alpha = RowOf("Alpha.txt");
    const QOInteger beta = RowOf("Beta.txt");
    // Another row is selected beforehand, so both a moved and a cleared selection would show.
    Outline()->selectRowIndexes_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(beta)), false);
    PostAndSend({Mouse(QOEventTypeLeftMouseDown, alpha, Spot::Name, kControl),
                 Mouse(QOEventTypeLeftMouseUp, alpha, Spot::Name, kControl)});
    EXPECT_EQ(Selected(), TRENodeVector{NodeOf("Beta.txt")});
    // The secondary click went to the list as a menu request for its row.
    EXPECT_EQ(Outline()->clickedRow(), alpha);
}

TEST_P(ListPaneInput, ADragFromAnUnselectedRowsNameRecordsThatRowAndOneFromItsEmptyPartSelects) {
    const QOInteger alpha = RowOf("Alpha.txt");
    const QOInteger beta = RowOf("Beta.txt");
    // The drag follows the reading direction. It starts 8 points into the name from its leading
    // edge, and the two steps of 12 lead along the text, towards the left when reading right to
    // left.
    const double step = IsLeftToRight() ? 12 : -12;
    auto dragFrom = [&](QOInteger row, Spot spot) {
        // The start is taken once, so the points of a gesture stay in a straight line even if the
        // press changes the row.
        const QOPoint start = At(row, spot);
        PostAndSend(
            {toolkittest::Mouse(QOEventTypeLeftMouseDown, start, fHost->window()),
             toolkittest::Mouse(QOEventTypeLeftMouseDragged, {start.x + step, start.y}, fHost->window()),
             toolkittest::Mouse(QOEventTypeLeftMouseDragged, {start.x + 2 * step, start.y}, fHost->window()),
             toolkittest::Mouse(QOEventTypeLeftMouseUp, {start.x + 2 * step, start.y}, fHost->window())});
    };
    // From the empty part of a row: no drag, the gesture selects.
    dragFrom(beta, Spot::Elsewhere);
    // This has to be checked before the second gesture, which leaves a record behind.
    EXPECT_EQ(Outline()->_lastDragRecord(), nullptr);
    EXPECT_EQ(Selected(), TRENodeVector{NodeOf("Beta.txt")});

    // From the name of another row: that row is dragged (and selected for it).
    dragFrom(alpha, Spot::Name);
    ASSERT_NE(Outline()->_lastDragRecord(), nullptr);
    EXPECT_EQ(Outline()->_lastDragRecord()->rows->count(), 1u);
    EXPECT_TRUE(Outline()->_lastDragRecord()->rows->containsIndex(static_cast<QOUInteger>(alpha)));
    EXPECT_EQ(Selected(), TRENodeVector{NodeOf("Alpha.txt")});
}

TEST_P(ListPaneInput, TheHeaderRowIsRedrawnWhenColumnsMoveAndRelaidOutAfterAUserResize) {
    QOTableRowView* header = fHost->controller()->headerRowView();
    ASSERT_TRUE(header);
    // Brings layout and drawing up to date, so that a flag found set afterwards comes from the
    // step under test and not from work left over.
    auto settle = [&] {
        Realise();
        fHost->window()->displayIfNeeded();
        fHost->window()->layoutIfNeeded();
    };
    settle();
    ASSERT_FALSE(header->needsDisplay());
    // The swap of two columns leaves the name column in place, yet the header row has to be drawn
    // again because its titles change places.
    Outline()->moveColumn_toColumn(2, 1);
    EXPECT_TRUE(header->needsDisplay());
    settle();
    ASSERT_FALSE(header->needsLayout());
    // The original widths are passed as an empty array; the point here is only that the header row
    // is laid out again after the call.
    Outline()->_sizeToFitForUserColumnResizeWithOriginalWidths(QOArray::array());
    EXPECT_TRUE(header->needsLayout());
}

// -- A disclosed folder removed on disk, in a real pane.

TEST(ListPaneMirrorMap, ADisclosedFolderRemovedOnDiskTakesItsRowsAndMirrorEntriesWithIt) {
    toolkittest::ResetApplication();
    rovantest::TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    dir.file("A/a.txt", "a");
    dir.file("A/B/b.txt", "b");
    dir.file("z.txt", "z");
    const TRENode a = nodetest::NodeAt(root / "A");
    const TRENode b = nodetest::NodeAt(root / "A/B");
    ListViewHost host(nodetest::NodeAt(root));
    ASSERT_TRUE(host.OpenAndWait());
    RV_TListView* list = host.outline();
    // A node counts as shown when the list has a row for it, so one inside a collapsed or removed
    // folder does not.
    auto shown = [&](const TRENode& node) { return list->rowForItem(ListViewItemForNode(node)) >= 0; };
    list->expandItem_expandChildren(ListViewItemForNode(a), false);
    // The children arrive some time after the folder is expanded. "B" can be expanded only once it
    // has a row, so each level is waited for in turn.
    ASSERT_TRUE(host.SpinUntil([&] { return shown(b); }));
    list->expandItem_expandChildren(ListViewItemForNode(b), false);
    ASSERT_TRUE(host.SpinUntil([&] { return shown(nodetest::NodeAt(root / "A/B/b.txt")); }));
    ASSERT_EQ(host.MirrorMapInconsistency(), "");
    ASSERT_EQ(list->parentToChildrenInTableMap().count(b), 1u);

    // The list is not told of this directly; the rows go only once the change on disk has been
    // noticed.
    fs::remove_all(root / "A");
    ASSERT_TRUE(host.SpinUntil([&] { return !shown(a); }));
    // The row of "A" can vanish while other updates are still on their way, so the maps are read
    // only when the pane has come to rest.
    ASSERT_TRUE(host.WaitIdle());
    EXPECT_FALSE(shown(b));
    EXPECT_EQ(list->parentToChildrenInTableMap().count(a), 0u);
    EXPECT_EQ(list->parentToChildrenInTableMap().count(b), 0u);
    EXPECT_EQ(host.MirrorMapInconsistency(), "");
    EXPECT_EQ(host.RowNodes().size(), 2u) << "the header row and z.txt";
    host.Close();
}
