#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gtest/gtest.h>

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

} // namespace
