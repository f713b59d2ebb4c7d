// The file-identity resource values of file URLs, read from the file system.
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

QOURL* FileURL(const std::filesystem::path& p) {
    // No directory flag is passed here, so the tests below that need a folder URL with its slash
    // build it themselves.
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(p.c_str()));
}

// The value of a key, or null (with the error's code in *code).
QOObject* Value(const QOURL* url, const QOString* key, long* code = nullptr) {
    QOObject* value = nullptr;
    QOError* error = nullptr;
    // The code is written only when the lookup fails and the caller passed a place for it; a
    // failure that sets no error is reported as 0.
    if (!url->getResourceValue_forKey_error(&value, key, &error) && code) *code = error ? error->code() : 0;
    return value;
}

} // namespace

TEST(QOURLResourceValues, FileIdentityTellsHardLinksFromOtherFiles) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("url-identity");
    const auto one = dir.file("one", "1");
    // The content is the same as that of "one", so the two identifiers have to differ by file and
    // not by what is stored.
    const auto other = dir.file("other", "1");
    // A hard link is a second name for the same file, so both names must give an equal identifier.
    // It needs both names on one file system, which holds inside a single temporary directory.
    ASSERT_EQ(::link(one.c_str(), (dir / "link").c_str()), 0);
    dir.dir("folder");
    // The comparisons below are handed these values directly, so the test stops here if either key
    // gives none.
    for (const QOString* key : {QOURLFileResourceIdentifierKey, QOURLVolumeIdentifierKey})
        ASSERT_NE(Value(FileURL(one), key), nullptr);
    EXPECT_TRUE(KFEqual(Value(FileURL(one), QOURLFileResourceIdentifierKey),
                        Value(FileURL(dir / "link"), QOURLFileResourceIdentifierKey)));
    EXPECT_FALSE(KFEqual(Value(FileURL(one), QOURLFileResourceIdentifierKey),
                         Value(FileURL(other), QOURLFileResourceIdentifierKey)));
    EXPECT_TRUE(KFEqual(Value(FileURL(one), QOURLVolumeIdentifierKey),
                        Value(FileURL(other), QOURLVolumeIdentifierKey)));
    // A folder URL with its trailing slash names the folder.
    EXPECT_TRUE(KFEqual(Value(FileURL(dir / "folder"), QOURLFileResourceIdentifierKey),
                        Value(QOURL::fileURLWithPath_isDirectory(
                                  QOString::stringWithUTF8String((dir / "folder").c_str()), true),
                              QOURLFileResourceIdentifierKey)));
}

TEST(QOURLResourceValues, FailuresAnswerNullAndAPosixError) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("url-identity");
    const auto one = dir.file("one");
    struct Case {
        const QOURL* url;
        const QOString* key;
        long code;
    };
    // Only the first row fails for want of a file. The last two name "one", which exists, and
    // still get ENOTSUP because the key is unknown or null.
    const Case cases[] = {
        {FileURL(dir / "missing"), QOURLFileResourceIdentifierKey, ENOENT},
        {QOURL::URLWithString(QOSTR("https://example.invalid/one")), QOURLFileResourceIdentifierKey, ENOTSUP},
        {FileURL(one), QOSTR("NoSuchKey"), ENOTSUP},
        {FileURL(one), nullptr, ENOTSUP},
    };
    for (const Case& c : cases) {
        // No row expects 0, so a lookup that succeeds, or fails without setting an error, is
        // caught by the check on the code.
        long code = 0;
        EXPECT_EQ(Value(c.url, c.key, &code), nullptr);
        EXPECT_EQ(code, c.code);
    }
}
