// The inline name editor's node and table forms: the text, selection and limit a node's name
// opens with (real files), and the functions that place an editor over a table cell, prepare the
// table and keep the editor on its cell (a plain view-based table in a scroll view whose host
// answers its editor).
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"

#include "Nodes/TRENode.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/Tavin/TViewUtils.h"

#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace rvtabletest;

namespace {

// Logs completion and closing in one list, so their order can be checked along with the committed
// text. Returning true from the opening call lets editing begin; that call is not logged.
class RecordingEditorHost : public QOObject, public TShrinkToFitDelegateProtocol {
    QO_CLASS(RecordingEditorHost, QOObject)
public:
    std::vector<std::string> log;
    bool shrinkToFitTextViewAboutToOpen() override { return true; }
    void shrinkToFitTextViewEditingComplete(QOString* name) override { log.push_back("complete:" + name->utf8()); }
    void shrinkToFitTextViewAboutToClose() override { log.push_back("close"); }
};

// A table that answers its editor, as the table hosts do.
class EditorHostTable : public QOTableView, public TShrinkToFitEditorControllerAccessible {
    QO_CLASS(EditorHostTable, QOTableView)
public:
    // The table owns the editor and hands out a borrowed pointer. It is null until a scene opens
    // an editor, which is how a table without one answers.
    TQORef<RV_TShrinkToFitController> editor;
    QOObject* stfEditorController() const override { return editor.get(); }
};

// Rows of text cells in column "text"; column "plain" shows a view that is no table cell view.
class EditorTableSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(EditorTableSource, QOObject)
public:
    // Copied into a field when its cell is made, so changing it has no effect on existing cells
    // until the table reloads.
    bool selectable = true;
    // Enough rows to scroll ten rows down and leave the edited cell behind.
    QOInteger numberOfRowsInTableView(QOTableView*) override { return 40; }
    QOView* tableView_viewForTableColumn_row(QOTableView*, QOTableColumn* column, QOInteger row) override {
        if (column->identifier()->utf8() == "plain")
            return Autorelease(static_cast<QOView*>((new QOView)->initWithFrame({{0, 0}, {80, 17}})));
        QOTableCellView* cell = static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame({{0, 0}, {200, 17}}));
        // The field is inset within its cell and has its own size, font and alignment, so an
        // editor that took its values from the cell or from defaults would not match.
        QOTextField* field = static_cast<QOTextField*>((new QOTextField)->initWithFrame({{4, 1}, {150, 15}}));
        field->setStringValue(Str("row " + std::to_string(row)));
        field->setSelectable(selectable);
        field->setAlignment(kQOTextAlignmentRight);
        field->setFont(QOFont::systemFontOfSize(15));
        cell->addSubview(field);
        cell->setTextField(field);
        // The cell holds the field as a subview, so the reference from creation is given up here;
        // otherwise each cell made would leak a field.
        field->release();
        return Autorelease(cell);
    }
};

} // namespace

QO_DEFINE_CLASS(RecordingEditorHost, QOObject)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_END_CLASS

QO_DEFINE_CLASS(EditorHostTable, QOTableView)
QO_ADOPTS(TShrinkToFitEditorControllerAccessible)
QO_METHOD(stfEditorController, "stfEditorController")
QO_END_CLASS

QO_DEFINE_CLASS(EditorTableSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_END_CLASS

namespace {

// A key window holding a scrolled table, laid out by the time the constructor returns, so tests
// can ask for cells at once. Column 0 is the one with text fields and column 1 the plain one.
struct EditorTableScene {
    TQORef<QOWindow> window;
    TQORef<QOScrollView> scroll;
    TQORef<EditorHostTable> table;
    TQORef<EditorTableSource> source;
    TQORef<RecordingEditorHost> host;

    EditorTableScene() {
        window = MakeWindow({{100, 100}, {400, 200}});
        scroll = AdoptQORef((new QOScrollView)->initWithFrame({{0, 0}, {400, 200}}));
        window->contentView()->addSubview(scroll);
        table = AdoptQORef(
            static_cast<EditorHostTable*>((new EditorHostTable)->initWithFrame({{0, 0}, {400, 200}})));
        scroll->setDocumentView(table);
        for (const char* id : {"text", "plain"}) {
            TQORef<QOTableColumn> column = AdoptQORef((new QOTableColumn)->initWithIdentifier(Str(id)));
            // The identifier is a C string; wrapping one side in std::string compares the
            // characters, where comparing the pointers would compare addresses.
            column->setWidth(id == std::string("text") ? 200 : 100);
            table->addTableColumn(column);
        }
        source = MakeObject<EditorTableSource>();
        table->setDataSource(source.get());
        table->setDelegate(source.get());
        host = MakeObject<RecordingEditorHost>();
        // The window is shown and pending main-loop work run before layout, so the cell views are
        // there when a test looks up a field.
        window->makeKeyAndOrderFront(nullptr);
        rovantest::DrainMainRunLoop();
        table->layoutSubtreeIfNeeded();
    }
    QOTextField* Field(QOInteger row) const { return TextFieldForColumnAndRow(table, 0, row); }
    // An editor over the text cell of the row, kept by the table's host and open.
    RV_TTableViewShrinkToFitController* Open(QOInteger row) {
        // The editor is stored in the table before it starts, because the lookup at the end finds
        // it through the table. The text goes in before editing begins, with the insertion point
        // after the five letters of "typed". The returned pointer is borrowed from the table.
        table->editor = AdoptQORef(static_cast<RV_TShrinkToFitController*>(
            CreateTableViewSTFController(table, 0, row, host.get(), nullptr)));
        table->editor->setText_selectionRange(TString(Str("typed")), QORange{5, 0});
        table->editor->startEditing(true);
        return STFEditorController(table.get());
    }
};

// Converting between view and screen coordinates can leave small rounding differences, so
// rectangles are compared to within a hundredth of a point.
bool Near(QORect a, QORect b) {
    return std::fabs(a.origin.x - b.origin.x) < 0.01 && std::fabs(a.origin.y - b.origin.y) < 0.01 &&
           std::fabs(a.size.width - b.size.width) < 0.01 && std::fabs(a.size.height - b.size.height) < 0.01;
}

} // namespace

class InlineEditorTableForms : public toolkittest::ToolkitFixture {
protected:
    QOAutoreleasePool fPool;
};

TEST_F(InlineEditorTableForms, ANodesNameOpensSelectedUpToAKnownExtensionWithTheHiddenExtensionCounted) {
    rovantest::TempDir dir;
    // The selection stops before the last extension if it is a known one: 6 letters for "Report",
    // 11 for "Archive.tar". In "Report.old copy" what follows the dot is not a known extension, so
    // all 15 characters are selected. A hidden ".jpeg" is left out of the text but still takes its
    // 5 characters from the limit: 255 - 5 = 250.
    struct Case {
        const char* file;
        bool hideExtension;
        const char* text;
        QORange selection;
        uint64_t limit;
    } cases[] = {
        {"Report.txt", false, "Report.txt", {0, 6}, 255},
        {"Archive.tar.gz", false, "Archive.tar.gz", {0, 11}, 255},
        {"Report.old copy", false, "Report.old copy", {0, 15}, 255},
        {"Photo.jpeg", true, "Photo", {0, 5}, 250},
        {"README", false, "README", {0, 6}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.file(c.file, "x");
        const TRENode node = nodetest::NodeAt(dir.path() / c.file);
        ASSERT_TRUE(node);
        // Hiding the extension has to come before the editor is configured, which takes its text
        // and limit from the node at that moment. Zero means the change succeeded.
        if (c.hideExtension) { ASSERT_EQ(node.SetExtensionHidden(true), 0); }
        TQORef<RV_TShrinkToFitController> editor = MakeObject<RV_TShrinkToFitController>();
        editor->configureForNode(node);
        EXPECT_EQ(editor->nodeForEditing(), node);
        EXPECT_EQ(std::string(editor->initialText().c_str()), c.text);
        EXPECT_EQ(editor->selectionRange().location, c.selection.location);
        EXPECT_EQ(editor->selectionRange().length, c.selection.length);
        EXPECT_EQ(editor->maxUniChars(), c.limit);
    }
    // A node of kind flag 0x200000000000 opens with its whole name selected and the full limit.
    const TRENode whole = nodetest::VirtualNode("a.txt", static_cast<NodeKindFlags>(0x200000000000));
    // Makes sure the node really carries the flag. By the rule for ordinary files "a.txt" would
    // open with one character selected, so the length of 5 below shows that the flag decided.
    ASSERT_TRUE(whole.NodeIsAll(static_cast<NodeKindFlags>(0x200000000000)));
    TQORef<RV_TShrinkToFitController> wholeEditor = MakeObject<RV_TShrinkToFitController>();
    wholeEditor->configureForNode(whole);
    EXPECT_EQ(std::string(wholeEditor->initialText().c_str()), "a.txt");
    EXPECT_EQ(wholeEditor->selectionRange().location, 0u);
    EXPECT_EQ(wholeEditor->selectionRange().length, 5u);
    EXPECT_EQ(wholeEditor->maxUniChars(), 255u);

    TQORef<RV_TShrinkToFitController> none = MakeObject<RV_TShrinkToFitController>();
    EXPECT_FALSE(none->nodeForEditing());
}

TEST_F(InlineEditorTableForms, TheEditorOfACellTakesItsFieldsFrameBaselineFontAndAlignment) {
    EditorTableScene scene;
    QOTextField* field = scene.Field(2);
    ASSERT_TRUE(field);
    EXPECT_FALSE(TextFieldForColumnAndRow(scene.table, 1, 2)) << "a view that is no table cell view";
    EXPECT_FALSE(TextFieldForColumnAndRow(nullptr, 0, 2));

    const TSTFEditorFrameAndBaseline place = MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(scene.table, 0, 2);
    // The field's frame is given in its superview's coordinates, so it is converted from the cell,
    // not from the field. The editor's frame starts one point further right than the field's.
    QORect expected = scene.table->convertRect_fromView(field->frame(), field->superview());
    expected.origin.x += 1;
    EXPECT_TRUE(Near(place.frame, ConvertRectToScreen(scene.table, expected)));
    // The first baseline is measured down from the field's top, so it is converted from the field
    // to the table and then to the screen. Just y is compared; the x of 1 plays no part in the
    // result.
    const double baseline = scene.table->convertPoint_fromView(QOPoint{1, FirstBaselineOffsetFromTop(field)}, field).y;
    EXPECT_NEAR(place.baseline, ConvertPointToScreen(scene.table, QOPoint{1, baseline}).y, 0.01);
    const TSTFEditorFrameAndBaseline plain = MaxSTFEditorGlobalFrameAndBaselineForColumnAndRow(scene.table, 1, 2);
    EXPECT_DOUBLE_EQ(plain.frame.size.width, 0) << "no text field, no frame";

    // The creating function hands over a reference, which is adopted here so that it is released
    // once. The frame and baseline must equal those worked out separately above.
    TQORef<RV_TTableViewShrinkToFitController> editor =
        AdoptQORef(CreateTableViewSTFController(scene.table, 0, 2, scene.host.get(), nullptr));
    EXPECT_EQ(editor->row(), 2u);
    EXPECT_EQ(editor->column(), 0u);
    EXPECT_EQ(editor->parentWindow(), scene.window.get());
    EXPECT_EQ(editor->delegate(), scene.host.get());
    EXPECT_TRUE(Near(editor->maxGlobalFrame(), place.frame));
    EXPECT_DOUBLE_EQ(editor->srcGlobalBaseline(), place.baseline);
    ASSERT_TRUE(editor->font());
    EXPECT_DOUBLE_EQ(editor->font()->pointSize(), 15);
    EXPECT_EQ(editor->alignment(), static_cast<long>(kQOTextAlignmentRight));
    EXPECT_FALSE(editor->isEditing()) << "made, not started";

    // An editor not made for a cell has neither row nor column, a state apart from row 0 and
    // column 0, which are real places.
    TQORef<RV_TTableViewShrinkToFitController> fresh = MakeObject<RV_TTableViewShrinkToFitController>();
    EXPECT_EQ(fresh->row(), RV_TTableViewShrinkToFitController::kNotFound);
    EXPECT_EQ(fresh->column(), RV_TTableViewShrinkToFitController::kNotFound);
}

TEST_F(InlineEditorTableForms, SettingUpACellForEditingNeedsASelectableFieldAndTheFirstResponder) {
    EditorTableScene scene;
    // The arguments here are row and then column, the reverse of the field lookup and the creating
    // function: this is row 3 of the text column. Success also moves first responder to the table,
    // which the next line checks.
    EXPECT_TRUE(SetUpToEditRowAndColumn(scene.table, 3, 0));
    EXPECT_EQ(scene.window->firstResponder(), scene.table.get());
    EXPECT_FALSE(SetUpToEditRowAndColumn(scene.table, 3, 1)) << "no text field there";
    scene.source->selectable = false;
    // The cells on show were built with selectable fields. Reloading and laying out again makes
    // new ones that take the changed setting, so the refusal comes from the field and not from a
    // missing cell.
    scene.table->reloadData();
    scene.table->layoutSubtreeIfNeeded();
    EXPECT_FALSE(SetUpToEditRowAndColumn(scene.table, 3, 0));
    EXPECT_FALSE(SetUpToEditRowAndColumn(nullptr, 3, 0));
}

TEST_F(InlineEditorTableForms, TheEditorFollowsItsCellAndCommitsWhenScrolledOutOfView) {
    EditorTableScene scene;
    EXPECT_FALSE(STFEditorController(scene.table.get())) << "no editor yet";
    ScrollSTFEditorIntoView(scene.table); // nothing to follow

    RV_TTableViewShrinkToFitController* editor = scene.Open(1);
    ASSERT_TRUE(editor && editor->isEditing());
    // The frame over row 1, kept as the starting point for measuring the move below.
    const QORect first = editor->maxGlobalFrame();

    // The host moved the edited item two rows down: the editor follows.
    editor->setRow(3);
    // Setting the row just records the new place; this call is what moves the editor's frame onto
    // that row's cell.
    ScrollSTFEditorIntoView(scene.table);
    ASSERT_TRUE(editor->isEditing());
    // Moving from row 1 to row 3 covers two row heights and two gaps between rows. The absolute
    // value leaves the direction of the screen's y axis out of the check.
    EXPECT_NEAR(std::fabs(editor->maxGlobalFrame().origin.y - first.origin.y), 2 * scene.table->rowHeight() +
                                                                                  2 * scene.table->intercellSpacing().height,
                1.0);

    // An editor whose row is not found is left as it is.
    const QORect held = editor->maxGlobalFrame();
    // The row is cleared before the table scrolls, so the editor has no cell to be measured
    // against. It keeps its frame and stays open, and the host hears nothing.
    editor->setRow(RV_TTableViewShrinkToFitController::kNotFound);
    scene.scroll->contentView()->scrollToPoint(QOPoint{0, 10 * scene.table->rowHeight()});
    ScrollSTFEditorIntoView(scene.table);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(Near(editor->maxGlobalFrame(), held));
    EXPECT_TRUE(scene.host->log.empty());

    // Scrolled out of view: it commits what was typed.
    editor->setRow(3);
    // The table is still scrolled ten row heights down, so giving the editor row 3 again puts its
    // cell above the visible part without further scrolling. The next call then ends the editing.
    ScrollSTFEditorIntoView(scene.table);
    EXPECT_FALSE(editor->isEditing());
    // The host gets the typed text before the notice of closing, and each once.
    EXPECT_EQ(scene.host->log, (std::vector<std::string>{"complete:typed", "close"}));
}
