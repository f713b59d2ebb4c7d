#include "Shared/UExtractFromDesc.h"

#include "Operations/StMEDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The status TheInt64 throws, or 0 when it returns; the value it leaves in `value`.
int32_t Extract(const MEDesc& desc, int64_t& value) {
    try {
        UExtractFromDesc::TheInt64(desc, value);
        return 0;
    } catch (int32_t status) {
        return status;
    }
}

TEST(UExtractFromDesc, TheInt64ReadsIntegersDirectlyOrThroughCoercion) {
    struct Case {
        const char* what;
        DescType type;
        std::string data;
        int32_t status;
        int64_t value; // the result, or the untouched sentinel on failure
    } cases[] = {
        {"64-bit integer", kMETypeSInt64, std::string("\xF9\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), 0, -7},
        {"32-bit integer 7", kMETypeSInt32, std::string("\x07\x00\x00\x00", 4), 0, 7},
        {"numeric text", kMETypeUTF8Text, "12345678901", 0, 12345678901},
        {"record", kMETypeRecord, std::string("\x07\x00\x00\x00\x00\x00\x00\x00", 8), kMECoercionFailErr, 99},
        {"text that is not a number", kMETypeUTF8Text, "seven", kMECoercionFailErr, 99},
        {"pass-through data", kMETypePassThrough, "<plist/>", kMECoercionFailErr, 99},
        {"empty descriptor", kMETypeNull, "", kMECoercionFailErr, 99},
        // A 64-bit descriptor whose data is short would fill only part of the value.
        {"short 64-bit data", kMETypeSInt64, std::string("\x01\x02\x03", 3), kMECoercionFailErr, 99},
        {"long 64-bit data", kMETypeSInt64, std::string(9, '\x01'), kMECoercionFailErr, 99},
    };
    for (const Case& c : cases) {
        StMEDesc desc;
        ASSERT_EQ(MECreateDesc(c.type, c.data.data(), c.data.size(), &desc), 0) << c.what;
        int64_t value = 99;
        EXPECT_EQ(Extract(desc, value), c.status) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(UExtractFromDesc, StMEDescStartsEmptyAndDisposesOfWhatItHolds) {
    StMEDesc desc;
    EXPECT_EQ(desc.descriptorType, kMETypeNull);
    EXPECT_EQ(desc.dataHandle, nullptr);
    int64_t v = 5;
    ASSERT_EQ(MECreateDesc(kMETypeSInt64, &v, sizeof v, &desc), 0);
    EXPECT_NE(desc.dataHandle, nullptr); // released by the destructor (the sanitizer build checks)
}

} // namespace
