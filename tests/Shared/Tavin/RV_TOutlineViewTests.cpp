#include "Shared/Tavin/RV_TOutlineView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTreeController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rvtabletest::MakeWindow;
using rvtabletest::MouseDownIn;
using rvtabletest::Str;
using rvtabletest::TextWidth;

TQORef<RV_TOutlineViewItem> Node(const std::string& name,
                                 std::vector<TQORef<RV_TOutlineViewItem>> children = {}, bool leaf = false) {
    auto item = AdoptQORef((new RV_TOutlineViewItem)->init());
    item->setObject_forKey(Str(name), QOSTR("name"));
    for (auto& child : children)
        item->children()->addObject(child.get());
    item->setIsLeaf(leaf);
    return item;
}

std::vector<std::string> Names(QOArray* items) {
    std::vector<std::string> out;
    for (QOObject* object : *items)
        out.push_back(
            static_cast<QOString*>(static_cast<RV_TOutlineViewItem*>(object)->objectForKey(QOSTR("name")))
                ->utf8());
    return out;
}

class RVOutlineTest : public toolkittest::ToolkitFakeClockFixture {
protected:
    QOAutoreleasePool pool;
};

// A window with a scroll view holding the library's outline, run by its controller.
struct OutlineScene {
    TQORef<QOWindow> window;
    TQORef<QOScrollView> scroll;
    TQORef<RV_TOutlineView> outline;
    TQORef<RV_TOutlineViewController> controller;
    TQORef<QOTableColumn> column;

    OutlineScene() {
        window = MakeWindow({{100, 100}, {400, 300}});
        scroll = AdoptQORef((new QOScrollView)->initWithFrame({{0, 0}, {400, 300}}));
        window->contentView()->addSubview(scroll);
        outline = AdoptQORef(
            static_cast<RV_TOutlineView*>((new RV_TOutlineView)->initWithFrame({{0, 0}, {400, 300}})));
        scroll->setDocumentView(outline);
        controller = AdoptQORef(static_cast<RV_TOutlineViewController*>(
            (new RV_TOutlineViewController)->initWithNibName(nullptr)));
        controller->setView(outline);
        column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        controller->addColumn(column);
        window->makeKeyAndOrderFront(nullptr);
    }
    void settle() {
        rovantest::DrainMainRunLoop();
        outline->_tileIfNeeded();
    }
};

TEST_F(RVOutlineTest, TheControllerBindsTheOutlineToItsTreeController) {
    OutlineScene scene;
    RV_TOutlineViewDataSource* source = scene.controller->dataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(scene.outline->delegate(), scene.controller.get());
    EXPECT_EQ(scene.outline->dataSource(), source);
    EXPECT_FALSE(scene.outline->autoresizesOutlineColumn());
    EXPECT_TRUE(source->childrenKeyPath()->isEqualToString(QOSTR("children")));
    EXPECT_TRUE(source->leafKeyPath()->isEqualToString(QOSTR("isLeaf")));
    QODictionary* selection = scene.outline->infoForBinding(QOSTR("selectionIndexPaths"));
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->objectForKey(QOObservedObjectKey), source);
    QODictionary* value = scene.column->infoForBinding(QOValueBinding);
    ASSERT_TRUE(value);
    EXPECT_TRUE(static_cast<QOString*>(value->objectForKey(QOObservedKeyPathKey))
                    ->isEqualToString(QOSTR("arrangedObjects.data.name")));

    source->setContent(
        QOArray::arrayWithObjects({Node("docs", {Node("a.txt", {}, true)}).get(), Node("music").get()}));
    scene.settle();
    ASSERT_EQ(scene.outline->numberOfRows(), 2);
    scene.outline->expandItem_expandChildren(scene.outline->itemAtRow(0), false);
    ASSERT_EQ(scene.outline->numberOfRows(), 3);
    QOCell* cell = scene.outline->preparedCellAtColumn_row(0, 1);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(static_cast<QOString*>(cell->objectValue())->isEqualToString(QOSTR("a.txt")));

    source->setOutlineView(nullptr);
    EXPECT_EQ(scene.outline->dataSource(), nullptr);
    EXPECT_EQ(scene.outline->infoForBinding(QOSTR("selectionIndexPaths")), nullptr);
    EXPECT_EQ(scene.column->infoForBinding(QOValueBinding), nullptr);
}

TEST_F(RVOutlineTest, AnInterfaceFilesChildrenKeyPathIsKept) {
    QODictionary* values = QODictionary::dictionaryWithObject_forKey(QOSTR("kids"), QOSTR("childrenKeyPath"));
    auto source = AdoptQORef(static_cast<RV_TOutlineViewDataSource*>(
        (new RV_TOutlineViewDataSource)->initWithCoder(QOCoder::coderWithDictionary(values))));
    source->awakeFromNib();
    EXPECT_TRUE(source->childrenKeyPath()->isEqualToString(QOSTR("kids")));
    EXPECT_TRUE(source->leafKeyPath()->isEqualToString(QOSTR("isLeaf")));
    EXPECT_FALSE(source->automaticallyPreparesContent());
}

TEST_F(RVOutlineTest, ExpandingOrCollapsingRefitsAtOnce) {
    OutlineScene scene;
    scene.column->setMinWidth(30);
    const std::string longName = "a child with a rather long name";
    scene.controller->dataSource()->setContent(
        QOArray::arrayWithObjects({Node("top", {Node(longName, {}, true)}).get()}));
    scene.settle();
    scene.controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
    rovantest::SpinMainRunLoopFor(0.2);
    const double collapsed = scene.column->width();
    EXPECT_EQ(collapsed, std::max(30.0, TextWidth(scene.column, "top")));

    const QOTimeInterval now = clock().now();
    scene.outline->expandItem_expandChildren(scene.outline->itemAtRow(0), false);
    EXPECT_EQ(clock().now(), now);
    EXPECT_EQ(scene.column->width(), TextWidth(scene.column, longName));
    scene.outline->collapseItem_collapseChildren(scene.outline->itemAtRow(0), false);
    EXPECT_EQ(scene.column->width(), collapsed);
}

TEST_F(RVOutlineTest, FlatteningIsInPreOrderAndStopsAtLeaves) {
    auto leafWithChildren = Node("leaf", {Node("hidden")}, true);
    struct Case {
        const char* what;
        TQORef<RV_TOutlineViewItem> root;
        std::vector<std::string> expected;
    } cases[] = {
        {"children that are leaves", Node("r", {Node("a", {}, true), Node("b", {}, true)}), {"a", "b"}},
        {"a non-leaf grandchild brings its own children after itself",
         Node("r",
              {Node("a", {Node("a1", {Node("a1x", {}, true)}), Node("a2", {}, true)}), Node("b", {}, true)}),
         {"a", "a1", "a1x", "a2", "b"}},
        {"a non-leaf without children adds only itself",
         Node("r", {Node("empty"), Node("b", {}, true)}),
         {"empty", "b"}},
        {"a leaf's children are not visited", Node("r", {leafWithChildren}), {"leaf"}},
        {"no children", Node("r"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(c.root->flattenedChildren()), c.expected) << c.what;

    auto source = AdoptQORef(static_cast<RV_TOutlineViewDataSource*>(
        (new RV_TOutlineViewDataSource)
            ->initWithContent(QOArray::arrayWithObjects(
                {Node("x", {Node("x1", {}, true)}).get(), Node("y", {}, true).get()}))));
    EXPECT_EQ(Names(source->flattenedContent()), (std::vector<std::string>{"x", "x1", "y"}));
    source->clear();
    EXPECT_EQ(source->flattenedContent()->count(), 0u);
}

TEST_F(RVOutlineTest, ItemCopiesShareTheirChildrenButNotTheList) {
    auto child = Node("child", {}, true);
    auto item = Node("item", {child});
    item->setIsLeaf(true);
    TAutoRef<RV_TOutlineViewItem*> copy(static_cast<RV_TOutlineViewItem*>(item->copy()));
    EXPECT_EQ(copy->qoClass(), RV_TOutlineViewItem::Class());
    EXPECT_TRUE(copy->isLeaf());
    EXPECT_NE(copy->children(), item->children());
    ASSERT_EQ(copy->children()->count(), 1u);
    EXPECT_EQ(copy->children()->objectAtIndex(0), child.get());
    EXPECT_NE(copy->data(), item->data());
}

TEST_F(RVOutlineTest, AnOutlineWithoutColumnsAnswersTheRegularControlSize) {
    auto outline =
        AdoptQORef(static_cast<RV_TOutlineView*>((new RV_TOutlineView)->initWithFrame({{0, 0}, {200, 100}})));
    EXPECT_EQ(outline->controlSize(), kQOControlSizeRegular);
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("a")));
    outline->addTableColumn(column);
    outline->setControlSize(kQOControlSizeSmall);
    EXPECT_EQ(outline->controlSize(), kQOControlSizeSmall);
}

// A view-based outline's delegate: plain cell views, which do not answer the first-click question.
class RVTestOutlineViews : public QOObject, public QOOutlineViewDataSource, public QOOutlineViewDelegate {
    QO_CLASS(RVTestOutlineViews, QOObject)
public:
    QOInteger outlineView_numberOfChildrenOfItem(QOOutlineView*, QOObject* item) override {
        return item ? 0 : 3;
    }
    QOObject* outlineView_child_ofItem(QOOutlineView*, QOInteger index, QOObject*) override {
        return Str("item " + std::to_string(index));
    }
    QOView* outlineView_viewForTableColumn_item(QOOutlineView*, QOTableColumn*, QOObject*) override {
        auto* view = (new QOTableCellView)->initWithFrame({{0, 0}, {100, 17}});
        return static_cast<QOView*>(view->autorelease());
    }
};
QO_DEFINE_CLASS(RVTestOutlineViews, QOObject)
QO_ADOPTS(QOOutlineViewDataSource)
QO_ADOPTS(QOOutlineViewDelegate)
QO_METHOD(outlineView_numberOfChildrenOfItem, "outlineView:numberOfChildrenOfItem:")
QO_METHOD(outlineView_child_ofItem, "outlineView:child:ofItem:")
QO_METHOD(outlineView_viewForTableColumn_item, "outlineView:viewForTableColumn:item:")
QO_END_CLASS

TEST_F(RVOutlineTest, AViewBasedOutlineInAnInactiveWindowAcceptsTheFirstClickOnItsCells) {
    auto window = MakeWindow({{100, 100}, {300, 200}});
    auto other = MakeWindow({{500, 100}, {300, 200}});
    auto outline =
        AdoptQORef(static_cast<RV_TOutlineView*>((new RV_TOutlineView)->initWithFrame({{0, 0}, {300, 200}})));
    auto column = AdoptQORef((new QOTableColumn)->initWithIdentifier(QOSTR("a")));
    outline->addTableColumn(column);
    auto views = rvtabletest::MakeObject<RVTestOutlineViews>();
    outline->setDataSource(views);
    outline->setDelegate(views);
    window->contentView()->addSubview(outline);
    outline->setAcceptsFirstMouse(false);
    outline->reloadData();
    other->makeKeyAndOrderFront(nullptr);
    window->orderFront(nullptr);
    ASSERT_FALSE(window->isKeyWindow());
    ASSERT_TRUE(outline->isViewBased());
    ASSERT_EQ(outline->numberOfRows(), 3);

    const QORect row = outline->rectOfRow(1);
    EXPECT_TRUE(outline->acceptsFirstMouse(MouseDownIn(outline, {20, QORectGetMidY(row)})));
    // Below the rows the outline's own answer holds.
    EXPECT_FALSE(
        outline->acceptsFirstMouse(MouseDownIn(outline, {20, QORectGetMaxY(outline->rectOfRow(2)) + 20})));
}

} // namespace
