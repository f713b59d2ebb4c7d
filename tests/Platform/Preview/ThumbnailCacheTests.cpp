// The thumbnail cache's names and entries, and the thumbnailers' key files and command lines,
// as tables of cases.
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Preview/OVThumbnailers.h"
#include "Platform/Preview/OVThumbnailGenerator.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using rovantest::ScopedEnv;
using rovantest::TempDir;

namespace {

// Draws a red image of the given size. The caller owns the result and has to release it; the
// context is released here once the image has been made.
GXImageRef SolidImage(size_t w, size_t h) {
    GXContextRef ctx = GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative);
    GXContextSetRGBFillColor(ctx, 1, 0, 0, 1);
    // The casts are needed because a size_t may not be narrowed to a double inside braces.
    GXContextFillRect(ctx, {{0, 0}, {double(w), double(h)}});
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    return image;
}

// Builds a PNG with chosen text entries in memory, without the cache's own writer, so that wrong
// or missing entries can be tried too. It uses EXPECT because ASSERT can't be used in a function
// that returns a value.
std::vector<uint8_t> EntryBytes(size_t w, size_t h,
                                const std::vector<std::pair<std::string, std::string>>& text) {
    GXImageRef image = SolidImage(w, h);
    std::vector<uint8_t> png;
    EXPECT_EQ(GXImageCreatePNGDataWithText(image, text, &png), 0);
    GXImageRelease(image);
    return png;
}

// Facts about a file that need not exist. The entries in the validation table are measured against
// this URI, time and size.
OVThumbnailSourceFacts Facts() {
    OVThumbnailSourceFacts facts;
    facts.path = "/home/u/a b.png";
    facts.uri = "file:///home/u/a%20b.png";
    facts.mtime = 1700000000;
    facts.size = 4096;
    return facts;
}

} // namespace

TEST(ThumbnailCache, NamesFollowTheSharedLayout) {
    TempDir home("rovan-thumbs");
    // The cache root is derived from this variable, which sends the cache into the temporary
    // folder for as long as env lives.
    ScopedEnv env({{"XDG_CACHE_HOME", home.path().string()}});
    EXPECT_EQ(OVThumbnailCacheRoot(), home.path().string() + "/thumbnails");
    // The MD5 of the URI, as every program computes it.
    EXPECT_EQ(OVThumbnailCacheFileName("file:///home/jens/photos/me.png"),
              "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // The path is simplified first, "./" and "x/../" drop out, and then the space, "#" and "?" are
    // escaped, since the last two would otherwise end the path part of the URI.
    EXPECT_EQ(OVThumbnailCanonicalURI("/tmp/./x/../a b#?.png"), "file:///tmp/a%20b%23%3F.png");
    // The smallest level that is large enough is chosen: 128 still fits "normal", while 129 needs
    // "large". Past the largest level the answer stays at the last one, as for 5000.
    struct {
        double pixels;
        const char* folder;
    } levels[] = {{1, "normal"},    {128, "normal"},    {129, "large"},    {256, "large"},
                  {300, "x-large"}, {1024, "xx-large"}, {5000, "xx-large"}};
    for (const auto& c : levels)
        EXPECT_STREQ(OVThumbnailCacheLevels()[OVThumbnailCacheLevelIndexForPixels(c.pixels)].folder, c.folder)
            << c.pixels;
    // A failure record has the same file name as an entry but lies in a folder that carries the
    // software version, so a record made under one version isn't found under another.
    EXPECT_EQ(OVThumbnailCacheFailurePath("file:///a"), home.path().string() + "/thumbnails/fail/rovankit-" +
                                                            kOVThumbnailSoftwareVersion + "/" +
                                                            OVThumbnailCacheFileName("file:///a"));
    EXPECT_TRUE(OVThumbnailPathIsInsideCache(home.path().string() + "/thumbnails/normal/x.png"));
    // The root itself isn't inside the cache, and comparing bare prefixes isn't enough:
    // "thumbnails-other" begins with the same letters, so the match has to end at a slash.
    EXPECT_FALSE(OVThumbnailPathIsInsideCache(home.path().string() + "/thumbnails"));
    EXPECT_FALSE(OVThumbnailPathIsInsideCache(home.path().string() + "/thumbnails-other/x.png"));
}

TEST(ThumbnailCache, ValidatesEntriesByURITimeAndSize) {
    const OVThumbnailSourceFacts facts = Facts();
    const std::string uri = facts.uri;
    using V = OVThumbnailEntryVerdict;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        V verdict;
    };
    std::vector<uint8_t> good = EntryBytes(128, 96, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}});
    // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 removes it and the 8 bytes
    // before it.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 20);
    // The size entry is optional but has to match when it is there. A missing URI counts as
    // another file's, and the time is compared in full, so "1700000000.5" isn't cut to a match.
    // One side above the limit is enough for kTooLarge: 129 by 10 fails at 128.
    std::vector<Case> cases = {
        {"valid without a size", good, V::kValid},
        {"valid with its size",
         EntryBytes(10, 10, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Thumb::Size", "4096"}}),
         V::kValid},
        {"another file's URI",
         EntryBytes(10, 10, {{"Thumb::URI", uri + "x"}, {"Thumb::MTime", "1700000000"}}), V::kOtherURI},
        {"no URI", EntryBytes(10, 10, {{"Thumb::MTime", "1700000000"}}), V::kOtherURI},
        {"an older time", EntryBytes(10, 10, {{"Thumb::URI", uri}, {"Thumb::MTime", "1699999999"}}),
         V::kOtherMTime},
        {"a time with a fraction",
         EntryBytes(10, 10, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000.5"}}), V::kOtherMTime},
        {"another size",
         EntryBytes(10, 10, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Thumb::Size", "4095"}}),
         V::kOtherSize},
        {"larger than the level", EntryBytes(129, 10, {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}}),
         V::kTooLarge},
        {"truncated", truncated, V::kTruncated},
        {"not a PNG", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, V::kNotPNG},
        {"empty", {}, V::kNotPNG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVThumbnailValidateEntry(c.bytes.data(), c.bytes.size(), facts, 128), c.verdict) << c.what;

    // A header declaring an enormous image, however few bytes follow.
    std::vector<uint8_t> huge = good;
    // The 8-byte signature and the chunk's length and type, 4 bytes each, come before the width,
    // which is therefore big-endian at offset 16. The width of 128 becomes 0x7F000080, over two
    // thousand million, and has to be refused on the header's word.
    huge[16] = 0x7F; // IHDR width's top byte
    EXPECT_EQ(OVThumbnailValidateEntry(huge.data(), huge.size(), facts, 1024), V::kTooLarge);
}

TEST(ThumbnailCache, WritesEntriesOthersReadAndFailuresUntilTheFileChanges) {
    TempDir home("rovan-thumbs");
    ScopedEnv env({{"XDG_CACHE_HOME", home.path().string()}});
    // The content doesn't have to be a picture: the image is passed to the writer separately, and
    // the file supplies its URI, time and size.
    const auto file = home.file("pictures/red dot.png", "not really a picture");
    auto facts = OVThumbnailSourceFactsForPath(file.string());
    ASSERT_TRUE(facts);
    facts->mimeType = "image/png";
    GXImageRef image = SolidImage(100, 50);
    // The last argument is an index into the cache levels, not a size in pixels; 0 is the "normal"
    // folder looked at below.
    ASSERT_EQ(OVThumbnailCacheWriteEntry(image, *facts, 0), 0);
    GXImageRelease(image);

    const std::string entry = OVThumbnailCacheEntryPath(facts->uri, 0);
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    // The entry may be read and written by its owner alone, and the folder, checked next, may be
    // opened by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home.path() / "thumbnails/normal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(rovantest::FolderListing(home.path() / "thumbnails/normal"),
              std::set<std::string>{OVThumbnailCacheFileName(facts->uri)}); // no temporary file left

    const std::string bytes = rovantest::FileContents(entry);
    OVThumbnailPNGInfo info;
    // The entry is parsed from its raw bytes, so the metadata is checked apart from the cache's
    // own lookup.
    ASSERT_TRUE(OVThumbnailReadPNGInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info));
    EXPECT_EQ(info.bitDepth, 8);
    EXPECT_EQ(info.colorType, 6); // RGBA
    EXPECT_EQ(info.text["Thumb::URI"], facts->uri);
    EXPECT_EQ(info.text["Thumb::MTime"], std::to_string(facts->mtime));
    EXPECT_EQ(info.text["Thumb::Size"], std::to_string(facts->size));
    EXPECT_EQ(info.text["Thumb::Mimetype"], "image/png");
    EXPECT_EQ(info.text["Software"], kOVThumbnailSoftware);
    // The lookup returns an image that the caller has to release, or null when no entry matches
    // the facts. The width is still 100, so the small image wasn't scaled up to the level.
    GXImageRef back = OVThumbnailCacheCopyValidEntry(*facts, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(GXImageGetWidth(back), 100u);
    GXImageRelease(back);

    EXPECT_FALSE(OVThumbnailCacheHasFailure(*facts));
    ASSERT_EQ(OVThumbnailCacheWriteFailure(*facts), 0);
    EXPECT_TRUE(OVThumbnailCacheHasFailure(*facts));
    // The file changes: the record no longer holds, and neither does the entry.
    OVThumbnailSourceFacts changed = *facts;
    // Moving the time in a copy of the facts stands for an edit of the file; nothing on disk is
    // touched. Both the failure record and the entry hold the old time, so neither may match any
    // more.
    changed.mtime += 1;
    EXPECT_FALSE(OVThumbnailCacheHasFailure(changed));
    EXPECT_EQ(OVThumbnailCacheCopyValidEntry(changed, 0), nullptr);
}

TEST(ThumbnailCache, RefusesToWriteThroughALinkedFolder) {
    TempDir home("rovan-thumbs");
    TempDir elsewhere("rovan-elsewhere");
    ScopedEnv env({{"XDG_CACHE_HOME", home.path().string()}});
    home.dir("thumbnails");
    // The folder has to exist before the link can be placed in it. The link stands where the
    // writer expects the level's own folder.
    home.symlink("thumbnails/normal", elsewhere.path());
    OVThumbnailSourceFacts facts = Facts();
    GXImageRef image = SolidImage(8, 8);
    EXPECT_NE(OVThumbnailCacheWriteEntry(image, facts, 0), 0);
    GXImageRelease(image);
    // The error code alone wouldn't show whether something was written before the refusal, so the
    // target of the link is checked as well.
    EXPECT_TRUE(rovantest::FolderListing(elsewhere.path()).empty());
}

TEST(Thumbnailers, ExpandsEachCodeAsOneArgument) {
    // This path holds a space, both kinds of quote, shell syntax and a line break. It arrives as
    // one argument only if the command line is split into words before the codes are filled in.
    const std::string odd = "/t/a b\"c'-$(x)\n.txt";
    struct Case {
        const char* exec;
        std::optional<std::vector<std::string>> argv;
    } cases[] = {
        {"/bin/t -s %s %u %o", std::vector<std::string>{"/bin/t", "-s", "256", "file:///t/x", "/o/t.png"}},
        {"t %i", std::vector<std::string>{"t", odd}},
        {"t --in=%i --size=%s%%", std::vector<std::string>{"t", "--in=" + odd, "--size=256%"}},
        {"'/opt/my thumb' \"%i\"", std::vector<std::string>{"/opt/my thumb", odd}},
        {"t %x", std::nullopt},        // unknown code
        {"t %", std::nullopt},         // code cut off
        {"t 'unclosed", std::nullopt}, // does not parse
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        // The exec line is expanded with the URI for %u, the input path for %i, the output path
        // for %o and the size for %s, while %% gives a plain percent sign. A line that can't be
        // expanded yields no arguments at all rather than a partial list.
        auto argv = OVThumbnailerExpandExec(c.exec, "file:///t/x", odd, "/o/t.png", 256);
        EXPECT_EQ(argv, c.argv) << c.exec;
    }
}

TEST(Thumbnailers, SkipsOddKeyFilesAndTheFirstForATypeWins) {
    TempDir data("rovan-data");
    const std::string good =
        "[Thumbnailer Entry]\nTryExec=/bin/true\nExec=/bin/true %i %o\nMimeType=text/x-a;text/x-b;\n";
    // Row 5, whose Exec has the unknown code %q, is written out as a real file further down by its
    // index, so the order of the rows matters.
    struct {
        const char* what;
        std::string text;
        bool parses;
    } files[] = {
        {"good", good, true},
        {"no group", "[Desktop Entry]\nExec=/bin/true %i\nMimeType=text/x-a;\n", false},
        {"no exec", "[Thumbnailer Entry]\nMimeType=text/x-a;\n", false},
        {"no types", "[Thumbnailer Entry]\nExec=/bin/true %i\n", false},
        {"types without a slash", "[Thumbnailer Entry]\nExec=/bin/true %i\nMimeType=text;\n", false},
        {"bad exec", "[Thumbnailer Entry]\nExec=/bin/true %q\nMimeType=text/x-a;\n", false},
        {"no key file", "\x01\x02 not [ a key file", false},
        {"empty", "", false},
    };
    for (const auto& f : files)
        EXPECT_EQ(OVThumbnailerParseEntry(f.text.data(), f.text.size()).has_value(), f.parses) << f.what;

    // In the folders: the user's first, then the data folders in order; a missing TryExec or
    // program skips a file, a folder's files go by name.
    data.file("home/thumbnailers/b-odd.thumbnailer", files[5].text);
    // The program named by TryExec doesn't exist, so text/x-c has to fall through to z.thumbnailer
    // in the folder "one", although this folder is searched earlier.
    data.file("home/thumbnailers/c-missing.thumbnailer",
              "[Thumbnailer Entry]\nTryExec=/nonexistent/prog\nExec=/bin/true %i\nMimeType=text/x-c;\n");
    data.file("home/thumbnailers/d-user.thumbnailer",
              "[Thumbnailer Entry]\nExec=/bin/echo %i\nMimeType=text/x-b;\n");
    data.file("one/thumbnailers/a.thumbnailer", good);
    data.file("one/thumbnailers/z.thumbnailer",
              "[Thumbnailer Entry]\nExec=/bin/false %i\nMimeType=text/x-c;\n");
    // The content is good, but the name doesn't end in .thumbnailer, so the file must not count as
    // an entry.
    data.file("one/thumbnailers/ignored.desktop", good);
    data.file("two/thumbnailers/a.thumbnailer",
              "[Thumbnailer Entry]\nExec=/bin/false %i\nMimeType=text/x-a;\n");
    ScopedEnv env({{"XDG_DATA_HOME", (data.path() / "home").string()},
                   {"XDG_DATA_DIRS", (data.path() / "one").string() + ":" + (data.path() / "two").string()}});
    auto& registry = OVThumbnailerRegistry::Shared();
    // Both data folders offer text/x-a, and "one" comes first in XDG_DATA_DIRS, so its file wins
    // over the one in "two".
    auto a = registry.EntryForMIMEType("text/x-a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->file, (data.path() / "one/thumbnailers/a.thumbnailer").string());
    auto b = registry.EntryForMIMEType("text/x-b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->exec, "/bin/echo %i"); // the user's folder comes first
    auto c = registry.EntryForMIMEType("text/x-c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->exec, "/bin/false %i"); // the one whose TryExec is missing is skipped
    EXPECT_FALSE(registry.EntryForMIMEType("text/x-none"));
    // The four are d-user, both files of "one" and a.thumbnailer of "two". An entry that loses its
    // type to an earlier one is still listed.
    EXPECT_EQ(registry.Entries().size(), 4u);
}

TEST(PreviewService, SufficiencyAndSupportQueries) {
    // An image is good enough from half the wanted size: 64 serves for 128 and 63 doesn't.
    struct {
        double available, wanted;
        bool sufficient;
    } cases[] = {{64, 128, true}, {63, 128, false}, {256, 128, true}, {0, 16, false}, {16, 32, true}};
    for (const auto& c : cases)
        EXPECT_EQ(OVThumbnailLowQualityImageSizeIsSufficient(c.available, c.wanted), c.sufficient)
            << c.available << " for " << c.wanted;
    TempDir data("rovan-data");
    // The temporary folder is itself the data folder here, so files are looked for in its
    // thumbnailers subfolder. That doesn't exist yet, which is why the zip type is refused at
    // first.
    ScopedEnv env(
        {{"XDG_DATA_HOME", (data.path() / "home").string()}, {"XDG_DATA_DIRS", data.path().string()}});
    EXPECT_TRUE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.png"), {512, 512}));
    EXPECT_TRUE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.jpeg"), {64, 64}));
    EXPECT_TRUE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.svg-image"), {64, 64}));
    // 512 is still allowed, and one side beyond it is enough to refuse, even with the other at 64.
    EXPECT_FALSE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.png"), {513, 64}));
    EXPECT_FALSE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.zip-archive"), {64, 64}));
    data.file("thumbnailers/zip.thumbnailer",
              "[Thumbnailer Entry]\nExec=/bin/true %i %o\nMimeType=application/zip;\n");
    // The same question was answered with no just before the file was added, so an earlier result
    // must not be kept once the folders change. The type identifier also has to be matched to
    // application/zip, the name used in the key file.
    EXPECT_TRUE(OVThumbnailSupportsContentUTIAtSize(QOSTR("public.zip-archive"), {64, 64}));
}
