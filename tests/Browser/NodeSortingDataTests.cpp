// Sorting data: the value union's forms and ownership, and the bulk fetch on a real temporary
// folder checked against single property reads for each kind of sort key, with custom nodes and
// volumes going through the comparator's own filler.
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Nodes/TEmptyCustomNode.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Null and wrongly typed values come back as marker texts, so a mismatch shows up as a readable
// string comparison. The type is checked before the cast to a string reference. Two null values
// compare equal as "<null>".
std::string Text(KFTypeRef value) {
    if (!value) return "<null>";
    if (KFGetTypeID(value) != KFStringGetTypeID()) return "<not a string>";
    return KFStringGetUTF8CString(static_cast<KFStringRef>(value));
}
std::string Text(const TString& s) {
    return KFStringGetUTF8CString(s.StringRef());
}
// A failed read gives the same "<null>" as a missing value, so a property the node does not have
// matches a fetched record without a value.
std::string Text(const rstd::optional_err<TString>& s) {
    return s.error == 0 ? Text(s.value()) : "<null>";
}

// The expectation marks the test failed on a null or non-number value but does not stop it; null
// then yields 0. A check against 0 therefore still tells a real zero from a missing number.
int64_t Number(KFTypeRef value) {
    int64_t v = 0;
    EXPECT_TRUE(value && KFGetTypeID(value) == KFNumberGetTypeID());
    if (value) KFNumberGetValue(static_cast<KFNumberRef>(value), kKFNumberSInt64Type, &v);
    return v;
}

// The sort key and the two defaulted flags are what the tests vary; the other comparator
// parameters stay fixed.
TRENodeComparator Comparator(TSortBy key, bool childrenCanBeCustomNodes = false,
                             bool calculateFolderSizes = false) {
    return TRENodeComparator(TRENodeComparatorParameters(key, true, false, kComparatorOrdinaryContainer,
                                                         childrenCanBeCustomNodes, calculateFolderSizes));
}

TEST(SortingDataUnion, FormsCopiesAndEquality) {
    QOAutoreleasePool pool;
    // One record carries a text, a number and a date at once, so the type that comes out shows
    // which field a sort key selects.
    NodePropertySortRecord property{};
    property.stringValue = KFSTR("note");
    property.numberValue = 42;
    property.dateValue = 1000.5;
    property.flags = 0xFF;

    TSortingDataUnion regular;
    regular.SetRegularData(property, 'cmmt');
    EXPECT_FALSE(regular.IsGlimraData());
    EXPECT_EQ(regular.Flags(), 7); // only the three flag bits are kept
    EXPECT_EQ(Text(regular.FirstValue()), "note");
    EXPECT_EQ(regular.SecondValue(), nullptr);

    // Each row reads the same filled record under another key. 'none' and 'grid' must give no
    // value although all three fields are set.
    struct KeyRow {
        TSortBy key;
        KFTypeID type; // 0: no value
    } keys[] = {{'modd', KFDateGetTypeID()},
                {'ludt', KFDateGetTypeID()},
                {'shvr', KFStringGetTypeID()},
                {'kipl', KFStringGetTypeID()},
                {'logs', KFNumberGetTypeID()},
                {'ubqt', KFNumberGetTypeID()},
                {'none', 0},
                {'grid', 0}};
    for (const KeyRow& row : keys) {
        TSortingDataUnion u;
        u.SetRegularData(property, row.key);
        // A missing value is mapped to 0 so that it can be compared with the row's type.
        EXPECT_EQ(u.FirstValue() ? KFGetTypeID(u.FirstValue()) : 0, row.type) << nodetest::Code(row.key);
    }
    // The kind without a text falls back to the number.
    property.stringValue = nullptr;
    TSortingDataUnion kind;
    kind.SetRegularData(property, 'kipl');
    EXPECT_EQ(Number(kind.FirstValue()), 42);
    // Unlike 'kipl', a missing comment does not fall back: the record still holds 42, yet the
    // value stays null.
    TSortingDataUnion noComment;
    noComment.SetRegularData(property, 'cmmt');
    EXPECT_EQ(noComment.FirstValue(), nullptr);

    // The attribute form: width first, height second; no flags.
    const int64_t w = 640, h = 480;
    // These two own the created numbers and are declared before the union, so they outlive it.
    const TAutoRef<KFTypeRef> width(KFNumberCreate(kKFNumberSInt64Type, &w));
    const TAutoRef<KFTypeRef> height(KFNumberCreate(kKFNumberSInt64Type, &h));
    _NodeAttributeRecord attribute{};
    attribute.firstValue = width;
    attribute.secondValue = height;
    TSortingDataUnion dims;
    dims.SetGlimraData(attribute);
    EXPECT_TRUE(dims.IsGlimraData());
    EXPECT_EQ(Number(dims.FirstValue()), 640);
    EXPECT_EQ(Number(dims.SecondValue()), 480);
    EXPECT_EQ(dims.Flags(), 0);

    // Copies, moves and assignments across forms keep each value's count balanced (the sanitizer
    // build sees a leak or a double release) and compare equal to their source.
    TSortingDataUnion copy(dims);
    EXPECT_TRUE(copy == dims);
    TSortingDataUnion moved(std::move(copy));
    EXPECT_TRUE(moved == dims);
    // The target changes from attribute to regular form here, back again below, and then to
    // regular by a move, so each assignment must drop values of the other form.
    moved = regular;
    EXPECT_FALSE(moved.IsGlimraData());
    EXPECT_TRUE(moved == regular);
    moved = dims;
    EXPECT_TRUE(moved == dims);
    moved = std::move(regular);
    EXPECT_FALSE(moved.IsGlimraData());
    // The record's stringValue was set to null long before this, yet the text is still "note": the
    // union keeps its own value and does not look back at the record.
    EXPECT_EQ(Text(moved.FirstValue()), "note");
    // Self-assignment must keep the value. Releasing the old value before retaining the new one
    // could destroy the very string being assigned.
    moved = moved;

    // Equality: different forms, different flags, equal values of different objects.
    EXPECT_FALSE(dims == moved);
    NodePropertySortRecord other = {};
    other.stringValue = KFSTR("note");
    other.flags = 7;
    TSortingDataUnion same;
    same.SetRegularData(other, 'cmmt');
    // Built at run time instead of taken from the constant, so equality has to compare the text
    // and not just the pointers.
    const TAutoRef<KFStringRef> equalText(KFStringCreateWithCString("note", kKFStringEncodingUTF8));
    other.stringValue = equalText;
    TSortingDataUnion equal;
    equal.SetRegularData(other, 'cmmt');
    EXPECT_TRUE(same == equal);
    // The text stays equal and 3 differs from 7 in one bit, so the flags alone must make the two
    // unequal. Setting the data again also replaces what the union already held.
    other.flags = 3;
    equal.SetRegularData(other, 'cmmt');
    EXPECT_FALSE(same == equal);
    EXPECT_TRUE(TSortingDataUnion() == TSortingDataUnion());
}

// Puts three files and a folder on disk and makes their nodes in a fixed order the tests index by:
// 0 small.txt, 1 File10.txt, 2 file9.txt, 3 sub.
class SortingDataFetch : public nodetest::NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        // Ten bytes; the volume test expects exactly this size.
        fDir.file("small.txt", "0123456789");
        fDir.file("File10.txt", std::string(300, 'x'));
        fDir.file("file9.txt", std::string(20, 'y'));
        fDir.file("sub/inner.txt", "inner");
        namespace fs = std::filesystem;
        // Thirty hours back puts small.txt clearly before File10.txt, which was written just now.
        // The comparison by modification date depends on this gap.
        fs::last_write_time(fDir / "small.txt", fs::file_time_type::clock::now() - std::chrono::hours(30));
        for (const char* name : {"small.txt", "File10.txt", "file9.txt", "sub"})
            fNodes.push_back(nodetest::NodeAt(fDir / name));
    }
    // Declared before the nodes, so it is destroyed after them.
    rovantest::TempDir fDir;
    TRENodeVector fNodes;
};

TEST_F(SortingDataFetch, NoNodesGiveNoData) {
    EXPECT_TRUE(TRENodeSortHelper::FetchSortingDataForNodes(TRENodeVector(), Comparator('dnam')).empty());
}

// For each key, one bulk call is made and every record is checked against values read from the
// same node one property at a time. Records are matched to nodes by index, so the fetch must keep
// the input order.
TEST_F(SortingDataFetch, BulkFetchMatchesSinglePropertyReads) {
    QOAutoreleasePool pool;
    for (TSortBy key : {'dnam', 'modd', 'ascd', 'logs', 'kipl', 'cmmt', 'mdSi', 'shvr', 'ftat', 'ttle'}) {
        SCOPED_TRACE(nodetest::Code(key));
        const std::vector<TNodeSortingData> data =
            TRENodeSortHelper::FetchSortingDataForNodes(fNodes, Comparator(key));
        // Must stop the test on a mismatch, because the loop below indexes the data by node
        // position.
        ASSERT_EQ(data.size(), fNodes.size());
        for (size_t i = 0; i < fNodes.size(); ++i) {
            const TRENode& node = fNodes[i];
            const TNodeSortingData& d = data[i];
            SCOPED_TRACE(Text(node.Name()));
            // Fetching leaves the name digest and name class at their starting values, whatever
            // the key.
            EXPECT_EQ(d.fDigest, kNameDigestNotComputed);
            EXPECT_EQ(d.fNameClass, 0u);
            // Both names are filled in for every key, not just when sorting by name.
            EXPECT_EQ(Text(d.fDisplayName.get()), Text(node.PropertyAsStringSync('dnam')));
            EXPECT_EQ(Text(d.fRawName.get()), Text(node.PropertyAsStringSync('pnam')));
            const bool folder = node.IsContainer();
            const TSortingDataUnion& v = d.fValue;
            if (key == 'ttle') {
                // A metadata attribute key: attribute data, no folder flag.
                EXPECT_TRUE(v.IsGlimraData());
                EXPECT_EQ(v.Flags(), 0);
                continue;
            }
            EXPECT_EQ(bool(v.Flags() & kSortRecordIsFolder), folder);
            switch (key) {
            case 'modd':
            case 'ascd': {
                KFAbsoluteTime expected = 0;
                NodeGetPropertyAsKFAbsoluteTime(node.GetNodeRef(), key, &expected, nullptr, 0);
                // Fatal because the next line casts the value to a date and reads it.
                ASSERT_TRUE(v.FirstValue());
                EXPECT_EQ(KFDateGetAbsoluteTime(static_cast<KFDateRef>(v.FirstValue())), expected);
                break;
            }
            case 'logs':
                // Folder sizes are not calculated: a folder shows no size, a file its size.
                EXPECT_EQ(bool(v.Flags() & kSortRecordShowsSize), !folder);
                if (!folder) {
                    EXPECT_EQ(Number(v.FirstValue()), node.GetLogicalSizeAsync());
                }
                break;
            case 'kipl':
            case 'cmmt':
            case 'shvr':
                // An item without the property gives "<null>" on both sides and so still matches.
                EXPECT_EQ(Text(v.FirstValue()), Text(node.PropertyAsStringSync(key)));
                break;
            case 'ftat':
                // An item without tags carries an empty string and not a null value, which would
                // read "<null>" here.
                EXPECT_EQ(Text(v.FirstValue()), "");
                break;
            case 'mdSi':
                // The value has to be a real number object holding zero; a null would fail inside
                // the helper.
                EXPECT_EQ(Number(v.FirstValue()), 0);
                break;
            default:
                // Reached by 'dnam' alone, since 'ttle' has already continued. The name is in the
                // record's own field, so the value stays empty.
                EXPECT_EQ(v.FirstValue(), nullptr);
            }
        }
    }
    // Comparing fetched data by modification date puts the older file first.
    const TRENodeComparator byDate = Comparator('modd');
    const auto data = TRENodeSortHelper::FetchSortingDataForNodes(fNodes, byDate);
    EXPECT_EQ(byDate.CompareNodes(fNodes[0], data[0], fNodes[1], data[1]), -1);
}

// Mixes a custom node and a volume with ordinary items and checks, key by key, where each record's
// value comes from.
TEST_F(SortingDataFetch, CustomNodesAndVolumesUseTheOwnFiller) {
    QOAutoreleasePool pool;
    auto [custom, empty] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    empty->SetEmptyName(TString("Placeholder"));
    const TRENode volume(GetBootNode(), true);
    ASSERT_TRUE(volume.IsVolume());
    // The checks below use these positions: 0 custom node, 1 boot volume, 2 small.txt, 3 the
    // folder sub.
    TRENodeVector nodes = {custom, volume, fNodes[0], fNodes[3]};

    {
        const auto data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('kipl', true));
        EXPECT_EQ(Text(data[0].fDisplayName.get()), Text(custom.CheapName()));
        EXPECT_EQ(Text(data[0].fRawName.get()), Text(custom.RawName()));
        // A volume's kind is the text from the volume group manager, while the ordinary file next
        // to it matches its plain property.
        EXPECT_EQ(Text(data[1].fValue.FirstValue()), Text(TVolumeGroupManager::VolumeKind(volume)));
        EXPECT_EQ(Text(data[2].fValue.FirstValue()), Text(fNodes[0].PropertyAsStringSync('kipl')));
        EXPECT_TRUE(data[3].fValue.Flags() & kSortRecordIsFolder);
    }
    {
        // A volume's size is its used size; it carries the volume flag.
        const auto data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('logs', true));
        const TRENode::VolumeSpace used = volume.GetUsedSize();
        // When the used size cannot be read, the record holds -1 and not a missing value.
        EXPECT_EQ(Number(data[1].fValue.FirstValue()), used.status ? -1 : used.bytes);
        // Masking with both bits and comparing with both requires each to be set, while other
        // flags are ignored.
        EXPECT_EQ(data[1].fValue.Flags() & (kSortRecordIsVolume | kSortRecordShowsSize),
                  kSortRecordIsVolume | kSortRecordShowsSize);
        EXPECT_EQ(Number(data[2].fValue.FirstValue()), 10);
        EXPECT_FALSE(data[3].fValue.Flags() & kSortRecordShowsSize);
        // With folder sizes calculated, the folder shows its size too.
        const auto calculated =
            TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('logs', true, true));
        EXPECT_TRUE(calculated[3].fValue.Flags() & kSortRecordShowsSize);
    }
    {
        // Invitation status: nothing is shared, so every item sorts by the text of "N169.41".
        const TAutoRef<KFStringRef> localized(
            TString::CopyLocalizedString(KFSTR("N169.41"), LocalizationTable{}));
        // Without a translation, or with an empty one, the key itself is the expected text.
        const std::string expected =
            localized && KFStringGetLength(localized) ? Text(localized.get()) : "N169.41";
        const auto data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('sinv'));
        for (const TNodeSortingData& d : data) {
            EXPECT_EQ(Text(d.fValue.FirstValue()), expected);
            EXPECT_TRUE(d.fDisplayName);
        }
    }
    {
        // Tags: every record by the own filler (custom node included, without custom children).
        const auto data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('ftat'));
        EXPECT_EQ(Text(data[0].fDisplayName.get()), Text(custom.CheapName()));
        EXPECT_EQ(Text(data[2].fValue.FirstValue()), "");
    }
    {
        // Volume version: the volume's own version property, with the volume flag.
        const auto data = TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator('shvr'));
        EXPECT_TRUE(data[1].fValue.Flags() & kSortRecordIsVolume);
        EXPECT_FALSE(data[2].fValue.Flags() & kSortRecordIsVolume);
    }
}

// Checks reference counts around every fetch: a leaked reference would leave a count above the
// snapshot, an extra release below it.
TEST_F(SortingDataFetch, RecordsGiveBackTheirNodesOnce) {
    auto [custom, empty] = TCustomNode::MakeInstance<TEmptyCustomNode>();
    TRENodeVector nodes = fNodes;
    nodes.push_back(custom);
    // The boot volume must stay last, because the loop over held counts skips the last entry.
    nodes.push_back(TRENode(GetBootNode(), true));
    auto counts = [&] {
        std::vector<int32_t> c;
        for (const TRENode& node : nodes)
            c.push_back(node.GetNodeRef()->fRefCount.load());
        return c;
    };
    // Taken after the vector is complete, so its own references are part of the baseline.
    const std::vector<int32_t> before = counts();
    for (TSortBy key : {'dnam', 'kipl', 'logs', 'ftat', 'sinv', 'shvr', 'ttle', 'pDim'})
        for (bool customChildren : {false, true}) {
            const auto data =
                TRENodeSortHelper::FetchSortingDataForNodes(nodes, Comparator(key, customChildren));
            EXPECT_EQ(data.size(), nodes.size());
            // The fetched data is still alive here, so the node references must be given back by
            // the time the fetch returns, not when the data is destroyed.
            EXPECT_EQ(counts(), before) << nodetest::Code(key);
        }
    {
        // Used directly to see the references while they are held: one more per node as long as
        // the list lives.
        TRENodeSortHelper::TSortingRecordList list(nodes, true);
        std::vector<int32_t> held = before;
        // (The boot volume lives for the process and keeps no count.)
        for (size_t i = 0; i + 1 < held.size(); ++i)
            ++held[i];
        EXPECT_EQ(counts(), held);
    }
    // Leaving the scope destroyed the list, which must release each node exactly once to return to
    // the baseline.
    EXPECT_EQ(counts(), before);
}

} // namespace
