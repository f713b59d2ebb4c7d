/*
 * Checks how descriptors own, copy, convert and list their data, through the plain functions that
 * take an MEDesc pointer. Tests hold descriptors in a wrapper that initializes and disposes them,
 * so an early return from an ASSERT still releases the data. Failure cases look at the status and
 * also at the output argument, which has to stay as it was. Expected list items are compared as
 * raw bytes, since an item's type and data must both survive being appended and fetched.
 */
#include "Platform/Events/MEDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A descriptor owned by the test.
struct OwnedDesc : MEDesc {
    OwnedDesc() { MEInitializeDesc(this); }
    // Runs also after a test has disposed of the descriptor itself, which works because disposing
    // leaves an empty descriptor that can be disposed of again.
    ~OwnedDesc() { MEDisposeDesc(this); }
};

TEST(MEDesc, CreateCopiesTheDataAndDisposeEmpties) {
    OwnedDesc desc;
    EXPECT_EQ(desc.descriptorType, kMETypeNull);
    EXPECT_EQ(MEGetDescDataSize(&desc), 0u);

    int32_t seven = 7;
    ASSERT_EQ(MECreateDesc(kMETypeSInt32, &seven, sizeof seven, &desc), 0);
    seven = 8; // the descriptor holds its own copy
    EXPECT_EQ(desc.descriptorType, kMETypeSInt32);
    ASSERT_EQ(MEGetDescDataSize(&desc), 4u);
    int32_t out = 0;
    EXPECT_EQ(MEGetDescData(&desc, &out, sizeof out), 0);
    EXPECT_EQ(out, 7);

    // A copy-out never writes past the buffer's size.
    unsigned char small[2] = {0xAA, 0xAA};
    // Asking for 1 byte of a 4-byte value still returns 0, so a caller learns of a short copy only
    // by comparing sizes.
    EXPECT_EQ(MEGetDescData(&desc, small, 1), 0);
    unsigned char firstByte;
    // The expected byte is taken from the integer in memory, so the check holds for either byte
    // order.
    std::memcpy(&firstByte, &out, 1);
    EXPECT_EQ(small[0], firstByte);
    // The second byte keeps its 0xAA filler, which shows that the copy stopped at the given size.
    EXPECT_EQ(small[1], 0xAA);

    EXPECT_EQ(MEDisposeDesc(&desc), 0);
    EXPECT_EQ(desc.descriptorType, kMETypeNull);
    EXPECT_EQ(desc.dataHandle, nullptr);
    EXPECT_EQ(MEDisposeDesc(&desc), 0); // disposing of an empty descriptor does nothing

    // Null data with a size of 4 is refused, as is a null result pointer.
    EXPECT_EQ(MECreateDesc(kMETypeSInt32, nullptr, 4, &desc), kMEParamErr);
    EXPECT_EQ(MECreateDesc(kMETypeSInt32, &seven, 4, nullptr), kMEParamErr);
}

// Coerces to 64 bits and returns the value, or 0 with failed expectations when the coercion fails.
// EXPECT is used because ASSERT cannot return from a function that yields a value.
int64_t CoercedValue(const MEDesc& desc) {
    OwnedDesc result;
    EXPECT_EQ(MECoerceDesc(&desc, kMETypeSInt64, &result), 0);
    EXPECT_EQ(result.descriptorType, kMETypeSInt64);
    EXPECT_EQ(MEGetDescDataSize(&result), 8u);
    int64_t v = 0;
    MEGetDescData(&result, &v, sizeof v);
    return v;
}

TEST(MEDesc, CoercionToSigned64Bits) {
    {
        OwnedDesc d;
        // With zero extension the same four bytes would read as 4294967291 instead of -5.
        int32_t v = -5;
        MECreateDesc(kMETypeSInt32, &v, sizeof v, &d);
        EXPECT_EQ(CoercedValue(d), -5); // sign-extended
    }
    {
        OwnedDesc d;
        int64_t v = INT64_MIN;
        MECreateDesc(kMETypeSInt64, &v, sizeof v, &d);
        EXPECT_EQ(CoercedValue(d), INT64_MIN); // the same type is copied
    }
    // Text converts only when all of it is one decimal number: white space around it and a single
    // sign are accepted, while inner spaces, a second sign, hex and fractions are not.
    // 9223372036854775808 is one more than INT64_MAX and fails instead of wrapping or clamping.
    struct TextCase {
        const char* text;
        bool converts;
        int64_t value;
    } texts[] = {
        {"42", true, 42},
        {" -17\n", true, -17},
        {"+9", true, 9},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"- 1", false, 0},
        {"+-1", false, 0},
        {"0x10", false, 0},
        {"3.5", false, 0},
    };
    for (const TextCase& c : texts) {
        OwnedDesc d;
        // strlen leaves out the terminator, so the empty string makes a text descriptor with no
        // data.
        MECreateDesc(kMETypeUTF8Text, c.text, std::strlen(c.text), &d);
        if (c.converts) {
            EXPECT_EQ(CoercedValue(d), c.value) << c.text;
        } else {
            OwnedDesc result;
            EXPECT_EQ(MECoerceDesc(&d, kMETypeSInt64, &result), kMECoercionFailErr) << c.text;
            EXPECT_EQ(result.descriptorType, kMETypeNull) << c.text;
        }
    }
}

TEST(MEDesc, DuplicatesAndFileURLDescriptors) {
    OwnedDesc original;
    const char text[] = "file:///tmp/a%20b";
    ASSERT_EQ(MECreateFileURLDesc(text, sizeof text - 1, &original), 0);
    EXPECT_EQ(original.descriptorType, kMETypeFileURL);
    OwnedDesc copy;
    ASSERT_EQ(MEDuplicateDesc(&original, &copy), 0);
    MEDisposeDesc(&original); // the copy has bytes of its own
    EXPECT_EQ(copy.descriptorType, kMETypeFileURL);
    ASSERT_EQ(MEGetDescDataSize(&copy), sizeof text - 1);
    // One byte longer than the data and zero-filled, so the copied URL ends in a terminator for
    // the string comparison.
    char back[sizeof text] = {};
    MEGetDescData(&copy, back, sizeof back);
    EXPECT_STREQ(back, text);

    OwnedDesc empty, emptyCopy;
    // An empty descriptor is a valid source and gives an empty copy; only the null pointer is an
    // error.
    EXPECT_EQ(MEDuplicateDesc(&empty, &emptyCopy), 0);
    EXPECT_EQ(emptyCopy.descriptorType, kMETypeNull);
    EXPECT_EQ(MEDuplicateDesc(nullptr, &emptyCopy), kMEParamErr);
    // Only file URLs make 'furl' descriptors.
    OwnedDesc other;
    EXPECT_EQ(MECreateFileURLDesc("https://x", 9, &other), kMEParamErr);
    EXPECT_EQ(other.descriptorType, kMETypeNull);
}

TEST(MEDesc, CoercionFailuresLeaveTheResultAlone) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Wrong sizes are refused as well as wrong types: a 32-bit integer of 3 or 8 bytes does not
    // convert. Nor does a 64-bit integer narrow to 32 bits, whatever its value.
    struct Case {
        DescType type;
        size_t size;
        DescType to;
    } cases[] = {
        {kMETypeRecord, 8, kMETypeSInt64},      {kMETypePassThrough, 8, kMETypeSInt64},
        {kMETypeNull, 0, kMETypeSInt64},        {kMETypeSInt32, 3, kMETypeSInt64},
        {kMETypeSInt32, 8, kMETypeSInt64},      {kMETypeSInt64, 8, kMETypeSInt32},
        {kMETypeSInt32, 4, kMETypePassThrough},
    };
    for (const Case& c : cases) {
        OwnedDesc d;
        MECreateDesc(c.type, bytes, c.size, &d);
        OwnedDesc result;
        EXPECT_EQ(MECoerceDesc(&d, c.to, &result), kMECoercionFailErr) << std::hex << c.type << " " << c.size;
        EXPECT_EQ(result.descriptorType, kMETypeNull);
        EXPECT_EQ(result.dataHandle, nullptr);
    }
}

std::string DataOf(const MEDesc& desc) {
    std::string bytes(MEGetDescDataSize(&desc), '\0');
    MEGetDescData(&desc, bytes.data(), bytes.size());
    return bytes;
}

TEST(MEDesc, ListsCountAndFetchTheirItems) {
    OwnedDesc list;
    ASSERT_EQ(MECreateList(&list), kMENoErr);
    // Starts at -1 so that the 0 below must have been written by the call.
    long count = -1;
    ASSERT_EQ(MECountItems(&list, &count), kMENoErr);
    EXPECT_EQ(count, 0);

    // Items of several types, one of them empty, appended in order and copied in.
    const std::string url = "file:///tmp/a%20b";
    OwnedDesc fileURL, number, empty;
    ASSERT_EQ(MECreateFileURLDesc(url.data(), url.size(), &fileURL), kMENoErr);
    int32_t seven = 7;
    ASSERT_EQ(MECreateDesc(kMETypeSInt32, &seven, sizeof seven, &number), kMENoErr);
    // The casts give the braced list a single element type; the wrappers' own pointers would also
    // work, but the loop takes base pointers.
    for (const MEDesc* item :
         {static_cast<MEDesc*>(&fileURL), static_cast<MEDesc*>(&number), static_cast<MEDesc*>(&empty)})
        ASSERT_EQ(MEAppendDesc(&list, item), kMENoErr);
    // The first item is fetched below after its source is gone, so the list must hold the bytes
    // itself.
    MEDisposeDesc(&fileURL);
    ASSERT_EQ(MECountItems(&list, &count), kMENoErr);
    EXPECT_EQ(count, 3);

    // Indexes start at 1, so with three items 0, 4 and -1 are illegal. The 'keep' rows expect the
    // descriptor passed in to come back unchanged after a failure.
    struct Case {
        long index;
        DescType desired;
        int32_t status;
        DescType type;
        std::string data;
    };
    const int64_t seven64 = 7;
    for (const Case& c : {
             Case{1, kMETypeWildCard, kMENoErr, kMETypeFileURL, url},
             Case{2, kMETypeWildCard, kMENoErr, kMETypeSInt32,
                  std::string(reinterpret_cast<const char*>(&seven), 4)},
             Case{2, kMETypeSInt64, kMENoErr, kMETypeSInt64,
                  std::string(reinterpret_cast<const char*>(&seven64), 8)},
             Case{3, kMETypeWildCard, kMENoErr, kMETypeNull, ""},
             Case{1, kMETypeSInt64, kMECoercionFailErr, 'keep', "kept"},
             Case{0, kMETypeWildCard, kMEIllegalIndexErr, 'keep', "kept"},
             Case{4, kMETypeWildCard, kMEIllegalIndexErr, 'keep', "kept"},
             Case{-1, kMETypeWildCard, kMEIllegalIndexErr, 'keep', "kept"},
         }) {
        OwnedDesc item;
        ASSERT_EQ(MECreateDesc('keep', "kept", 4, &item), kMENoErr);
        // A plain struct copy that shares item's handle, so a failed fetch can be seen to leave
        // both type and data alone.
        MEDesc fetched = item;
        EXPECT_EQ(MEGetNthDesc(&list, c.index, c.desired, &fetched), c.status) << c.index;
        EXPECT_EQ(fetched.descriptorType, c.type) << c.index;
        EXPECT_EQ(DataOf(fetched), c.data) << c.index;
        // After a failed fetch the handle is still item's, which item's destructor disposes of;
        // disposing of it here too would release it twice.
        if (fetched.dataHandle != item.dataHandle) MEDisposeDesc(&fetched);
    }

    // A duplicate of a list holds the same items.
    OwnedDesc copy;
    ASSERT_EQ(MEDuplicateDesc(&list, &copy), kMENoErr);
    ASSERT_EQ(MECountItems(&copy, &count), kMENoErr);
    EXPECT_EQ(count, 3);
}

TEST(MEDesc, WhatIsNotAWholeListIsRefused) {
    // Not a list at all.
    OwnedDesc text;
    ASSERT_EQ(MECreateDesc(kMETypeUTF8Text, "abc", 3, &text), kMENoErr);
    // A value no count here would give, so the check below shows that a refused call does not
    // write it.
    long count = 99;
    EXPECT_EQ(MECountItems(&text, &count), kMEWrongDataTypeErr);
    EXPECT_EQ(count, 99);
    OwnedDesc out;
    EXPECT_EQ(MEGetNthDesc(&text, 1, kMETypeWildCard, &out), kMEWrongDataTypeErr);
    EXPECT_EQ(MEAppendDesc(&text, &text), kMEWrongDataTypeErr);
    EXPECT_EQ(DataOf(text), "abc");
    OwnedDesc empty;
    EXPECT_EQ(MECountItems(&empty, &count), kMEWrongDataTypeErr);

    // Lists whose data stops inside an item's header or data, or claims more than there is.
    uint8_t header[12] = {'l', 'o', 'n', 'g'};
    // The largest 64-bit length, so a check that adds it to an offset would wrap around and accept
    // it.
    const uint64_t huge = ~uint64_t{0};
    std::memcpy(header + 4, &huge, sizeof huge);
    // Three bytes end inside the first header, 11 bytes end one short of a whole header, and 12
    // bytes are a whole header claiming far more data than follows.
    for (const std::string& bytes :
         {std::string("\x01\x02\x03", 3), std::string(reinterpret_cast<char*>(header), 12),
          std::string(reinterpret_cast<char*>(header), 11)}) {
        OwnedDesc broken;
        ASSERT_EQ(MECreateDesc(kMETypeList, bytes.data(), bytes.size(), &broken), kMENoErr);
        EXPECT_EQ(MECountItems(&broken, &count), kMECorruptDataErr) << bytes.size();
        EXPECT_EQ(MEGetNthDesc(&broken, 1, kMETypeWildCard, &out), kMECorruptDataErr);
        EXPECT_EQ(MEAppendDesc(&broken, &text), kMECorruptDataErr);
    }
    // The same out went through every refused fetch above, so none of them wrote to it.
    EXPECT_EQ(out.descriptorType, kMETypeNull);

    OwnedDesc list;
    ASSERT_EQ(MECreateList(&list), kMENoErr);
    EXPECT_EQ(MECountItems(nullptr, &count), kMEParamErr);
    EXPECT_EQ(MECountItems(&list, nullptr), kMEParamErr);
    EXPECT_EQ(MEAppendDesc(&list, nullptr), kMEParamErr);
    EXPECT_EQ(MEGetNthDesc(&list, 1, kMETypeWildCard, nullptr), kMEParamErr);
}

} // namespace
