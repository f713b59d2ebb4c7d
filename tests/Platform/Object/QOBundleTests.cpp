/*
 * Writes small folder trees into a temporary directory and checks what QOBundle finds in them:
 * text tables looked up by key, resource paths, and the identity of the library and host bundles.
 * Most table lookups go through one helper that keeps a null argument null all the way to the
 * call. What the environment supplies is fixed at first use, so that part runs in a freshly
 * executed child: the parent case prepares the folder and variables, then starts a disabled case
 * by name. One case shares a bundle between threads, so that its tables are first loaded under
 * contention.
 */
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// A null value or table is passed on as null and not as an empty string, so the cases can tell a
// default that is not given from an empty one. A null answer becomes "(none)", which shows up as a
// text mismatch instead of a null dereference.
std::string Lookup(const QOBundle* b, const char* key, const char* value, const char* table) {
    QOString* s =
        b->localizedStringForKey_value_table(S(key), value ? S(value) : nullptr, table ? S(table) : nullptr);
    return s ? s->utf8() : "(none)";
}

// All these lines form one file, so a line that is no entry must also leave its neighbours
// readable: the bad line stands directly before the last one. The bytes C3 28 are not valid UTF-8,
// because 28 is no continuation byte. The e in the utf8 line is written as \x65 because a plain e
// after \x9F would be read as one more hex digit of that escape.
const char kTable[] = "# A comment line\n"
                      "   # an indented comment\n"
                      "\n"
                      "plain = Plain text\n"
                      "spaced   =   padded value   \n"
                      "\"quoted key\" = \"  keeps its blanks  \"\n"
                      "escapes = one\\ntwo\\tthree \\\\ \\\"q\\\"\n"
                      "unknown = a\\qb\n"
                      "\"with = sign\" = yes\n"
                      "empty =\n"
                      "utf8 = Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93\n"
                      "dup = first\n"
                      "dup = second\n"
                      "crlf = windows\r\n"
                      "marker = +++\n"
                      "bare key with spaces = ok\n"
                      "no equals sign here\n"
                      "\"unterminated = x\n"
                      "\"closed\" = \"value\" trailing\n"
                      "bad = \xC3\x28\n"
                      "last = no newline at the end";

TEST(QOBundle, StringTableLinesEscapesAndDefaults) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    // Tables are found as strings/<name>.txt under the bundle folder. Outside.txt lies one level
    // above them, so "../Outside" would lead to a real file, and the "+++" expected for it below
    // shows that the name was refused.
    dir.file("strings/Test.txt", kTable);
    dir.file("strings/Localizable.txt", "hello = Hello\n");
    dir.file("Outside.txt", "plain = should not be read\n");
    QOBundle* b = QOBundle::bundleWithPath(S(dir.path().c_str()));
    ASSERT_NE(b, nullptr);

    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {
        {"plain", "Plain text"},
        {"spaced", "padded value"},
        {"quoted key", "  keeps its blanks  "},
        {"escapes", "one\ntwo\tthree \\ \"q\""},
        {"unknown", "a\\qb"},
        {"with = sign", "yes"},
        {"empty", ""},
        {"utf8", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x9C\x93"},
        {"dup", "second"},
        {"crlf", "windows"},
        {"marker", "+++"},
        {"bare key with spaces", "ok"},
        {"last", "no newline at the end"},
        // Lines that are not entries are skipped.
        {"no equals sign here", "DEFAULT"},
        {"unterminated", "DEFAULT"},
        {"closed", "DEFAULT"},
        {"bad", "DEFAULT"},
        {"missing", "DEFAULT"},
    };
    // Each lookup passes "DEFAULT", so that answer means no entry was found. The key "empty"
    // expects "" instead, which shows that an entry with an empty value still counts as present.
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(b, c.key, "DEFAULT", "Test"), c.expected) << c.key;

    // A missing entry without a default answers the key; so does an empty default.
    EXPECT_EQ(Lookup(b, "missing", nullptr, "Test"), "missing");
    EXPECT_EQ(Lookup(b, "missing", "", "Test"), "missing");
    // The default table, a missing table, and table names that would leave the folder.
    EXPECT_EQ(Lookup(b, "hello", "+++", nullptr), "Hello");
    EXPECT_EQ(Lookup(b, "hello", "+++", ""), "Hello");
    EXPECT_EQ(Lookup(b, "hello", "+++", "+++"), "+++");
    EXPECT_EQ(Lookup(b, "plain", "+++", "../Outside"), "+++");

    // The core-object form hands over a reference.
    KFStringRef copied = KFBundleCopyLocalizedString(b, KFSTR("plain"), KFSTR("d"), KFSTR("Test"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->utf8(), "Plain text");
    KFRelease(copied);
}

TEST(QOBundle, AValueRunsToTheEndOfItsLineWhateverBytesItHolds) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    using namespace std::string_literals;
    // The s suffix builds std::string objects that keep the embedded NUL. As plain C strings the
    // literals would end at it, and the file would stop after "bare = a".
    dir.file("strings/Nul.txt", "bare = a\0b  \n"s + "quoted = \"c\0d\"\n"s + "after = e\n"s);
    QOBundle* b = QOBundle::bundleWithPath(S(dir.path().c_str()));
    ASSERT_NE(b, nullptr);
    // The text is compared as UTF-16 units taken from view(), which carries a length, so a NUL in
    // the middle takes part in the comparison.
    auto units = [&](const char* key) {
        QOString* s = b->localizedStringForKey_value_table(S(key), S("DEFAULT"), S("Nul"));
        return s ? std::u16string(s->view()) : u"(none)";
    };
    EXPECT_EQ(units("bare"), u"a\0b"s); // the NUL byte is part of the text, trailing blanks are not
    EXPECT_EQ(units("quoted"), u"c\0d"s);
    EXPECT_EQ(units("after"), u"e");
}

TEST(QOBundle, FolderBundlesAndResources) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    // Here the bundle has a Resources folder, and lookups start inside it; in the tests above,
    // strings/ lies directly in the bundle folder. The file secret.txt sits beside Resources,
    // where only a path with ".." could reach it.
    dir.file("App/Resources/strings/Localizable.txt", "k = from resources\n");
    dir.file("App/Resources/images/icon.png", "png");
    dir.file("App/secret.txt", "x");
    QOBundle* b = QOBundle::bundleWithPath(S((dir.path() / "App").c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->resourcePath()->utf8(), (dir.path() / "App" / "Resources").string());
    EXPECT_EQ(b->bundleIdentifier(), nullptr);
    EXPECT_EQ(Lookup(b, "k", nullptr, nullptr), "from resources");
    QOString* icon = b->pathForResource_ofType(S("images/icon"), S("png"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->utf8(), (dir.path() / "App/Resources/images/icon.png").string());
    // The file named here exists, so the null comes from refusing to leave the resource folder.
    // The next line covers a path that stays inside but names no file.
    EXPECT_EQ(b->pathForResource_ofType(S("../secret"), S("txt")), nullptr);
    EXPECT_EQ(b->pathForResource_ofType(S("images/none"), S("png")), nullptr);
    // A folder that does not exist gives null from both ways of creating a bundle, not an empty
    // bundle.
    EXPECT_EQ(QOBundle::bundleWithPath(S((dir.path() / "none").c_str())), nullptr);
    EXPECT_EQ(KFBundleCreate(QOURL::fileURLWithPath(S((dir.path() / "none").c_str()))), nullptr);
}

TEST(QOBundle, TheLibraryBundleIsItsResourceFolder) {
    QOBundle* lib = QOBundle::libraryBundle();
    // These checks compare pointers: each route must lead to the one shared library bundle, not to
    // an equal second one.
    EXPECT_EQ(QOBundle::bundleWithIdentifier(S("com.meridane.RovanKit")), lib);
    EXPECT_EQ(KFBundleGetBundleWithIdentifier(KFSTR("com.meridane.RovanKit")), lib);
    EXPECT_EQ(QOBundle::bundleForClass(QOBundle::Class()), lib);
    EXPECT_EQ(lib->bundleIdentifier()->utf8(), "com.meridane.RovanKit");
    EXPECT_EQ(QOBundle::bundleWithIdentifier(S("com.meridane.rovankit")), nullptr); // identifiers are exact
    ASSERT_NE(lib->resourcePath(), nullptr);
    // The variable wins over the built-in path only if it is set and not empty; an empty value
    // counts as not set.
    const char* env = std::getenv("ROVAN_RESOURCES");
    // Run from the build tree: the source tree's resources.
    EXPECT_EQ(lib->resourcePath()->utf8(),
              env && *env ? std::string(env) : std::string(ROVAN_BUILD_RESOURCES));
}

TEST(QOBundleTsan, FirstLookupsFromManyThreadsAtOnce) {
    rovantest::TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "k" + std::to_string(i) + " = v" + std::to_string(i) + "\n";
    dir.file("strings/Localizable.txt", text);
    dir.file("strings/Other.txt", "k1 = other\n");
    // The strong reference keeps the bundle alive after the pool that was open at its creation has
    // ended, as the threads use it later.
    QOStrong<QOBundle> b;
    {
        QOAutoreleasePool pool;
        b = QOBundle::bundleWithPath(S(dir.path().c_str()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has a pool of its own and drains it every round, so the strings of 400
            // lookups do not pile up until the thread ends.
            QOAutoreleasePool pool;
            for (int i = 0; i < 200; ++i) {
                // The threads start 50 keys apart, so they ask for different entries of the same
                // table at the same time. With t = 3 and i = 60 the key is (60 + 150) % 200 = 10,
                // so "k10" must give "v10".
                std::string key = "k" + std::to_string((i + t * 50) % 200);
                if (Lookup(b.get(), key.c_str(), nullptr, nullptr) != "v" + key.substr(1)) ++wrong;
                if (Lookup(b.get(), "k1", nullptr, "Other") != "other") ++wrong;
                pool.drain();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, 0);
}

// -- In a fresh process: the environment is read once, when first needed.

void RunChildTest(const char* test) {
    // Replaces the current process with a new run of this test program, limited to one case. The
    // environment is inherited, so the variables set for the child are there from the start.
    std::string filter = std::string("--gtest_filter=QOBundleChild.") + test;
    execl("/proc/self/exe", "test_Platform", filter.c_str(), "--gtest_also_run_disabled_tests", nullptr);
    // Reached only if execl fails. The code 99 makes the parent's check for 0 fail, and _exit
    // skips the exit handlers inherited from the parent.
    _exit(99);
}

// Needs both variables set before the process starts, so the DISABLED_ prefix keeps it out of
// ordinary runs; the child is started with the flag that runs it anyway.
TEST(QOBundleChild, DISABLED_EnvironmentGivesResourcesAndHostIdentity) {
    QOAutoreleasePool pool;
    QOBundle* lib = QOBundle::libraryBundle();
    ASSERT_NE(lib->resourcePath(), nullptr);
    EXPECT_EQ(lib->resourcePath()->utf8(), std::getenv("ROVAN_RESOURCES"));
    // The default is "+++", so "yes" can only come from the table that the parent wrote.
    EXPECT_EQ(Lookup(lib, "U32", "+++", "Localizable"), "yes");

    QOBundle* main = QOBundle::mainBundle();
    ASSERT_NE(QOBundle::HostIdentifierFromEnvironment(), nullptr);
    EXPECT_EQ(QOBundle::HostIdentifierFromEnvironment()->utf8(), "com.example.Host");
    EXPECT_EQ(main->bundleIdentifier()->utf8(), "com.example.Host");
    EXPECT_EQ(QOBundle::bundleWithIdentifier(S("com.example.Host")), main);
    // The environment supplies an identifier but no names, so the display name stays absent until
    // SetHostIdentity is called.
    EXPECT_EQ(main->objectForInfoDictionaryKey(kKFBundleDisplayNameKey), nullptr);

    // Read once: a later change of the environment changes nothing.
    setenv("ROVAN_HOST_BUNDLE_ID", "com.example.Changed", 1);
    EXPECT_EQ(main->bundleIdentifier()->utf8(), "com.example.Host");

    // What the host sets serves the later queries; the environment's answer stays.
    QOBundle::SetHostIdentity(S("com.example.Set"), S("Display Name"), S("Short"));
    EXPECT_EQ(main->bundleIdentifier()->utf8(), "com.example.Set");
    EXPECT_EQ(QOBundle::bundleWithIdentifier(S("com.example.Set")), main);
    QODictionary* info = main->infoDictionary();
    EXPECT_EQ(static_cast<QOString*>(info->objectForKey(kKFBundleDisplayNameKey))->utf8(), "Display Name");
    EXPECT_EQ(static_cast<QOString*>(info->objectForKey(kKFBundleNameKey))->utf8(), "Short");
    EXPECT_EQ(static_cast<QOString*>(info->objectForKey(kKFBundleIdentifierKey))->utf8(), "com.example.Set");
    EXPECT_EQ(QOBundle::HostIdentifierFromEnvironment()->utf8(), "com.example.Host");
}

TEST(QOBundle, EnvironmentGivesResourcesAndHostIdentity) {
    rovantest::TempDir dir;
    dir.file("strings/Localizable.txt", "U32 = yes\n");
    // Held in a local because the variable list below stores only the pointer from c_str(), which
    // must stay valid during the call.
    std::string resources = dir.path().string();
    int status = rovantest::RunInChild(
        [] { RunChildTest("DISABLED_EnvironmentGivesResourcesAndHostIdentity"); },
        {{"ROVAN_RESOURCES", resources.c_str()}, {"ROVAN_HOST_BUNDLE_ID", "com.example.Host"}});
    // Zero means the child's run passed. A failed expectation there and a failed execl both give
    // another value.
    EXPECT_EQ(status, 0);
}

} // namespace
