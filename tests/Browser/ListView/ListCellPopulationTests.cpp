// What the list's cells show: the cell class of each column, each column's text for real items,
// the name cell's title and subtitle, the badges and progress of the name, status and size cells,
// the invitation status fetch (late, reused and hung fetches), icon and text size during the
// set-up, and the name cells' master layout guide.
#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TKindFormatter.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/ListView/RV_TNimbraStatusCellView.h"
#include "Cloud/CloudLibraryBinding.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Operations/TNodeOperations.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "Tags/RV_TTagInfo.h"
#include "support/OperationRequestSupport.h"
#include "support/ListViewTestSupport.h"
#include "tests/Browser/BrowserViewControllerTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace bvctest;

namespace {

// A null string and an empty one both come out as empty text, so comparisons with "" cannot tell a
// missing text from an empty one.
std::string Utf8(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}
std::string Utf8(const TString& string) {
    return Utf8(string.StringRef());
}

TQORef<RV_TListTableColumn> Column(TSortBy key) {
    return AdoptQORef((new RV_TListTableColumn)->initWithIdentifier(SortByToIdentifier(key, 'dnam')));
}

template <class Cell> TQORef<Cell> MakeCell(TSortBy key, double width = 200) {
    TQORef<Cell> cell =
        AdoptQORef(static_cast<Cell*>((new Cell)->initWithFrame(QORect{{0, 0}, {width, 20}})));
    // The fill calls are handed a cell and a node but no column, so the key has to be on the cell
    // before updateCellView_node can choose what to show.
    cell->setMainProperty(key);
    return cell;
}

// The texts a field chooses from: its best-fit string set, or the one text it was given alone.
std::set<std::string> StringSetOf(RV_TTextField* field) {
    std::set<std::string> texts;
    if (!field) return texts;
    const RV_TBestFitStringSelector* selector = field->bestFitStringSelector();
    QOSet* strings = selector ? selector->AttributedStringSet() : nullptr;
    // The set stays null when the field has no selector or the selector has no string set. The
    // later fallback to the plain text depends on that null: a set that exists but is empty gives
    // an empty result, even if the field holds a text.
    QOArray* all = strings ? strings->allObjects() : nullptr;
    for (QOUInteger i = 0; all && i < all->count(); ++i)
        if (auto* text = qo_cast<QOAttributedString>(all->objectAtIndex(i)))
            texts.insert(Utf8(text->string()));
    if (!all && field->stringValue() && field->stringValue()->length() != 0)
        texts.insert(Utf8(field->stringValue()));
    return texts;
}
std::set<std::string> TitleStrings(RV_TListBaseCellView* cell) {
    return StringSetOf(cell->titleTextField());
}
std::set<std::string> SubtitleStrings(RV_TListNameCellView* cell) {
    RV_TListNameSubtitleTextField* field = cell->subtitleTextField();
    // A subtitle field that is hidden or taken out of its superview may still hold old texts. It
    // is counted as having none, because the tests ask what the user can see.
    return field && !field->isHidden() && field->superview() ? StringSetOf(field) : std::set<std::string>();
}

std::string TitleOf(RV_TListBaseCellView* cell) {
    // This is the one text the field holds now, while TitleStrings gives the candidates it can
    // choose from. The title field must exist; there is no null check.
    return Utf8(cell->titleTextField()->stringValue());
}

// A name cell that keeps what the badge setter was handed, so a test can press the badge.
class RecordingNameCell : public RV_TListNameCellView {
    QO_CLASS(RecordingNameCell, RV_TListNameCellView)
public:
    void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                             rstd::unique_function<void()> clickHandler) override {
        fState = state;
        fToolTip = toolTip;
        // Whether there is a handler has to be noted before the move on the next line, since a
        // moved-from function may or may not still test as set.
        fHasHandler = static_cast<bool>(clickHandler);
        fHandler = std::move(clickHandler);
        ++fBadgeCalls;
        // The base class still gets the state and the tooltip, so the cell is filled as usual, but
        // with an empty handler. The real one stays in fHandler, where Click can run it without a
        // mouse event.
        RV_TListNameCellView::setNimbraBadge_toolTip_clickHandler(state, toolTip,
                                                                  rstd::unique_function<void()>());
    }
    void Click() {
        if (fHandler) fHandler();
    }
    // The value -1 means the setter has not been called yet. A test that expects state 0 therefore
    // also proves that the fill reached the setter.
    TQuillfaneBadge fState = -1;
    TString fToolTip;
    bool fHasHandler = false;
    int fBadgeCalls = 0;
    rstd::unique_function<void()> fHandler;
};

QO_DEFINE_CLASS(RecordingNameCell, RV_TListNameCellView)
QO_END_CLASS

// A list controller over a temporary folder whose view is not loaded: cells are made and fed
// directly. The fonts come from a text size set during the initial configuration, as the set-up
// does.
class ListCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        // Resolves symbolic links in the temporary path, so the folder node is made from the real
        // path.
        fRoot = fs::canonical(fDir.path());
        fFolder = nodetest::NodeAt(fRoot);
        // The text has 11 bytes; the size test relies on that number.
        fFile = nodetest::NodeAt(fDir.file("notes.txt", "hello world"));
        fEmpty = nodetest::NodeAt(fDir.file("empty.txt", ""));
        fSub = nodetest::NodeAt(fDir.dir("Sub"));
        fContainer = MakeContainer(fFolder);
        auto* made = new RV_TListViewController;
        fController = AdoptQORef(static_cast<RV_TListViewController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({fFolder}, nullptr,
                                                                                fContainer.get())));
        Configure([&] { fController->setTextSize(12); });
        // Requests are recorded for the whole process. Clearing them last also drops whatever the
        // set-up caused, so a test can expect exactly one request after one click.
        rovantest::ClearRecordedRequests();
    }
    void TearDown() override {
        // The controller is told to tear down while it and its container are still held; the
        // members are released only after TearDown. The counted finalize comes last and pairs with
        // the counted initialize at the top of SetUp.
        fController->aboutToTearDown();
        RVRovanViewGutsController::finalizeCounted();
    }

    // Runs `what` as part of the initial configuration.
    void Configure(const std::function<void()>& what) {
        const bool before = fController->isInitialConfigInProgress();
        // Naming the base class calls its version directly, without virtual dispatch, so only the
        // flag changes and no override further down runs. The earlier value is put back afterwards
        // instead of a plain false, which lets calls be nested.
        fController->RV_TBrowserViewController::setInitialConfigInProgress(true);
        what();
        fController->RV_TBrowserViewController::setInitialConfigInProgress(before);
    }

    // The pool is declared first and so destroyed last: the controller, the container, the nodes
    // and the temporary folder all go before it drains.
    QOAutoreleasePool fPool;
    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder, fFile, fEmpty, fSub;
    TQORef<TestContainer> fContainer;
    TQORef<RV_TListViewController> fController;
};

// -- Cells by column.

TEST_F(ListCellsTest, EachColumnGetsItsCellClassWithTheColumnsIdentifierAndKey) {
    struct Case {
        TSortBy key;
        const QOClass* cls;
    };
    // Three keys have a cell class of their own and the others share the plain list cell.
    const Case cases[] = {
        {'dnam', RV_TListNameCellView::Class()},     {'logs', RV_TListSizeCellView::Class()},
        {'ubqt', RV_TNimbraStatusCellView::Class()}, {'modd', RV_TListCellView::Class()},
        {'ascd', RV_TListCellView::Class()},         {'kipl', RV_TListCellView::Class()},
        {'ftat', RV_TListCellView::Class()},         {'sinv', RV_TListCellView::Class()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(SortByToIdentifier(c.key, 'dnam')));
        TQORef<RV_TListTableColumn> column = Column(c.key);
        // The outline view is null, so there is no view to reuse and the controller has to make
        // each cell itself.
        QOView* view =
            fController->outlineView_viewForTableColumn_item(nullptr, column.get(), fFile.GetRVNode());
        auto* cell = qo_cast<RV_TListBaseCellView>(view);
        ASSERT_NE(cell, nullptr);
        // The cast above also accepts subclasses. Comparing the class itself makes sure that, for
        // instance, a plain column does not get a size cell.
        EXPECT_EQ(cell->qoClass(), c.cls);
        EXPECT_EQ(cell->mainProperty(), c.key);
        EXPECT_TRUE(cell->identifier()->isEqual(column->identifier()));
        EXPECT_DOUBLE_EQ(cell->frame().size.width, column->width());
    }
}

TEST_F(ListCellsTest, HiddenColumnsAndTheHeaderRowOfAnUngroupedListGetNoCell) {
    TQORef<RV_TListTableColumn> column = Column('kipl');
    column->setHidden(true);
    EXPECT_EQ(fController->outlineView_viewForTableColumn_item(nullptr, column.get(), fFile.GetRVNode()),
              nullptr);
    // This column is null instead of hidden, and the file is an ordinary item: asking without a
    // column gives no view in this list.
    EXPECT_EQ(fController->outlineView_viewForTableColumn_item(nullptr, nullptr, fFile.GetRVNode()), nullptr);

    // The header row's item (the nil node before the set-up made one) has no cells either.
    TQORef<RV_TListTableColumn> name = Column('dnam');
    const TRENode header = fController->fakeHeaderRowNode();
    EXPECT_EQ(fController->outlineView_viewForTableColumn_item(nullptr, name.get(), header.GetRVNode()),
              nullptr);
}

// -- What each column shows.

TEST_F(ListCellsTest, DateColumnsShowTheItemsDatesThroughTheSharedSelector) {
    // Two formatters, so that the fields keep the shared selector itself.
    QODictionary* attributes =
        QODictionary::dictionaryWithPairs({{QOFontAttributeName, fController->cellViewFont()}});
    // The two formatters are size formatters, although the columns show dates. That does no harm
    // here, because the test looks at the date object in the field and at which selector it holds,
    // not at the text written.
    fController->dateFormatterSelector()->SetFormattersAndAttributes(
        {{TQORef<QOObject>(RV_TFileSizeAsKBFormatter::sharedFormatter()), TQORef<QODictionary>(attributes)},
         {TQORef<QOObject>(RV_TMiniFileSizeFormatter::sharedFormatter()), TQORef<QODictionary>(attributes)}});
    const TSortBy keys[] = {'modd', 'ascd', 'ludt', 'pAdd'};
    for (TSortBy key : keys) {
        SCOPED_TRACE(key);
        TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>(key);
        fController->updateCellView_node(cell.get(), fFile);
        // The expected value is read from the node by a separate accessor for each key, so a
        // column that showed another date of the same item would be caught wherever the two dates
        // differ.
        const UTCDateTime utc = key == 'modd'   ? fFile.GetModificationDate()
                                : key == 'ascd' ? fFile.GetCreationDate()
                                : key == 'ludt' ? fFile.GetLastUsedDate()
                                                : fFile.GetDateAdded();
        auto* date = qo_cast<QODate>(cell->titleTextField()->objectValue());
        ASSERT_NE(date, nullptr);
        EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), DateWithUTCDateTime(utc).AsAbsoluteTime());
        // The pointers are compared: the field must hold the controller's own selector and not a
        // copy, so all the date cells choose their format from the same object.
        EXPECT_EQ(cell->titleTextField()->bestFitFormatterSelector(), fController->dateFormatterSelector());
        EXPECT_EQ(cell->titleFont(), fController->cellViewFont());
    }
}

TEST_F(ListCellsTest, SizeCellsGetTheLogicalSizeOrMinusOneWhenNoSizeIsShown) {
    struct Case {
        const char* what;
        TRENode node;
        int64_t size;
    };
    // An empty file and a folder must stay distinct: 0 is a real size, while -1 says that there is
    // none to show. The 11 is the length of the text written in SetUp.
    const Case cases[] = {
        {"file", fFile, 11},
        {"zero-byte file", fEmpty, 0},
        {"folder without folder sizes", fSub, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQORef<RV_TListSizeCellView> cell = MakeCell<RV_TListSizeCellView>('logs');
        fController->updateCellView_node(cell.get(), c.node);
        // A cell without a size still holds a number object, the -1, and not null.
        ASSERT_NE(cell->nodeSize(), nullptr);
        EXPECT_EQ(cell->nodeSize()->longLongValue(), c.size);
        EXPECT_EQ(cell->titleFont(), fController->monospacedDigitsCellViewFont());
    }
}

TEST_F(ListCellsTest, KindCellsGetTheKindFormattersVariantsOfTheKindText) {
    const TRENode png = nodetest::NodeAt(fDir.file("picture.png", "\x89PNG\r\n\x1a\n"));
    for (const TRENode& node : {png, fSub, fFile}) {
        TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>('kipl');
        fController->updateCellView_node(cell.get(), node);
        const TString kind = node.PropertyAsString('kipl').value_or(TString());
        SCOPED_TRACE(Utf8(kind));
        std::set<std::string> expected;
        // The expectation is computed from the node's own kind text, whatever the system calls
        // these items. What is checked is that the cell offers the same set of wordings as the
        // shared formatter gives for that text.
        for (const TString& text : RV_TKindFormatter::sharedFormatter()->kindStringSetForFullKindString(kind))
            expected.insert(Utf8(text));
        EXPECT_EQ(TitleStrings(cell.get()), expected);
        // The full wording must be among the candidates, or a wide column could not show it. An
        // item without a kind text is let through.
        EXPECT_TRUE(expected.count(Utf8(kind)) == 1 || kind.Length() == 0);
    }
}

TEST_F(ListCellsTest, TextColumnsShowTagsCommentsVersionAndTheNoValueTextOfMetadata) {
    struct Case {
        TSortBy key;
        std::string expected;
    };
    const Case cases[] = {
        {'ftat', ""},           // no tags: the empty list
        {'cmmt', ""},           // no comment
        {'shvr', ""},           // no version
        {'sinv', "Not shared"}, // not shared: at once, no fetch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>(c.key);
        fController->updateCellView_node(cell.get(), fFile);
        // The title is read straight after the fill, without running the main loop. "Not shared"
        // can be there already only because an item that is not shared is answered directly.
        EXPECT_EQ(TitleOf(cell.get()), c.expected);
    }

    // A metadata column: the attribute is the cell's identifier; no value here shows the
    // no-value text, a numeric attribute right-aligned, a text one natural.
    struct Metadata {
        const char* attribute;
        QOTextAlignment alignment;
    };
    const Metadata columns[] = {{"kMDItemPixelHeight", kQOTextAlignmentRight},
                                {"kMDItemTitle", kQOTextAlignmentNatural}};
    for (const Metadata& m : columns) {
        SCOPED_TRACE(m.attribute);
        QOString* attribute = QOString::stringWithUTF8String(m.attribute);
        TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>(IdentifierToSortBy(attribute, 'none'));
        // MakeCell sets only the key. The metadata attribute itself is read from the cell's
        // identifier, so it has to be set before the fill.
        cell->setIdentifier(attribute);
        // Centred is neither of the two expected alignments, so both rows pass only if the fill
        // really sets the alignment.
        cell->titleTextField()->setAlignment(kQOTextAlignmentCenter);
        fController->updateCellView_node(cell.get(), fFile);
        EXPECT_EQ(TitleOf(cell.get()), Utf8(NoValueString()));
        EXPECT_EQ(cell->titleTextField()->alignment(), m.alignment);
        EXPECT_FALSE(cell->titleTextField()->hasBestFitFormatterSelector());
    }
}

TEST_F(ListCellsTest, TagsShowAsNamesInTheirOrderAndAsUpToThreeColoursInTheNameCell) {
    const TRENode tagged = nodetest::NodeAt(fDir.file("tagged.txt", "x"));
    QOMutableArray* tags = QOMutableArray::mutableArray();
    for (const auto& [name, label] : {std::pair{"Work", 2}, std::pair{"Home", 0}, std::pair{"Blue", 4},
                                      std::pair{"Grey", 1}, std::pair{"Late", 6}})
        tags->addObject(RV_TTagInfo::tagAttributes_withLabel(TString(name), label));
    ASSERT_EQ(NodeSetPropertyAsKFArray(tagged.GetNodeRef(), 'ftat', tags, nullptr, 0), 0);

    TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>('ftat');
    fController->updateCellView_node(cell.get(), tagged);
    // The text column lists all five tags in the order they were stored, with no limit.
    EXPECT_EQ(TitleOf(cell.get()), "Work, Home, Blue, Grey, Late");

    TQORef<RV_TListNameCellView> name = MakeCell<RV_TListNameCellView>('dnam');
    RV_TListViewController::updateTagsForNameCellView_node(name.get(), tagged);
    ASSERT_NE(name->tagsImageView(), nullptr);
    // The 3 is the limit: five tags are stored and three indexes come back. The indexes are 16
    // bits wide and the view's are 32, hence the copy into a new vector for the comparison.
    const std::vector<int16_t> labels = tagged.GetLabelIndexes(false, 3);
    EXPECT_EQ(name->tagsImageView()->tags(), std::vector<int32_t>(labels.begin(), labels.end()));
    EXPECT_EQ(labels.size(), 3u);

    // No tags: the empty text, and no tag circles.
    RV_TListViewController::updateTagsForNameCellView_node(name.get(), fFile);
    // The same cell was showing circles a moment ago, so the view has to be taken away and not
    // merely left unmade, as happens when a scrolled cell is reused.
    EXPECT_EQ(name->tagsImageView(), nullptr);
}

// -- Name cells: title and subtitle.

TEST_F(ListCellsTest, SubtitleCasesInOrder) {
    QOFont* font = QOFont::systemFontOfSize(13);
    // One cell goes through all the cases in turn. Each step therefore also checks that the
    // subtitle of the step before is replaced or removed.
    TQORef<RV_TListNameCellView> cell = MakeCell<RV_TListNameCellView>('dnam');

    // Nothing applies: the name alone.
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), fFile, font, false, false, true);
    EXPECT_EQ(Utf8(cell->nameTextField()->stringValue()), "notes.txt");
    EXPECT_TRUE(SubtitleStrings(cell.get()).empty());
    EXPECT_EQ(cell->titleFont(), font);

    // The size: every rounded text of the physical size.
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), fFile, font, false, true, true);
    std::set<std::string> sizes;
    // The expected texts come from the physical size, not from the logical size that the size
    // column shows. The subtitle offers several roundings so that the field can pick one that
    // fits.
    for (const TString& text : SizeToRoundedStrs(fFile.GetPhysicalSizeAsync()))
        sizes.insert(Utf8(text));
    EXPECT_FALSE(sizes.empty());
    EXPECT_EQ(SubtitleStrings(cell.get()), sizes);

    // Back to no size: the subtitle goes again.
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), fFile, font, false, false, false);
    EXPECT_TRUE(SubtitleStrings(cell.get()).empty());

    // A plain file has no authors, so no author line either.
    EXPECT_EQ(Utf8(RV_TListViewController::firstAuthorOfNode(fFile)), "");
}

TEST_F(ListCellsTest, StorageProviderItemsShowTheirSharingLabelsUnlessTheSizeIsShown) {
    // This switch and the decorations set further down are not part of the fixture and would
    // outlive the test, so its last two lines set them back. The checks are EXPECT and not ASSERT,
    // so a failure does not return before those lines.
    SetUseStorlinkFrameworkForTesting(1);
    // The flags make the node count as a provider's item, so no real file and no running provider
    // are needed.
    const TRENode item = nodetest::VirtualNode("Provided.txt", kNodeIsFileProviderItem | kNodeIsVirtual);
    QOArray* labels = QOArray::arrayWithObjects({QOSTR("Shared by Ana"), QOSTR("Ana")});
    TQORef<SLItemDecoration> sharing =
        AdoptQORef((new SLItemDecoration)
                       ->initWithType_imageType_labels(SL_ItemDecorationTypeSharing(), nullptr, labels));
    QOFont* font = QOFont::systemFontOfSize(13);
    TQORef<RV_TListNameCellView> cell = MakeCell<RV_TListNameCellView>('dnam');

    // Without decorations: an empty subtitle (the shared-by case is not tried).
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), item, font, false, false, true);
    EXPECT_TRUE(SubtitleStrings(cell.get()).empty());

    ns::SetItemDecorationsForTesting(item.GetNodeRef(), QOArray::arrayWithObjects({sharing.get()}));
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), item, font, false, false, true);
    // Both labels are offered as candidates, a longer and a shorter one, and the field picks by
    // width.
    EXPECT_EQ(SubtitleStrings(cell.get()), (std::set<std::string>{"Shared by Ana", "Ana"}));

    // The size wins over the labels.
    RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
        cell.get(), item, font, false, true, true);
    // Only the absence of the label is checked, because the text for the size of a virtual item is
    // not what this test is about.
    EXPECT_EQ(SubtitleStrings(cell.get()).count("Ana"), 0u);
    ns::SetItemDecorationsForTesting(item.GetNodeRef(), nullptr);
    SetUseStorlinkFrameworkForTesting(-1);
}

TEST_F(ListCellsTest, NameCellFillGivesIconTitleAndNoCloudBadgeOutsideTheCloud) {
    TQORef<RecordingNameCell> cell = MakeCell<RecordingNameCell>('dnam');
    ns::SetCloudFlagsForTesting(fFile.GetNodeRef(), 0x800);
    fController->updateCellView_node(cell.get(), fFile);
    EXPECT_EQ(Utf8(cell->nameTextField()->stringValue()), "notes.txt");
    EXPECT_EQ(cell->titleFont(), fController->nameCellViewFont());
    EXPECT_DOUBLE_EQ(cell->iconSize(), fController->iconSize());
    EXPECT_NE(cell->iconImageView()->image(), nullptr);
    // The file has a cloud flag set, but the controller is not in cloud mode, so the badge state
    // handed over must be 0. The cell starts at -1, which means the 0 came from a call.
    EXPECT_EQ(cell->fState, 0);
    EXPECT_FALSE(cell->fHasHandler);
    // Neither a blocked application nor an ejectable volume: no badge, no eject button.
    EXPECT_EQ(cell->usagardImageView(), nullptr);
    EXPECT_EQ(cell->ejectButton(), nullptr);
    ns::SetCloudFlagsForTesting(fFile.GetNodeRef(), 0);
}

// -- Badges and progress.

TEST_F(ListCellsTest, VendorBadgeInTheCloudComesFromTheProvidersBadgeDecoration) {
    QOArray* labels = QOArray::arrayWithObjects({QOSTR("Shared with you"), QOSTR("Other")});
    TQORef<SLItemDecoration> badge =
        AdoptQORef((new SLItemDecoration)
                       ->initWithType_imageType_labels(SL_ItemDecorationTypeBadge(),
                                                       QOSTR("rovan.badge.shared"), labels));
    TQORef<RV_TListNameCellView> cell = MakeCell<RV_TListNameCellView>('dnam');

    // Outside the cloud the extension manager answers, and no extension badges anything here.
    ns::SetItemDecorationsForTesting(fFile.GetNodeRef(), QOArray::arrayWithObjects({badge.get()}));
    RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
        cell.get(), fFile, 2, false, false);
    // The decoration is already on the node, so its presence is not the reason for the missing
    // badge: with cloud mode off the decoration is not looked at.
    EXPECT_EQ(cell->vendorBadgeImageView(), nullptr);

    RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
        cell.get(), fFile, 2, true, false);
    ASSERT_NE(cell->vendorBadgeImageView(), nullptr);
    EXPECT_NE(cell->vendorBadgeImageView()->image(), nullptr);
    // The tooltip is the first label of the decoration; the second, "Other", is not used here.
    EXPECT_EQ(Utf8(cell->vendorBadgeImageView()->toolTip()), "Shared with you");

    // Without the decoration the badge goes.
    ns::SetItemDecorationsForTesting(fFile.GetNodeRef(), nullptr);
    RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
        cell.get(), fFile, 2, true, false);
    // The image view made by the call before has to be removed again, or a reused cell would go on
    // showing the badge of another item.
    EXPECT_EQ(cell->vendorBadgeImageView(), nullptr);
}

TEST_F(ListCellsTest, VisibleCloudBadgeShowsTheStateAndDownloadsOnClick) {
    ns::SetCloudFlagsForTesting(fFile.GetNodeRef(), 0x2000);
    const TQuillfaneBadge expected = fFile.QuillfaneBadge(true);
    // The hidden case further down expects state 0. If the visible state were 0 too, the two cases
    // could not be told apart.
    ASSERT_NE(expected, 0);
    TQORef<RecordingNameCell> cell = MakeCell<RecordingNameCell>('dnam');
    TQORef<QOView> element = rvtabletest::MakeView(QORect{{0, 0}, {10, 10}});

    RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
        cell.get(), fFile, true, element.get());
    EXPECT_EQ(cell->fState, expected);
    ASSERT_TRUE(cell->fHasHandler);
    // Runs the handler that the controller passed in. The request ends up in the recorded list, so
    // the test can look at its kind, nodes and flag.
    cell->Click();
    auto requests = rovantest::RecordedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, rovantest::RecordedRequest::kDownloadFaults);
    EXPECT_EQ(requests[0].nodes, TRENodeVector{fFile});
    EXPECT_TRUE(requests[0].flag);

    // Hidden: state 0, no tooltip and a click that does nothing.
    RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
        cell.get(), fFile, false, element.get());
    // The same cell had a state, and a handler, just before. Hiding must overwrite them, otherwise
    // a click on a reused cell could start a download for an item that is no longer shown.
    EXPECT_EQ(cell->fState, 0);
    EXPECT_EQ(Utf8(cell->fToolTip), "");
    EXPECT_FALSE(cell->fHasHandler);

    // The status column's cell always shows the state, with the short texts' size.
    TQORef<RV_TNimbraStatusCellView> status = MakeCell<RV_TNimbraStatusCellView>('ubqt');
    fController->updateSyncBadgeForNimbraStatusCellView_node_font(status.get(), fFile,
                                                                  fController->cellViewFont());
    // No visibility is passed for the status cell, unlike the name cell, so its state must match
    // the node's directly.
    EXPECT_EQ(status->NimbraStateCoordinator().QuillfaneBadge(), expected);
    const QOSize shortSize = ShortNimbraStatusTextPreferredSize(fController->cellViewFont());
    EXPECT_DOUBLE_EQ(status->shortTitlePreferredSize().width, shortSize.width);
    ns::SetCloudFlagsForTesting(fFile.GetNodeRef(), 0);
}

TEST_F(ListCellsTest, ProgressGoesToTheCellsTheFlagsAllow) {
    // Both statuses are 40 percent done and differ in the kind of operation. The outcome in the
    // table therefore depends on the operation type and not on how far it has got.
    TNodeProgressStatus cloud;
    cloud.fOperationState = kNodeProgressStateTransfer;
    cloud.fPercentageDone = 40;
    cloud.fOperationType = TString(kNodeInlineProgressUbiquityOperation);
    cloud.fUploadTotalSize = 4000000;
    cloud.fUploadCompletedSize = 1000000;
    cloud.fUploadPercentageDone = 25;
    TNodeProgressStatus copy;
    copy.fOperationState = kNodeProgressStateRunning;
    copy.fPercentageDone = 40;
    copy.fOperationType = TString("copy");
    const TNodeProgressStatus none;

    struct Case {
        const char* what;
        // A reference, so the statuses declared above must outlive the table. They do, being
        // locals of the same test.
        const TNodeProgressStatus& status;
        bool flag;
        bool name, status_, size; // whether each cell gets the status (else the empty one)
    };
    // The flag decides about cloud progress for all three cells. A copy reaches the name cell
    // whatever the flag says and does not reach the other two. In the last row, for instance, the
    // name cell must hold "copy" while the status cell's operation type is empty.
    const Case cases[] = {
        {"cloud, flag on", cloud, true, true, true, true},
        {"cloud, flag off", cloud, false, false, false, false},
        {"copy, flag on", copy, true, true, false, false},
        {"copy, flag off", copy, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New cells for each row: a status left over from the row before could otherwise pass for
        // one that was just set.
        TQORef<RV_TListNameCellView> name = MakeCell<RV_TListNameCellView>('dnam');
        TQORef<RV_TNimbraStatusCellView> status = MakeCell<RV_TNimbraStatusCellView>('ubqt');
        TQORef<RV_TListSizeCellView> size = MakeCell<RV_TListSizeCellView>('logs');
        RV_TListViewController::updateProgressForNameCellView_progressStatus_isVisible(name.get(), c.status,
                                                                                       c.flag);
        RV_TListViewController::updateProgressForNimbraStatusCellView_progressStatus_isVisible(
            status.get(), c.status, c.flag);
        RV_TListViewController::updateProgressForSizeCellView_progressStatus_isVisible(size.get(), c.status,
                                                                                       c.flag);
        EXPECT_EQ(name->nimbraStateCoordinator().ProgressStatus().fOperationType,
                  (c.name ? c.status : none).fOperationType);
        EXPECT_EQ(status->NimbraStateCoordinator().ProgressStatus().fOperationType,
                  (c.status_ ? c.status : none).fOperationType);
        // The size cell shows the transfer text exactly when it got the cloud progress.
        EXPECT_EQ(size->progressStatus().Length() != 0, c.size);
    }
}

// -- Icon and text size.

TEST_F(ListCellsTest, IconSizeIsRoundedDownAndClamped) {
    struct Case {
        double requested, expected;
    };
    // 24.7 drops to 24 and 16.9 to 16, so the fraction is cut off and not rounded to the nearest.
    // 40 is held at the upper limit of 32, and 8 is raised to the lower limit of 16.
    const Case cases[] = {{24.7, 24}, {40, 32}, {8, 16}, {32, 32}, {16.9, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        Configure([&] { fController->setIconSize(c.requested); });
        EXPECT_DOUBLE_EQ(fController->iconSize(), c.expected);
    }
    // After the set-up a new size is only stored.
    fController->setIconSize(20.5);
    // The rounding applies outside the set-up as well: 20.5 is stored as 20.
    EXPECT_DOUBLE_EQ(fController->iconSize(), 20);
}

TEST_F(ListCellsTest, TextSizeMakesTheThreeFontsDuringTheSetUpOnly) {
    Configure([&] { fController->setTextSize(14); });
    ASSERT_NE(fController->nameCellViewFont(), nullptr);
    EXPECT_DOUBLE_EQ(fController->nameCellViewFont()->pointSize(), 14);
    EXPECT_DOUBLE_EQ(fController->cellViewFont()->pointSize(), 14);
    EXPECT_DOUBLE_EQ(fController->monospacedDigitsCellViewFont()->pointSize(), 14);
    // Digits of equal width keep the numbers of the size column in line; the size cells get this
    // font and not the ordinary one.
    EXPECT_TRUE(fController->monospacedDigitsCellViewFont()->hasMonospacedDigits());
    // The name cells use the callout style and the other cells the subheadline style, so the two
    // fonts differ although the size is 14 for both.
    EXPECT_EQ(fController->nameCellViewFont(),
              QOFont::fontForTextStyle_size_options(QOFontTextStyleCallout, 14, {}));
    EXPECT_EQ(fController->cellViewFont(),
              QOFont::fontForTextStyle_size_options(QOFontTextStyleSubheadline, 14, {}));

    // The same size again during the set-up still makes the fonts (a first configuration).
    Configure([&] { fController->setTextSize(14); });
    EXPECT_DOUBLE_EQ(fController->cellViewFont()->pointSize(), 14);

    // Later a new size makes the fonts again (the cells are filled again with them).
    fController->setTextSize(11);
    EXPECT_DOUBLE_EQ(fController->textSize(), 11);
    EXPECT_DOUBLE_EQ(fController->cellViewFont()->pointSize(), 11);
}

TEST_F(ListCellsTest, TheListsIconsCarryNoBadge) {
    EXPECT_FALSE(fController->includeBadgeInIconImage());
}

// -- The master layout guide.

TEST(ListMasterLayoutGuide, SitsAtTheContainersTopLeftWithNoSizeAtPriority510) {
    QOAutoreleasePool pool;
    TQORef<QOView> container = rvtabletest::MakeView(QORect{{0, 0}, {300, 200}});
    TQORef<QOLayoutGuide> guide = AdoptQORef((new QOLayoutGuide)->init());
    RV_TListViewController::updateMasterLayoutGuide_containerView(guide.get(), container.get());
    EXPECT_EQ(Utf8(guide->identifier()), "MasterLayoutGuide");
    EXPECT_EQ(guide->owningView(), container.get());
    int found = 0;
    QOArray* constraints = container->constraints();
    for (QOUInteger i = 0; i < constraints->count(); ++i) {
        auto* constraint = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(i));
        // The container may carry constraints that have nothing to do with the guide, so only
        // those that start at the guide are counted.
        if (!constraint || constraint->firstItem() != guide.get()) continue;
        ++found;
        EXPECT_EQ(constraint->priority(), 510);
        EXPECT_TRUE(constraint->isActive());
    }
    // Four in all: two are needed to place the guide and two to give it a size. The count would
    // also show a constraint added twice.
    EXPECT_EQ(found, 4);
    // The frame holds solved values only after a layout pass; before it the checks below would
    // read whatever the guide started with.
    container->layoutSubtreeIfNeeded();
    EXPECT_DOUBLE_EQ(guide->frame().size.width, 0);
    EXPECT_DOUBLE_EQ(guide->frame().size.height, 0);
    EXPECT_DOUBLE_EQ(guide->frame().origin.x, 0);
}

// -- The invitation status fetch.

// A status function the test drives: each call is recorded; the nodes listed in `hang` never
// answer until the test ends.
struct StatusScript {
    // The status function runs away from the main thread: a hung call blocks while the test goes
    // on turning the main run loop. The lock guards the list of calls, which both sides use. The
    // tests fill in the hang list before the first fetch.
    std::mutex lock;
    std::vector<TRENode> calls;
    std::vector<TRENode> hang;
    TQORef<QOSemaphore> release;
    // Atomic because the test polls it without taking the lock.
    std::atomic<int> finished{0};

    // The count starts at zero, so the first hung call blocks until someone signals.
    StatusScript() : release(AdoptQORef(QOSemaphore::Create(0))) {}

    TString operator()(const TRENode& node) {
        bool hangs = false;
        {
            // The lock is held only for this block. If it were still held during the wait below,
            // Called would block the main thread, and the test could not go on to give the signal.
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(node);
            hangs = std::find(hang.begin(), hang.end(), node) != hang.end();
        }
        if (hangs) {
            release->wait();
            // One signal from the test thus opens the gate for good: each call that passes puts
            // the count back for the next. After that, nodes in the hang list no longer hang.
            release->signal(); // let the next hung call go too
        }
        // Counted after the wait but before the text is returned. A count of 1 says that the
        // function is about to answer, not that the answer has arrived in a cell.
        ++finished;
        // The name in the text lets a test tell which node's answer a cell received.
        return TString("Accepted by ").Append(node.Name());
    }
    bool Called(const TRENode& node) {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(calls.begin(), calls.end(), node) != calls.end();
    }
};

class ListInvitationStatusTest : public ListCellsTest {
protected:
    void SetUp() override {
        ListCellsTest::SetUp();
        fScript = std::make_shared<StatusScript>();
        // The function holds the script through a shared pointer of its own. A fetch that is still
        // running when the fixture goes away then still has a valid script to work with.
        std::shared_ptr<StatusScript> script = fScript;
        RV_TListViewController::SetInvitationStatusFunctionForTesting(
            [script](const TRENode& node) { return (*script)(node); });
    }
    void TearDown() override {
        // First lets go of a call that may still hang, so its thread does not stay blocked after
        // the test. The function and the timeout belong to the class and not to a controller, so
        // they would carry over into the next test if they were not set back.
        fScript->release->signal();
        RV_TListViewController::SetInvitationStatusFunctionForTesting({});
        RV_TListViewController::SetInvitationStatusTimeoutForTesting(0);
        ListCellsTest::TearDown();
    }
    std::shared_ptr<StatusScript> fScript;
};

TEST_F(ListInvitationStatusTest, TheFetchedStatusLandsInTheCellThatAskedForIt) {
    TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>('sinv');
    // The fetch is called directly. A normal fill would see that this file is not shared and
    // answer "Not shared" without asking the status function.
    RV_TListViewController::fetchInvitationStatusForCellView_node(cell.get(), fFile);
    EXPECT_EQ(TitleOf(cell.get()), ""); // nothing new until the fetch returns
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return TitleOf(cell.get()) == "Accepted by notes.txt"; }, 30));
}

TEST_F(ListInvitationStatusTest, ALateStatusNeverLandsInACellThatShowsAnotherNode) {
    fScript->hang = {fFile};
    // Much longer than in the two tests that follow, because here the fetch must not be given up
    // before it is released. Its answer has to come back late for there to be something to refuse.
    RV_TListViewController::SetInvitationStatusTimeoutForTesting(30);
    TQORef<RV_TListCellView> cell = MakeCell<RV_TListCellView>('sinv');
    RV_TListViewController::fetchInvitationStatusForCellView_node(cell.get(), fFile);
    // Waits until the status function has really been entered. A fetch still in the queue when the
    // cell is reused is skipped altogether, and then no late answer would ever arrive.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fScript->Called(fFile); }, 30));

    // The cell is reused for an item that is not shared, then the first status comes back.
    fController->updateCellView_node(cell.get(), fSub);
    // The cell now belongs to another item and has its final text. The release on the next line
    // lets the first item's answer come back to a cell that no longer wants it.
    EXPECT_EQ(TitleOf(cell.get()), "Not shared");
    fScript->release->signal();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fScript->finished.load() == 1; }, 30));
    // A later fetch on the same cell shows that everything queued before it has been delivered.
    RV_TListViewController::fetchInvitationStatusForCellView_node(cell.get(), fEmpty);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return TitleOf(cell.get()) == "Accepted by empty.txt"; }, 30));
    // Runs what is still queued on the main loop and then looks again, so that a stale answer
    // arriving after the right one would be noticed as well.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(TitleOf(cell.get()), "Accepted by empty.txt");
}

TEST_F(ListInvitationStatusTest, AFetchThatNeverAnswersHoldsUpNoLaterOne) {
    fScript->hang = {fFile};
    // Short, so the fetch that hangs is soon given up. Fetches wait for one another, and without
    // the limit the second cell would get no answer while the first call blocks.
    RV_TListViewController::SetInvitationStatusTimeoutForTesting(0.2);
    TQORef<RV_TListCellView> hung = MakeCell<RV_TListCellView>('sinv');
    TQORef<RV_TListCellView> next = MakeCell<RV_TListCellView>('sinv');
    RV_TListViewController::fetchInvitationStatusForCellView_node(hung.get(), fFile);
    RV_TListViewController::fetchInvitationStatusForCellView_node(next.get(), fSub);
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return TitleOf(next.get()) == "Accepted by Sub"; }, 30));
    // A fetch that was given up leaves the cell as it was; it puts no error text or placeholder
    // there.
    EXPECT_EQ(TitleOf(hung.get()), "");
}

TEST_F(ListInvitationStatusTest, QueuedFetchesOfGoneOrReusedCellsAreSkipped) {
    // The first fetch holds the queue while the others wait behind it.
    fScript->hang = {fFile};
    RV_TListViewController::SetInvitationStatusTimeoutForTesting(0.3);
    TQORef<RV_TListCellView> first = MakeCell<RV_TListCellView>('sinv');
    TQORef<RV_TListCellView> gone = MakeCell<RV_TListCellView>('sinv');
    TQORef<RV_TListCellView> reused = MakeCell<RV_TListCellView>('sinv');
    TQORef<RV_TListCellView> last = MakeCell<RV_TListCellView>('sinv');
    RV_TListViewController::fetchInvitationStatusForCellView_node(first.get(), fFile);
    // The first fetch must be running before the others are started. Only then are they sure to be
    // waiting in the queue when their cells are released or reused below.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fScript->Called(fFile); }, 30));
    RV_TListViewController::fetchInvitationStatusForCellView_node(gone.get(), fEmpty);
    RV_TListViewController::fetchInvitationStatusForCellView_node(reused.get(), fSub);
    RV_TListViewController::fetchInvitationStatusForCellView_node(last.get(), fFolder);
    {
        QOAutoreleasePool pool;
        // Drops the last reference the test holds. The inner pool also drains any autoreleased
        // hold on the cell right here, so the cell is gone before its fetch has its turn. A queued
        // fetch must therefore not keep its cell alive.
        gone = nullptr;
    }
    // The fetch waiting for this cell was for another node, fSub, so it is out of date from now
    // on. The new item is not shared and gets its text without a fetch.
    fController->updateCellView_node(reused.get(), fEmpty);

    // The last cell asked for the temporary folder itself, whose name changes from run to run, so
    // only the start of the text is compared.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return TitleOf(last.get()).rfind("Accepted by ", 0) == 0; }, 30));
    // The last fetch stood behind the other two, so by the time it is answered they have had their
    // turn. If their nodes were not asked for, they were skipped and are not just still waiting.
    EXPECT_FALSE(fScript->Called(fEmpty));
    EXPECT_FALSE(fScript->Called(fSub));
    EXPECT_EQ(TitleOf(reused.get()), "Not shared");
}

// -- In a shown list.

class ListCellsShownTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        for (int i = 0; i < 120; ++i)
            fDir.file("shown/file " + std::to_string(1000 + i) + ".txt", "x");
        fFolder = nodetest::NodeAt(fRoot / "shown");
        fHost = std::make_unique<rovantest::ListViewHost>(fFolder);
        // The host opens the window and waits for the items. The layout afterwards is needed as
        // well, because row views exist only once the outline has been laid out.
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->window()->layoutIfNeeded();
    }
    void TearDown() override {
        // The host goes first, then the work it left on the main loop is run, and only then is the
        // application reset. In another order that work would meet an application already reset
        // for the next test.
        fHost.reset();
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }
    // The realised rows and their row views.
    std::vector<std::pair<QOInteger, QOTableRowView*>> RealisedRows() const {
        std::vector<std::pair<QOInteger, QOTableRowView*>> rows;
        // Visits the row views that exist and makes none. The tests depend on this: a helper that
        // made rows while looking would spoil the before and after comparison.
        fHost->outline()->enumerateAvailableRowViewsUsingBlock(
            [&](QOTableRowView* rowView, QOInteger row) { rows.emplace_back(row, rowView); });
        return rows;
    }

    rovantest::TempDir fDir;
    fs::path fRoot;
    TRENode fFolder;
    std::unique_ptr<rovantest::ListViewHost> fHost;
};

TEST_F(ListCellsShownTest, RealisedRowsHoldFilledNameCellsOnTheMasterGuideAndTheHeaderRowNone) {
    RV_TListView* outline = fHost->outline();
    // The 120 files and the header row, which is row 0. The files are rows 1 to 120.
    ASSERT_EQ(outline->numberOfRows(), 121);
    const auto rows = RealisedRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), 60u); // only what the window shows, and a margin
    QOLayoutGuide* guide = nullptr;
    for (const auto& [row, rowView] : rows) {
        SCOPED_TRACE(row);
        if (row == 0) {
            EXPECT_EQ(rowView->viewAtColumn(0), nullptr);
            continue;
        }
        auto* cell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0));
        ASSERT_NE(cell, nullptr);
        const TRENode node(qo_cast<RVNode>(outline->itemAtRow(row)));
        EXPECT_EQ(Utf8(cell->nameTextField()->stringValue()), Utf8(node.Name()));
        // The controller is converted to the delegate type first, since a base class part may have
        // another address than the object itself.
        EXPECT_EQ(cell->lnfDelegate(), static_cast<TListNameFieldDelegate*>(fHost->controller()));
        ASSERT_NE(cell->masterLayoutGuide(), nullptr);
        // The first cell's guide is kept and the later cells are compared with it. That proves
        // they all share one guide, which is what lines them up.
        if (!guide) guide = cell->masterLayoutGuide();
        EXPECT_EQ(cell->masterLayoutGuide(), guide);
    }
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(Utf8(guide->identifier()), "MasterLayoutGuide");
    EXPECT_EQ(guide->owningView(), outline);
}

TEST_F(ListCellsShownTest, TheGuideWalkMakesNoRowOrCellViews) {
    const auto before = RealisedRows();
    fHost->controller()->nameCellViewMasterLayoutGuideFrameDidChange();
    // The lists hold row numbers and view pointers, so equality means the same views in the same
    // rows. A row made, dropped or replaced by the walk would show up.
    EXPECT_EQ(RealisedRows(), before);

    // Scrolled to the end the walk still visits only what is realised there.
    fHost->outline()->scrollRowToVisible(120);
    fHost->window()->layoutIfNeeded();
    const auto atEnd = RealisedRows();
    EXPECT_LT(atEnd.size(), 60u);
    fHost->controller()->nameCellViewMasterLayoutGuideFrameDidChange();
    EXPECT_EQ(RealisedRows(), atEnd);
}

TEST_F(ListCellsShownTest,
       ARowsProgressRefreshShowsCloudProgressInTheNameAndSizeCellsWhileTheStatusColumnIsHidden) {
    RV_TListView* outline = fHost->outline();
    RV_TListViewController* controller = fHost->controller();
    // Both conditions are part of the case: with cloud mode on, the full fill below would be
    // allowed to show the cloud progress, and the first check would mean nothing.
    ASSERT_FALSE(controller->showNimbraStatus());
    ASSERT_FALSE(controller->NimbraMode());
    // The false asks only for a view that already exists. Row 3 is near the top and so among the
    // rows shown after opening.
    QOTableRowView* rowView = outline->rowViewAtRow_makeIfNecessary(3, false);
    ASSERT_NE(rowView, nullptr);
    const TRENode node(qo_cast<RVNode>(outline->itemAtRow(3)));
    auto* name = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0));
    ASSERT_NE(name, nullptr);
    const QOInteger sizeColumn = outline->columnIndexWithColumnProperty('logs');
    // The size column may be missing, in which case the index is negative. The size cell is then
    // left out of the checks and the test does not fail.
    auto* size = sizeColumn >= 0 ? qo_cast<RV_TListSizeCellView>(rowView->viewAtColumn(sizeColumn)) : nullptr;

    QOMutableDictionary* progress = QOMutableDictionary::dictionary();
    progress->setObject_forKey(QONumber::numberWithInt(kNodeProgressStateTransfer),
                               kNodeInlineProgressStateKey);
    progress->setObject_forKey(QONumber::numberWithFloat(30), kNodeInlineProgressPercentDoneKey);
    progress->setObject_forKey(kNodeInlineProgressUbiquityOperation, kNodeInlineProgressOperationTypeKey);
    progress->setObject_forKey(QONumber::numberWithLongLong(4000000), kNodeInlineProgressUploadTotalSizeKey);
    progress->setObject_forKey(QONumber::numberWithLongLong(1000000),
                               kNodeInlineProgressUploadCompletedSizeKey);
    // Puts the progress on the node itself, from where both calls below read it. It has to be
    // ended again at the close of the test.
    ASSERT_EQ(NodeBeginInlineProgress(node.GetNodeRef(), progress), 0);

    // A full fill outside the cloud keeps the cloud progress out of the name cell...
    controller->updateCellView_node(name, node);
    EXPECT_EQ(name->nimbraStateCoordinator().ProgressStatus().fOperationType, TString());
    // ...while the row's progress refresh shows it there whatever the cloud mode.
    controller->updateProgressForRowView_node(rowView, node);
    EXPECT_EQ(name->nimbraStateCoordinator().ProgressStatus().fOperationType,
              TString(kNodeInlineProgressUbiquityOperation));
    if (size) { EXPECT_NE(size->progressStatus().Length(), 0); }
    NodeEndInlineProgress(node.GetNodeRef());
}

// Rows whose dates are a minute apart and whose sizes a kilobyte apart: what a reused cell shows
// must be its new row's, not what it or another row showed before.
class ListCellsReuseTest : public ListCellsShownTest {
protected:
    // This takes the place of the base class's SetUp and does not call it, so the application
    // reset, the host and the first layout are repeated here. TearDown is inherited.
    void SetUp() override {
        toolkittest::ResetApplication();
        fRoot = fs::canonical(fDir.path());
        // 2025-06-02 10:00 UTC and a minute on per row.
        for (int i = 0; i < 120; ++i) {
            // Sizes run from 1000 bytes for the first file to 120000 for the last. The steps are
            // large enough for every size text in kilobytes to be different.
            const fs::path file = fDir.file("reused/file " + std::to_string(1000 + i) + ".txt",
                                            std::string(static_cast<size_t>(i + 1) * 1000, 'x'));
            // The first entry is the access time and the second the modification time, which is
            // the one the date column shows. The last file gets 119 minutes more than the first,
            // so 11:59.
            const timespec times[2] = {{1748858400 + 60 * i, 0}, {1748858400 + 60 * i, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        fFolder = nodetest::NodeAt(fRoot / "reused");
        fHost = std::make_unique<rovantest::ListViewHost>(fFolder);
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->window()->layoutIfNeeded();
    }
    // Each text the date column's formatters write for the date, written by fresh copies.
    std::set<std::string> FreshDateTexts(QODate* date) const {
        std::set<std::string> texts;
        for (const auto& [formatter, attributes] :
             fHost->controller()->dateFormatterSelector()->FormattersAndAttributes()) {
            auto* dateFormatter = qo_cast<QODateFormatter>(formatter.get());
            // The selector can hold formatters of other kinds; these have no date text and are
            // left out.
            if (!dateFormatter) continue;
            // A copy does the writing, so that nothing the cells' own formatter keeps from earlier
            // use can decide the expected text, and asking for it does not disturb that formatter.
            TQORef<QODateFormatter> fresh = AdoptQORef(static_cast<QODateFormatter*>(dateFormatter->copy()));
            texts.insert(Utf8(fresh->stringForObjectValue(date)));
        }
        return texts;
    }
};

TEST_F(ListCellsReuseTest, ReusedCellsShowTheirNewRowsNamesDatesAndSizes) {
    RV_TListView* outline = fHost->outline();
    ASSERT_EQ(outline->numberOfRows(), 121);
    const QOInteger dateColumn = outline->columnIndexWithColumnProperty('modd');
    const QOInteger sizeColumn = outline->columnIndexWithColumnProperty('logs');
    ASSERT_GE(dateColumn, 0);
    ASSERT_GE(sizeColumn, 0);
    // The checks inside are EXPECT because an ASSERT returns without a value and cannot be used in
    // a function that returns a count. Where a later line needs a pointer, an explicit test skips
    // the row instead.
    auto check = [&](const char* where) -> size_t {
        SCOPED_TRACE(where);
        std::set<std::string> dates, sizes;
        size_t rows = 0;
        for (const auto& [row, rowView] : RealisedRows()) {
            if (row == 0) continue;
            SCOPED_TRACE(row);
            const TRENode node(qo_cast<RVNode>(outline->itemAtRow(row)));
            auto* name = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0));
            auto* date = qo_cast<RV_TListCellView>(rowView->viewAtColumn(dateColumn));
            auto* size = qo_cast<RV_TListSizeCellView>(rowView->viewAtColumn(sizeColumn));
            EXPECT_TRUE(name && date && size);
            if (!name || !date || !size) continue;
            EXPECT_EQ(Utf8(name->nameTextField()->stringValue()), Utf8(node.Name()));
            auto* shownDate = qo_cast<QODate>(date->titleTextField()->objectValue());
            EXPECT_NE(shownDate, nullptr);
            if (!shownDate) continue;
            EXPECT_DOUBLE_EQ(shownDate->timeIntervalSinceReferenceDate(),
                             DateWithUTCDateTime(node.GetModificationDate()).AsAbsoluteTime());
            const std::string dateText = Utf8(date->titleTextField()->stringValue());
            // The column's width decides which of the formats is shown, so the text has to be one
            // of the candidates, not one fixed text.
            EXPECT_EQ(FreshDateTexts(shownDate).count(dateText), 1u) << dateText;
            const std::string sizeText = Utf8(size->titleTextField()->stringValue());
            // The size is compared with the text written for the row's own node, so a reused cell
            // that kept its earlier text fails here.
            EXPECT_EQ(sizeText, Utf8(RV_TFileSizeAsKBFormatter::sharedFormatter()->stringForObjectValue(
                                    QONumber::numberWithLongLong(node.GetLogicalSizeAsync()))));
            dates.insert(dateText);
            sizes.insert(sizeText);
            ++rows;
        }
        // Guards against checking next to nothing: with no rows, or all of them skipped, the two
        // comparisons below would hold for empty sets.
        EXPECT_GT(rows, 10u);
        // A minute and a kilobyte apart, every row's texts are its own.
        EXPECT_EQ(dates.size(), rows);
        // Equal texts fall together in a set. With 30 rows, one text shown twice leaves 29
        // entries, so a stale cell shows up even without knowing which row is wrong.
        EXPECT_EQ(sizes.size(), rows);
        return rows;
    };
    check("first shown");
    // Taken after the first page is filled, so the views made for opening the list do not count.
    const size_t madeBefore = outline->_viewsMade();
    size_t shown = 0;
    // Far apart on purpose: to the end, back to the top and then to the middle. Each jump replaces
    // the visible rows, so cells move between rows whose values are far from each other.
    for (QOInteger row : {120, 1, 60}) {
        outline->scrollRowToVisible(row);
        fHost->window()->layoutIfNeeded();
        // Sums the rows checked on the three pages, without the header row. With no reuse, every
        // newly shown row would add its four views to the count, so fewer new views than rows
        // means that most of them were used again.
        shown += check(row == 120 ? "scrolled to the end" : row == 1 ? "back at the top" : "in the middle");
    }
    // The later pages were filled mostly into reused views: a row shows at least four (its row
    // view, the name, date and size cells).
    EXPECT_LT(outline->_viewsMade() - madeBefore, shown);
}

} // namespace
