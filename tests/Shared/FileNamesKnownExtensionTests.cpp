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
    EXPECT_TRUE(QOTypeIsDeclared(QOSTR("text/plain")));
    EXPECT_FALSE(QOTypeIsDeclared(QOSTR("x-made-up/never-declared")));
    EXPECT_FALSE(QOTypeIsDeclared(nullptr));
    EXPECT_FALSE(QOTypeHasDefaultApplication(QOSTR("x-made-up/never-declared")));
    EXPECT_EQ(QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown")), nullptr);
}

} // namespace
