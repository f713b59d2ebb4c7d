// Per-folder stored settings: icon positions ('Iloc') one at a time and in bulk, and a folder's
// window information ('fwi0'), on real temporary files and on the library's virtual nodes.
#include "Nodes/NodeTestSupport.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Browser/TNodeSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

using nodetest::NodeAt;
using nodetest::VirtualNode;

// The stored form of a position: big-endian fields, then two trailing bytes.
std::vector<uint8_t> StoredPosition(int32_t x, int32_t y, uint8_t t0 = 0xAB, uint8_t t1 = 0xCD) {
    // Sixteen bytes: x at 0, y at 4, a 32-bit 7 at 8, a 16-bit 9 at 12 and the trailing pair at 14
    // and 15. Together the writes below cover the whole buffer, so no 0xFF of the fill survives.
    std::vector<uint8_t> b(16, 0xFF);
    // Goes through uint32_t so that a negative value shifts as plain bits: -40 is 0xFFFFFFD8 and
    // is stored as FF FF FF D8, highest byte first.
    auto put32 = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    };
    put32(0, x), put32(4, y), put32(8, 7);
    b[12] = 0, b[13] = 9, b[14] = t0, b[15] = t1;
    return b;
}

class NodeSettings : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the one-byte file is
    // complete on disk before a node is made for it.
    TRENode File(const char* name) {
        std::ofstream(fDir.path() / name) << "x";
        return NodeAt(fDir.path() / name);
    }
    // The test framework builds a new fixture for each test, so each one gets its own directory
    // and the file names need to differ only within a test.
    rovantest::TempDir fDir{"node-settings"};
};

TEST_F(NodeSettings, StoredPositionReadsWithItsTrailingBytes) {
    TRENode file = File("a");
    std::vector<uint8_t> stored = StoredPosition(120, -40);
    // Writes the raw bytes through the node layer, so the reader is checked against a hand-made
    // layout and not against its own encoder. Without this write the checks below would mean
    // nothing, hence the ASSERT.
    ASSERT_EQ(NodeSetPropertyAsData(file.GetNodeRef(), 'Iloc', stored.data(), 16, nullptr, 0), 0);
    IconSpatialData record;
    TNodeSettings::GetSpatialData(file, record);
    EXPECT_EQ(record.x, 120);
    EXPECT_EQ(record.y, -40);
    EXPECT_EQ(record.reserved, 7);
    EXPECT_EQ(record.reservedShort, 9);
    EXPECT_EQ(record.trailing[0], 0xAB);
    EXPECT_EQ(record.trailing[1], 0xCD);
}

// A stored value of another length is not a position: the record stays unset (and no byte of
// the odd value leaks into it).
TEST_F(NodeSettings, PositionOfAnotherLengthIsUnset) {
    // One length ends before the 16-bit field, one is a single byte short and one has four zero
    // bytes too many; resize() cuts or pads the 16-byte form to suit.
    for (size_t length : {size_t(12), size_t(15), size_t(20)}) {
        SCOPED_TRACE(length);
        TRENode file = File(("odd" + std::to_string(length)).c_str());
        std::vector<uint8_t> bytes = StoredPosition(5, 6);
        bytes.resize(length, 0);
        const std::string path = (fDir.path() / ("odd" + std::to_string(length))).string();
        // Sets the attribute on the file directly, so the odd length arrives on disk as it is. A
        // file system that refuses user attributes ends the whole test as skipped, not just this
        // length.
        if (setxattr(path.c_str(), "user.rovan.iloc", bytes.data(), bytes.size(), 0) != 0)
            GTEST_SKIP() << "no user extended attributes here";
        IconSpatialData record;
        // The record is changed first, so the unset result has to come from the call and not from
        // a freshly made record.
        record.x = 1;
        TNodeSettings::GetSpatialData(file, record);
        EXPECT_FALSE(record.IsSet());
    }
}

TEST_F(NodeSettings, SearchResultsAndPlainFilesReadUnset) {
    IconSpatialData record;
    TNodeSettings::GetSpatialData(VirtualNode("hit", kNodeIsSearchHit), record);
    EXPECT_FALSE(record.IsSet());
    TNodeSettings::GetSpatialData(File("plain"), record);
    EXPECT_FALSE(record.IsSet());
}

// A single write is encoded and handed to the node layer, which keeps nothing of it; positions
// reach the library only in bulk.
TEST_F(NodeSettings, PositionsAreStoredOnlyInBulk) {
    TRENode folder = NodeAt(fDir.path());
    TRENode file = File("single");
    IconSpatialData record;
    record.x = 3, record.y = 4;
    TNodeSettings::SetSpatialData(file, record, false);
    IconSpatialData read;
    TNodeSettings::GetSpatialData(file, read);
    EXPECT_FALSE(read.IsSet());
    // Item and record are paired by index. The value is then read back with the single-item call,
    // so the bulk write and the single read must agree on where and how a position is stored.
    TNodeSettings::SetBulkSpatialData(folder, {file}, {record}, false);
    TNodeSettings::GetSpatialData(file, read);
    EXPECT_EQ(read.x, 3);
    EXPECT_EQ(read.y, 4);
}

TEST_F(NodeSettings, BulkWriteAndReadKeepItemOrder) {
    TRENode folder = NodeAt(fDir.path());
    // The search hit sits in the middle on purpose: if it were dropped instead of keeping its
    // slot, the position of "two" would move to index 1. Its own record, records[1], is left
    // unset.
    TRENodeVector items = {File("one"), VirtualNode("hit", kNodeIsSearchHit), File("two")};
    std::vector<IconSpatialData> records(3);
    records[0].x = 10, records[0].y = 11;
    records[2].x = 30, records[2].y = 31;
    TNodeSettings::SetBulkSpatialData(folder, items, records, false);

    // Starts longer than the item list, so the size of 3 below shows that the call fits the output
    // to the items and leaves no old entries at the end.
    std::vector<IconSpatialData> out(7);
    TNodeSettings::GetBulkSpatialData(folder, items, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 10);
    EXPECT_EQ(out[0].y, 11);
    EXPECT_FALSE(out[1].IsSet());
    EXPECT_EQ(out[2].x, 30);
    EXPECT_EQ(out[2].y, 31);

    // Every item one at a time: the output is still replaced.
    TRENodeVector hits = {VirtualNode("h1", kNodeIsSearchHit), VirtualNode("h2", kNodeIsSearchHit)};
    // The output still holds three records from the read above; it has to shrink to two here, and
    // to none for the empty list.
    TNodeSettings::GetBulkSpatialData(folder, hits, out);
    EXPECT_EQ(out.size(), 2u);
    TNodeSettings::GetBulkSpatialData(folder, {}, out);
    EXPECT_TRUE(out.empty());
}

// 'fwi0' on a virtual folder, which keeps any code.
class WindowInfo : public ::testing::Test {
protected:
    // Builds the 16-byte window record: four 16-bit edges in the order top, left, bottom, right,
    // then the 32-bit style, the 16-bit toolbar flag and two zero bytes. An edge of 410 is stored
    // as 01 9A.
    static std::vector<uint8_t> Stored(int16_t top, int16_t left, int16_t bottom, int16_t right,
                                       uint32_t style, int16_t toolbar) {
        std::vector<uint8_t> b;
        auto put16 = [&](int16_t v) { b.push_back(uint8_t(uint16_t(v) >> 8)), b.push_back(uint8_t(v)); };
        put16(top), put16(left), put16(bottom), put16(right);
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(style >> (24 - 8 * i)));
        put16(toolbar), put16(0);
        return b;
    }
    // The default -100 means the property is not written at all, which is how a case asks for a
    // folder without 'olvs' or 'fwvh'. An empty fwi0 is likewise left out by default.
    TRENode Folder(const std::vector<uint8_t>& fwi0, int16_t olvs = -100, int16_t fwvh = -100) {
        TRENode folder = VirtualNode("window", kNodeIsContainer);
        if (!fwi0.empty() || olvs == -200)
            NodeSetPropertyAsData(folder.GetNodeRef(), 'fwi0', fwi0.data(), uint32_t(fwi0.size()), nullptr,
                                  0);
        if (olvs != -100 && olvs != -200)
            NodeSetPropertyAsInt16(folder.GetNodeRef(), 'olvs', olvs, nullptr, 0);
        if (fwvh != -100) NodeSetPropertyAsInt16(folder.GetNodeRef(), 'fwvh', fwvh, nullptr, 0);
        return folder;
    }
};

TEST_F(WindowInfo, StoredRecordsAsATable) {
    // The expected bounds are origin and size, not edges: left 20 and top 10 give the origin, 620
    // - 20 = 600 the width and 410 - 10 = 400 the height.
    std::vector<uint8_t> full = Stored(10, 20, 410, 620, 'Nlsv', 0);
    std::vector<uint8_t> longer = full;
    longer.insert(longer.end(), {1, 2, 3, 4});
    // One byte short rejects the record as a whole: bounds come back empty and the toolbar
    // visible, although the stored flag of 0 lies within the 15 bytes. The style then depends on
    // 'olvs': 1 gives 'Nlsv', 2 gives 'icnv', and none gives 'none'.
    std::vector<uint8_t> shorter(full.begin(), full.begin() + 15);
    struct Case {
        const char* what;
        TRENode folder;
        bool defaultToIcon;
        QORect bounds;
        TViewStyle style;
        bool toolbar;
        int16_t height;
    } cases[] = {
        {"16 bytes", Folder(full, -100, 300), false, {{20, 10}, {600, 400}}, 'Nlsv', false, 300},
        {"20 bytes", Folder(longer), false, {{20, 10}, {600, 400}}, 'Nlsv', false, -1},
        {"15 bytes, legacy list", Folder(shorter, 1), false, {}, 'Nlsv', true, -1},
        {"15 bytes, legacy other", Folder(shorter, 2), false, {}, 'icnv', true, -1},
        {"15 bytes, no legacy", Folder(shorter), false, {}, 'none', true, -1},
        {"style 0", Folder(Stored(0, 0, 10, 10, 0, 1)), false, {{0, 0}, {10, 10}}, 'none', true, -1},
        {"style 0, icon default",
         Folder(Stored(0, 0, 10, 10, 0, 1)),
         true,
         {{0, 0}, {10, 10}},
         'icnv',
         true,
         -1},
        {"unknown style",
         Folder(Stored(0, 0, 10, 10, 'zzzz', 1)),
         false,
         {{0, 0}, {10, 10}},
         'icnv',
         true,
         -1},
        {"nothing stored", Folder({}, 1), false, {}, 'Nlsv', true, -1},
        {"no container", VirtualNode("leaf"), true, {}, 'icnv', true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RovanWindowInfo info;
        // 77 is not an expected height in any case, so a call that left the field alone would
        // fail; without 'fwvh' the height must become -1.
        info.viewHeight = 77;
        TNodeSettings::GetRovanWindowInfo(c.folder, info, c.defaultToIcon);
        EXPECT_EQ(info.bounds, c.bounds);
        EXPECT_EQ(info.viewStyle, c.style);
        EXPECT_EQ(info.toolbarVisible, c.toolbar);
        EXPECT_EQ(info.viewHeight, c.height);
    }
}

TEST_F(WindowInfo, FolderFlagsNeedABrowsingContainer) {
    TRENode leaf = VirtualNode("leaf");
    EXPECT_EQ(TNodeSettings::SetBrowseWithCustomViewStyle(leaf, true), -8058);
    EXPECT_EQ(TNodeSettings::SetViewStyleVersion(leaf, 2), -8058);
    TRENode folder = VirtualNode("folder", kNodeIsContainer);
    EXPECT_EQ(TNodeSettings::SetBrowseWithCustomViewStyle(folder, true), 0);
    EXPECT_EQ(TNodeSettings::SetViewStyleVersion(folder, 2), 0);
    // Storing the browse flag and the version must not switch on the custom icon or list options.
    EXPECT_FALSE(TNodeSettings::GetUseCustomIconViewOptions(folder));
    EXPECT_FALSE(TNodeSettings::GetUseCustomListViewOptions(folder));
}

// A folder reached through a symbolic link is browsed as that folder: the link reads and writes
// the folder's settings. A link to a file has no browsing container.
TEST(FolderSettingsThroughALink, TheLinkAndItsFolderReadAndWriteTheSameSettings) {
    rovantest::TempDir dir;
    dir.dir("folder");
    dir.file("file", "x");
    dir.symlink("to-folder", dir / "folder");
    dir.symlink("to-file", dir / "file");
    const TRENode folder = NodeAt(dir / "folder");
    const TRENode link = NodeAt(dir / "to-folder");
    // Makes sure the node stands for the link itself. Had it been resolved to the folder already,
    // the comparisons below would only compare the folder with itself.
    ASSERT_TRUE(link.IsSymLink());
    EXPECT_EQ(TNodeSettings::SetBrowseWithCustomViewStyle(link, true), 0);
    EXPECT_EQ(TNodeSettings::SetBrowseWithCustomViewStyle(folder, true), 0);
    EXPECT_EQ(TNodeSettings::SetViewStyleVersion(link, 2), 0);
    EXPECT_EQ(TNodeSettings::SetViewStyleVersion(folder, 2), 0);
    RovanWindowInfo throughLink, ofFolder;
    // Both records start from the same height, so a difference afterwards can only come from the
    // calls.
    throughLink.viewHeight = ofFolder.viewHeight = 77;
    TNodeSettings::GetRovanWindowInfo(link, throughLink, true);
    TNodeSettings::GetRovanWindowInfo(folder, ofFolder, true);
    EXPECT_EQ(throughLink.bounds, ofFolder.bounds);
    EXPECT_EQ(throughLink.viewStyle, ofFolder.viewStyle);
    EXPECT_EQ(throughLink.toolbarVisible, ofFolder.toolbarVisible);
    EXPECT_EQ(throughLink.viewHeight, ofFolder.viewHeight);

    const TRENode fileLink = NodeAt(dir / "to-file");
    // Being a link is not enough: what it leads to must be a container, so this fails with the
    // same code as the plain leaf node in the test above.
    EXPECT_EQ(TNodeSettings::SetBrowseWithCustomViewStyle(fileLink, true), -8058);
    EXPECT_EQ(TNodeSettings::SetViewStyleVersion(fileLink, 2), -8058);
}

TEST(ByteStreams, BigEndianAndBounded) {
    ByteWriteStream out(6);
    out << short(-2) << 0x01020304u;
    ASSERT_EQ(out.Bytes(), (std::vector<uint8_t>{0xFF, 0xFE, 1, 2, 3, 4}));
    // Only five of the six bytes are offered. The 16-bit read takes two and leaves three, so the
    // 32-bit read must throw an int instead of running past the end.
    ByteReadStream in(out.Bytes().data(), 5);
    EXPECT_EQ(in.ReadSInt16(), -2);
    EXPECT_THROW(in.ReadUInt32(), int);
}

} // namespace
