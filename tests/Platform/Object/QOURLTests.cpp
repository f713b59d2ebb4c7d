/*
 * Checks how URLs are escaped, parsed, resolved against a base, mapped to file paths and compared.
 * Most tests run a table of inputs and compare the results as plain text, with the input as the
 * trace so that a failing row names itself. Null and empty parts are kept apart throughout, since
 * a URL with an empty host differs from one with no host. Each test opens an autorelease pool
 * first, so it outlives the other locals, and no URL or string is released by hand.
 */
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

QOString* Str(const char* utf8) {
    return QOString::stringWithUTF8String(utf8);
}

// Null becomes "(null)" and not an empty text, so a missing part and an empty one compare as
// different.
std::string Text(const QOString* s) {
    return s ? s->utf8() : std::string("(null)");
}

TEST(QOURLPercent, EncodingEscapesBytesOutsideTheSet) {
    QOAutoreleasePool pool;
    struct Case {
        const char* in;
        QOURLCharacterSet set;
        const char* out;
    };
    // Escaping works on UTF-8 bytes, so "é" (C3 A9) becomes "%C3%A9". The set decides about the
    // slash: a path keeps it, a single path component turns it into "%2F". The percent sign is
    // escaped too, or "100%" could not be decoded again.
    const Case cases[] = {
        {"a b", QOURLCharacterSet::kPathAllowed, "a%20b"},
        {"/Users/me/Dé jà", QOURLCharacterSet::kPathAllowed, "/Users/me/D%C3%A9%20j%C3%A0"},
        {"100%", QOURLCharacterSet::kPathAllowed, "100%25"},
        {"a/b?c#d", QOURLCharacterSet::kPathAllowed, "a/b%3Fc%23d"},
        {"a/b", QOURLCharacterSet::kPathComponentAllowed, "a%2Fb"},
        {"q?x=1&y", QOURLCharacterSet::kQueryAllowed, "q?x=1&y"},
        {"\x7F~-._", QOURLCharacterSet::kUserAllowed, "%7F~-._"},
        {"\xF0\x9F\x98\x80", QOURLCharacterSet::kFragmentAllowed, "%F0%9F%98%80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QOString* enc = QOStringByAddingPercentEncoding(Str(c.in), c.set);
        EXPECT_EQ(Text(enc), c.out);
        EXPECT_EQ(Text(QOStringByRemovingPercentEncoding(enc)), c.in); // round trip
    }
}

TEST(QOURLPercent, DecodingRejectsMalformedEscapesAndInvalidUTF8) {
    QOAutoreleasePool pool;
    // Hex digits are taken in either case.
    EXPECT_EQ(Text(QOStringByRemovingPercentEncoding(Str("a%2fb%2F"))), "a/b/");
    EXPECT_EQ(Text(QOStringByRemovingPercentEncoding(Str("plain"))), "plain");
    // The first four are cut short or hold a character that is no hex digit. The last three are
    // well-formed escapes whose bytes are not UTF-8: a lead byte with nothing after it, a byte
    // UTF-8 never uses, and an overlong form of "/".
    for (const char* bad : {"%", "%2", "%zz", "a%g0", "%C3", "%FF", "%C0%AF"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QOStringByRemovingPercentEncoding(Str(bad)), nullptr);
    }
}

TEST(QOURLParse, BadTextFailsCleanly) {
    QOAutoreleasePool pool;
    for (const char* bad :
         {"", "http://a b", "file:///tmp/%zz", "file:///caf\xC3\xA9", "http://x/<y>", "a\"b", "http://x/%"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(QOURL::URLWithString(Str(bad)), nullptr);
    }
    EXPECT_EQ(QOURL::URLWithString(nullptr), nullptr);
}

TEST(QOURLParse, PartsOfAnAbsoluteURL) {
    QOAutoreleasePool pool;
    // The scheme comes back in lower case and the path unescaped, while the user and the port are
    // no part of host().
    QOURL* u = QOURL::URLWithString(Str("HTTPS://user@example.org:8080/a%20b/c.txt?x=1#top"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(Text(u->scheme()), "https");
    EXPECT_EQ(Text(u->host()), "example.org");
    EXPECT_EQ(Text(u->path()), "/a b/c.txt");
    EXPECT_EQ(Text(u->query()), "x=1");
    EXPECT_EQ(Text(u->fragment()), "top");
    EXPECT_EQ(Text(u->lastPathComponent()), "c.txt");
    EXPECT_EQ(Text(u->pathExtension()), "txt");
    EXPECT_FALSE(u->isFileURL());
    QOURL* noQuery = QOURL::URLWithString(Str("mailto:someone@example.org"));
    ASSERT_NE(noQuery, nullptr);
    // A URL with no "//" has no authority, so its host is null.
    EXPECT_EQ(noQuery->host(), nullptr);
    EXPECT_EQ(noQuery->query(), nullptr);
}

TEST(QOURLParse, RelativeReferencesResolveAgainstTheBase) {
    QOAutoreleasePool pool;
    QOURL* base = QOURL::URLWithString(Str("http://a/b/c/d;p?q"));
    ASSERT_NE(base, nullptr);
    struct Case {
        const char* rel;
        const char* abs;
    };
    // A relative path replaces what follows the base's last slash: "g" joins "/b/c/" to give
    // "/b/c/g". "?y" keeps the path and replaces the query, and "#s" keeps both. With "../../../g"
    // two steps up already reach the root, so the third is dropped and "/g" is left.
    const Case cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"..", "http://a/b/"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        QOURL* u = QOURL::URLWithString_relativeToURL(Str(c.rel), base);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(Text(u->absoluteString()), c.abs);
        EXPECT_EQ(Text(u->relativeString()), c.rel); // its own relative text is kept
        // This compares pointers: the URL gives back the very base object it was resolved against.
        EXPECT_EQ(u->baseURL(), base);
    }
}

// The parts a URL points to, as one text for comparing.
std::string Target(const QOURL* u) {
    // A null URL gives a text no row expects, so a failed reparse shows as a mismatch instead of a
    // crash.
    if (!u) return "(null)";
    return "scheme=" + Text(u->scheme()) + " host=" + Text(u->host()) + " path=" + Text(u->path()) +
           " query=" + Text(u->query()) + " fragment=" + Text(u->fragment());
}

TEST(QOURLParse, AResolvedURLPointsWhereItsTextPoints) {
    QOAutoreleasePool pool;
    struct Case {
        const char* base;
        const char* rel;
        const char* abs;    // the composed text of the resolved URL
        const char* target; // what it points to
    };
    const Case cases[] = {
        // A path that begins with two slashes, with no authority, is not read back as a host.
        {"file:/docs/", "../..//evil/x", "file:/.//evil/x",
         "scheme=file host=(null) path=//evil/x query=(null) fragment=(null)"},
        {"file:/docs/", "/.//evil", "file:/.//evil",
         "scheme=file host=(null) path=//evil query=(null) fragment=(null)"},
        // A first segment holding a colon, with no scheme, is not read back as a scheme.
        {"page", "../mailto:x", "./mailto:x",
         "scheme=(null) host=(null) path=mailto:x query=(null) fragment=(null)"},
        {"x", "./c:d/e?q#f", "./c:d/e?q#f", "scheme=(null) host=(null) path=c:d/e query=q fragment=f"},
        // Nothing to protect: composed as is.
        {"page", "./x", "x", "scheme=(null) host=(null) path=x query=(null) fragment=(null)"},
        {"file:///docs/", "..//x", "file:////x", "scheme=file host= path=//x query=(null) fragment=(null)"},
        {"mailto:a", "b:c", "b:c", "scheme=b host=(null) path=c query=(null) fragment=(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " against " + c.base);
        QOURL* base = QOURL::URLWithString(Str(c.base));
        ASSERT_NE(base, nullptr);
        QOURL* u = QOURL::URLWithString_relativeToURL(Str(c.rel), base);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(Text(u->absoluteString()), c.abs);
        // The parts must agree whether they are read from the resolved URL, from its absolute form
        // or from the reparsed text.
        EXPECT_EQ(Target(u), c.target);
        EXPECT_EQ(Target(u->absoluteURL()), c.target);
        // The round trip through the text points to the same place.
        EXPECT_EQ(Target(QOURL::URLWithString(u->absoluteString())), c.target);
    }
    // Appending a component that begins with a slash to a URL without a host adds no host.
    QOURL* root = QOURL::URLWithString(Str("file:/"));
    // The component's own slash is kept, so "/" and "/evil" give the path "//evil".
    QOURL* appended = root->URLByAppendingPathComponent_isDirectory(Str("/evil"), false);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(Target(appended), "scheme=file host=(null) path=//evil query=(null) fragment=(null)");
}

TEST(QOURLParse, TheEmptyResolutionHasAnAbsoluteURL) {
    QOAutoreleasePool pool;
    // "." against "." removes every segment: the empty reference, which still is a URL.
    QOURL* dot = QOURL::URLWithString(Str("."));
    ASSERT_NE(dot, nullptr);
    QOURL* u = QOURL::URLWithString_relativeToURL(Str("."), dot);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(Text(u->absoluteString()), "");
    QOURL* abs = u->absoluteURL();
    // The absolute form must still be an object, with no base and with null for its scheme and
    // path.
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs->baseURL(), nullptr);
    EXPECT_EQ(Text(abs->absoluteString()), "");
    EXPECT_EQ(abs->scheme(), nullptr);
    EXPECT_EQ(abs->path(), nullptr);
}

TEST(QOURLFile, PathsComponentsAndDirectories) {
    QOAutoreleasePool pool;
    QOURL* f = QOURL::fileURLWithPath_isDirectory(Str("/tmp/My Files/100% é.txt"), false);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isFileURL());
    // The path is taken literally, so its percent sign is escaped and path() gives back the same
    // text.
    EXPECT_EQ(Text(f->absoluteString()), "file:///tmp/My%20Files/100%25%20%C3%A9.txt");
    EXPECT_EQ(Text(f->path()), "/tmp/My Files/100% é.txt");
    EXPECT_FALSE(f->hasDirectoryPath());
    std::vector<std::string> comps;
    for (QOString* c : f->pathComponents())
        comps.push_back(c->utf8());
    // The leading slash counts as a component of its own, and the others come back unescaped.
    EXPECT_EQ(comps, (std::vector<std::string>{"/", "tmp", "My Files", "100% é.txt"}));

    // The flag adds the trailing slash to the text, and path() takes it off again, except for the
    // root, whose path stays "/".
    QOURL* d = QOURL::fileURLWithPath_isDirectory(Str("/tmp/dir"), true);
    EXPECT_EQ(Text(d->absoluteString()), "file:///tmp/dir/");
    EXPECT_EQ(Text(d->path()), "/tmp/dir"); // no trailing slash in the path
    EXPECT_TRUE(d->hasDirectoryPath());
    QOURL* root = QOURL::fileURLWithPath(Str("/"));
    EXPECT_EQ(Text(root->path()), "/");
    EXPECT_EQ(Text(root->lastPathComponent()), "/");
    EXPECT_EQ(QOURL::fileURLWithPath(Str("")), nullptr);

    // An escaped NUL or invalid UTF-8 names no file.
    EXPECT_EQ(QOURL::URLWithString(Str("file:///tmp/a%00b"))->path(), nullptr);
    // The escape itself is well formed, so the URL parses, unlike one with "%zz"; the bad byte
    // shows only when path() decodes it.
    EXPECT_EQ(QOURL::URLWithString(Str("file:///tmp/%FF"))->path(), nullptr);
}

TEST(QOURLFile, AppendingComponentsAndTheFileSystem) {
    QOAutoreleasePool pool;
    rovantest::TempDir tmp;
    // Both entries must exist before the URLs are built, because the calls without a directory
    // flag tell a folder from a file by what is on disk.
    tmp.dir("sub");
    tmp.file("file.txt", "x");
    QOURL* base = QOURL::fileURLWithPath(Str(tmp.path().c_str()));
    ASSERT_NE(base, nullptr);
    EXPECT_TRUE(base->hasDirectoryPath()); // an existing directory

    QOURL* sub = base->URLByAppendingPathComponent(Str("sub"));
    EXPECT_TRUE(sub->hasDirectoryPath());
    QOURL* file = base->URLByAppendingPathComponent(Str("file.txt"));
    EXPECT_FALSE(file->hasDirectoryPath());
    EXPECT_EQ(Text(file->path()), (tmp.path() / "file.txt").string());
    // The "#" and "?" belong to the name and must be escaped, or they would start a fragment and a
    // query. No such file is created, which the ENOENT check below relies on.
    QOURL* odd = base->URLByAppendingPathComponent_isDirectory(Str("a#b?c d"), false);
    EXPECT_EQ(Text(odd->lastPathComponent()), "a#b?c d");
    EXPECT_EQ(odd->query(), nullptr);
    EXPECT_EQ(odd->fragment(), nullptr);

    EXPECT_TRUE(file->checkResourceIsReachableAndReturnError(nullptr));
    QOError* error = nullptr;
    EXPECT_FALSE(odd->checkResourceIsReachableAndReturnError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->domain()->isEqual(QOPOSIXErrorDomain));
    EXPECT_EQ(error->code(), ENOENT);
    // Cleared so that the check below sees the error of the next call and not the one left from
    // this file.
    error = nullptr;
    EXPECT_FALSE(
        QOURL::URLWithString(Str("http://example.org/"))->checkResourceIsReachableAndReturnError(&error));
    ASSERT_NE(error, nullptr);
    // A URL that is not a file URL is answered with ENOTSUP.
    EXPECT_EQ(error->code(), ENOTSUP);
}

TEST(QOURLFile, RelativePathsAreTakenAgainstTheCurrentDirectory) {
    QOAutoreleasePool pool;
    QOURL* u = QOURL::fileURLWithPath_isDirectory(Str("some/file"), false);
    char cwd[4096];
    // getcwd gives null when the directory's path does not fit the buffer, and the test then stops
    // before reading it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // In the root directory the prefix is left empty, since "/" plus "/some/file" would expect two
    // slashes.
    EXPECT_EQ(Text(u->path()), std::string(cwd == std::string("/") ? "" : cwd) + "/some/file");
}

TEST(QOURLEquality, ByTextAndBase) {
    QOAutoreleasePool pool;
    QOURL* a = QOURL::URLWithString(Str("file:///tmp/x"));
    QOURL* b = QOURL::fileURLWithPath_isDirectory(Str("/tmp/x"), false);
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_EQ(a->hash(), b->hash());
    // The trailing slash is part of the text, so it alone makes two URLs unequal.
    EXPECT_FALSE(a->isEqual(QOURL::URLWithString(Str("file:///tmp/x/"))));
    QOURL* base = QOURL::URLWithString(Str("file:///tmp/"));
    EXPECT_FALSE(QOURL::URLWithString_relativeToURL(Str("x"), base)->isEqual(a)); // same target, other text
}

} // namespace
