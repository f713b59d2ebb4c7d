#include "Platform/Events/MEDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A descriptor owned by the test.
struct OwnedDesc : MEDesc {
    OwnedDesc() { MEInitializeDesc(this); }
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
    EXPECT_EQ(MEGetDescData(&desc, small, 1), 0);
    unsigned char firstByte;
    std::memcpy(&firstByte, &out, 1);
    EXPECT_EQ(small[0], firstByte);
    EXPECT_EQ(small[1], 0xAA);

    EXPECT_EQ(MEDisposeDesc(&desc), 0);
    EXPECT_EQ(desc.descriptorType, kMETypeNull);
    EXPECT_EQ(desc.dataHandle, nullptr);
    EXPECT_EQ(MEDisposeDesc(&desc), 0); // disposing of an empty descriptor does nothing

    EXPECT_EQ(MECreateDesc(kMETypeSInt32, nullptr, 4, &desc), kMEParamErr);
    EXPECT_EQ(MECreateDesc(kMETypeSInt32, &seven, 4, nullptr), kMEParamErr);
}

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
    char back[sizeof text] = {};
    MEGetDescData(&copy, back, sizeof back);
    EXPECT_STREQ(back, text);

    OwnedDesc empty, emptyCopy;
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

} // namespace
