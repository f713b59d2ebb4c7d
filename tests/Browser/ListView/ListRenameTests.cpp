// Renaming in the list, in a pane over a real temporary folder: the rename command opens the
// editor over the selected item's name; exactly the typed text reaches the controller's
// titleOfNode:didChangeTo:renameOp:, and the file is renamed on disk or, when the name is refused,
// left alone with its real name shown again. The editor follows its row through a re-sort, commits
// when its row scrolls out of view and cancels when its item goes; no name cell keeps its title
// hidden after an edit.
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"
#include "Shared/Tavin/TViewUtils.h"
#include "support/AlertSupport.h"
#include "support/TestSupport.h"
#include "support/TypedNameSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "tests/Browser/WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace containertest;

namespace {

std::u16string U16(const TString& text) {
    const QOString* s = static_cast<KFStringRef>(text);
    std::u16string out;
    if (!s) return out;
    for (size_t i = 0; i < s->length(); ++i)
        out.push_back(s->characterAtIndex(i));
    return out;
}

} // namespace

// The list, recording every name handed to the rename before renaming as the list does.
class RenameRecordingListController : public RV_TListViewController {
    QO_CLASS(RenameRecordingListController, RV_TListViewController)
public:
    std::vector<std::u16string> handedOver;
    void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                          RV_TRenameOperation* renameOp) override {
        handedOver.push_back(U16(name));
        RV_TListViewController::titleOfNode_didChangeTo_renameOp(node, name, renameOp);
    }

protected:
    ~RenameRecordingListController() override = default;
};
QO_DEFINE_CLASS(RenameRecordingListController, RV_TListViewController)
QO_END_CLASS

// A window's container whose every view style is the recording list.
class RenameTestContainer : public RV_TBrowserContainerController {
    QO_CLASS(RenameTestContainer, RV_TBrowserContainerController)
public:
    QOClass* browserClassForViewStyle(TViewStyle) const override { return RenameRecordingListController::Class(); }
    QOClass* iconBrowserClassForTarget() const override { return RenameRecordingListController::Class(); }

protected:
    ~RenameTestContainer() override = default;
};
QO_DEFINE_CLASS(RenameTestContainer, RV_TBrowserContainerController)
QO_END_CLASS

namespace {

TRENodeVector PathTo(const fs::path& path) {
    return TRENodeVector(nodetest::NodeAt(path).GetTargetPath());
}

// One pane on a folder, with the editor's pieces at hand.
struct RenamePane {
    Pane pane;
    explicit RenamePane(const fs::path& folder) : pane(PathTo(folder), nullptr, RenameTestContainer::Class()) {}

    RenameRecordingListController* list() const { return qo_cast<RenameRecordingListController>(pane.list()); }
    RV_TListView* outline() const { return list() ? list()->listView() : nullptr; }
    RV_TTableViewShrinkToFitController* editor() const { return outline() ? outline()->stfController() : nullptr; }
    bool editing() const { return editor() && editor()->isEditing(); }
    RV_TShrinkToFitTextView* box() const { return editor() ? editor()->stfTextView() : nullptr; }
    std::string boxText() const { return box() ? box()->string()->utf8() : "(no box)"; }

    QOInteger RowOf(const TRENode& node) const { return outline()->rowForItem(ListViewItemForNode(node)); }
    RV_TListNameCellView* NameCell(const TRENode& node) const {
        const QOInteger row = RowOf(node);
        return row < 0 ? nullptr : outline()->nameCellViewAtRow(row);
    }
    std::string TitleOf(const TRENode& node) const {
        RV_TListNameCellView* cell = NameCell(node);
        return cell ? cell->nameTextField()->stringValue()->utf8() : "(no cell)";
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (const TRENode& node : pane.Rows())
            names.push_back(node.Name().c_str());
        return names;
    }

    void Select(const TRENodeVector& nodes) const { list()->setSelectedNodes_byExtendingSelection(nodes, false); }
    void Rename() const { list()->cmdRename(nullptr); }

    void Key(char16_t c) const {
        QOWindow* panel = box() ? box()->stfWindow() : nullptr;
        ASSERT_NE(panel, nullptr);
        panel->sendEvent(toolkittest::Key(c, 0, panel));
    }
    // Replaces the whole text by typing: everything selected and deleted, then the new text.
    void Type(const std::u16string& text) const {
        ASSERT_TRUE(box());
        box()->setSelectedRange(QORange{0, box()->string()->length()});
        Key(QODeleteCharacter);
        for (char16_t c : text)
            Key(c);
    }
    void Retype(const std::u16string& text, char16_t ending) const {
        Type(text);
        Key(ending);
    }
    // No name cell of a realised row keeps its title hidden.
    bool NoTitleHidden() const {
        bool none = true;
        outline()->enumerateAvailableBaseCellViewsUsingBlock([&](RV_TListBaseCellView* cell, QOInteger, QOInteger) {
            if (auto* name = qo_cast<RV_TListNameCellView>(cell))
                if (name->nameTextField()->isHidden()) none = false;
        });
        return none;
    }
};

} // namespace

class ListRename : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        fRoot = fs::canonical(fDir.path());
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        fAlerts.reset();
        rovantest::DrainMainRunLoop();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(184));
        RVRovanViewGutsController::finalizeCounted();
    }
    // The folder with these files, shown in a pane and listed.
    std::unique_ptr<RenamePane> Show(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            fDir.file("shown/" + name, "x");
        fDir.dir("shown");
        auto pane = std::make_unique<RenamePane>(fRoot / "shown");
        EXPECT_TRUE(pane->pane.WaitPopulated());
        EXPECT_TRUE(pane->list());
        return pane;
    }
    TRENode Node(const std::string& name) const { return nodetest::NodeAt(fRoot / "shown" / name); }

    rovantest::TempDir fDir;
    fs::path fRoot;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts; // the messages the user is told
};

TEST_F(ListRename, TheCommandOpensTheEditorOverTheNameAndTheTypedNameRenamesTheFile) {
    auto p = Show({"alpha.txt", "mango.txt", "zulu.txt"});
    const TRENode alpha = Node("alpha.txt");
    const ino_t inode = rovantest::InodeOf(fRoot / "shown" / "alpha.txt");
    p->Select({alpha});
    p->Rename();

    ASSERT_TRUE(p->editing());
    EXPECT_EQ(p->list()->nodeBeingEdited(), alpha);
    EXPECT_TRUE(p->list()->isEditing());
    EXPECT_EQ(p->boxText(), "alpha.txt");
    EXPECT_EQ(p->list()->editingSelectionType(), 2) << "the name before its extension is selected";
    // Over the title of that row's name cell, whose own title is hidden meanwhile.
    RV_TListNameCellView* cell = p->NameCell(alpha);
    ASSERT_TRUE(cell);
    EXPECT_EQ(p->list()->originalEditedNameCellView(), cell);
    EXPECT_TRUE(cell->nameTextField()->isHidden());
    const QORect title = ConvertRectToScreen(cell, cell->titleFrame());
    const QORect editorFrame = p->editor()->globalFrame();
    EXPECT_TRUE(QOIntersectsRect(editorFrame, title));
    EXPECT_NEAR(editorFrame.origin.x, title.origin.x, 4.0);

    p->Retype(u"omega report.txt", QOCarriageReturnCharacter);
    EXPECT_EQ(p->list()->handedOver, std::vector<std::u16string>{u"omega report.txt"});
    ASSERT_TRUE(p->pane.SpinUntil([&] { return !fs::exists(fRoot / "shown" / "alpha.txt"); }, 30.0));
    ASSERT_TRUE(fs::exists(fRoot / "shown" / "omega report.txt"));
    EXPECT_EQ(rovantest::InodeOf(fRoot / "shown" / "omega report.txt"), inode);
    EXPECT_EQ(fAlerts->Count(), 0u);

    // Its row moves to its sorted place, the editor closed and every title showing.
    EXPECT_TRUE(p->pane.SpinUntil([&] {
        return p->RowNames() == std::vector<std::string>{"mango.txt", "omega report.txt", "zulu.txt"};
    })) << ::testing::PrintToString(p->RowNames());
    EXPECT_FALSE(p->editor());
    EXPECT_FALSE(p->list()->isEditing());
    EXPECT_FALSE(p->list()->nodeBeingEdited());
    EXPECT_FALSE(p->list()->originalEditedNameCellView());
    EXPECT_EQ(p->TitleOf(alpha), "omega report.txt");
    EXPECT_TRUE(p->NoTitleHidden());
}

// A name typed with accents, composed or decomposed, names the file in composed form (its bytes
// the UTF-8 of normalization form C): one file for one name, whichever way it was typed.
TEST_F(ListRename, ATypedAccentedNameIsStoredComposed) {
    auto p = Show({"alpha.txt", "mango.txt", "zulu.txt"});
    const char* const items[] = {"alpha.txt", "zulu.txt"};
    static_assert(std::size(items) == std::size(rovantest::kTypedAccentedNames));
    std::set<std::string> listing{"mango.txt"};
    for (size_t i = 0; i < std::size(items); ++i) {
        const char* item = items[i];
        const rovantest::TypedAccentedName& name = rovantest::kTypedAccentedNames[i];
        SCOPED_TRACE(item);
        p->Select({Node(item)});
        p->Rename();
        ASSERT_TRUE(p->editing());
        p->Retype(std::u16string(name.typed), QOCarriageReturnCharacter);
        ASSERT_TRUE(p->pane.SpinUntil([&] { return !fs::exists(fRoot / "shown" / item); }, 30.0));
        EXPECT_TRUE(fs::exists(fRoot / "shown" / name.stored));
        listing.insert(name.stored);
    }
    EXPECT_EQ(rovantest::FolderListing(fRoot / "shown"), listing);
    EXPECT_EQ(fAlerts->Count(), 0u);
}

// A name pasted into the editor is one line: its line break becomes a space, a tab too, and a
// NUL stays out; the file takes the name with its extension kept.
TEST_F(ListRename, APastedNameWithALineBreakRenamesToOneLine) {
    auto p = Show({"alpha.txt", "zulu.txt"});
    p->Select({Node("alpha.txt")});
    p->Rename();
    ASSERT_TRUE(p->editing());
    ASSERT_EQ(p->boxText(), "alpha.txt");
    const std::u16string pasted{u't', u'w', u'o', u'\n', u'l', u'i', u'n', u'e', u's', 0, u'\t', u'!'};
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(
        QOString::stringWithCharacters(pasted.data(), pasted.size()), QOPasteboardTypeString);
    QOWindow* panel = p->box()->stfWindow();
    ASSERT_TRUE(panel->isKeyWindow());
    QOApp->sendEvent(toolkittest::Key(u'v', QOEventModifierFlagCommand, panel));
    EXPECT_EQ(p->boxText(), "two lines !.txt");
    QOApp->sendEvent(toolkittest::Key(QOCarriageReturnCharacter, 0, panel));
    EXPECT_EQ(p->list()->handedOver, std::vector<std::u16string>{u"two lines !.txt"});
    EXPECT_TRUE(p->pane.SpinUntil([&] { return fs::exists(fRoot / "shown" / "two lines !.txt"); }));
    EXPECT_FALSE(fs::exists(fRoot / "shown" / "alpha.txt"));
}

TEST_F(ListRename, TheEditorLiesOverTheTitleInBothDirections) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        QOSetApplicationUserInterfaceLayoutDirection(rightToLeft ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                 : QOUserInterfaceLayoutDirectionLeftToRight);
        {
            auto p = Show({"a.txt", "mid.txt", "z.txt"});
            const TRENode mid = Node("mid.txt");
            p->Select({mid});
            p->Rename();
            ASSERT_TRUE(p->editing());
            RV_TListNameCellView* cell = p->NameCell(mid);
            ASSERT_TRUE(cell);
            const QORect title = ConvertRectToScreen(cell, cell->titleFrame());
            // The largest frame the editor may take spans the title, one point past its leading
            // edge in the left-to-right form; where in it the box sits is the box's own rule.
            const QORect max = p->editor()->maxGlobalFrame();
            EXPECT_LE(max.origin.x, title.origin.x + 1);
            EXPECT_GE(QORectGetMaxX(max), QORectGetMaxX(title));
            EXPECT_NEAR(max.origin.y, title.origin.y, 1.0);
            if (!rightToLeft) { EXPECT_NEAR(p->editor()->globalFrame().origin.x, title.origin.x + 1, 1.0); }
            EXPECT_EQ(p->editor()->alignment(), static_cast<long>(cell->titleAlignment()));
            EXPECT_GT(p->editor()->srcGlobalBaseline(), title.origin.y);
            EXPECT_LT(p->editor()->srcGlobalBaseline(), QORectGetMaxY(title));
            p->list()->stopEditing(true);
            EXPECT_FALSE(p->editor());
            EXPECT_TRUE(p->NoTitleHidden());
        }
        fs::remove_all(fRoot / "shown");
    }
    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
}

TEST_F(ListRename, RefusedNamesRenameNothingAndTheRowShowsTheRealNameAgain) {
    auto p = Show({"item.txt", "sibling.txt"});
    const TRENode item = Node("item.txt");
    const ino_t inode = rovantest::InodeOf(fRoot / "shown" / "item.txt");
    const ino_t siblingInode = rovantest::InodeOf(fRoot / "shown" / "sibling.txt");
    struct Case {
        const char* what;
        std::u16string name;
    } cases[] = {
        {"a slash", u"a/b"},
        {"two dots", u".."},
        {"256 UTF-8 bytes", std::u16string(254, u'x') + u"\u00e9"},
        {"an existing sibling's name", u"sibling.txt"},
    };
    size_t handed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fAlerts->Clear();
        p->Select({item});
        p->Rename();
        ASSERT_TRUE(p->editing());
        p->Retype(c.name, QOCarriageReturnCharacter);
        ASSERT_EQ(p->list()->handedOver.size(), ++handed);
        EXPECT_EQ(p->list()->handedOver.back(), c.name) << "exactly what was typed";
        // (The file system refuses an existing name on the rename's own thread.)
        EXPECT_TRUE(p->pane.SpinUntil([&] { return fAlerts->Count() >= 1; }, 30.0));
        EXPECT_EQ(fAlerts->Count(), 1u) << "the refusal is reported";
        EXPECT_TRUE(fs::exists(fRoot / "shown" / "item.txt"));
        EXPECT_EQ(rovantest::InodeOf(fRoot / "shown" / "item.txt"), inode);
        EXPECT_EQ(rovantest::InodeOf(fRoot / "shown" / "sibling.txt"), siblingInode) << "the sibling is kept";
        EXPECT_FALSE(fs::exists(fRoot / "a"));
        // The cell showed the typed text at the commit; the refusal's 'pnam' change brings the
        // real name back.
        EXPECT_TRUE(p->pane.SpinUntil([&] { return p->TitleOf(item) == "item.txt"; }, 30.0)) << p->TitleOf(item);
        EXPECT_FALSE(p->editor());
        EXPECT_TRUE(p->NoTitleHidden());
    }
    EXPECT_EQ(p->RowNames(), (std::vector<std::string>{"item.txt", "sibling.txt"}));
    std::vector<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(fRoot / "shown"))
        onDisk.push_back(entry.path().filename().string());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, (std::vector<std::string>{"item.txt", "sibling.txt"}));
}

TEST_F(ListRename, NothingIsHandedOverForTwoItemsEscapeOrAnEmptyName) {
    auto p = Show({"one.txt", "two.txt"});
    const TRENode one = Node("one.txt"), two = Node("two.txt");

    p->Select({one, two});
    p->Rename();
    EXPECT_FALSE(p->editor()) << "two selected items open no editor";
    p->list()->startEditingSelectedRow();
    EXPECT_FALSE(p->editor());

    struct Case {
        const char* what;
        std::u16string typed;
        char16_t ending;
    } cases[] = {
        {"Escape", u"three.txt", QOEscapeCharacter},
        {"an empty name", u"", QOCarriageReturnCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p->Select({one});
        TQORef<RV_TRenameOperation> op = AdoptQORef((new RV_TRenameOperation)->init());
        ASSERT_TRUE(p->list()->startEditingWithNode_renameOp(one, op.get()));
        ASSERT_TRUE(p->editing());
        EXPECT_EQ(p->outline()->selectedRowIndexes()->count(), 1u);
        p->Retype(c.typed, c.ending);
        EXPECT_TRUE(p->list()->handedOver.empty());
        EXPECT_EQ(op->_cancelCount(), 1);
        EXPECT_FALSE(p->editor());
        EXPECT_FALSE(p->list()->nodeBeingEdited());
        EXPECT_EQ(p->TitleOf(one), "one.txt");
        EXPECT_TRUE(p->NoTitleHidden());
    }
    EXPECT_TRUE(fs::exists(fRoot / "shown" / "one.txt"));
    EXPECT_EQ(p->RowNames(), (std::vector<std::string>{"one.txt", "two.txt"}));
}

TEST_F(ListRename, OnlyTheNameColumnOfARenamableItemIsEditable) {
    auto p = Show({"doc.txt"});
    const TRENode doc = Node("doc.txt");
    RV_TListView* outline = p->outline();
    QOObject* item = ListViewItemForNode(doc);
    QOTableColumn* name = outline->listTableColumnWithColumnProperty('dnam');
    QOTableColumn* kind = outline->listTableColumnWithColumnProperty('kipl');
    QOTableColumn* date = outline->listTableColumnWithColumnProperty('modd');
    ASSERT_TRUE(name && kind && date);
    EXPECT_TRUE(p->list()->outlineView_shouldEditTableColumn_item(outline, name, item));
    EXPECT_FALSE(p->list()->outlineView_shouldEditTableColumn_item(outline, kind, item));
    EXPECT_FALSE(p->list()->outlineView_shouldEditTableColumn_item(outline, date, item));
    EXPECT_FALSE(p->list()->outlineView_shouldEditTableColumn_item(outline, name, nullptr));
    // A node the list does not show has no row: nothing opens.
    fDir.file("elsewhere.txt", "x");
    EXPECT_FALSE(p->list()->startEditingWithNode_renameOp(nodetest::NodeAt(fRoot / "elsewhere.txt"), nullptr));
    EXPECT_FALSE(p->editor());
}

TEST_F(ListRename, TheEditorFollowsItsRowThroughAReSort) {
    auto p = Show({"a.txt", "b.txt", "c.txt", "d.txt"});
    const TRENode b = Node("b.txt");
    p->Select({b});
    p->Rename();
    ASSERT_TRUE(p->editing());
    const QOInteger before = p->RowOf(b);
    RV_TListNameCellView* firstCell = p->NameCell(b);
    const QORect frameBefore = p->editor()->maxGlobalFrame();
    EXPECT_EQ(p->editor()->row(), static_cast<uint64_t>(before));
    p->Key(u'X');

    // A click on the sort column's title inverts the order: b moves from second to third.
    p->list()->outlineView_didClickTableColumn(p->outline(), p->outline()->listTableColumnWithColumnProperty('dnam'));
    ASSERT_TRUE(p->pane.SpinUntil(
        [&] { return p->RowNames() == std::vector<std::string>{"d.txt", "c.txt", "b.txt", "a.txt"}; }))
        << ::testing::PrintToString(p->RowNames());
    const QOInteger after = p->RowOf(b);
    ASSERT_NE(after, before);
    ASSERT_TRUE(p->pane.SpinUntil([&] { return p->editor() && p->editor()->row() == static_cast<uint64_t>(after); }));
    EXPECT_TRUE(p->editing()) << "still open, with what was typed";
    EXPECT_EQ(p->boxText(), "X.txt");
    const double moved = p->editor()->maxGlobalFrame().origin.y - frameBefore.origin.y;
    EXPECT_NEAR(std::fabs(moved), std::fabs(double(after - before)) * p->outline()->rowHeight(), 2.0);
    // The title under the editor is the one of the row's current cell; any other cell shows its own.
    RV_TListNameCellView* nowCell = p->NameCell(b);
    EXPECT_EQ(p->list()->originalEditedNameCellView(), nowCell);
    EXPECT_TRUE(nowCell->nameTextField()->isHidden());
    if (firstCell != nowCell) { EXPECT_FALSE(firstCell->nameTextField()->isHidden()); }
    EXPECT_TRUE(p->list()->handedOver.empty());
}

TEST_F(ListRename, ScrollingTheRowOutOfViewCommitsTheTypedText) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%02d.txt", i);
        names.push_back(name);
    }
    auto p = Show(names);
    const TRENode target = Node("file02.txt");
    p->Select({target});
    p->Rename();
    ASSERT_TRUE(p->editing());
    p->Type(u"kept");
    ASSERT_EQ(p->boxText(), "kept");

    QOClipView* clip = p->outline()->enclosingScrollView()->contentView();
    clip->scrollToPoint(QOPoint{0, clip->bounds().origin.y + 20 * p->outline()->rowHeight()});
    EXPECT_TRUE(p->pane.SpinUntil([&] { return !p->editor(); }));
    EXPECT_EQ(p->list()->handedOver, std::vector<std::u16string>{u"kept"});
    // The known extension left out of the display name is kept (and hidden).
    EXPECT_TRUE(p->pane.SpinUntil([&] { return fs::exists(fRoot / "shown" / "kept.txt"); }));
    EXPECT_FALSE(p->list()->isEditing());
}

TEST_F(ListRename, TheRowPassingUnderTheHeaderRowCommitsTheTypedText) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%02d.txt", i);
        names.push_back(name);
    }
    auto p = Show(names);
    const TRENode target = Node("file01.txt");
    p->Select({target});
    p->Rename();
    ASSERT_TRUE(p->editing());
    p->Type(u"under");
    QOTableRowView* header = p->list()->headerRowView();
    ASSERT_TRUE(header);

    // A little more than one row: the edited row's top slides under the floating header row,
    // while the editor is still wholly inside the visible area.
    QOClipView* clip = p->outline()->enclosingScrollView()->contentView();
    clip->scrollToPoint(QOPoint{0, clip->bounds().origin.y + p->outline()->rowHeight() + 8});
    EXPECT_TRUE(p->pane.SpinUntil([&] { return !p->editor(); }, 30.0));
    EXPECT_EQ(p->list()->handedOver, std::vector<std::u16string>{u"under"});
    // The known extension left out of the display name is kept (and hidden).
    EXPECT_TRUE(p->pane.SpinUntil([&] { return fs::exists(fRoot / "shown" / "under.txt"); }));
}

TEST_F(ListRename, AnItemThatGoesAwayCancelsAndNoReusedCellLacksItsName) {
    auto p = Show({"keep.txt", "lose.txt", "more.txt"});
    const TRENode lose = Node("lose.txt");
    p->Select({lose});
    TQORef<RV_TRenameOperation> op = AdoptQORef((new RV_TRenameOperation)->init());
    ASSERT_TRUE(p->list()->startEditingWithNode_renameOp(lose, op.get()));
    ASSERT_TRUE(p->editing());
    TQORef<RV_TListNameCellView> remembered = p->list()->originalEditedNameCellView();
    ASSERT_TRUE(remembered);
    EXPECT_TRUE(remembered->nameTextField()->isHidden());
    p->Key(u'Q');

    fs::remove(fRoot / "shown" / "lose.txt");
    ASSERT_TRUE(p->pane.SpinUntil([&] { return p->RowNames() == std::vector<std::string>{"keep.txt", "more.txt"}; }));
    EXPECT_TRUE(p->pane.SpinUntil([&] { return !p->editor(); }));
    EXPECT_TRUE(p->list()->handedOver.empty()) << "cancelled, not committed";
    EXPECT_EQ(op->_cancelCount(), 1);
    EXPECT_FALSE(p->list()->nodeBeingEdited());
    EXPECT_FALSE(p->list()->isEditing());
    // The item had no row at the close: its cell still shows its title again, and when the
    // outline reuses it for another row, that row's name shows.
    EXPECT_FALSE(remembered->nameTextField()->isHidden());
    fDir.file("shown/new.txt", "x");
    ASSERT_TRUE(p->pane.SpinUntil([&] { return p->RowNames().size() == 3; }));
    EXPECT_TRUE(p->NoTitleHidden());
    EXPECT_EQ(p->TitleOf(Node("new.txt")), "new.txt");
}

TEST_F(ListRename, ARefilledNameCellShowsItsTitle) {
    auto p = Show({"one.txt", "two.txt"});
    // As an editor that closed without reaching its cell would leave it.
    RV_TListNameCellView* cell = p->NameCell(Node("one.txt"));
    ASSERT_TRUE(cell);
    cell->setTitleHidden(true);
    p->outline()->reloadData();
    p->pane.SpinUntil([] { return true; });
    EXPECT_TRUE(p->NoTitleHidden());
    EXPECT_EQ(p->TitleOf(Node("one.txt")), "one.txt");
}

namespace {

// Root renames anywhere: the read-only folder is shown to another user, in a child.
void ReadOnlyParentInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-readonly-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path folder = fs::path(dir) / "locked";
    mkdir(folder.c_str(), 0700);
    FILE* f = fopen((folder / "fixed.txt").c_str(), "w");
    if (f) fclose(f);
    chmod(folder.c_str(), 0500);
    int failures = 0;
    {
        QOAutoreleasePool pool;
        toolkittest::ResetApplication();
        RVRovanViewGutsController::initializeCounted();
        RV_TUserDefaults::setFourCharCode_forRegID('Nlsv', UDefaults::RegistryID(184));
        RenamePane p(folder);
        // Each failed check is named on stderr; the child's status counts them.
        auto check = [&](bool ok, const char* what) {
            if (ok) return;
            ++failures;
            std::fprintf(stderr, "read-only parent: %s\n", what);
        };
        check(p.pane.WaitPopulated(), "the folder is listed");
        const TRENode fixed = nodetest::NodeAt(folder / "fixed.txt");
        check(!fixed.CanRename(), "the item cannot be renamed");
        p.Select({fixed});
        check(p.list()->selectedNodesCount() == 1, "the item is selected");
        p.Rename();
        check(!p.editor(), "the rename command opens no editor");
        p.list()->startEditingWithNode_renameOp(fixed, nullptr);
        check(!p.editing(), "editing the node directly is refused");
        check(p.list()->handedOver.empty() && fs::exists(folder / "fixed.txt"), "nothing is handed over or renamed");
        check(p.NoTitleHidden() && !p.list()->isEditing(), "every title shows and the list is not editing");
        p.pane.Close();
        RVRovanViewGutsController::finalizeCounted();
    }
    chmod(folder.c_str(), 0700);
    fs::remove_all(dir);
    _exit(failures == 0 ? 0 : 1);
}

} // namespace

// Not on the fixture: the child starts from a process that has made no node and no window (CTest
// runs each test in a process of its own; a child forked after other tests lacks their threads).
TEST(ListRenameChild, AnItemThatCannotBeRenamedOpensNoEditor) {
    const int status = rovantest::RunInChild(ReadOnlyParentInChild);
    if (status == 77) GTEST_SKIP() << "no user to drop to";
    EXPECT_EQ(status, 0);
}
