// The item-information record: its extraction from real files, folders and volumes, the info line
// the formatter builds, the display options, staleness and verification.

#include "ItemInfo/TInfoExtractorController.h"
#include "ItemInfo/TInfoExtractorData.h"

#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Nodes/NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Shared/TBaseFormatter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using Record = TInfoExtractorData;
using Worker = TInfoExtractorThread;

namespace {

// The info strings are unordered, so they are gathered in a sorted set of UTF-8 text. Tests can
// then compare whole sets, whatever order the formatter produced; equal texts count once.
std::set<std::string> InfoTextsOf(const Record& record) {
    std::set<std::string> texts;
    for (const TString& text : record.InfoStrings())
        texts.insert(static_cast<KFStringRef>(text)->utf8());
    return texts;
}

// The expected size texts come from SizeToRoundedStrs itself, so tests built on this check which
// byte count is shown and in which combination, not how a size is rounded or worded.
std::set<std::string> TextsOfSizes(int64_t bytes) {
    std::set<std::string> texts;
    for (const TString& text : SizeToRoundedStrs(bytes))
        texts.insert(static_cast<KFStringRef>(text)->utf8());
    return texts;
}

// The return type has to stay void because ASSERT_NE and ASSERT_EQ leave the function with a plain
// return. A failure here ends only this helper; the calling test records it and carries on.
void WriteOneColourPNG(const fs::path& path, size_t width, size_t height) {
    std::vector<uint8_t> pixels(width * height * 4, 0xFF);
    GXImageRef image =
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GXImageWritePNGToPath(image, path.c_str()), 0);
    GXImageRelease(image);
}

// Silence of `seconds`, 8-bit mono at 1000 Hz.
void WriteSilentWAV(const fs::path& path, double seconds) {
    const uint32_t rate = 1000;
    // At one byte per sample this is also the size of the data chunk: 212.5 s gives 212,500 bytes.
    const auto samples = static_cast<uint32_t>(std::lround(seconds * rate));
    // WAV numbers are little-endian, lowest byte first. The braces pick the string constructor
    // that takes a list of characters, so zero bytes are kept: le32(16) is four characters long,
    // three of them zero.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The fields are PCM format, one channel, sample rate, bytes per second, bytes per frame and
    // bits per sample. With 8-bit mono a frame is one byte, so the byte rate equals the sample
    // rate. They add up to 2+2+4+4+2+2 = 16 bytes, the chunk length written in the body.
    const std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate) + le16(1) + le16(8);
    // Samples of 8-bit WAV are unsigned, so silence is the midpoint 0x80, not 0.
    const std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(samples) +
                             std::string(samples, char(0x80));
    // The RIFF length counts what follows the length field, hence the body alone: 36 bytes of
    // headers plus the samples, 212,536 for 212.5 s. The temporary stream is closed at the end of
    // the statement, so the file is complete before anyone reads it.
    std::ofstream(path, std::ios::binary) << "RIFF" << le32(uint32_t(body.size())) << body;
}

// Extracts and builds a record of the node as the class queues do.
Record Extracted(bool (*extract)(const TRENode&, Record&), const TRENode& node,
                 bool* extractedOut = nullptr) {
    Record record;
    // The node is set before extraction so that the record already belongs to it when the values
    // are filled in.
    record.SetNode(node);
    const bool extracted = extract(node, record);
    if (extractedOut) *extractedOut = extracted;
    // After a failed extraction no text is built, and the record is returned as the extraction
    // left it. Callers that care must look at the flag rather than at the record.
    if (extracted) record.BuildInfoString();
    return record;
}

// A volume of the test's making: its flags, capacity and free space.
class TestVolume : public TEmptyCustomNode {
public:
    // Volume extraction refuses a volume without this attribute, so the default lets a plain
    // TestVolume through.
    VolumeAttributes attributes = 0x80000;
    int64_t capacity = 500'000'000'000;
    int64_t free = 200'000'000'000;
    // Handed out beside the free space as its error: 0 means the read succeeded, any other value
    // makes it a failed read.
    OSStatus freeStatus = 0;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        // The volume bit is added before masking, so the answer holds no bit the caller did not
        // ask about.
        return (TEmptyCustomNode::NodeIs(mask) | kNodeIsVolume) & mask;
    }
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override { return attributes & mask; }
    // The capacity read reports no error in any test; only the free-space read can be made to
    // fail.
    rstd::optional_err<uint64_t> GetCapacity() const override { return {uint64_t(capacity), 0}; }
    rstd::optional_err<uint64_t> GetFreeSpace() const override { return {uint64_t(free), freeStatus}; }
};

// A folder of the test's making whose list permission can be withheld.
class TestFolder : public TEmptyCustomNode {
public:
    // All permissions are granted by default; a test clears the bit it wants to withhold.
    uint32_t permissions = ~0u;
    uint32_t GetPermissions(uint32_t mask) const override { return permissions & mask; }
    TString GetTypeIdentifier() const override { return TString("public.folder"); }
};

} // namespace

// Calls the worker's static extraction functions directly on real files, without queues or cache.
// The one flag is overwritten by each Extracted call, so it has to be checked before the next one.
TEST(InfoRecord, WhatTheExtractionOfRealItemsShows) {
    rovantest::TempDir dir;
    // Both sides are above 999 so that the grouping of digits becomes visible in the text.
    WriteOneColourPNG(dir.path() / "large.png", 4000, 3000);
    WriteSilentWAV(dir.path() / "song.wav", 212.5);
    dir.file("one/inside", "x");
    dir.file("notes.txt", "just text");
    dir.file("bundle.zip", std::string(1234, 'z'));

    bool extracted = false;
    const Record image = Extracted(&Worker::ExtractImageInfo, NodeAt(dir.path() / "large.png"), &extracted);
    ASSERT_TRUE(extracted);
    EXPECT_EQ(image.BuildStatus(), Record::kBuilt);
    EXPECT_EQ(InfoTextsOf(image), (std::set<std::string>{"4,000 × 3,000"}))
        << "\"IN_P1\" with grouped numbers";

    const Record song = Extracted(&Worker::ExtractAudioInfo, NodeAt(dir.path() / "song.wav"), &extracted);
    ASSERT_TRUE(extracted);
    // Exactly half a second tells the rounding rules apart: rounding half to even, or cutting off,
    // would give 212.
    EXPECT_EQ(song.ValueForKey(Record::kDuration), 213) << "212.5 s rounds half away from zero";
    EXPECT_EQ(InfoTextsOf(song),
              (std::set<std::string>{static_cast<KFStringRef>(TAsDuration().FormatAsString(213))->utf8()}));

    const Record folder = Extracted(&Worker::ExtractFolderInfo, NodeAt(dir.path() / "one"), &extracted);
    ASSERT_TRUE(extracted);
    EXPECT_EQ(InfoTextsOf(folder), (std::set<std::string>{"1 item"}))
        << "the plural rule of \"U_COUNT\" for 1";

    const Record archive =
        Extracted(&Worker::ExtractArchiveInfo, NodeAt(dir.path() / "bundle.zip"), &extracted);
    ASSERT_TRUE(extracted);
    EXPECT_EQ(InfoTextsOf(archive), TextsOfSizes(1234));

    // A document: file type 7, nothing to show, so no record is kept or announced.
    const Record document =
        Extracted(&Worker::ExtractUnknownInfo, NodeAt(dir.path() / "notes.txt"), &extracted);
    // Extraction succeeds even though there is nothing to show; the build status, not the return
    // value, tells the two apart.
    ASSERT_TRUE(extracted);
    EXPECT_EQ(document.GetFileType(), 7);
    EXPECT_EQ(document.BuildStatus(), Record::kNothingToShow);
    EXPECT_TRUE(document.InfoStrings().empty());

    // A file without pixel size (its metadata lacks the height) yields no record.
    Record text;
    EXPECT_FALSE(Worker::ExtractImageInfo(NodeAt(dir.path() / "notes.txt"), text));
    // A missing metadata item counts as a failed extraction and must not be dereferenced.
    EXPECT_FALSE(Worker::ExtractWidthHeightInfo(nullptr, text));
    EXPECT_FALSE(Worker::ExtractDurationInfo(NodeAt(dir.path() / "notes.txt").CopyMDItemRef().get(), text));

    // The startup volume answers statvfs: capacity and free space.
    const TRENode root = NodeAt("/").GetVolume();
    ASSERT_TRUE(root.VolumeIsAll(0x80000));
    const Record volume = Extracted(&Worker::ExtractVolumeInfo, root, &extracted);
    ASSERT_TRUE(extracted);
    EXPECT_TRUE(volume.GetVolumeCapacity().has_value());
    // Free space is present exactly when the volume is writable, so the check holds on machines
    // with either kind of startup volume.
    EXPECT_EQ(volume.GetVolumeFreeSpace().has_value(), !root.IsOnReadOnlyVolume());
    EXPECT_FALSE(volume.InfoStrings().empty());
}

TEST(InfoRecord, FoldersAndVolumesThatShowNothing) {
    const nodetest::CustomNodeReleases releases;
    auto [locked, lockedFolder] = TCustomNode::MakeInstance<TestFolder>();
    // Clears bit 2048 alone and leaves every other permission granted, so the refusal can only
    // come from that bit.
    lockedFolder->permissions = ~2048u;
    bool extracted = true;
    Extracted(&Worker::ExtractFolderInfo, locked, &extracted);
    EXPECT_FALSE(extracted) << "a folder without permission bit 2048";
    auto [plain, plainFolder] = TCustomNode::MakeInstance<TestFolder>();
    const Record empty = Extracted(&Worker::ExtractFolderInfo, plain, &extracted);
    EXPECT_TRUE(extracted);
    // A count of zero is still a result and gets its text, unlike a folder that may not be listed.
    EXPECT_EQ(InfoTextsOf(empty), (std::set<std::string>{"0 items"}));

    auto [volume, test] = TCustomNode::MakeInstance<TestVolume>();
    test->attributes = 0;
    Extracted(&Worker::ExtractVolumeInfo, volume, &extracted);
    EXPECT_FALSE(extracted) << "a volume without attribute 0x80000";

    // Read-only and not the system volume of a group: the capacity only; no free space is read.
    test->attributes = 0x80000 | kVolumeIsReadOnly;
    // A free-space read would now fail, and on a writable volume that fails the whole extraction,
    // as the end of this test shows. Success here therefore proves that the read is skipped.
    test->freeStatus = -1;
    const Record readOnly = Extracted(&Worker::ExtractVolumeInfo, volume, &extracted);
    ASSERT_TRUE(extracted);
    EXPECT_FALSE(readOnly.GetVolumeFreeSpace().has_value());
    EXPECT_EQ(InfoTextsOf(readOnly), TextsOfSizes(test->capacity));

    // Writable: one text per capacity form, free-space form and "IN9_" template.
    test->attributes = 0x80000;
    test->freeStatus = 0;
    const Record writable = Extracted(&Worker::ExtractVolumeInfo, volume, &extracted);
    ASSERT_TRUE(extracted);
    std::set<std::string> expected;
    for (const std::string& c : TextsOfSizes(test->capacity))
        for (const std::string& f : TextsOfSizes(test->free)) {
            // Each pair of a capacity text and a free-space text appears in both templates: 2
            // capacity forms and 3 free-space forms would make 12 strings, less any that coincide.
            expected.insert(c + ", " + f + " available");
            expected.insert(f + " free of " + c);
        }
    EXPECT_EQ(InfoTextsOf(writable), expected);
    // The capacity can still be read, but a writable volume is not shown with half its facts: the
    // extraction fails as a whole.
    test->freeStatus = -36;
    Extracted(&Worker::ExtractVolumeInfo, volume, &extracted);
    EXPECT_FALSE(extracted) << "a failed free-space read";
}

// Feeds hand-made records to the formatter, bypassing extraction, to reach combinations real files
// would hardly give. Status 0 comes with a string, while 1000 and 1001 come with none.
TEST(InfoRecord, TheFormatterByFileTypeAndKind) {
    const struct {
        const char* what;
        Record::FileType type;
        Record::FileSubtype subtype;
        std::vector<std::pair<Record::DataKey, int64_t>> values;
        uint32_t status;
        size_t strings;
    } cases[] = {
        {"an image without height", 2, -1, {{0, 4000}}, 1000, 0},
        {"a negative width", 2, -1, {{0, -1}, {1, 3}}, 1000, 0},
        {"a movie's duration", 4, -1, {{2, 61}, {0, 10}, {1, 10}}, 0, 1},
        {"a negative duration", 1, -1, {{2, -3}}, 1000, 0},
        {"a folder subtype of its own", 0, 4, {{3, 2}}, 1000, 0},
        {"file type 3", 3, -1, {{6, 10}}, 1000, 0},
        {"file type 5", 5, -1, {{6, 10}}, 1000, 0},
        {"any other item", 7, 4, {}, 1000, 0},
        {"file type 9", 9, -1, {{6, 10}}, 1001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each row, so that no value or status carries over from the row
        // before.
        Record record;
        record.SetFileType(c.type);
        record.SetFileSubtype(c.subtype);
        for (auto [key, value] : c.values)
            record.SetSInt64ForKey(key, value);
        record.BuildInfoString();
        EXPECT_EQ(record.BuildStatus(), c.status);
        EXPECT_EQ(record.InfoStrings().size(), c.strings);
    }
    Record nothing;
    nothing.BuildInfoString();
    // A status of kBuilt is thus no proof that there is a text; a caller must also look at the
    // strings.
    EXPECT_EQ(nothing.BuildStatus(), Record::kBuilt) << "no value and no file type: nothing is built";
}

TEST(InfoRecord, DisplayOptionsFromTheResource) {
    // The resource the library ships holds the defaults.
    const TInfoFormatter& shipped = TInfoFormatter::Singleton();
    EXPECT_EQ(shipped.AudioKind(), 5u);
    EXPECT_EQ(shipped.FolderKind(), 11u);
    EXPECT_EQ(shipped.ImageKind(), 7u);
    EXPECT_EQ(shipped.VideoKind(), 5u);
    EXPECT_EQ(shipped.VolumeKind(), 10u);
    EXPECT_EQ(shipped.ArchiveKind(), 2u);

    rovantest::TempDir dir;
    // Wraps the entries in a minimal property list, so each case names only the keys it is about.
    // The keys left out are then missing from a valid dictionary, which is not the same as having
    // no file.
    auto options = [&](const std::string& entries) {
        const fs::path path = dir.file("options.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                        "<plist version=\"1.0\"><dict>" +
                                                            entries + "</dict></plist>");
        return TInfoFormatter::MakeFromFileForTesting(path.c_str());
    };
    Record image;
    image.SetFileType(2);
    image.SetSInt32ForKey(0, 40);
    image.SetSInt32ForKey(1, 30);
    std::unordered_set<TString> strings;

    // Kind 2 builds from the size, which images lack: nothing; kind 5 is not accepted for images.
    EXPECT_EQ(options("<key>ImageDisplayKind</key><integer>2</integer>").InfoString(image, strings), 1000u);
    EXPECT_TRUE(strings.empty());
    const TInfoFormatter five = options("<key>ImageDisplayKind</key><integer>5</integer>");
    // The refused 5 is replaced by the image default, 7, which shows width and height; that is why
    // the same record now yields a string.
    EXPECT_EQ(five.ImageKind(), 7u);
    EXPECT_EQ(five.InfoString(image, strings), 0u);
    EXPECT_EQ(strings.size(), 1u);
    // A missing key reads 1 (nothing shown); a value above 11, a negative one or a text the default.
    EXPECT_EQ(five.AudioKind(), 1u);
    const TInfoFormatter odd = options("<key>AudioDisplayKind</key><integer>12</integer>"
                                       "<key>FolderDisplayKind</key><integer>-1</integer>"
                                       "<key>VolumeDisplayKind</key><string>10</string>"
                                       "<key>ArchiveDisplayKind</key><integer>0</integer>");
    EXPECT_EQ(odd.AudioKind(), 5u);
    EXPECT_EQ(odd.FolderKind(), 11u);
    EXPECT_EQ(odd.VolumeKind(), 10u);
    // Zero is inside the accepted range of 0 to 11, so it is kept and not replaced by the default
    // 2.
    EXPECT_EQ(odd.ArchiveKind(), 0u);
    // A file that is no dictionary, or no file at all, leaves the defaults.
    EXPECT_EQ(
        TInfoFormatter::MakeFromFileForTesting(dir.file("array.plist", "<plist><array/></plist>").c_str())
            .AudioKind(),
        5u);
    EXPECT_EQ(
        TInfoFormatter::MakeFromFileForTesting(dir.file("broken.plist", "<plist><dict>").c_str()).ImageKind(),
        7u);
    // With no file the default 11 stays, whereas a missing key in a readable file would have given
    // 1.
    EXPECT_EQ(TInfoFormatter::MakeFromFileForTesting((dir.path() / "missing.plist").c_str()).FolderKind(),
              11u);
}

TEST(InfoRecord, StalenessOfFilesAndVolumes) {
    const nodetest::CustomNodeReleases releases;
    rovantest::TempDir dir;
    const fs::path path = dir.file("a.zip", "z");
    const TRENode file = NodeAt(path);
    Record record;
    // Setting the node also records the file's present facts, which the staleness checks below
    // compare with the disk.
    record.SetNode(file);
    EXPECT_TRUE(record.HasNonVolumeMetaDataForTesting());
    EXPECT_FALSE(record.IsMetaDataStale());
    const Record copy = record; // copies share the facts and stay as they were
    // The date moves back, not forward: a record is stale when the file's date differs from the
    // recorded one, not only when the file is newer.
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
    EXPECT_TRUE(record.IsMetaDataStale());
    record.UpdateMetaData();
    EXPECT_FALSE(record.IsMetaDataStale());
    // The update gave the record new facts and left the copy with the old ones, so the copy still
    // differs from the file.
    EXPECT_TRUE(copy.IsMetaDataStale());

    auto [volume, test] = TCustomNode::MakeInstance<TestVolume>();
    Record space;
    // Records the volume's free space of 200,000,000,000 bytes. The record is not updated
    // afterwards, so every case below is measured against this figure.
    space.SetNode(volume);
    EXPECT_FALSE(space.HasNonVolumeMetaDataForTesting());
    EXPECT_EQ(space.GetVolumeFreeSpace(), test->free);
    // Volumes are compared by the text a user would see, not by the byte: one byte more rounds to
    // the same forms and is not stale, while 150,000,000,000 changes them. On a read-only volume
    // free space is not shown, so even a drop to 1 byte does not count.
    const struct {
        const char* what;
        VolumeAttributes attributes;
        int64_t free;
        bool stale;
    } cases[] = {
        {"the same free space", 0, 200'000'000'000, false},
        {"a change no shown form shows", 0, 200'000'000'001, false},
        {"a change the shown forms show", 0, 150'000'000'000, true},
        {"a read-only volume, whatever its space", kVolumeIsReadOnly, 1, false},
        {"a failed read", 0, -1, true},
    };
    for (const auto& c : cases) {
        // The base attribute is kept in every case, so the rows differ only in the read-only bit
        // and the free space.
        test->attributes = 0x80000 | c.attributes;
        test->free = c.free;
        // A negative free space in the table stands for a failed read and is turned into an error
        // status, which makes the record stale.
        test->freeStatus = c.free < 0 ? -36 : 0;
        EXPECT_EQ(space.IsMetaDataStale(), c.stale) << c.what;
    }
}

TEST(InfoRecord, Verification) {
    const nodetest::CustomNodeReleases releases;
    rovantest::TempDir dir;
    const TRENode file = NodeAt(dir.file("a.zip", "z"));
    auto [volume, test] = TCustomNode::MakeInstance<TestVolume>();
    // Makes a record that has a real node but no values, so each case adds only the one thing it
    // tests.
    auto fileRecord = [&](Record::FileType type, Record::FileSubtype subtype) {
        Record record;
        record.SetNode(file);
        record.SetFileType(type);
        record.SetFileSubtype(subtype);
        return record;
    };
    // The same type and subtype are accepted below once a node is set, so the missing node is the
    // only ground for refusal.
    Record noNode;
    noNode.SetFileType(7);
    noNode.SetFileSubtype(4);
    Record volumeWithoutFacts;
    volumeWithoutFacts.SetNode(volume);
    volumeWithoutFacts.SetFileType(0);
    volumeWithoutFacts.SetFileSubtype(3);
    // Type 9 gets status 1001 only when the text is built, hence the call before verification.
    Record badStatus = fileRecord(9, -1);
    badStatus.BuildInfoString();
    // Key 3 is the item count, whose lowest valid value is -1; -2 is the first one refused.
    Record badCount = fileRecord(0, 2);
    badCount.SetSInt32ForKey(3, -2);
    // Key 4 is the volume's capacity, which may go down to -2, one lower than a count; -3 is the
    // first value refused.
    Record badCapacity = fileRecord(0, 3);
    badCapacity.SetSInt64ForKey(4, -3);
    Record unknownCount = fileRecord(0, 2);
    unknownCount.SetSInt32ForKey(3, -1);
    const Record other = fileRecord(7, 4), untyped = fileRecord(-1, -1), eight = fileRecord(8, -1),
                 subtypeFive = fileRecord(0, 5);

    // The table refers to the records above instead of copying them, so they have to be named
    // locals that outlive the loop.
    const struct {
        const char* what;
        const Record& record;
        bool verifies;
    } cases[] = {
        {"a null node", noNode, false},
        {"any other item", other, true},
        {"no file type and no value", untyped, false},
        {"a volume's record", volumeWithoutFacts, true},
        {"build status 1001", badStatus, false},
        {"file type 8", eight, false},
        {"subtype 5", subtypeFive, false},
        {"a count below -1", badCount, false},
        {"a count of -1", unknownCount, true},
        {"a capacity below -2", badCapacity, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.record.Verify(), c.verifies) << c.what;
}

TEST(InfoRecord, QueueNames) {
    EXPECT_EQ(Worker::DispatchQueueName(Worker::kImage), "ExtractInfoAsync: kImage");
    EXPECT_EQ(Worker::DispatchQueueName(Worker::kUnknown), "ExtractInfoAsync: kUnknown");
    // Queue numbers are not the file types stored in records: a document's record has file type 7,
    // yet no queue has that number, and the name falls back to the error text.
    EXPECT_EQ(Worker::DispatchQueueName(Worker::ValidFileTypes(7)), "ExtractInfoAsync: ERROR");
}
