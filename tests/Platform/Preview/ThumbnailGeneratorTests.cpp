// The thumbnail generator on the real stack: images the test makes, the desktop's cache in a
// temporary home, thumbnailers registered in a temporary data folder and run as processes.
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/Preview/OVThumbnailers.h"
#include "Platform/Preview/OVThumbnailGenerator.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"

#include "support/ImageFileSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using rovantest::ScopedEnv;
using rovantest::TempDir;
using rovantest::WaitUntil;

namespace {

// Channels run from 0 to 1. Alpha is left out, as the images made here are opaque.
struct Colour {
    double r, g, b;
};

// Fills the whole bitmap with one opaque colour and copies it out before the context goes. The
// caller owns the returned image and must release it.
GXImageRef SolidImage(size_t w, size_t h, Colour c) {
    GXContextRef ctx = GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative);
    GXContextSetRGBFillColor(ctx, c.r, c.g, c.b, 1);
    GXContextFillRect(ctx, {{0, 0}, {double(w), double(h)}});
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    return image;
}

// An ASSERT leaves only the function it stands in and needs a void return type, so a failed write
// is reported here while the calling test carries on.
void WritePNG(const std::filesystem::path& path, size_t w, size_t h, Colour c) {
    GXImageRef image = SolidImage(w, h, c);
    ASSERT_EQ(GXImageWritePNGToPath(image, path.c_str()), 0);
    GXImageRelease(image);
}

// JPEG through the desktop's image library, as another program makes them.
void WriteJPEG(const std::filesystem::path& path, int w, int h, Colour c) {
    // The colour is packed as red, green, blue, alpha from the highest byte down: {1, 0, 0}
    // becomes 0xFF0000FF. Each channel is widened to uint32_t before its shift, since 255 << 24
    // would overflow a signed int.
    ASSERT_TRUE(rovantest::WriteSolidImageFile(path, w, h,
                                               (uint32_t(c.r * 255) << 24) | (uint32_t(c.g * 255) << 16) |
                                                   (uint32_t(c.b * 255) << 8) | 0xFF,
                                               "jpeg"));
}

// Reads the pixel (x, y from the top-left) of an image as R, G, B (straight).
Colour PixelAt(GXImageRef image, size_t x, size_t y) {
    // Four bytes a pixel and no padding between rows, so pixel (x, y) starts at (y * width + x) *
    // 4. In an image 64 wide, (32, 20) starts at byte 5248.
    std::vector<uint8_t> px(GXImageGetWidth(image) * GXImageGetHeight(image) * 4);
    GXImageCopyPixels(image, px.data(), GXImageGetWidth(image) * 4, kGXBitmapInfoNative);
    const uint8_t* p = &px[(y * GXImageGetWidth(image) + x) * 4];
    // The bytes lie as blue, green, red, alpha, with the colours already multiplied by alpha.
    // Dividing by alpha undoes that: red 128 with alpha 128 reads as 1.0. Alpha 0 divides by 1
    // instead, which avoids a division by zero.
    const double a = p[3] ? p[3] : 1;
    return {p[2] / a, p[1] / a, p[0] / a};
}

// A tolerance of 0.1 is about 25 steps of 255. It absorbs JPEG loss and rounding in scaling, yet
// still tells the pure red, green and blue of these tests apart.
bool IsColour(Colour got, Colour want) {
    return std::abs(got.r - want.r) < 0.1 && std::abs(got.g - want.g) < 0.1 && std::abs(got.b - want.b) < 0.1;
}

// One request's answer, waited for.
struct Result {
    // Guards the fields below while the handler writes them on another thread. The handler writes
    // once, so after Done() has returned true the test can read them without the lock.
    std::mutex lock;
    bool done = false;
    QOStrong<OVThumbnailRepresentation> rep;
    // Stays 0 when the handler got no error, so a test that expects a failure compares it with a
    // specific code.
    long error = 0;
    // True when the handler ran on the thread that made the request.
    bool sameThread = false;
};

// Builds a square request of points by points; the pixel limit is points times scale, so 64 at
// scale 2 asks for 128. The result is autoreleased: callers need a pool around it, and a strong
// reference if they use it after that pool ends.
OVThumbnailGenerationRequest* Request(const std::filesystem::path& file, double points, double scale,
                                      uint32_t types = kOVThumbnailRepresentationTypeThumbnail) {
    QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(file.c_str()));
    auto* request =
        (new OVThumbnailGenerationRequest)
            ->initWithFileAtURL_size_scale_representationTypes(url, {points, points}, scale, types);
    request->autorelease();
    return request;
}

// Starts a request and returns without waiting. The handler holds its own shared_ptr to the
// result, so an answer that comes after a wait has timed out still writes to live memory.
std::shared_ptr<Result> Generate(OVThumbnailGenerationRequest* request) {
    auto result = std::make_shared<Result>();
    const auto caller = std::this_thread::get_id();
    OVThumbnailGenerator::sharedGenerator()->generateBestRepresentationForRequest_completionHandler(
        request, [result, caller](OVThumbnailRepresentation* rep, QOError* error) {
            // All fields change under one lock, so a reader that sees done also sees the answer
            // that belongs to it.
            std::lock_guard<std::mutex> lock(result->lock);
            result->rep.reset(rep);
            result->error = error ? error->code() : 0;
            result->sameThread = std::this_thread::get_id() == caller;
            result->done = true;
        });
    return result;
}

bool Done(const std::shared_ptr<Result>& r) {
    std::lock_guard<std::mutex> lock(r->lock);
    return r->done;
}

std::shared_ptr<Result> GenerateAndWait(OVThumbnailGenerationRequest* request) {
    auto result = Generate(request);
    // EXPECT rather than ASSERT, because this function returns a value. After a timeout the result
    // comes back unfinished, normally with an empty rep and error 0, and the caller's own checks
    // fail on it.
    EXPECT_TRUE(WaitUntil([&] { return Done(result); }, 60));
    return result;
}

// A home for the cache and a data folder for thumbnailers, for one test.
class ThumbnailGenerator : public ::testing::Test {
protected:
    // Members are built in the order they are declared and env reads home.path(), so home has to
    // stay above env. On the way out env goes first, while the folders still exist.
    TempDir home{"rovan-thumb-home"};
    TempDir files{"rovan-thumb-files"};
    // The test's share folder stands ahead of /usr/share, so its thumbnailer entry is found first.
    // /usr/share stays in the list to keep the system's own data, such as the MIME database, in
    // reach.
    ScopedEnv env{{"XDG_CACHE_HOME", (home.path() / "cache").string()},
                  {"XDG_DATA_HOME", (home.path() / "data").string()},
                  {"XDG_DATA_DIRS", (home.path() / "share").string() + ":/usr/share"}};

    // Registers a shell script as the thumbnailer of text/plain.
    std::filesystem::path Thumbnailer(const std::string& body, const std::string& exec = "%i %o %s") {
        // The script and its entry have fixed names, so a second call in the same test replaces
        // the first thumbnailer instead of adding another.
        const auto script = home.file("bin/thumb.sh", "#!/bin/sh\n" + body + "\n");
        ::chmod(script.c_str(), 0755);
        // The desktop replaces %i with the input path, %o with the output path and %s with the
        // size. With the default exec the script therefore sees them as $1, $2 and $3.
        home.file("share/thumbnailers/test.thumbnailer", "[Thumbnailer Entry]\nTryExec=" + script.string() +
                                                             "\nExec=" + script.string() + " " + exec +
                                                             "\nMimeType=text/plain;\n");
        return script;
    }

    // The entry's name comes from the file's canonical URI, so a test can work out where an entry
    // will be before it exists. Level 0 is the "normal" folder, with pictures of up to 128 pixels.
    std::filesystem::path Entry(const std::filesystem::path& file, size_t level) {
        return OVThumbnailCacheEntryPath(OVThumbnailCanonicalURI(file.string()), level);
    }
    std::set<std::string> Level(const char* folder) {
        return rovantest::FolderListing(home.path() / "cache/thumbnails" / folder);
    }
};

} // namespace

// Sends 201 requests in one batch, waits for all the answers, then checks each one twice: the
// picture handed back, and the entry on disk as a separate library reads it.
TEST_F(ThumbnailGenerator, TwoHundredImagesGoThroughTheCacheAsOtherProgramsReadIt) {
    const Colour red{1, 0, 0}, blue{0, 0, 1};
    std::vector<std::filesystem::path> images;
    for (int i = 0; i < 200; ++i) {
        // Widths run from 40 to 580 and heights from 30 to 310. As 7 and 5 share no factor, all 35
        // pairings turn up: wide, tall, and small enough not to need scaling.
        const int w = 40 + (i % 7) * 90, h = 30 + (i % 5) * 70;
        // Odd numbers become JPEG and even ones PNG. The colour follows i % 3 instead, so both
        // formats occur in both colours.
        const bool jpeg = i % 2;
        auto path = files / ("image " + std::to_string(i) + (jpeg ? ".jpg" : ".png"));
        if (jpeg)
            WriteJPEG(path, w, h, i % 3 ? red : blue);
        else
            WritePNG(path, w, h, i % 3 ? red : blue);
        images.push_back(path);
    }
    const auto svg =
        files.file("drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='150'>"
                                  "<rect width='300' height='150' fill='#ff0000'/></svg>");
    // The drawing goes in last, at index 200. The checks below rely on that place to know that it
    // is red.
    images.push_back(svg);

    std::vector<std::shared_ptr<Result>> results;
    OVThumbnailGenerator::sharedGenerator()->performInBatch([&] {
        for (const auto& path : images) {
            // The pool drops each request as soon as it has been handed over, so the answers
            // depend on the generator keeping hold of what it needs.
            QOAutoreleasePool pool;
            OVThumbnailGenerationRequest* request = Request(path, 64, 2);
            results.push_back(Generate(request));
        }
    });
    // Must pass before the loop below, which reads the results without taking their locks.
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(results.begin(), results.end(), Done); }, 120));

    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].string());
        const auto& r = results[i];
        EXPECT_FALSE(r->sameThread);
        // Stops the test on an empty answer, since rep is dereferenced next, and prints the error
        // code that came instead.
        ASSERT_TRUE(r->rep) << r->error;
        GXImageRef image = r->rep->GXImage();
        EXPECT_EQ(r->rep->type(), kOVThumbnailRepresentationKindThumbnail);
        EXPECT_LE(std::max(GXImageGetWidth(image), GXImageGetHeight(image)), 128u);
        // Repeats the rule by which the files were coloured: multiples of 3 are blue, the others
        // and the drawing are red.
        const bool isRed = i == images.size() - 1 || i % 3;
        EXPECT_TRUE(IsColour(PixelAt(image, GXImageGetWidth(image) / 2, GXImageGetHeight(image) / 2),
                             isRed ? red : blue));

        // The entry, read by the desktop's image library as any other program reads it.
        const auto entry = Entry(images[i], 0);
        const std::optional<rovantest::ImageFileInfo> info = rovantest::ImageFileInfoOf(entry);
        ASSERT_TRUE(info);
        struct stat st {};
        ::stat(images[i].c_str(), &st);
        // Both texts have to match for an entry to count as this file's: the URI says which file
        // it shows, and the time, in whole seconds, which state of it.
        EXPECT_EQ(rovantest::PNGTextValue(entry, "Thumb::URI"), OVThumbnailCanonicalURI(images[i]));
        EXPECT_EQ(rovantest::PNGTextValue(entry, "Thumb::MTime"), std::to_string(st.st_mtim.tv_sec));
        EXPECT_TRUE(info->hasAlpha);
        EXPECT_LE(std::max(info->width, info->height), 128);
        // Aspect kept, a small picture not enlarged.
        size_t w = 0, h = 0;
        GXImageSourceRef source = GXImageSourceCreateWithPath(images[i].c_str());
        GXImageSourceGetPixelSize(source, 0, &w, &h);
        GXImageSourceRelease(source);
        const double tw = info->width, th = info->height;
        // The short side is worked out from the long one, so rounding costs less than a pixel. For
        // 580 by 310, a width of 128 gives 68.4, and a height of 68 or 69 passes.
        if (w >= h) {
            EXPECT_NEAR(th, tw * h / w, 1.0);
        } else {
            EXPECT_NEAR(tw, th * w / h, 1.0);
        }
        // Image 0, at 40 by 30, must stay 40 wide instead of growing to 128.
        if (std::max(w, h) <= 128) {
            EXPECT_EQ(size_t(info->width), w);
        }
    }
    // One entry for each file, 201 in all: no two URIs share a name and no stray files are left
    // beside them.
    EXPECT_EQ(Level("normal").size(), images.size());
}

TEST_F(ThumbnailGenerator, AnEntryAnotherProgramMadeIsUsedAsItIs) {
    const auto file = files / "photo.png";
    WritePNG(file, 300, 200, {1, 0, 0});
    // The desktop's own thumbnailer makes it; its caller files it with the URI and time.
    const auto made = home.path() / "made.png";
    // The quotes keep each path one shell word. A result other than 0, also when the tool is not
    // installed, ends the test here.
    ASSERT_EQ(std::system(
                  ("gdk-pixbuf-thumbnailer -s 128 '" + file.string() + "' '" + made.string() + "'").c_str()),
              0);
    struct stat st {};
    ::stat(file.c_str(), &st);
    const auto entry = Entry(file, 0);
    // The temporary home starts without a cache, so the level's folder has to be made before the
    // entry can be written.
    std::filesystem::create_directories(entry.parent_path());
    ASSERT_TRUE(rovantest::RewritePNGWithTexts(made, entry,
                                               {{"Thumb::URI", OVThumbnailCanonicalURI(file)},
                                                {"Thumb::MTime", std::to_string(st.st_mtim.tv_sec)}}));
    const std::string before = rovantest::FileContents(entry);

    // The file's pixels change behind the cache's back (same size and time): the answer is the
    // entry's, so nothing was made again.
    WritePNG(file, 300, 200, {0, 0, 1});
    // Access time first, then modification time, as utimensat expects. Without this the new write
    // would give the file a later time, and the entry could rightly be taken as out of date.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    QOAutoreleasePool pool;
    // 32 points at scale 2 asks for 64 pixels, so the 128-pixel entry has to be scaled down for
    // the answer. Its size shows the request was met, its red shows where the pixels came from.
    auto r = GenerateAndWait(Request(file, 32, 2));
    ASSERT_TRUE(r->rep);
    GXImageRef image = r->rep->GXImage();
    EXPECT_EQ(GXImageGetWidth(image), 64u);
    EXPECT_TRUE(IsColour(PixelAt(image, 32, 20), {1, 0, 0}));
    // The same bytes as before mean that the entry was read and not written over.
    EXPECT_EQ(rovantest::FileContents(entry), before);
}

// Plants a faulty entry where the photo's own would be, then expects the answer from the photo
// itself and a proper entry in place of the planted one.
TEST_F(ThumbnailGenerator, BadEntriesAreMadeAgain) {
    const auto file = files / "photo.png";
    WritePNG(file, 200, 100, {1, 0, 0});
    struct stat st {};
    ::stat(file.c_str(), &st);
    const std::string uri = OVThumbnailCanonicalURI(file), mtime = std::to_string(st.st_mtim.tv_sec);
    // The planted pictures are green while the photo is red, so an answer taken from a bad entry
    // shows at once.
    auto entryWith = [&](size_t w, std::initializer_list<std::pair<std::string, std::string>> text) {
        GXImageRef image = SolidImage(w, 10, {0, 1, 0});
        std::vector<uint8_t> png;
        GXImageCreatePNGDataWithText(image, text, &png);
        GXImageRelease(image);
        // Built from iterators because PNG data contains zero bytes, at which a C string would
        // end.
        return std::string(png.begin(), png.end());
    };
    // Valid in its texts and size; it serves only as the source that the truncated case cuts in
    // half.
    const std::string good = entryWith(20, {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}});
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another URI", entryWith(20, {{"Thumb::URI", uri + ".old"}, {"Thumb::MTime", mtime}})},
        {"an old time", entryWith(20, {{"Thumb::URI", uri}, {"Thumb::MTime", "12"}})},
        {"truncated", good.substr(0, good.size() / 2)},
        {"enormous", entryWith(4000, {{"Thumb::URI", uri}, {"Thumb::MTime", mtime}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entry = Entry(file, 0);
        // home.file is given a path relative to home. Each pass writes over the entry that the
        // pass before had made good, so the cases don't lean on one another.
        home.file(std::filesystem::relative(entry, home.path()).string(), c.bytes);
        QOAutoreleasePool pool;
        auto r = GenerateAndWait(Request(file, 64, 1));
        ASSERT_TRUE(r->rep);
        EXPECT_TRUE(IsColour(PixelAt(r->rep->GXImage(), 10, 10), {1, 0, 0})); // the file's own red
        const std::string now = rovantest::FileContents(entry);
        OVThumbnailPNGInfo info;
        ASSERT_TRUE(OVThumbnailReadPNGInfo(reinterpret_cast<const uint8_t*>(now.data()), now.size(), &info));
        EXPECT_EQ(info.text["Thumb::URI"], uri);
        // 200 by 100 scales down to 128 by 64. The planted entries were 20 or 4000 wide, so this
        // width can only come from a new one.
        EXPECT_EQ(info.width, 128u);
    }
}

TEST_F(ThumbnailGenerator, AHangingThumbnailerIsKilledAtTheLimitWithItsGroupAndRecorded) {
    const auto childPid = home.path() / "child.pid";
    // The script starts a child in the background, notes its process number and waits for it.
    // Killing the script alone would leave that sleep running, which is what the test looks for.
    Thumbnailer("sleep 1000 &\necho $! > '" + childPid.string() + "'\nwait");
    OVThumbnailerSetTimeLimitForTesting(1);
    const auto file = files.file("notes.txt", "some text");
    QOAutoreleasePool pool;
    auto r = GenerateAndWait(Request(file, 64, 1));
    // Put back as soon as the answer is in, so the shortened limit does not apply to the second
    // request below.
    OVThumbnailerSetTimeLimitForTesting(0);
    EXPECT_FALSE(r->rep);
    EXPECT_EQ(r->error, kOVThumbnailErrorFailed);
    // The program's own child went with the group.
    const pid_t pid = std::stoi(rovantest::FileContents(childPid));
    // Signal 0 delivers nothing and only asks whether the process exists. A killed process keeps
    // its number until it has been reaped, so the check is repeated for a while.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(pid, 0) != 0; }, 30));
    auto facts = OVThumbnailSourceFactsForPath(file.string());
    EXPECT_TRUE(OVThumbnailCacheHasFailure(*facts));
    EXPECT_TRUE(Level("normal").empty());

    // Recorded: not run again until the file changes.
    const auto ran = home.path() / "ran";
    // Replaces the hanging script with one that leaves a marker file if it runs at all. notes.txt
    // is untouched, so the recorded failure still applies.
    Thumbnailer("touch '" + ran.string() + "'");
    auto again = GenerateAndWait(Request(file, 64, 1));
    EXPECT_EQ(again->error, kOVThumbnailErrorFailed);
    // The error code alone would not prove this: the new script writes no picture and would fail
    // as well. Only the missing marker shows that it never ran.
    EXPECT_FALSE(std::filesystem::exists(ran));
}

// Runs one thumbnailer script per case and expects an answer and an entry together, or neither of
// them.
TEST_F(ThumbnailGenerator, OutputThatIsNoPictureOrTooLargeLeavesNoEntry) {
    const auto big = home.path() / "big.png";
    WritePNG(big, 20000, 1, {1, 0, 0});
    const auto good = home.path() / "good.png";
    WritePNG(good, 100, 80, {0, 1, 0});
    struct {
        const char* what;
        std::string body;
        // The "failed" case writes a good picture and then exits with 3, so the exit status must
        // count even when the output is fine. The last case is the control: it shows that the
        // others fail for their own reason and not through the setup.
        bool made;
    } cases[] = {
        {"garbage", "printf 'not a picture' > \"$2\"", false},
        {"20,000 pixels", "cp '" + big.string() + "' \"$2\"", false},
        {"nothing written", "exit 0", false},
        {"failed", "cp '" + good.string() + "' \"$2\"; exit 3", false},
        {"a picture", "cp '" + good.string() + "' \"$2\"", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Thumbnailer(c.body);
        // Each case needs a new file name, because a failure is recorded for its file and would
        // answer the next request without running the script.
        const auto file = files.file("notes " + std::to_string(n++) + ".txt", "text");
        QOAutoreleasePool pool;
        auto r = GenerateAndWait(Request(file, 64, 1));
        EXPECT_EQ(bool(r->rep), c.made);
        EXPECT_EQ(std::filesystem::exists(Entry(file, 0)), c.made);
        if (c.made) {
            EXPECT_TRUE(IsColour(PixelAt(r->rep->GXImage(), 5, 5), {0, 1, 0}));
        }
    }
}

TEST_F(ThumbnailGenerator, OddNamesReachTheThumbnailerAsOneArgumentEach) {
    const auto record = home.path() / "record";
    // Every argument is written with a zero byte after it. An argument cannot contain that byte,
    // so a newline or space in a name can't pass for a boundary. The single > empties the record
    // on each run.
    Thumbnailer("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record.string() + "'", "%i %u -s %s");
    for (const std::string name :
         {"with spaces.txt", "quo\"te's.txt", "-leading.txt", "new\nline.txt", "$(x).txt"}) {
        SCOPED_TRACE(name);
        const auto file = files.file(name, "text");
        QOAutoreleasePool pool;
        // The answer is ignored, since this script writes no picture; only the record of its
        // arguments matters.
        GenerateAndWait(Request(file, 64, 1));
        const std::string got = rovantest::FileContents(record);
        // The zero bytes are added as characters, because a string literal "\0" would add nothing.
        // The size is 128 though 64 was asked for: the program is told the cache level's size.
        const std::string want =
            file.string() + '\0' + OVThumbnailCanonicalURI(file) + '\0' + "-s" + '\0' + "128" + '\0';
        EXPECT_EQ(got, want);
    }
}

TEST_F(ThumbnailGenerator, AnswersLowQualityFromASmallerEntryAndFramesIcons) {
    const auto file = files / "photo.png";
    WritePNG(file, 400, 200, {1, 0, 0});
    QOAutoreleasePool pool;
    // A full answer at 64 points fills the normal level.
    auto first = GenerateAndWait(Request(file, 64, 1));
    ASSERT_TRUE(first->rep);
    // The answer has the 64 pixels asked for, while the entry behind it is made at the level's
    // 128.
    EXPECT_EQ(GXImageGetWidth(first->rep->GXImage()), 64u);
    // A low-quality one at 256 points (large and x-large levels empty) answers from it.
    auto low = GenerateAndWait(Request(file, 256, 1, kOVThumbnailRepresentationTypeLowQualityThumbnail));
    ASSERT_TRUE(low->rep);
    EXPECT_EQ(low->rep->type(), kOVThumbnailRepresentationKindLowQualityThumbnail);
    // The 128-pixel entry is handed back at its own size, not enlarged to 256. The next check
    // shows that no larger entry was made for it either.
    EXPECT_EQ(GXImageGetWidth(low->rep->GXImage()), 128u);
    EXPECT_TRUE(Level("x-large").empty());
    // Icon mode: a square with the picture inside a page.
    OVThumbnailGenerationRequest* iconRequest = Request(file, 64, 2);
    iconRequest->setIconMode(true);
    auto icon = GenerateAndWait(iconRequest);
    ASSERT_TRUE(icon->rep);
    GXImageRef image = icon->rep->GXImage();
    EXPECT_EQ(GXImageGetWidth(image), 128u);
    EXPECT_EQ(GXImageGetHeight(image), 128u);
    EXPECT_EQ(icon->rep->iconFlavor(), kOVThumbnailFlavorDocument);
    const QORect content = icon->rep->contentRect();
    EXPECT_GT(content.origin.x, 0);
    // The picture is 400 by 200, so its place on the page must keep the ratio of 2. The left edge
    // above 0 shows that there is a margin around it.
    EXPECT_NEAR(content.size.width / content.size.height, 2.0, 0.05);
    EXPECT_TRUE(IsColour(PixelAt(image, 64, 64), {1, 0, 0}));
}

TEST_F(ThumbnailGenerator, CancellingDropsWaitingRequestsAndKillsRunningOnes) {
    const auto started = home.path() / "started";
    // Exec keeps the process number, so the number written by echo is also that of the sleep.
    // Appending with >> matters because several copies run at once.
    Thumbnailer("echo $$ >> '" + started.string() + "'\nexec sleep 1000");
    std::vector<std::shared_ptr<Result>> results;
    // Strong references, since each pass's pool drops its request and cancelRequest needs the same
    // object later.
    std::vector<QOStrong<OVThumbnailGenerationRequest>> requests;
    // Three more than can run at once, so that both kinds are cancelled: requests already running
    // and requests still waiting.
    const unsigned n = OVThumbnailGenerator::MaxConcurrentRequests() + 3;
    for (unsigned i = 0; i < n; ++i) {
        QOAutoreleasePool pool;
        requests.emplace_back(Request(files.file("t" + std::to_string(i) + ".txt", "x"), 64, 1));
        results.push_back(Generate(requests.back().get()));
    }
    // All running ones have started; the last three wait.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::ifstream in(started);
            // One line per started script, so the count must reach exactly the limit. Until the
            // file exists the stream yields nothing and the count is 0.
            return std::count(std::istreambuf_iterator<char>(in), {}, '\n') == long(n - 3);
        },
        30));
    for (auto& r : requests)
        OVThumbnailGenerator::sharedGenerator()->cancelRequest(r.get());
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(results.begin(), results.end(), Done); }, 30));
    for (auto& r : results) {
        EXPECT_FALSE(r->rep);
        EXPECT_EQ(r->error, kOVThumbnailErrorCancelled);
    }
    std::ifstream in(started);
    std::string pid;
    // The answers alone don't prove that the programs ended, so each recorded process is followed
    // until its number is gone.
    while (std::getline(in, pid))
        EXPECT_TRUE(WaitUntil([&] { return ::kill(std::stoi(pid), 0) != 0; }, 30)) << pid;
    EXPECT_TRUE(Level("normal").empty());
    // A cancelled request must not count as a failure, or the file would get no thumbnail the next
    // time it is asked for.
    EXPECT_TRUE(rovantest::FolderListing(home.path() / "cache/thumbnails/fail").empty());
}

TEST_F(ThumbnailGenerator, FilesInsideTheCacheAndMissingFilesGetNone) {
    const auto inside = home.path() / "cache/thumbnails/normal/x.png";
    std::filesystem::create_directories(inside.parent_path());
    WritePNG(inside, 10, 10, {1, 0, 0});
    QOAutoreleasePool pool;
    EXPECT_EQ(GenerateAndWait(Request(inside, 64, 1))->error, kOVThumbnailErrorUnsupported);
    // Still only the file the test put there: no thumbnail of a thumbnail was added.
    EXPECT_EQ(Level("normal"), std::set<std::string>{"x.png"});
    EXPECT_EQ(GenerateAndWait(Request(files / "gone.png", 64, 1))->error, kOVThumbnailErrorNoFile);
    const auto zip = files.file("a.zip", "PK\x03\x04");
    EXPECT_EQ(GenerateAndWait(Request(zip, 64, 1))->error, kOVThumbnailErrorUnsupported);
}

// A program may end while the generator's threads still make thumbnails: they keep working on
// what the library set up until the process is gone.
namespace {
// RunInChild is given a plain function with no arguments, so the list reaches it through this
// pointer. It has to be set before each child starts.
std::vector<std::filesystem::path>* gExitImages = nullptr;

void RequestThenExit() {
    std::atomic<int> answered{0};
    OVThumbnailGenerator::sharedGenerator()->performInBatch([&] {
        for (const auto& path : *gExitImages) {
            QOAutoreleasePool pool;
            QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
            auto* request = (new OVThumbnailGenerationRequest)
                                ->initWithFileAtURL_size_scale_representationTypes(url, {64, 64}, 2, 4);
            // The handler refers to a local variable, which holds because std::exit does not
            // unwind this stack: the counter remains in place while other threads still answer.
            OVThumbnailGenerator::sharedGenerator()->generateBestRepresentationForRequest_completionHandler(
                request, [&answered](OVThumbnailRepresentation*, QOError*) { ++answered; });
            // Gives up the reference that came with new. The request was not autoreleased here, as
            // it is in Request().
            request->release();
        }
    });
    // Four of the 60 answers show that the threads are at work, while many requests are likely to
    // be still open when the exit begins.
    while (answered.load() < 4)
        std::this_thread::yield();
    std::exit(0); // static objects go while the threads still write entries
}
} // namespace

TEST_F(ThumbnailGenerator, TheProgramEndsCleanlyWhileThumbnailsAreStillMade) {
    std::vector<std::filesystem::path> images;
    for (int i = 0; i < 60; ++i) {
        images.push_back(files / ("image " + std::to_string(i) + ".png"));
        WritePNG(images.back(), 300 + i, 200, {1, 0, 0});
    }
    gExitImages = &images;
    // The outcome depends on where the threads happen to be at the exit, so one good round proves
    // little. Clearing the cache makes each round create its entries again instead of reading
    // them.
    for (int round = 0; round < 8; ++round) {
        std::filesystem::remove_all(home.path() / "cache");
        EXPECT_EQ(rovantest::RunInChild(&RequestThenExit), 0) << round;
    }
    gExitImages = nullptr;
}
