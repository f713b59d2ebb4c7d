#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(TypeRegistry, ItemsWithoutAnExtensionHaveTypesToo) {
    QOAutoreleasePool pool;
    EXPECT_EQ(QOTypeIdentifierForFolder()->utf8(), "inode/directory");
    EXPECT_EQ(QOTypeIdentifierForSymbolicLink()->utf8(), "inode/symlink");
    // A name the registry knows as a whole, and one it does not.
    QOString* makefile = QOTypeIdentifierForNameWithoutExtension(QOSTR("Makefile"));
    ASSERT_NE(makefile, nullptr);
    EXPECT_NE(makefile->utf8(), "application/octet-stream");
    EXPECT_EQ(QOTypeIdentifierForNameWithoutExtension(QOSTR("zzqq-no-such-name"))->utf8(),
              "application/octet-stream");
    EXPECT_EQ(QOTypeIdentifierForNameWithoutExtension(nullptr)->utf8(), "application/octet-stream");
    EXPECT_EQ(QOTypeIdentifierForNameWithoutExtension(QOSTR("a/Makefile"))->utf8(),
              "application/octet-stream");
    // Asking twice answers the same text.
    EXPECT_EQ(QOTypeIdentifierForFilenameExtension(QOSTR("txt"))->utf8(),
              QOTypeIdentifierForFilenameExtension(QOSTR("txt"))->utf8());
}

TEST(TypeRegistry, DescriptionsOfTypes) {
    QOAutoreleasePool pool;
    QOString* text = QOTypeDescription(QOTypeIdentifierForFilenameExtension(QOSTR("txt")));
    ASSERT_NE(text, nullptr);
    EXPECT_GT(text->length(), 0u);
    EXPECT_EQ(QOTypeDescription(nullptr), nullptr);
    EXPECT_EQ(QOTypeDescription(QOSTR("")), nullptr);
}

TEST(TypeRegistry, ApplicationsByBundleIdentifier) {
    for (const char* id :
         {"", "no.such.application.here", "../applications/vim", "/usr/share/applications/vim"})
        EXPECT_EQ(QOApplicationURLsForBundleIdentifier(QOString::stringWithUTF8String(id))->count(), 0u)
            << id;
    EXPECT_EQ(QOApplicationURLsForBundleIdentifier(nullptr)->count(), 0u);

    // An entry the system has: its identifier leads to its file.
    std::filesystem::path entry;
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator("/usr/share/applications", error))
        if (file.path().extension() == ".desktop") {
            entry = file.path();
            break;
        }
    if (entry.empty()) GTEST_SKIP() << "no desktop entries on this machine";
    const std::string id = entry.stem().string();
    QOArray* urls = QOApplicationURLsForBundleIdentifier(QOString::stringWithUTF8String(id.c_str()));
    ASSERT_GE(urls->count(), 1u) << id;
    QOURL* url = static_cast<QOURL*>(urls->objectAtIndex(0));
    ASSERT_TRUE(url->isFileURL());
    EXPECT_EQ(std::filesystem::path(url->path()->utf8()).filename(), entry.filename());
}

} // namespace
