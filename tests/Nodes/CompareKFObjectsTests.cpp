// Value equality of the node model by kind of object: equal objects, and file URLs of one file.
#include "Nodes/CompareKFObjects.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

TEST(CompareKFObjects, ByKind) {
    // Declared first and so destroyed last: the strings, numbers and URLs that the factory methods
    // return for the table are used until the end of the test.
    QOAutoreleasePool pool;
    rovantest::TempDir dir("compare-objects");
    // Both files get the same text, so the "two files" row shows that equal contents do not make
    // two file URLs equal.
    const auto one = dir.file("one", "1");
    dir.file("other", "1");
    // A second name for the same inode. Without it the hard link row would compare a file with a
    // missing path, hence the assertion.
    ASSERT_EQ(::link(one.c_str(), (dir / "hard link").c_str()), 0);
    dir.symlink("symlink", one);
    // Must exist for sub/../one to resolve on disk.
    dir.dir("sub");
    // Builds the URL from the path alone and creates nothing, so rows can also name files that are
    // missing.
    auto file = [&](const std::string& rel) -> KFTypeRef {
        return QOURL::fileURLWithPath(QOString::stringWithUTF8String((dir / rel).c_str()));
    };
    struct Case {
        const char* what;
        KFTypeRef a, b;
        bool equal;
    };
    const Case cases[] = {
        {"both null", nullptr, nullptr, true},
        {"null and a value", nullptr, KFSTR("a"), false},
        {"equal strings", KFSTR("abc"), QOString::stringWithUTF8String("abc"), true},
        {"different strings", KFSTR("abc"), KFSTR("abd"), false},
        {"equal numbers", QONumber::numberWithInt(7), QONumber::numberWithLongLong(7), true},
        {"string and number", KFSTR("7"), QONumber::numberWithInt(7), false},
        {"a file URL and its path text", file("one"), QOString::stringWithUTF8String((dir / "one").c_str()),
         false},
        {"one file by two hard links", file("one"), file("hard link"), true},
        {"one file through a folder and back", file("one"), file("sub/../one"), true},
        {"a symbolic link is not its target", file("one"), file("symlink"), false},
        {"two files", file("one"), file("other"), false},
        {"two missing files", file("missing1"), file("missing2"), false},
        {"one missing file twice", file("missing1"), file("missing1"), true},
        {"web URLs", QOURL::URLWithString(QOSTR("https://a.invalid/x")),
         QOURL::URLWithString(QOSTR("https://a.invalid/y")), false},
    };
    for (const Case& c : cases) {
        // Each pair is compared in both orders, since equality must be symmetric; a null or a
        // missing file is thus tried on either side. A failed row prints its text and the loop
        // goes on.
        EXPECT_EQ(CompareKFObjects(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(CompareKFObjects(c.b, c.a), c.equal) << c.what;
    }
}
