// Known extensions: those whose content type is declared or has a default application.
#include "Operations/TLaunch.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNamesKnownExtensionTest, KnownAndUnknownExtensions) {
    struct Case {
        const char* extension;
        bool known;
    };
    for (const Case& c : {
             Case{".txt", true}, Case{".PNG", true}, Case{"", false}, Case{".", false}, Case{"t", false},
             Case{".zzqqxx-unknown", false},
             Case{"./txt", false}, // not an extension: nothing after a slash is looked up
         })
        EXPECT_EQ(TLaunch::IsKnownExtension(c.extension), c.known) << c.extension;
}

TEST(FileNamesKnownExtensionTest, RegistryAnswersForTypes) {
    QOAutoreleasePool pool;
    EXPECT_TRUE(QOTypeIsDeclared(QOSTR("public.plain-text")));
    EXPECT_FALSE(QOTypeIsDeclared(QOSTR("org.example.never-declared")));
    EXPECT_FALSE(QOTypeIsDeclared(nullptr));
    EXPECT_FALSE(QOTypeHasDefaultApplication(QOSTR("org.example.never-declared")));
    // An unknown extension has a made-up identifier, which is never declared and has no
    // application: so it is not a known extension.
    QOString* unknown = QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown"));
    ASSERT_NE(unknown, nullptr);
    EXPECT_TRUE(QOTypeIsDynamic(unknown));
    EXPECT_FALSE(QOTypeIsDeclared(unknown));
    EXPECT_FALSE(QOTypeHasDefaultApplication(unknown));
}

} // namespace
