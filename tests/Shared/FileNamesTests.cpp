// File names and paths: suffixes, the application suffix, content types of names, joining with
// trailing slashes kept, and the directional display form of paths.
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Shared/FileNames.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the UTF-16 code units one by one, so a comparison also sees invisible characters such as
// the direction marks tested below.
std::u16string Units(const TString& s) {
    std::u16string out;
    for (long i = 0; i < s.Length(); ++i)
        out.push_back(char16_t(s.GetUniChar(i)));
    return out;
}

// Widens each byte to one code unit, which is right for ASCII only; other text would need real
// decoding.
std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// An empty list still makes an array, so the null array needs a test of its own. The path is
// returned by value, out of the pool that served to build it.
TString PathOf(std::initializer_list<const char*> components) {
    QOAutoreleasePool pool;
    std::vector<TString> items;
    for (const char* c : components)
        items.emplace_back(c);
    return PathWithComponents(AsQOArray(items));
}

TEST(FileNamesTest, SuffixesAndAppNames) {
    // The suffix keeps its dot and its letter case. Where no application suffix is removed,
    // withoutApp repeats the name.
    struct Case {
        const char* name;
        const char* suffix;
        bool isApp;
        const char* withoutApp;
    };
    for (const Case& c : {
             // Only the last dot of the last component counts, so "archive.tar.gz" gives ".gz" and
             // the dot in "folder.d/readme" is ignored. A name that merely begins with a dot has
             // no suffix. For "Mail.APP/" the suffix is found past the slash, yet the name is
             // returned whole.
             Case{"notes.txt", ".txt", false, "notes.txt"},
             Case{"notes", "", false, "notes"},
             Case{"archive.tar.gz", ".gz", false, "archive.tar.gz"},
             Case{"/Users/me/Mail.app", ".app", true, "/Users/me/Mail"},
             Case{"Mail.App", ".App", true, "Mail"},
             Case{"Mail.APP/", ".APP", true, "Mail.APP/"}, // a trailing slash is not part of a suffix
             Case{"folder.d/readme", "", false, "folder.d/readme"},
             Case{".profile", "", false, ".profile"},
             Case{"", "", false, ""},
         }) {
        EXPECT_EQ(Units(GetFileSuffix(c.name)), U16(c.suffix)) << c.name;
        EXPECT_EQ(IsAppSuffix(GetFileSuffix(c.name)), c.isApp) << c.name;
        EXPECT_EQ(Units(NameWithoutAppSuffix(c.name)), U16(c.withoutApp)) << c.name;
    }
    EXPECT_FALSE(IsAppSuffix(""));
    // The whole suffix has to match, not just its beginning.
    EXPECT_FALSE(IsAppSuffix(".apps"));
}

TEST(FileNamesTest, TypeIdentifiers) {
    struct Case {
        const char* name;
        const char* identifier;
    };
    for (const Case& c : {
             // The lookup ignores letter case and uses the last extension. Names with no
             // extension, with nothing after the dot, or with only a leading dot give an empty
             // identifier.
             Case{"notes.txt", "public.plain-text"},
             Case{"Photo.PNG", "public.png"},
             Case{"Editor.desktop", "com.meridane.application-file"},
             Case{"archive.tar.zip", "public.zip-archive"},
             Case{"notes", ""},
             Case{"trailing.", ""},
             Case{"", ""},
             Case{".profile", ""},
         })
        EXPECT_EQ(Units(TypeIdentifierFromName(c.name)), U16(c.identifier)) << c.name;
    // An extension nobody knows gives a made-up identifier, never an empty one.
    const std::u16string unknown = Units(TypeIdentifierFromName("file.zzqqxx-unknown"));
    // Finding the text at position 0 means the identifier starts with it.
    EXPECT_EQ(unknown.rfind(u"dyn.", 0), 0u);
    // The made-up identifier depends on the extension, so two unknown extensions do not pass for
    // the same type.
    EXPECT_NE(unknown, Units(TypeIdentifierFromName("file.zzqqxx-other")));
}

TEST(FileNamesTest, JoiningKeepsTrailingSlashes) {
    // A "/" component stands for the root when it comes first and for a trailing slash when it
    // comes last. Alone it gives one slash, not two.
    EXPECT_EQ(Units(PathOf({"/", "Users"})), U16("/Users"));
    EXPECT_EQ(Units(PathOf({"Users", "/"})), U16("Users/"));
    EXPECT_EQ(Units(PathOf({"/"})), U16("/"));
    EXPECT_EQ(Units(PathOf({"/", "Users", "me"})), U16("/Users/me"));
    EXPECT_EQ(PathOf({}).Length(), 0);
    EXPECT_EQ(PathWithComponents(nullptr).Length(), 0);

    struct Case {
        const char* path;
        const char* component;
        const char* result;
    };
    for (const Case& c : {
             // One slash is added only where it is needed: none after a path that already ends in
             // one, none for an empty component, and none before a component joined to an empty
             // path, which would make it absolute.
             Case{"/Users", "Shared/", "/Users/Shared/"},
             Case{"/Users", "Shared", "/Users/Shared"},
             Case{"/Users/", "Shared", "/Users/Shared"},
             Case{"/Users", "", "/Users"},
             Case{"", "Shared/", "Shared/"},
         }) {
        EXPECT_EQ(Units(StringByAppendingPathComponent(c.path, c.component)), U16(c.result))
            << c.path << " + " << c.component;
    }
}

// A path split into components and joined again is the same path, trailing slash included.
TEST(FileNamesTest, SplittingAndJoiningGiveThePathBack) {
    QOAutoreleasePool pool;
    for (const char* path : {"/", "/Users", "/Users/", "Users/jdoe/Docu", "Documents/", "~", "~/",
                             "~jdoe/a b/c", "/a/b/c.txt", "a", ""}) {
        SCOPED_TRACE(path);
        // Works because splitting keeps a trailing slash as a last "/" component: "/Users/"
        // becomes "/", "Users", "/" and is joined from those three.
        EXPECT_EQ(Units(PathWithComponents(TString(path).StringRef()->pathComponents())), U16(path));
    }
    // Runs of slashes come back collapsed.
    EXPECT_EQ(Units(PathWithComponents(TString("//a//b//").StringRef()->pathComponents())), U16("/a/b/"));
}

class FileNamesDirectionTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The layout direction belongs to the whole process, so it is set back even when a test
        // fails halfway.
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
    }
    // Looks the separator up as localized text, so the expected strings hold in any language; the
    // key itself stands in when there is no translation.
    static std::u16string Separator() {
        KFStringRef localized =
            TString::CopyLocalizedString(TString("IN_G2"), static_cast<LocalizationTable>(47));
        if (!localized) return u"IN_G2";
        std::u16string text = Units(TString(localized));
        // The copied string is owned here and released only after its units are in the result.
        KFRelease(localized);
        return text;
    }
};

TEST_F(FileNamesDirectionTest, EachComponentIsIsolatedUnderTheInterfaceMark) {
    const std::u16string sep = Separator();
    // The path opens with a left-to-right mark, and each component sits between U+2068 and U+2069,
    // so a name in a right-to-left script cannot reorder its neighbours. The separator stays
    // outside these pairs.
    EXPECT_EQ(Units(PathWithDirectionalFormatting({"a", "b"})),
              u"\u200E\u2068a\u2069" + sep + u"\u2068b\u2069");
    // No components still give the mark and one empty isolated part.
    EXPECT_EQ(Units(PathWithDirectionalFormatting({})), u"\u200E\u2068\u2069");
    // Leading empty components add no separator.
    EXPECT_EQ(Units(PathWithDirectionalFormatting({"", "b"})), u"\u200E\u2068b\u2069");

    QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    // Only the leading mark follows the interface direction; the isolates around the component
    // stay the same.
    EXPECT_EQ(Units(PathWithDirectionalFormatting({"a"})), u"\u200F\u2068a\u2069");
}

} // namespace
