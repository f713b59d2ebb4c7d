// Values of one attribute over many items and their summaries: counting with and without the set
// of all nodes, width and height pairs, extremes and totals, the order of distinct values, ranges
// with totals and averages, date spans, lists of distinct values with their closing line, and the
// preview's stricter rule.
#include "ItemInfo/RV_TNodesAndValues.h"

#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture that hands out nodes by index, so values set through two objects, such as widths and
// heights, meet on one node when both use the same index.
class NodesAndValuesTest : public testing::Test {
protected:
    // The formatter is shared by the whole suite and is finalized after its last test, while the
    // time zone is set and reset around every test.
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    // Expected date texts depend on the zone: 14:30 UTC on Nov 20 would fall on Nov 21 in a zone
    // ten hours ahead.
    void SetUp() override { QOTimeZoneSetDefaultName("UTC"); }
    // Clears the override, so that UTC does not leak into tests of other suites in the same
    // process.
    void TearDown() override { QOTimeZoneSetDefaultName(nullptr); }

    // The i-th of a few nodes, made once per test.
    const TRENode& Node(size_t i) {
        // Grows the list up to index i, naming the nodes "item 0", "item 1" and so on. The
        // returned reference points into the vector, so a later call with a higher index may
        // reallocate and invalidate it; use it at once or copy the node.
        while (fNodes.size() <= i)
            fNodes.push_back(nodetest::VirtualNode(("item " + std::to_string(fNodes.size())).c_str()));
        return fNodes[i];
    }

    // Without allNodes the object knows just the nodes that were given a value or null; with it,
    // nodes that were never set count as well.
    TQORef<RV_TNodesAndValues> Make(KFStringRef attribute, bool forPreview = false,
                                    std::shared_ptr<const TRENodeSet> allNodes = nullptr) {
        // The holder owns the reference that new created and drops it on return, so the TQORef
        // built from get() has to keep a reference of its own.
        TAutoRef<RV_TNodesAndValues*> made(
            (new RV_TNodesAndValues)
                ->initWithAttribute_allNodes_forPreview(TString(attribute), allNodes, forPreview));
        return TQORef<RV_TNodesAndValues>(made.get());
    }

    // Values for nodes 0, 1, 2, ... in order.
    TQORef<RV_TNodesAndValues> With(KFStringRef attribute, const std::vector<QOObject*>& values,
                                    bool forPreview = false) {
        // A null entry is passed on like any other value, so its node is known to the object and
        // counts as one without a value.
        TQORef<RV_TNodesAndValues> object = Make(attribute, forPreview);
        for (size_t i = 0; i < values.size(); ++i)
            object->setValue_forNode(values[i], Node(i));
        return object;
    }

    std::vector<TRENode> fNodes;
};

// Copies the text into a std::string, so it outlives a temporary TString and gtest compares
// contents, not pointers.
std::string S(const TString& s) {
    return s.c_str();
}

// Like Str and Date below, this returns an object the caller does not own, which is why the tests
// open an autorelease pool first.
QONumber* I(long long v) {
    return QONumber::numberWithLongLong(v);
}

QOString* Str(const char* s) {
    return QOString::stringWithUTF8String(s);
}

// Seconds count from the start of 2001 in UTC, so Date(0) is Jan 1, 2001.
QODate* Date(double at) {
    return QODate::dateWithTimeIntervalSinceReferenceDate(at);
}

// The distinct values as texts ("(none)" for no value) with their counts.
std::vector<std::string> Sorted(RV_TNodesAndValues* object) {
    std::vector<std::string> out;
    // Keeps the order it is given, so comparing the result checks the sorting as well as the
    // counts; two nodes holding 5 read "5x2".
    for (const auto& [value, count] : object->valuesSortedByCount())
        out.push_back((value ? S(TString(qo_cast<QOString>(value->description()))) : std::string("(none)")) +
                      "x" + std::to_string(count));
    return out;
}

TEST_F(NodesAndValuesTest, CountingWithAndWithoutTheSetOfAllNodes) {
    QOAutoreleasePool pool;
    auto all = std::make_shared<TRENodeSet>();
    // Five nodes are in the set and three of them get a value below, so the other two count as nil
    // though nothing was ever set for them.
    for (size_t i = 0; i < 5; ++i)
        all->insert(Node(i));
    TQORef<RV_TNodesAndValues> covered = Make(kMDItemAuthors, false, all);
    for (size_t i = 0; i < 3; ++i)
        covered->setValue_forNode(Str("Ann"), Node(i));
    covered->analyze();
    EXPECT_EQ(covered->count(), 5u);
    EXPECT_EQ(covered->countNonNil(), 3u);
    EXPECT_EQ(covered->nilCount(), 2u);
    // A value taken away becomes a node without value.
    covered->setValue_forNode(nullptr, Node(0));
    // Analyzed again after the change, the counts move from 3 and 2 to 2 and 3, and the total
    // stays at five.
    covered->analyze();
    EXPECT_EQ(covered->countNonNil(), 2u);
    EXPECT_EQ(covered->nilCount(), 3u);
    EXPECT_EQ(covered->nodesWithValues().size(), 2u);

    // Without the set, no value is the null object: the node still counts.
    TQORef<RV_TNodesAndValues> plain = With(kMDItemAuthors, {Str("Ann"), nullptr});
    plain->analyze();
    EXPECT_EQ(plain->valueForNode(Node(1)), QONull::null());
    EXPECT_EQ(plain->count(), 2u);
    EXPECT_EQ(plain->countNonNil(), 1u);
    EXPECT_EQ(plain->nilCount(), 1u);
}

TEST_F(NodesAndValuesTest, AnEqualValueChangesNothingAndValuesAreCopied) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> object = Make(kMDItemTitle);
    QOString* first = Str("Minutes");
    object->setValue_forNode(first, Node(0));
    QOObject* stored = object->valueForNode(Node(0));
    object->setValue_forNode(Str("Minutes"), Node(0));
    // This compares addresses: the second "Minutes" has equal contents, and the object stored
    // first must still be the one in place.
    EXPECT_EQ(object->valueForNode(Node(0)), stored);
    // A mutable value is kept as it was when it was set.
    TAutoRef<QOMutableString*> edited(QOMutableString::newWithString(Str("Draft")));
    object->setValue_forNode(edited.get(), Node(1));
    // The caller's string now reads "Draft 2"; had the object merely kept a reference to it, the
    // check below would see the edit.
    edited->appendString(Str(" 2"));
    EXPECT_EQ(S(TString(qo_cast<QOString>(object->valueForNode(Node(1))))), "Draft");
}

TEST_F(NodesAndValuesTest, EmptyTextsAndTitlesThatAreTheItemsNameAreLeftOut) {
    QOAutoreleasePool pool;
    const TString name = Node(0).Name();
    // With an empty name the first value below would be dropped as an empty text, and the rule
    // about names would go untested.
    ASSERT_GT(name.Length(), 0);
    TQORef<RV_TNodesAndValues> titles =
        With(kMDItemTitle, {const_cast<QOString*>(name.StringRef()), Str(""), Str("Report"),
                            QOArray::arrayWithObject(Str(""))});
    titles->analyze();
    EXPECT_EQ(Sorted(titles.get()), std::vector<std::string>{"Reportx1"});
    // Leaving a text out affects the list of distinct values, not the counts: all four nodes still
    // count as having a value, even the one whose array holds just an empty text.
    EXPECT_EQ(titles->nilCount(), 0u);
    EXPECT_EQ(titles->countNonNil(), 4u);
    // Another attribute keeps a text equal to the name.
    TQORef<RV_TNodesAndValues> authors = With(kMDItemAuthors, {const_cast<QOString*>(name.StringRef())});
    authors->analyze();
    EXPECT_EQ(authors->valuesSortedByCount().size(), 1u);
}

TEST_F(NodesAndValuesTest, ArraysCountEachElement) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> authors =
        With(kMDItemAuthors, {QOArray::arrayWithObjects({Str("A"), Str("B")}),
                              QOArray::arrayWithObject(Str("A")), QOArray::array()});
    authors->analyze();
    // A is in two arrays and B in one. The empty array adds no entry, not even "(none)".
    EXPECT_EQ(Sorted(authors.get()), (std::vector<std::string>{"Ax2", "Bx1"}));
}

TEST_F(NodesAndValuesTest, WidthsAndHeightsMeetInTheMastersPairsWhateverTheOrder) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> heights = Make(kMDItemPixelHeight);
    TQORef<RV_TNodesAndValues> widths = Make(kMDItemPixelWidth);
    // From here on a width set on widths goes into the pair that heights keeps for the same node.
    widths->setMasterValues(heights.get());
    widths->setValue_forNode(I(4000), Node(0)); // width first
    heights->setValue_forNode(I(3000), Node(0));
    heights->setValue_forNode(I(600), Node(1)); // height first
    widths->setValue_forNode(I(800), Node(1));
    // The widths object holds nothing itself; both widths went to its master.
    EXPECT_TRUE(widths->nodesWithValues().empty());
    // Formats with the height attribute, since that is the object holding the pairs.
    auto pair = [&](size_t i) {
        return S(ValueAsStringDetails(TString(kMDItemPixelHeight), heights->valueForNode(Node(i)), nullptr, 1,
                                      -1, nullptr));
    };
    EXPECT_EQ(pair(0), "4000 × 3000");
    EXPECT_EQ(pair(1), "800 × 600");

    heights->analyze();
    // The total of pairs is the sum of their areas: 12,000,000 + 480,000 = 12,480,000.
    EXPECT_DOUBLE_EQ(heights->total(), 4000.0 * 3000 + 800.0 * 600);
    EXPECT_EQ(
        S(ValueAsStringDetails(TString(kMDItemPixelHeight), heights->lowest(), nullptr, 1, -1, nullptr)),
        "800 × 600");
    EXPECT_EQ(
        S(ValueAsStringDetails(TString(kMDItemPixelHeight), heights->highest(), nullptr, 1, -1, nullptr)),
        "4000 × 3000");

    // A height alone keeps the null object in the width's place, and counts as a pair of no area.
    heights->setValue_forNode(I(10), Node(2));
    EXPECT_EQ(pair(2), "");
    heights->analyze();
    // An area of zero sorts below 800 × 600, so the incomplete pair becomes the lowest while
    // adding nothing to the total.
    EXPECT_EQ(heights->lowest(), heights->valueForNode(Node(2)));
    EXPECT_DOUBLE_EQ(heights->total(), 4000.0 * 3000 + 800.0 * 600);
}

TEST_F(NodesAndValuesTest, PairsOrderByAreaThenWidthThenHeight) {
    QOAutoreleasePool pool;
    auto p = [](long long w, long long h) { return WidthAndHeightArray(I(w), I(h)); };
    // Area decides first: 100 against 150, although the first pair is wider.
    EXPECT_EQ(CompareWidthAndHeight(p(10, 10), p(5, 30)), -1);
    // Both areas are 100, so the width decides, 20 against 10; the next line has the narrower pair
    // first.
    EXPECT_EQ(CompareWidthAndHeight(p(20, 5), p(10, 10)), 1);
    EXPECT_EQ(CompareWidthAndHeight(p(5, 20), p(10, 10)), -1);
    EXPECT_EQ(CompareWidthAndHeight(p(7, 7), p(7, 7)), 0);
    // Areas beyond 64 bits still order.
    EXPECT_EQ(CompareWidthAndHeight(p(INT64_MAX, INT64_MAX), p(INT64_MAX, 2)), 1);
    // Missing sides count as no area, so such a pair sorts below even 1 × 1.
    EXPECT_EQ(CompareWidthAndHeight(WidthAndHeightArray(nullptr, nullptr), p(1, 1)), -1);
}

TEST_F(NodesAndValuesTest, DistinctValuesByCountThenLargerFirstWithNoValueLast) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> object =
        With(kMDItemAudioTrackNumber, {I(3), I(5), nullptr, I(3), I(7), I(5)});
    object->analyze();
    // 5 and 3 occur twice, so the larger leads; 7 and the missing value occur once, and the
    // missing one comes last.
    EXPECT_EQ(Sorted(object.get()), (std::vector<std::string>{"5x2", "3x2", "7x1", "(none)x1"}));
    EXPECT_EQ(S(TString(qo_cast<QOString>(object->lowest()->description()))), "3");
    EXPECT_EQ(S(TString(qo_cast<QOString>(object->highest()->description()))), "7");

    // A value of another kind, even the first one seen, is no extreme.
    TQORef<RV_TNodesAndValues> mixed = With(kMDItemAudioTrackNumber, {Str("seven"), I(9), I(2)});
    mixed->analyze();
    EXPECT_EQ(S(TString(qo_cast<QOString>(mixed->lowest()->description()))), "2");
    EXPECT_EQ(S(TString(qo_cast<QOString>(mixed->highest()->description()))), "9");
    // This attribute gets a plain range, with neither a total nor an average after it.
    EXPECT_EQ(S(mixed->displayString()), "2 to 9");
}

TEST_F(NodesAndValuesTest, RangesWithTotalsAndAverages) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> pages = With(kMDItemNumberOfPages, {I(10), I(20), I(30)});
    // No analyze() comes first here: the display string can be asked for straight after setting
    // values. 10 + 20 + 30 gives 60, and over three nodes an average of 20.
    EXPECT_EQ(S(pages->displayString()), "10 to 30 (total 60)");
    EXPECT_EQ(S(pages->toolTipString()), "avg. 20");

    TQORef<RV_TNodesAndValues> sizes = With(kMDItemFSSize, {I(1500000), I(3200000)});
    // The unit is decimal and written once for the range: 1,500,000 bytes are 1.5 MB, and the sum
    // of 4,700,000 is 4.7 MB.
    EXPECT_EQ(S(sizes->displayString()), "1.5 to 3.2 MB (total 4.7 MB)");
    // The average is 2,350,000 bytes, shown with one decimal.
    EXPECT_EQ(S(sizes->toolTipString()), "avg. 2.4 MB");

    // Averaged rather than totalled: with no total for the tooltip, it lists the values.
    TQORef<RV_TNodesAndValues> iso = With(kMDItemISOSpeed, {I(100), I(400), I(400)});
    // The average runs over nodes, not distinct values: (100 + 400 + 400) / 3 = 300, where 100 and
    // 400 alone would give 250.
    EXPECT_EQ(S(iso->displayString()), "100 to 400 (avg. 300)");
    EXPECT_EQ(S(iso->toolTipString()), "400 (2), 100 (1)");

    // The average of pairs is a pixel count.
    TQORef<RV_TNodesAndValues> heights = Make(kMDItemPixelHeight);
    Make(kMDItemPixelWidth)->setMasterValues(heights.get());
    heights->setValue_forNode(WidthAndHeightArray(I(4000), I(3000)), Node(0));
    heights->setValue_forNode(WidthAndHeightArray(I(2000), I(1000)), Node(1));
    // The areas are 12,000,000 and 2,000,000 pixels, so their average is 7,000,000.
    EXPECT_EQ(S(heights->displayString()), "2000 × 1000 to 4000 × 3000 (avg. 7.0 MP)");

    TQORef<RV_TNodesAndValues> exposure = Make(kMDItemExposureTimeSeconds);
    EXPECT_EQ(exposure->digitsAfterDecimalForAverage(), 3);
    EXPECT_EQ(pages->digitsAfterDecimalForAverage(), 0);
    // One digit is allowed here, yet the average above reads "300", without a trailing ".0".
    EXPECT_EQ(iso->digitsAfterDecimalForAverage(), 1);
    EXPECT_EQ(iso->digitsAfterDecimalForTotal(), 1);
    // The leading space is part of the result, so it can be appended directly to a range.
    EXPECT_EQ(S(InParens(TString("x"))), " (x)");
}

TEST_F(NodesAndValuesTest, DateSpansTellHowManyDatesOverWhatTime) {
    QOAutoreleasePool pool;
    const double start = 785341800.0; // 2025-11-20 14:30 UTC
    const double day = 86400;
    std::vector<QOObject*> dates;
    for (double offset : {0.0, 2 * day, 5.5 * day, 9 * day, 12.6 * day})
        dates.push_back(Date(start + offset));
    TQORef<RV_TNodesAndValues> created = With(kMDItemContentCreationDate, dates);
    // The span is 12.6 days, or 1.8 weeks, which the text rounds to 2.
    EXPECT_EQ(S(created->toolTipString()), "5 dates over 2 weeks");
    // 12.6 days after Nov 20, 14:30 is Dec 3, 04:54. Thin spaces surround the dash and the year
    // appears once, so a comparison with ordinary spaces would fail.
    EXPECT_EQ(S(created->displayString()), "Nov 20\u2009–\u2009Dec 3, 2025");
    TQORef<QOObject> shown = created->objectForDisplay();
    // The class is asserted before the static_cast below, which checks nothing itself.
    ASSERT_TRUE(shown && shown->isKindOfClass(QODateInterval::Class()));
    EXPECT_DOUBLE_EQ(static_cast<QODateInterval*>(shown.get())->duration(), 12.6 * day);

    TQORef<RV_TNodesAndValues> times =
        With(kMDItemContentCreationDate, {Date(start), Date(start + 40 * 60), Date(start)});
    // Three nodes hold two distinct moments, 14:30 and 15:10. They lie on one day, so the text
    // speaks of times, not dates.
    EXPECT_EQ(S(times->toolTipString()), "2 times over 40 minutes");

    // One date for all: that date is shown.
    TQORef<RV_TNodesAndValues> same = With(kMDItemContentCreationDate, {Date(start), Date(start)});
    TQORef<QOObject> single = same->objectForDisplay();
    ASSERT_TRUE(single && single->isKindOfClass(QODate::Class()));
    // Equal dates span nothing, so there is no interval.
    EXPECT_FALSE(same->dateInterval());

    // The distant past stands for no date: no range from it.
    TQORef<RV_TNodesAndValues> withNone =
        With(kMDItemContentCreationDate, {QODate::distantPast(), Date(start)});
    withNone->analyze();
    EXPECT_FALSE(withNone->dateInterval());
}

TEST_F(NodesAndValuesTest, DistinctValuesWithTheirCounts) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> letters =
        With(kMDItemAlbum, {Str("A"), Str("C"), Str("A"), Str("B"), Str("A")});
    // A leads with three; B and C tie at one and follow in alphabetical order.
    EXPECT_EQ(S(letters->displayString()), "A (3), B (1), C (1)");
    // The display already lists every value, so the tooltip has nothing to add.
    EXPECT_EQ(S(letters->toolTipString()), "");

    std::vector<QOObject*> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(QOString::stringWithUTF8String(("Album " + std::to_string(i)).c_str()));
    TQORef<RV_TNodesAndValues> albums = With(kMDItemAlbum, eleven);
    const std::string display = S(albums->displayString());
    EXPECT_EQ(display.find("Album 0 (1), Album 1 (1), "), 0u) << display;
    // The closing text is 12 characters long, hence the substr; ten of the eleven albums are
    // listed before it.
    EXPECT_EQ(display.substr(display.size() - 12), ", and 1 more");
    // Nine commas separate the ten albums and the tenth precedes "and".
    EXPECT_EQ(std::count(display.begin(), display.end(), ','), 10);

    // Twelve: ten and a closing line exceed the display's five lines, so they share one; the
    // tooltip lists all twelve, one a line.
    eleven.push_back(Str("Album 11"));
    TQORef<RV_TNodesAndValues> twelve = With(kMDItemAlbum, eleven);
    const std::string shortened = S(twelve->displayString());
    EXPECT_EQ(shortened.substr(shortened.size() - 12), ", and 2 more");
    EXPECT_EQ(shortened.find('\n'), std::string::npos);
    const std::string all = S(twelve->toolTipString());
    // Twelve lines have eleven line breaks between them.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 11);
    EXPECT_EQ(all.find("more"), std::string::npos);
}

TEST_F(NodesAndValuesTest, TheClosingLineCountsOnlyTheValuesLeftOut) {
    QOAutoreleasePool pool;
    std::vector<QOObject*> values;
    for (int i = 0; i < 12; ++i)
        values.push_back(QOString::stringWithUTF8String(("Album " + std::to_string(i)).c_str()));
    values.push_back(nullptr); // an item without an album
    TQORef<RV_TNodesAndValues> albums = With(kMDItemAlbum, values);
    const std::string display = S(albums->displayString());
    // There are 13 distinct entries, the missing album among them. Ten are listed, and the closing
    // text counts the two albums left, not three entries.
    EXPECT_EQ(display.substr(display.size() - 12), ", and 2 more") << display;
    // The tooltip still lists the item without an album.
    EXPECT_NE(S(albums->toolTipString()).find("None (1)"), std::string::npos);
}

TEST_F(NodesAndValuesTest, ThePreviewShowsOnlyWhatAllItemsShare) {
    QOAutoreleasePool pool;
    EXPECT_EQ(S(With(kMDItemAlbum, {Str("One"), Str("Two")}, true)->displayString()), "");
    EXPECT_EQ(S(With(kMDItemNumberOfPages, {I(10), I(20)}, true)->displayString()), "");
    // A value shared by every item is shown bare, without the "(2)" that a list would carry.
    EXPECT_EQ(S(With(kMDItemAlbum, {Str("One"), Str("One")}, true)->displayString()), "One");
    TQORef<RV_TNodesAndValues> heights = Make(kMDItemPixelHeight, true);
    Make(kMDItemPixelWidth)->setMasterValues(heights.get());
    heights->setValue_forNode(WidthAndHeightArray(I(4), I(3)), Node(0));
    heights->setValue_forNode(WidthAndHeightArray(I(2), I(1)), Node(1));
    EXPECT_EQ(heights->displayString(), NoValueString());
    // Dates are not held to it, but a preview shows no list of dates.
    EXPECT_EQ(S(With(kMDItemContentCreationDate, {Date(0), Date(86400 * 3)}, true)->displayString()),
              "Jan 1\u2009–\u20094, 2001");
}

TEST_F(NodesAndValuesTest, NoValuesNoTexts) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> none = With(kMDItemAuthors, {nullptr, nullptr, QOArray::array()});
    EXPECT_EQ(S(none->displayString()), "");
    EXPECT_EQ(S(none->toolTipString()), "");
    // Nodes without values and an empty array leave nothing to show, so callers must expect a null
    // object here.
    EXPECT_FALSE(none->objectForDisplay());
    TQORef<RV_TNodesAndValues> empty = Make(kMDItemAuthors);
    // With no nodes at all the text is empty too, so averaging and ranging must cope with a count
    // of zero.
    EXPECT_EQ(S(empty->displayString()), "");
    EXPECT_EQ(empty->count(), 0u);
}

TEST_F(NodesAndValuesTest, CopiesAndEquality) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodesAndValues> heights = Make(kMDItemPixelHeight);
    TQORef<RV_TNodesAndValues> widths = Make(kMDItemPixelWidth);
    widths->setMasterValues(heights.get());
    // This width is kept in the pairs of heights, so comparing widths with its copy has to take
    // the master into account.
    widths->setValue_forNode(I(5), Node(0));
    TAutoRef<QOObject*> copy(widths->copy());
    // Equality is checked from both sides, as it must be symmetric.
    EXPECT_TRUE(copy->isEqual(widths.get()));
    EXPECT_TRUE(widths->isEqual(copy.get()));
    // The copy's master is its own: the original's master changes, the copy's stays.
    heights->setValue_forNode(I(9), Node(0));
    EXPECT_FALSE(copy->isEqual(widths.get()));
    TQORef<RV_TNodesAndValues> other = Make(kMDItemPixelWidth, true);
    // Same attribute, but made for the preview and with neither values nor a master.
    EXPECT_FALSE(other->isEqual(widths.get()));
    // An object of another class compares unequal.
    EXPECT_FALSE(widths->isEqual(Str("x")));
}

} // namespace
