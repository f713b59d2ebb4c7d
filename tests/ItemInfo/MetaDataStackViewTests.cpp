// The metadata rows of a selection: one row per attribute in the names' order (a width in its
// height's row), the row limit, the user's filter with and without the expansion animation, rows
// and value fields reused across rebuilds, the download-address field and its remove command on
// real files, and when a new dictionary rebuilds.
#include "ItemInfo/RV_TGlimraMetaDataStackView.h"

#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/TBaseFormatter.h"
#include "ItemInfo/RV_TDateTextField.h"
#include "Shared/Tavin/RV_TMenuItem.h"
#include "Shared/Tavin/RV_TWhereFromTextField.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A null string reads as empty text, so titles and values can be compared directly.
std::string ShownText(const QOString* s) {
    return s ? s->utf8() : std::string();
}

QOString* Str(const std::string& s) {
    return QOString::stringWithUTF8String(s.c_str());
}

// Hears the stack's observable counts.
class StackRecorder : public QOObject {
    QO_CLASS(StackRecorder, QOObject)
public:
    // Counts by key path; looking up a path that was not heard gives 0.
    std::map<std::string, int> heard;
    // Looks at neither the object nor the change, so it counts notifications, even one whose value
    // stayed the same.
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        heard[keyPath->utf8()]++;
    }
};

QO_DEFINE_CLASS(StackRecorder, QOObject)
QO_END_CLASS

class MetaDataStackViewTest : public testing::Test {
protected:
    void SetUp() override {
        view = TQORef<RV_TGlimraMetaDataStackView>(
            RV_TGlimraMetaDataStackView::glimraMetaDataStackViewFromNib(nullptr));
        ASSERT_TRUE(view);
        // Values builds its summaries over these three nodes, so a list of three values gives each
        // node one.
        for (int i = 0; i < 3; ++i)
            nodes.push_back(nodetest::VirtualNode(("item " + std::to_string(i)).c_str()));
    }

    // The summary of one attribute over the nodes, node i getting values[i] (null: none).
    TQORef<RV_TNodesAndValues> Values(KFStringRef name, const std::vector<QOObject*>& values) {
        // Takes the nodes as they are at the time of the call; a test that swaps them has to do so
        // before it calls Values.
        auto all = std::make_shared<TRENodeSet>(nodes.begin(), nodes.end());
        // The new object already holds one reference, which AdoptQORef takes over without adding
        // another.
        TQORef<RV_TNodesAndValues> object = AdoptQORef(
            (new RV_TNodesAndValues)->initWithAttribute_allNodes_forPreview(TString(name), all, false));
        // Stops at the shorter of the two lists, so a short or empty list of values leaves the
        // remaining nodes without one.
        for (size_t i = 0; i < values.size() && i < nodes.size(); ++i)
            if (values[i]) object->setValue_forNode(values[i], nodes[i]);
        return object;
    }

    // An attributes dictionary of the names, in order, with their summaries (a name without one
    // is only listed).
    TQORef<QODictionary>
    Dictionary(const std::vector<std::pair<KFStringRef, TQORef<RV_TNodesAndValues>>>& entries) {
        TQORef<QOMutableDictionary> dict = AdoptQORef(QOMutableDictionary::newMutableDictionary());
        TQORef<QOMutableArray> names = AdoptQORef(QOMutableArray::newMutableArray());
        for (const auto& [name, values] : entries) {
            // The attribute names are constant strings while the array takes mutable pointers; the
            // cast changes the type and nothing is written.
            names->addObject(const_cast<QOString*>(name));
            if (values) dict->setObject_forKey(values.get(), name);
        }
        // A dictionary has no order of its own, so the names go in as an array under their own
        // key, and the rows follow that array.
        dict->setObject_forKey(names.get(), kNodeAttributesArrayKey);
        return TQORef<QODictionary>(dict.get());
    }

    // Reads the rows anew on each call; the pointers belong to the stack view. Tests keep one
    // across a rebuild just to see whether the row was reused.
    std::vector<RV_TTitleAndValueView*> Rows() {
        std::vector<RV_TTitleAndValueView*> rows;
        for (QOObject* o : *view->stackView()->arrangedSubviews())
            rows.push_back(qo_cast<RV_TTitleAndValueView>(o));
        return rows;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (RV_TTitleAndValueView* row : Rows())
            titles.push_back(ShownText(row->titleField()->stringValue()));
        return titles;
    }
    // The marker text tells a value view of another kind from a text field that is empty.
    static std::string ValueText(RV_TTitleAndValueView* row) {
        auto* field = qo_cast<RV_TTextField>(row->valueView());
        return field ? ShownText(field->stringValue()) : std::string("(no field)");
    }
    static std::string Name(KFStringRef attribute) {
        return UGlimraAttribute::DisplayName(TString(attribute)).c_str();
    }

    // Declared first and so destroyed last: the autoreleased strings and numbers in the summaries
    // outlive the view that shows them.
    QOAutoreleasePool pool;
    TQORef<RV_TGlimraMetaDataStackView> view;
    std::vector<TRENode> nodes;
};

QONumber* N(long long v) {
    return QONumber::numberWithLongLong(v);
}

TEST_F(MetaDataStackViewTest, AWidthAndItsHeightMakeOneRowTitledByThePair) {
    TQORef<RV_TNodesAndValues> height = Values(kMDItemPixelHeight, {});
    TQORef<RV_TNodesAndValues> width = Values(kMDItemPixelWidth, {});
    // Ties the width's summary to the height's, which is why the height is made first. The link is
    // in place before any value goes in.
    width->setMasterValues(height.get());
    // All three nodes get the same pair, so the row shows one size and not a range.
    for (const TRENode& node : nodes) {
        width->setValue_forNode(N(640), node);
        height->setValue_forNode(N(480), node);
    }
    // Two names go in and one row comes out, under the title of the pair.
    view->setGlimraMetaData(Dictionary({{kMDItemPixelWidth, width}, {kMDItemPixelHeight, height}}).get());
    ASSERT_EQ(Titles(), std::vector<std::string>{Name(kMDItemPixelDimensions)});
    EXPECT_EQ(ValueText(Rows()[0]), "640 × 480");
    EXPECT_EQ(view->numRows(), 1u);
    // Titles with the suffix, where asked.
    view->setAddLabelSuffix(true);
    // The dictionary has not changed, and setting an equal one does not rebuild, so the rows are
    // rebuilt by hand to pick up the suffix.
    view->populate();
    EXPECT_EQ(Titles(), std::vector<std::string>{Name(kMDItemPixelDimensions) + ":"});
}

// Tells a limit on rows from a limit on names: with 3 names counted, the first two of them empty,
// just one row would appear.
TEST_F(MetaDataStackViewTest, TheLimitCountsRowsAndNotTheNamesSkipped) {
    // Ten attributes, the first two without values: the rows are the next three.
    const KFStringRef names[] = {kMDItemTitle,        kMDItemAuthors,           kMDItemAlbum,
                                 kMDItemCreator,      kMDItemMusicalGenre,      kMDItemRecordingYear,
                                 kMDItemAudioBitRate, kMDItemAudioChannelCount, kMDItemAudioSampleRate,
                                 kMDItemCopyright};
    std::vector<std::pair<KFStringRef, TQORef<RV_TNodesAndValues>>> entries;
    // The first two names are listed without a summary. Each of the others has the same number for
    // all three nodes.
    for (int i = 0; i < 10; ++i)
        entries.push_back(
            {names[i], i < 2 ? TQORef<RV_TNodesAndValues>() : Values(names[i], {N(i), N(i), N(i)})});
    view->setMaxAttributesToDisplay(3);
    view->setGlimraMetaData(Dictionary(entries).get());
    // Names 0 and 1 are skipped without using up the limit, so the 3 rows are names 2, 3 and 4.
    EXPECT_EQ(Titles(), (std::vector<std::string>{Name(names[2]), Name(names[3]), Name(names[4])}));

    // Asked to show attributes without data, the two get rows too, saying there is none.
    view->setShowAttributesWithNoData(true);
    view->populate();
    // The two empty rows now count towards the limit as well, so the 3 rows are names 0, 1 and 2
    // and the later ones fall away.
    EXPECT_EQ(Titles(), (std::vector<std::string>{Name(names[0]), Name(names[1]), Name(names[2])}));
    EXPECT_EQ(ValueText(Rows()[0]), NoValueString().c_str());
}

TEST_F(MetaDataStackViewTest, TheUsersFilterHidesCountsOrShowsForTheAnimation) {
    const KFStringRef names[] = {kMDItemTitle, kMDItemAlbum, kMDItemCreator, kMDItemCopyright};
    std::vector<std::pair<KFStringRef, TQORef<RV_TNodesAndValues>>> entries;
    TQORef<QOMutableArray> order = AdoptQORef(QOMutableArray::newMutableArray());
    for (KFStringRef name : names) {
        entries.push_back({name, Values(name, {Str("x"), Str("x"), Str("x")})});
        order->addObject(const_cast<QOString*>(name));
    }
    TQORef<QOSet> kept = TQORef<QOSet>(QOSet::setWithArray(QOArray::arrayWithObjects(
        {const_cast<QOString*>(kMDItemTitle), const_cast<QOString*>(kMDItemCreator)})));
    view->setMetaDataOrder(order.get());
    view->setFilteredMetadata(kept.get());

    struct Case {
        const char* what;
        bool active;
        bool animating;
        std::vector<std::string> titles;
        // Positive when the filter takes rows away and negative when it gives them back: 4
        // attributes less 2 kept gives 2 while active and -2 while not.
        int64_t delta;
        // The number of rows the call hands back for the names switched off. It is 0 in the plain
        // active case, where those rows are not built, and 2 where they are on show.
        size_t filterViews;
    };
    const Case cases[] = {
        {"active", true, false, {Name(kMDItemTitle), Name(kMDItemCreator)}, 2, 0},
        {"active, for the animation",
         true,
         true,
         {Name(names[0]), Name(names[1]), Name(names[2]), Name(names[3])},
         2,
         2},
        {"not active", false, false, {Name(names[0]), Name(names[1]), Name(names[2]), Name(names[3])}, -2, 2},
    };
    // The cases run in turn on the same view, so each starts from the rows and the filter state
    // the one before left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setFilterActive(c.active);
        view->setGlimraMetaData(Dictionary(entries).get());
        // From the second case on, the dictionary equals the one already set and causes no
        // rebuild, so this call is what applies the new filter state.
        view->populate();
        // Has to run before the titles are read: with the filter still active, preparing the
        // expansion brings the switched-off rows into the stack, which turns 2 titles into 4.
        QOArray* shownOrHidden =
            c.animating ? view->prepareForAnimatingExpansion(nullptr) : view->filterViews();
        EXPECT_EQ(Titles(), c.titles);
        EXPECT_EQ(view->hiddenAttributesCountDelta(), c.delta);
        // The list may be empty but must not be null, since the loop below walks it.
        ASSERT_NE(shownOrHidden, nullptr);
        ASSERT_EQ(shownOrHidden->count(), c.filterViews);
        // The rows listed are those of the names switched off.
        for (QOObject* o : *shownOrHidden) {
            const std::string title =
                ShownText(qo_cast<RV_TTitleAndValueView>(o)->titleField()->stringValue());
            EXPECT_TRUE(title == Name(kMDItemAlbum) || title == Name(kMDItemCopyright)) << title;
        }
    }
}

// Three dictionaries in turn, of one row each: a date, another date, then a text. The row object
// stays the same throughout, while its value field stays for the second and is replaced for the
// third.
TEST_F(MetaDataStackViewTest, AReusedRowKeepsItsFieldOnlyWhileTheKindFits) {
    QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(700000000);
    view->setGlimraMetaData(
        Dictionary({{kMDItemContentCreationDate, Values(kMDItemContentCreationDate, {date, date, date})}})
            .get());
    ASSERT_EQ(Rows().size(), 1u);
    RV_TTitleAndValueView* row = Rows()[0];
    // The kind of value picks the field: a date gets a date field, which holds the date itself
    // beside the text shown.
    auto* dateField = qo_cast<RV_TDateTextField>(row->valueView());
    ASSERT_NE(dateField, nullptr);
    EXPECT_NE(dateField->date(), nullptr);

    // Another date: the same row and field.
    QODate* later = QODate::dateWithTimeIntervalSinceReferenceDate(710000000);
    view->setGlimraMetaData(
        Dictionary({{kMDItemContentCreationDate, Values(kMDItemContentCreationDate, {later, later, later})}})
            .get());
    ASSERT_EQ(Rows().size(), 1u);
    // Compares pointers, so a new row with the same content would fail.
    EXPECT_EQ(Rows()[0], row);
    EXPECT_EQ(row->valueView(), dateField);

    // A text first: the row is reused with a new plain field.
    view->setGlimraMetaData(
        Dictionary({{kMDItemTitle, Values(kMDItemTitle, {Str("Dusk"), Str("Dusk"), Str("Dusk")})}}).get());
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0], row);
    // The old field may be gone by now; its pointer is compared here and not followed.
    EXPECT_NE(row->valueView(), dateField);
    // Compares the class exactly, where a cast would accept a subclass as well.
    EXPECT_EQ(row->valueView()->qoClass(), RV_TTextField::Class());
    EXPECT_EQ(ValueText(row), "Dusk");
    EXPECT_EQ(Titles(), std::vector<std::string>{Name(kMDItemTitle)});
}

TEST_F(MetaDataStackViewTest, ANewDictionaryRebuildsOnlyWhenItDiffers) {
    TQORef<StackRecorder> recorder = AdoptQORef(new StackRecorder);
    // The number of notifications for this key stands for the number of rebuilds, which cannot be
    // seen directly.
    view->addObserver_forKeyPath_options_context(recorder.get(), QOSTR("numRows"), 0, nullptr);
    TQORef<RV_TNodesAndValues> title = Values(kMDItemTitle, {Str("a"), Str("a"), Str("a")});
    TQORef<RV_TNodesAndValues> album = Values(kMDItemAlbum, {Str("b"), Str("b"), Str("b")});
    // Makes a new dictionary on each call around the same two summaries, so the results are equal
    // but are not the same object.
    auto entries = [&] { return Dictionary({{kMDItemTitle, title}, {kMDItemAlbum, album}}); };
    view->setGlimraMetaData(entries().get());
    EXPECT_EQ(recorder->heard["numRows"], 1);
    EXPECT_EQ(view->numRows(), 2u);
    // An equal dictionary (another one with the same entries): no rebuild.
    view->setGlimraMetaData(entries().get());
    // Still 1, so dictionaries are compared by content and not by pointer.
    EXPECT_EQ(recorder->heard["numRows"], 1);
    // Empty after full: a rebuild with no names removes every row.
    view->setGlimraMetaData(QODictionary::dictionary());
    EXPECT_EQ(recorder->heard["numRows"], 2);
    EXPECT_EQ(view->numRows(), 0u);
    EXPECT_TRUE(Rows().empty());
    // A view can leave the arranged list and still be a subview, so both lists have to be empty.
    EXPECT_TRUE(view->stackView()->subviews()->count() == 0);
    // Two empty ones in a row: nothing.
    view->setGlimraMetaData(QODictionary::dictionary());
    EXPECT_EQ(recorder->heard["numRows"], 2);
    // The recorder is released when the test ends, so it is taken off the view while both are
    // alive.
    view->removeObserver_forKeyPath(recorder.get(), QOSTR("numRows"));
}

TEST_F(MetaDataStackViewTest, DownloadAddressesCountBySeparatorOrByLines) {
    struct Case {
        const char* what;
        // One entry for each node; null leaves that node without addresses.
        std::vector<QOObject*> values;
        uint64_t urls;
    };
    // One item's two addresses are joined by the list separator; two items' different
    // addresses are listed on lines of their own.
    QOArray* two = QOArray::arrayWithObjects({Str("https://a.example/x"), Str("https://b.example/y")});
    QOArray* one = QOArray::arrayWithObjects({Str("https://a.example/x")});
    QOArray* other = QOArray::arrayWithObjects({Str("https://c.example/z")});
    // The first two cases both give 2, by different ways: once from a single node's list and once
    // from two nodes whose values differ.
    const Case cases[] = {
        {"one item, two addresses", {two, nullptr, nullptr}, 2},
        {"two items, one address each", {one, other, nullptr}, 2},
        {"one address", {one, nullptr, nullptr}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setGlimraMetaData(Dictionary({{kMDItemWhereFroms, Values(kMDItemWhereFroms, c.values)}}).get());
        ASSERT_EQ(Rows().size(), 1u);
        auto* field = qo_cast<RV_TWhereFromTextField>(Rows()[0]->valueView());
        ASSERT_NE(field, nullptr);
        // The shown text is added to the message, because the number depends on how the addresses
        // were joined.
        EXPECT_EQ(field->numURLs(), c.urls) << ValueText(Rows()[0]);
    }
}

// The remove command of the download addresses, chosen from the field's context menu, on real
// files: the attribute goes; a file that cannot be changed keeps it and the command beeps.
TEST_F(MetaDataStackViewTest, RemovingDownloadAddressesFromTheMenuRemovesThemOrBeeps) {
    rovantest::TempDir dir;
    const std::string origin = "https://downloads.example/file.zip";
    auto withOrigin = [&](const char* name) {
        const std::string path = dir.file(name, "data").string();
        // An EXPECT and not an ASSERT, since the lambda returns a value and a fatal assertion
        // needs a void function. The size leaves out the closing zero byte.
        EXPECT_EQ(setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
        return path;
    };
    auto hasOrigin = [](const std::string& path) {
        // With a null buffer and size 0 the call reports the attribute's length without reading
        // it, and a negative number when it cannot. An attribute that is present but empty gives 0
        // and still counts.
        return getxattr(path.c_str(), "user.xdg.origin.url", nullptr, 0) >= 0;
    };
    // Shows the addresses of the given files in a row, lets the field fill a context menu and runs
    // its command. Without an expected state, the check whether the item is enabled is skipped.
    auto removeThroughMenu = [&](const std::vector<std::string>& paths, std::optional<bool> expectEnabled) {
        // Replaces the fixture's nodes with nodes of real files. This comes first because Values
        // reads them when it builds the summary.
        nodes.clear();
        for (const std::string& p : paths)
            nodes.push_back(nodetest::NodeAt(p));
        QOArray* addresses = QOArray::arrayWithObjects({Str(origin)});
        // The same addresses for each file, given by hand: the row does not read them from the
        // files, but the command works on the files themselves.
        std::vector<QOObject*> values(paths.size(), addresses);
        view->setGlimraMetaData(Dictionary({{kMDItemWhereFroms, Values(kMDItemWhereFroms, values)}}).get());
        // With no row, at() throws instead of reading past the end.
        auto* field = qo_cast<RV_TWhereFromTextField>(Rows().at(0)->valueView());
        ASSERT_NE(field, nullptr);
        TQORef<QOMenu> menu = AdoptQORef((new QOMenu)->initWithTitle(QOSTR("")));
        menu->addItemWithTitle_action_keyEquivalent(QOSTR("Copy"), QOSel("copy:"), QOSTR(""));
        // The menu starts with a single item; the field adds its command after it, which makes 2
        // and puts the command at index 1.
        field->textView_menu_forEvent_atIndex(nullptr, menu.get(), nullptr, 0);
        ASSERT_EQ(menu->numberOfItems(), 2);
        auto* item = qo_cast<RV_TMenuItem>(menu->itemAtIndex(1));
        ASSERT_NE(item, nullptr);
        if (expectEnabled) {
            EXPECT_EQ(item->validateUserInterfaceItem(item), *expectEnabled);
        }
        item->invokeGlue(nullptr);
    };

    const std::string a = withOrigin("a.zip"), b = withOrigin("b.zip");
    // The count belongs to the application and is shared by all tests, so it starts from 0 here.
    QOApp->_resetBeepCount();
    // Two files in one command: both must lose the attribute, without a beep.
    removeThroughMenu({a, b}, true);
    EXPECT_FALSE(hasOrigin(a));
    EXPECT_FALSE(hasOrigin(b));
    EXPECT_EQ(QOApp->_beepCount(), 0);

    // A file nobody may write keeps its address: one beep for the command.
    const std::string locked = withOrigin("locked.zip");
    // Changing a user attribute takes write permission on the file, so with mode 0444 the removal
    // is refused.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    removeThroughMenu({locked}, std::nullopt);
    EXPECT_TRUE(hasOrigin(locked));
    // The count was not reset in between: it was 0 after the first command, so this 1 comes from
    // the locked file alone.
    EXPECT_EQ(QOApp->_beepCount(), 1);
    chmod(locked.c_str(), 0644);
}

TEST_F(MetaDataStackViewTest, ResetRemovesEveryRowAndForgetsTheDictionary) {
    view->setGlimraMetaData(
        Dictionary({{kMDItemTitle, Values(kMDItemTitle, {Str("a"), Str("a"), Str("a")})}}).get());
    ASSERT_EQ(view->numRows(), 1u);
    view->reset();
    EXPECT_EQ(view->numRows(), 0u);
    // Null and not an empty dictionary, so the view is back to having been given nothing.
    EXPECT_EQ(view->glimraMetaData(), nullptr);
    // A rebuild without a dictionary makes nothing.
    view->populate();
    EXPECT_EQ(view->numRows(), 0u);
}

} // namespace
