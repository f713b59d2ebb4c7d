// The property list value: its icon position record in the stored big-endian form, statuses of
// reads that find nothing or the wrong size, and copy and move semantics.
#include "Nodes/TRENodePropertyList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// Each field has a value whose bytes reveal a swapped order or a skipped field. The negative y
// covers the sign, and the reserved and trailing parts are nonzero so that losing them shows up.
IconSpatialData Record() {
    IconSpatialData record;
    record.x = 0x01020304;
    record.y = -2;
    record.reserved = 7;
    record.reservedShort = 0x0A0B;
    record.trailing[0] = 0xC1;
    record.trailing[1] = 0xC2;
    return record;
}

// Compares raw bytes, so the reserved and trailing parts count too, not just the coordinates.
bool Same(const IconSpatialData& a, const IconSpatialData& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NodePropertyList, TheIconPositionIsStoredBigEndianAndReadBackWhole) {
    TRENodePropertyList list;
    list.SetPropertyAsIconSpatialData(kNodePropertyIconPosition, Record());

    uint8_t stored[16];
    uint32_t actual = 0;
    // Reads past the wrapper to see the bytes as stored; its own getter would convert them back
    // and hide a wrong order.
    ASSERT_EQ(NodePropertyListGetAsData(list.GetPropertyListRef(), kNodePropertyIconPosition, sizeof stored,
                                        &actual, stored),
              kNodeNoErr);
    ASSERT_EQ(actual, 16u);
    // Field by field: x gives 01 02 03 04, y = -2 gives FF FF FF FE, 7 gives 00 00 00 07, and the
    // short 0x0A0B gives 0A 0B. The last two are single bytes and keep their order.
    const uint8_t expected[16] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE,
                                  0x00, 0x00, 0x00, 0x07, 0x0A, 0x0B, 0xC1, 0xC2};
    EXPECT_EQ(std::memcmp(stored, expected, sizeof stored), 0);

    IconSpatialData read;
    EXPECT_EQ(list.PropertyAsIconSpatialData(kNodePropertyIconPosition, read), kNodeNoErr);
    EXPECT_TRUE(Same(read, Record()));
    EXPECT_TRUE(read.IsSet());

    // Every caller passes the icon position code; the record goes there whatever the code.
    TRENodePropertyList other;
    other.SetPropertyAsIconSpatialData('lloc', Record());
    EXPECT_EQ(other.PropertyAsIconSpatialData(kNodePropertyIconPosition, read), kNodeNoErr);
    // The getter, unlike the setter, does use the code it is given, so it finds nothing under
    // 'lloc'.
    EXPECT_NE(other.PropertyAsIconSpatialData('lloc', read), kNodeNoErr);
}

TEST(NodePropertyList, AMissingOrMisSizedRecordIsNotConverted) {
    TRENodePropertyList list;
    // Filled in beforehand so that the default record expected after the failed read must have
    // been put there by the read.
    IconSpatialData read = Record();
    const OSStatus missing = list.PropertyAsIconSpatialData(kNodePropertyIconPosition, read);
    EXPECT_EQ(missing, kNodePropertyNotFoundErr);
    EXPECT_TRUE(Same(read, IconSpatialData{}));
    EXPECT_FALSE(read.IsSet());

    const uint8_t eight[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    // The wrapper's setter writes whole 16-byte records, so a short one has to be stored through
    // the library.
    NodePropertyListSetAsData(list.GetPropertyListRef(), kNodePropertyIconPosition, eight, sizeof eight);
    EXPECT_EQ(list.PropertyAsIconSpatialData(kNodePropertyIconPosition, read),
              kNodePropertyListBadRecordSizeErr);
    // The bytes the library wrote stay as they were, unconverted.
    EXPECT_EQ(std::memcmp(&read, eight, sizeof eight), 0);
}

TEST(NodePropertyList, CopiesAreIndependentAndMovesLeaveAnEmptyList) {
    TRENodePropertyList list;
    list.SetPropertyAsBool(kNodePropertyExtensionHidden, true);
    list.SetPropertyAsString(kNodePropertyName, TString("New Folder"));
    list.SetPropertyAsInt16(kNodePropertyLabel, 2);

    TRENodePropertyList copy(list);
    // Setting a code that is already present replaces its value, so the copy still counts 3
    // entries while the original keeps label 2.
    copy.SetPropertyAsInt16(kNodePropertyLabel, 5);
    int16_t label = 0;
    NodePropertyListGetAsInt16(list.GetPropertyListRef(), kNodePropertyLabel, &label);
    EXPECT_EQ(label, 2);
    EXPECT_EQ(NodePropertyListGetCount(copy.GetPropertyListRef()), 3u);

    // Kept as the identity of the underlying list: an equal ref later means the list was handed
    // over, a different one that it was copied.
    NodePropertyListRef held = list.GetPropertyListRef();
    TRENodePropertyList& self = list;
    list = self; // assigning the list already held changes nothing
    // Assigning the raw ref the object already holds must be recognised; releasing the old list
    // first would destroy the very list to be copied.
    list = held;
    EXPECT_EQ(list.GetPropertyListRef(), held);
    EXPECT_EQ(NodePropertyListGetCount(list.GetPropertyListRef()), 3u);

    TRENodePropertyList moved(std::move(list));
    EXPECT_EQ(moved.GetPropertyListRef(), held);
    // The source of a move gets a new empty list instead of null, which is why the setter call
    // below works on it.
    ASSERT_NE(list.GetPropertyListRef(), nullptr);
    EXPECT_EQ(NodePropertyListGetCount(list.GetPropertyListRef()), 0u);
    list.SetPropertyAsBool(kNodePropertyLocked, true); // still usable
    EXPECT_EQ(NodePropertyListGetCount(list.GetPropertyListRef()), 1u);

    TRENodePropertyList target;
    target = std::move(moved);
    EXPECT_EQ(target.GetPropertyListRef(), held);
    EXPECT_EQ(NodePropertyListGetCount(moved.GetPropertyListRef()), 0u);

    // Assignment from a raw list copies it; from null it empties.
    target = copy.GetPropertyListRef();
    // Raw refs are copied, not adopted, so the target and the source each keep a list of their own
    // with the same 3 entries.
    EXPECT_NE(target.GetPropertyListRef(), copy.GetPropertyListRef());
    EXPECT_EQ(NodePropertyListGetCount(target.GetPropertyListRef()), 3u);
    // The cast selects the assignment from a raw list. Null leads to an empty list, so the ref the
    // object hands out stays non-null.
    target = static_cast<NodePropertyListRef>(nullptr);
    ASSERT_NE(target.GetPropertyListRef(), nullptr);
    EXPECT_EQ(NodePropertyListGetCount(target.GetPropertyListRef()), 0u);
}

} // namespace
