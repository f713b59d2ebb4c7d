// The bulk fills of sort records on a real folder, against one property read per node.
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace nstest;

namespace {

// A folder of a few hundred files of different names, sizes, dates and kinds, and its nodes.
struct SortFolder {
    // Members are destroyed in reverse order, so the nodes are released before the folder's own
    // destructor runs.
    rovantest::TempDir dir{"sort-records"};
    std::vector<Node> nodes;

    SortFolder() {
        const char* extensions[] = {".txt", ".png", ".pdf", "", ".tar.gz"};
        for (int i = 0; i < 320; ++i) {
            std::string name = "File " + std::to_string(i) + extensions[i % 5];
            // The size wraps at 5000, so sizes do not simply follow the index: file 0 is empty,
            // file 135 has 4995 bytes and file 136 has 32 (5032 % 5000).
            const std::string path = dir.file(name, std::string(size_t(i * 37 % 5000), 'x')).string();
            // The first entry is the access time, rising an hour per file; the second is the
            // modification time. 7919 shares no factor with 320, so each file gets its own minute,
            // out of index order: file 1 gets 239, file 2 gets 158.
            timespec times[2] = {{1600000000 + i * 3600, 0}, {1600000000 + (i * 7919 % 320) * 60, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        // Each folder holds one file of 100 to 800 bytes. The listing below does not descend, so
        // the folder becomes a node and the file inside does not.
        for (int i = 0; i < 8; ++i)
            dir.file("Folder " + std::to_string(i) + "/inside", std::string(size_t(100 * (i + 1)), 'y'));
        dir.file(std::string("bad\xff name"), "z");
        // The order of a directory iterator is unspecified, so tests compare records with nodes by
        // position and never by file number.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().find('\xff') == std::string::npos)
                nodes.push_back(FromPath(entry.path()));
        // A name that is not valid UTF-8 is reached by its bytes.
        Node folder = FromPath(dir.path());
        Node bad;
        const char raw[] = "bad\xff name";
        // The length leaves out the terminating null: 9 bytes of the 10 in the array.
        NodeCopyChildFromRawName(folder.get(), raw, sizeof raw - 1, bad.out());
        nodes.push_back(bad);
    }

    // The records borrow the node pointers without taking a reference, so the SortFolder must
    // outlive them. Zeroing leaves the texts null and the values 0, which the tests use as the
    // mark of a record not yet filled.
    std::vector<NodePropertySortRecord> Records() const {
        std::vector<NodePropertySortRecord> records(nodes.size());
        std::memset(records.data(), 0, records.size() * sizeof records[0]);
        for (size_t i = 0; i < nodes.size(); ++i)
            records[i].node = nodes[i].get();
        return records;
    }
};

std::string Text(KFStringRef s) {
    return s ? s->utf8() : std::string("<null>");
}

// Drops the references to the three texts the records hold. The node is left alone, and the text
// pointers are not cleared, so they must not be read afterwards.
void Release(std::vector<NodePropertySortRecord>& records) {
    for (auto& r : records)
        for (KFStringRef s : {r.rawName, r.displayName, r.stringValue})
            if (s) s->release();
}

} // namespace

TEST(NodeSortRecords, PropertyFillsAgreeWithSingleReads) {
    SortFolder folder;
    // Guards the setup: the fill needs well over 128 records here to be split among threads.
    ASSERT_GT(folder.nodes.size(), 300u);
    struct Case {
        OSType stringProperty, numberProperty;
    };
    // Zero asks for no property of that kind, so the first pair yields names alone. The number
    // side mixes sizes, which land in numberValue, with dates, which land in dateValue.
    const Case cases[] = {{0, 0},      {'kipl', 'logs'}, {'cmmt', 'modd'},
                          {0, 'ascd'}, {'utid', 'phys'}, {0, 'ludt'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stringProperty) + "/" + std::to_string(c.numberProperty));
        auto records = folder.Records();
        // A non-zero mark set before the fill; the check below expects it back unchanged.
        for (auto& r : records)
            r.flags = 0x6;
        ASSERT_EQ(_NodeCopyValuesForSortRecordArray(uint32_t(records.size()), records.data(), 64,
                                                    c.stringProperty, c.numberProperty),
                  kNodeNoErr);
        for (size_t i = 0; i < records.size(); ++i) {
            const Node& n = folder.nodes[i];
            const auto& r = records[i];
            EXPECT_EQ(r.node, n.get());
            EXPECT_EQ(r.flags, 0x6);
            EXPECT_EQ(Text(r.displayName), StringProperty(n, 'dnam'));
            EXPECT_EQ(Text(r.rawName), StringProperty(n, 'pnam'));
            if (c.stringProperty) {
                // A single read that fails must show as a null pointer in the record, not as an
                // empty text, whatever string came back with the status.
                OSStatus st;
                const std::string expected = StringProperty(n, c.stringProperty, &st);
                EXPECT_EQ(Text(r.stringValue), st ? std::string("<null>") : expected);
            } else {
                EXPECT_EQ(r.stringValue, nullptr);
            }
            // Just the variable that fits the case is read, so the other stays 0 and checks that
            // the fill leaves that field alone: for 'logs' the date must be 0, for 'modd' the
            // number must be 0.
            int64_t number = 0;
            KFAbsoluteTime date = 0;
            if (c.numberProperty == 'logs' || c.numberProperty == 'phys')
                GetNodePropertyAsInt64(n.get(), c.numberProperty, &number, nullptr, 0);
            else if (c.numberProperty)
                NodeGetPropertyAsKFAbsoluteTime(n.get(), c.numberProperty, &date, nullptr, 0);
            EXPECT_EQ(r.numberValue, number);
            EXPECT_EQ(r.dateValue, date);
        }
        Release(records);
    }
}

// A display name already present marks the record as filled, and the whole record is then skipped:
// its raw name stays null though the call would otherwise supply one.
TEST(NodeSortRecords, FilledAndNullRecordsAreLeftAlone) {
    SortFolder folder;
    auto records = folder.Records();
    // A record the caller filled itself keeps its values.
    QOString* own = QOString::newWithUTF8String("mine");
    // The record takes over the reference from the creation call; Release at the end drops it, so
    // there is no separate release here.
    records[0].displayName = own;
    records[0].numberValue = 42;
    // Records without a node.
    records[1].node = nullptr;
    records[2].node = nullptr;
    ASSERT_EQ(_NodeCopyValuesForSortRecordArray(uint32_t(records.size()), records.data(), 64, 'kipl', 'logs'),
              kNodeNoErr);
    EXPECT_EQ(records[0].displayName, own);
    EXPECT_EQ(records[0].rawName, nullptr);
    EXPECT_EQ(records[0].numberValue, 42);
    for (int i : {1, 2}) {
        EXPECT_EQ(records[i].displayName, nullptr) << i;
        EXPECT_EQ(records[i].rawName, nullptr) << i;
        EXPECT_EQ(records[i].stringValue, nullptr) << i;
        EXPECT_EQ(records[i].numberValue, 0) << i;
    }
    // The first record after the two without a node is still filled: a null node is skipped and
    // does not end the run.
    EXPECT_NE(records[3].displayName, nullptr);
    Release(records);

    // With one record, a size argument of 48 or a null array is refused. With a count of zero the
    // null array is accepted, since there is nothing to fill.
    NodePropertySortRecord one{};
    EXPECT_EQ(_NodeCopyValuesForSortRecordArray(1, &one, 48, 0, 0), kNodeParamErr);
    EXPECT_EQ(_NodeCopyValuesForSortRecordArray(1, nullptr, 64, 0, 0), kNodeParamErr);
    EXPECT_EQ(_NodeCopyValuesForSortRecordArray(0, nullptr, 64, 0, 0), kNodeNoErr);
}

TEST(NodeSortRecords, AttributeFillsGiveNamesAndNoValuesYet) {
    SortFolder folder;
    std::vector<_NodeAttributeRecord> records(folder.nodes.size());
    std::memset(records.data(), 0, records.size() * sizeof records[0]);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].node = folder.nodes[i].get();
    // An attribute is named here, yet the checks below expect both values to stay null in every
    // record while the two names are filled.
    QOString* width = QOString::newWithUTF8String("kMDItemPixelWidth");
    ASSERT_EQ(_NodeCopyAttributesValues(uint32_t(records.size()), records.data(), 64, width, nullptr),
              kNodeNoErr);
    width->release();
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(Text(records[i].displayName), StringProperty(folder.nodes[i], 'dnam'));
        EXPECT_EQ(Text(records[i].rawName), StringProperty(folder.nodes[i], 'pnam'));
        EXPECT_EQ(records[i].firstValue, nullptr);
        EXPECT_EQ(records[i].secondValue, nullptr);
        records[i].displayName->release();
        if (records[i].rawName) records[i].rawName->release();
    }
    _NodeAttributeRecord one{};
    EXPECT_EQ(_NodeCopyAttributesValues(1, &one, 32, nullptr, nullptr), kNodeParamErr);
}

TEST(NodeSortRecords, RecordsOfSeveralFoldersInAnyOrderReadTheirOwnItems) {
    // Two folders holding the same names with other sizes, and a file of a third folder:
    // each record must be read in its own node's folder, however the records alternate.
    rovantest::TempDir dir{"sort-records-folders"};
    const int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "same " + std::to_string(i);
        // Sizes tell the folders apart: "same 3" has 13 bytes in one and 503 in two, so a record
        // read in the wrong folder shows a wrong number although its name matches.
        dir.file("one/" + name, std::string(size_t(10 + i), 'a'));
        dir.file("two/" + name, std::string(size_t(500 + i), 'b'));
    }
    dir.file("three/deep/alone", std::string(7, 'c'));
    std::vector<Node> one, two;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "same " + std::to_string(i);
        one.push_back(FromPath(dir.path() / "one" / name));
        two.push_back(FromPath(dir.path() / "two" / name));
    }
    const Node alone = FromPath(dir.path() / "three/deep/alone");
    // The node must be taken while the file still exists. It stands for the same path as one[0],
    // which is why the loops that build the orders start at 1.
    const Node gone = FromPath(dir.path() / "one" / "same 0");
    std::filesystem::remove(dir.path() / "one" / "same 0");
    NodeSync(gone.get()); // what was read of it is forgotten: the fill finds it gone

    struct Case {
        const char* name;
        std::vector<Node> order;
    };
    std::vector<Case> cases = {{"alternating", {}}, {"runs", {}}, {"around the other folders", {}}};
    for (int i = 1; i < kFiles; ++i) {
        cases[0].order.push_back(one[i]);
        cases[0].order.push_back(two[i]);
    }
    // Together with the next loop this gives one 1 to 5, two 6 to 11, two 1 to 5, one 6 to 11: the
    // middle two join into a single run of eleven records in the same folder.
    for (int i = 1; i < kFiles; ++i)
        cases[1].order.push_back(i < kFiles / 2 ? one[i] : two[i]);
    for (int i = 1; i < kFiles; ++i)
        cases[1].order.push_back(i < kFiles / 2 ? two[i] : one[i]);
    // This order also holds a folder as an item in its own right, next to one of its children, the
    // removed item in the middle, and the same node twice, where both records must be filled.
    cases[2].order = {one[1], alone, one[2], FromPath(dir.path() / "two"), two[3], gone,
                      two[4], alone, one[5]};

    const Node folders[] = {FromPath(dir.path() / "one"), FromPath(dir.path() / "two"),
                            FromPath(dir.path() / "three/deep")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Watches that begin now: what was read of the items before is read again by the fill, as
        // in a folder's first population.
        Recorder recorder;
        for (const Node& folder : folders)
            ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        // One extra record puts the removed item last in each case, after items that can be read.
        // The call must still return success.
        std::vector<NodePropertySortRecord> records(c.order.size() + 1);
        std::memset(records.data(), 0, records.size() * sizeof records[0]);
        for (size_t i = 0; i < c.order.size(); ++i)
            records[i].node = c.order[i].get();
        records.back().node = gone.get();
        ASSERT_EQ(_NodeCopyValuesForSortRecordArray(uint32_t(records.size()), records.data(), 64, 0, 'logs'),
                  kNodeNoErr);
        for (size_t i = 0; i < c.order.size(); ++i) {
            const Node& n = c.order[i];
            const auto& r = records[i];
            // The removed item has no name to compare, and the size read below would end the test,
            // so it is checked and passed over.
            if (n.get() == gone.get()) {
                EXPECT_EQ(r.displayName, nullptr) << i;
                continue;
            }
            int64_t size = -1;
            // The single reads come after the fill, so they cannot supply it with data beforehand.
            ASSERT_EQ(GetNodePropertyAsInt64(n.get(), 'logs', &size, nullptr, 0), kNodeNoErr) << i;
            EXPECT_EQ(r.numberValue, size) << i;
            EXPECT_EQ(Text(r.displayName), StringProperty(n, 'dnam')) << i;
        }
        EXPECT_EQ(records.back().displayName, nullptr);
        EXPECT_EQ(records.back().numberValue, 0);
        Release(records);
        // Ending the watches here lets the next case begin its own.
        for (const Node& folder : folders)
            EXPECT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
    }
}

// Items just listed under a watch: their stat data is trusted and their name texts are not made
// yet, so the fill takes what the listing read and makes both texts itself (a name that is not
// valid UTF-8 has two different ones); single reads afterwards answer the same texts.
TEST(NodeSortRecords, ListedItemsAreFilledFromWhatTheListingRead) {
    rovantest::TempDir dir{"sort-records-listed"};
    for (int i = 0; i < 300; ++i)
        dir.file("item " + std::to_string(i), std::string(size_t(i), 'x'));
    dir.file(std::string("bad\xff name"), "z");
    const Node folder = FromPath(dir.path());
    Recorder recorder;
    // The watch has to start before the listing, or the items would not count as listed under it.
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    std::vector<NodePropertySortRecord> records;
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard, &it), kNodeNoErr);
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it)) {
        NodePropertySortRecord r;
        std::memset(&r, 0, sizeof r);
        // The record takes its own reference because it is used after the iterator is disposed of;
        // the loop at the end gives it back.
        r.node = CopyNodeRef(n);
        records.push_back(r);
    }
    DisposeNodeIterator(it);
    ASSERT_EQ(records.size(), 301u);
    ASSERT_EQ(_NodeCopyValuesForSortRecordArray(uint32_t(records.size()), records.data(), 64, 0, 'logs'),
              kNodeNoErr);
    bool sawBadName = false;
    for (const NodePropertySortRecord& r : records) {
        // The wrapper gets a reference of its own, so its destructor does not use up the one the
        // record holds.
        const Node n(CopyNodeRef(r.node));
        const std::string raw = StringProperty(n, 'pnam'), display = StringProperty(n, 'dnam');
        // Proves that the item with two different texts was among the records; otherwise the
        // comparisons could pass without covering it.
        sawBadName |= raw != display;
        EXPECT_EQ(Text(r.rawName), raw);
        EXPECT_EQ(Text(r.displayName), display);
        int64_t size = -1;
        ASSERT_EQ(GetNodePropertyAsInt64(n.get(), 'logs', &size, nullptr, 0), kNodeNoErr);
        EXPECT_EQ(r.numberValue, size) << raw;
    }
    EXPECT_TRUE(sawBadName);
    Release(records);
    for (NodePropertySortRecord& r : records)
        DisposeNode(r.node);
    EXPECT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
}

// The fill's threads take the records in slices: whatever the count (one thread below 128, the
// last slice shorter than the others, slices of the largest size), every record is filled once.
TEST(NodeSortRecords, EveryRecordIsFilledWhateverTheCount) {
    rovantest::TempDir dir{"sort-records-counts"};
    std::vector<Node> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(FromPath(dir.file("file " + std::to_string(i), std::string(size_t(i), 'x'))));
    for (const uint32_t count : {1u, 127u, 128u, 129u, 287u, 1000u, 1031u, 66000u}) {
        SCOPED_TRACE(count);
        std::vector<NodePropertySortRecord> records(count);
        std::memset(records.data(), 0, records.size() * sizeof records[0]);
        // The 40 nodes repeat, so many records share a node: record 286 is 286 % 40 = 6, and must
        // read "file 6" with 6 bytes.
        for (uint32_t i = 0; i < count; ++i)
            records[i].node = files[i % files.size()].get();
        ASSERT_EQ(_NodeCopyValuesForSortRecordArray(count, records.data(), 64, 0, 'logs'), kNodeNoErr);
        // Mismatches are counted and checked once, so a broken fill of 66000 records reports one
        // number instead of a failure per record.
        size_t wrong = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t k = i % files.size();
            if (Text(records[i].displayName) != "file " + std::to_string(k) ||
                records[i].numberValue != int64_t(k))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        Release(records);
    }
}

// Fills running at once on several threads (two data sources sorting, say) share the dispatch
// pool's workers: each still fills every one of its own records, and none of another's.
TEST(NodeSortRecordsTsan, FillsOnSeveralThreadsAtOnceEachFillTheirOwnRecords) {
    SortFolder folder;
    ASSERT_GT(folder.nodes.size(), 300u);
    constexpr int kThreads = 4;
    std::vector<std::vector<NodePropertySortRecord>> records(kThreads);
    // Each thread has its own array, but all four arrays point to the same nodes, so the fills
    // read the same items at the same time.
    for (auto& r : records) {
        r = folder.Records();
        for (auto& one : r)
            one.flags = 0x6;
    }
    // Starting from an error value means a slot that no thread wrote fails the check below.
    std::vector<OSStatus> results(kThreads, kNodeParamErr);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. The outer
    // vectors are already at full size, so no element moves, and each thread writes to its own
    // slot.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            results[size_t(t)] = _NodeCopyValuesForSortRecordArray(uint32_t(records[size_t(t)].size()),
                                                                   records[size_t(t)].data(), 64, 0, 'logs');
        });
    // Joining comes before any check: it makes the threads' writes visible here and ends their use
    // of the captured references.
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(results[size_t(t)], kNodeNoErr);
        for (size_t i = 0; i < folder.nodes.size(); ++i) {
            EXPECT_EQ(records[size_t(t)][i].node, folder.nodes[i].get());
            EXPECT_EQ(Text(records[size_t(t)][i].displayName), StringProperty(folder.nodes[i], 'dnam'));
        }
        Release(records[size_t(t)]);
    }
}
