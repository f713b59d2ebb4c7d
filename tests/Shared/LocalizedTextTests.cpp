#include "Shared/TString.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "TStringTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The text of a lookup (released), or "(none)".
std::string Lookup(const char* key, int table) {
    KFStringRef key_ = KFStringCreateWithCString(key, kKFStringEncodingUTF8);
    KFStringRef text = TString::CopyLocalizedString(key_, LocalizationTable(table));
    KFRelease(key_);
    if (!text) return "(none)";
    std::string out = text->utf8();
    KFRelease(text);
    return out;
}

TEST(LocalizedText, LookupsInTheLibraryTables) {
    EXPECT_EQ(Lookup("U31", 44), ", ");
    EXPECT_EQ(Lookup("U32", 44), "Yes");
    EXPECT_EQ(Lookup("U33", 7), "No");
    // Table 0 is the untranslated table, which has none of the main table's keys.
    EXPECT_EQ(Lookup("U32", 0), "(none)");
    EXPECT_EQ(Lookup("NoSuchKey", 44), "(none)");
    EXPECT_EQ(Lookup("+++", 44), "(none)");

    TString s("previous");
    EXPECT_FALSE(s.SetFromKeyAndIndex(LocalizationTable(32), KFSTR("U3"), 9));
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(s.SetFromKeyAndIndex(LocalizationTable(32), KFSTR("U3"), 2));
    EXPECT_EQ(s, "Yes");
}

TEST(LocalizedText, TextOfValuesByKind) {
    QOAutoreleasePool pool;
    auto textOf = [](KFTypeRef value) {
        TString s("previous");
        s.SetFromKFTypeRef(value);
        return std::string(s.c_str());
    };
    const int twelve = 12;
    const double threeAndAHalf = 3.5;
    KFNumberRef n1 = KFNumberCreate(kKFNumberIntType, &twelve);
    KFNumberRef n2 = KFNumberCreate(kKFNumberDoubleType, &threeAndAHalf);
    KFURLRef base = KFURLCreateWithString(KFSTR("http://example.com/a/"), nullptr);
    KFURLRef relative = KFURLCreateWithString(KFSTR("b/c.txt"), base);
    KFTypeRef items[] = {KFSTR("red"), KFSTR("green")};
    KFArrayRef array = KFArrayCreate(items, 2);
    KFArrayRef empty = KFArrayCreate(nullptr, 0);

    EXPECT_EQ(textOf(KFSTR("text")), "text");
    EXPECT_EQ(textOf(relative), "b/c.txt"); // the URL's own text, not resolved
    EXPECT_EQ(textOf(n1), "12");
    EXPECT_EQ(textOf(n2), "3.5");
    EXPECT_EQ(textOf(kKFBooleanTrue), "Yes");
    EXPECT_EQ(textOf(kKFBooleanFalse), "No");
    EXPECT_EQ(textOf(array), "red, green");
    EXPECT_EQ(textOf(empty), "");
    // Other kinds leave the text as it was.
    EXPECT_EQ(textOf(QODictionary::dictionary()), "previous");
    EXPECT_EQ(textOf(kKFNull), "previous");
    EXPECT_EQ(textOf(nullptr), "previous");

    for (KFTypeRef r : {KFTypeRef(n1), KFTypeRef(n2), KFTypeRef(base), KFTypeRef(relative), KFTypeRef(array),
                        KFTypeRef(empty)})
        KFRelease(r);
}

// The tests of tables that differ from the library's own run in a fresh process of this binary
// whose resource folder is a temporary one (the folder is found once per process).
constexpr const char* kOtherResourcesFlag = "ROVAN_TEST_OTHER_RESOURCES";

TEST(LocalizedText, MarkerEntriesAndMissingKeysInOtherTables) {
    rovantest::TempDir dir("rovan-strings");
    dir.file("strings/Localizable.txt", "U32 = +++\n"
                                        "K_R1 = first\n"
                                        "K_R3 = third\n");
    dir.file("strings/URLUtilsNonLoc.txt", "scheme1 = x-rovan\n");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ROVAN_RESOURCES", dir.path().c_str(), 1);
        setenv(kOtherResourcesFlag, "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=LocalizedTextInOtherTables.*", nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LocalizedTextInOtherTables, MarkerEntriesReadAsMissing) {
    if (!std::getenv(kOtherResourcesFlag)) GTEST_SKIP() << "runs in the child process of the test above";
    // An entry whose text is +++ cannot be told from a missing one.
    EXPECT_EQ(Lookup("U32", 44), "(none)");
    EXPECT_EQ(Lookup("scheme1", 0), "x-rovan");
    EXPECT_EQ(Lookup("scheme1", 1), "(none)");

    TString s;
    EXPECT_TRUE(s.SetFromKeyAndIndex(LocalizationTable(32), KFSTR("K_R"), 1));
    EXPECT_EQ(s, "first");
    EXPECT_FALSE(s.SetFromKeyAndIndex(LocalizationTable(32), KFSTR("K_R"), 2));
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(s.SetFromKeyAndIndex(LocalizationTable(32), KFSTR("K_R"), 3));

    // Without entries, a boolean's text and an array's separator are the keys themselves.
    s.SetFromKFTypeRef(kKFBooleanTrue);
    EXPECT_EQ(s, "U32");
    s.SetFromKFTypeRef(kKFBooleanFalse);
    EXPECT_EQ(s, "U33");
    KFTypeRef items[] = {KFSTR("a"), KFSTR("b")};
    KFArrayRef array = KFArrayCreate(items, 2);
    s.SetFromKFTypeRef(array);
    EXPECT_EQ(s, "aU31b");
    KFRelease(array);
}

} // namespace
