// Metadata items on real files the tests make: the values each library gives, the values kept per
// file, where-froms and their removal, and bad input (no values, no crash, no hang).
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"

#include "support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fileref.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/gst.h>
#include <libexif/exif-data.h>
#include <tag.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using rovantest::TempDir;

// -- Files made by the tests.

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    // Binary mode writes the bytes as given, and opening truncates an existing file without
    // replacing it. A second call on one path therefore changes the file in place, which the test
    // of kept values relies on.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Encodes a picture of one flat colour in memory, so a test can wrap or cut the bytes before they
// reach the disk. `format` is a gdk-pixbuf writer name such as "jpeg" or "png".
std::string EncodedImage(const char* format, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    // The first nullptr declines the error details. The second ends the variadic list of encoder
    // options, which must be terminated even when it is empty.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
    // Encoded images contain zero bytes, so the string is built from pointer and size. It copies
    // the buffer, which must then go back through g_free.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Adds an entry with room for `components` values of `format` to one directory of `data`; the
// callers fill in the bytes afterwards. Three rationals, for example, get 3 × 8 = 24 bytes. The
// returned pointer is borrowed: the directory owns the entry, so it is valid only while `data`
// lives.
ExifEntry* AddEntry(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components) {
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    const size_t size = exif_format_get_size(format) * components;
    // The bytes come from the same ExifMem as the entry, because libexif frees them through that
    // allocator when the entry goes.
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    entry->size = static_cast<unsigned int>(size);
    entry->tag = tag;
    entry->components = components;
    entry->format = format;
    exif_content_add_entry(data->ifd[ifd], entry);
    // The entry holds its own reference to the allocator, and the directory holds one to the
    // entry. These two calls drop only the local references; without them both objects would leak.
    exif_mem_unref(mem);
    exif_entry_unref(entry);
    return entry;
}

// EXIF counts the closing NUL of a text as a component, hence the + 1: "Tessel" is stored as 7
// components.
void SetText(ExifData* data, ExifIfd ifd, ExifTag tag, const char* text) {
    ExifEntry* e = AddEntry(data, ifd, tag, EXIF_FORMAT_ASCII, std::strlen(text) + 1);
    std::memcpy(e->data, text, std::strlen(text) + 1);
}

// Each rational is a pair of 32-bit numbers, numerator then denominator, so value i starts at byte
// 8 * i. The numbers are written in the byte order `data` has at this moment, so that order has to
// be set before any value is added.
void SetRationals(ExifData* data, ExifIfd ifd, ExifTag tag, std::vector<ExifRational> values) {
    ExifEntry* e = AddEntry(data, ifd, tag, EXIF_FORMAT_RATIONAL, values.size());
    for (size_t i = 0; i < values.size(); ++i)
        exif_set_rational(e->data + 8 * i, exif_data_get_byte_order(data), values[i]);
}

void SetShort(ExifData* data, ExifIfd ifd, ExifTag tag, ExifShort value) {
    exif_set_short(AddEntry(data, ifd, tag, EXIF_FORMAT_SHORT, 1)->data, exif_data_get_byte_order(data),
                   value);
}

// A JPEG with the APP1 segment holding `exif` right after its start marker.
std::string WithApp1(const std::string& jpeg, const std::string& exif) {
    // The length field of a JPEG segment counts its own two bytes but not the marker, and is
    // stored high byte first. 300 bytes of EXIF give 302, written as 01 2E; an empty `exif` gives
    // 00 02. Sixteen bits limit `exif` to 65533 bytes.
    const size_t length = exif.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    // The first two bytes are the start marker, which has to stay in front. Everything after it
    // follows the new segment unchanged.
    return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

// A 40 × 30 JPEG taken by a camera, with its settings and where it was taken.
std::string CameraJPEG() {
    ExifData* data = exif_data_new();
    // Must come before the setters below, since they encode their numbers in the order they find
    // here.
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    SetText(data, EXIF_IFD_0, EXIF_TAG_MAKE, "Tessel");
    SetText(data, EXIF_IFD_0, EXIF_TAG_MODEL, "Tessel T1");
    SetText(data, EXIF_IFD_0, EXIF_TAG_ARTIST, "Ada Lind");
    SetText(data, EXIF_IFD_0, EXIF_TAG_COPYRIGHT, "(c) Ada Lind");
    SetRationals(data, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, {{300, 1}});
    SetRationals(data, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, {{300, 1}});
    SetShort(data, EXIF_IFD_0, EXIF_TAG_ORIENTATION, 6);
    // Fractions are chosen so that the expected decimals are exact: 28/10 is read back as 2.8, and
    // 1/250 as 0.004.
    SetRationals(data, EXIF_IFD_EXIF, EXIF_TAG_FNUMBER, {{28, 10}});
    SetRationals(data, EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME, {{1, 250}});
    SetRationals(data, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH, {{35, 1}});
    SetShort(data, EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS, 400);
    SetShort(data, EXIF_IFD_EXIF, EXIF_TAG_FLASH, 1);
    SetShort(data, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1);
    SetText(data, EXIF_IFD_EXIF, EXIF_TAG_LENS_MODEL, "Prime 35");
    // 59° 19' 48" N, 18° 4' 12" E, 25.5 m up.
    SetText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), "N");
    // Degrees, minutes and seconds are three separate rationals: 59 + 19/60 + 48/3600 = 59.33. The
    // casts are needed because libexif defines the GPS tags as plain numbers, not as members of
    // ExifTag.
    SetRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                 {{59, 1}, {19, 1}, {48, 1}});
    // The sign of a coordinate lives only in this reference letter. "W" turns 18 + 4/60 + 12/3600
    // = 18.07 into the -18.07 the JPEG test expects, so that test also covers the letter being
    // honoured.
    SetText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), "W");
    SetRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE),
                 {{18, 1}, {4, 1}, {12, 1}});
    // 51/2 is 25.5, a value that would show a denominator being ignored.
    SetRationals(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE), {{51, 2}});
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    // The saved block already begins with the "Exif" header, so it can go into the APP1 segment as
    // it is. The buffer is allocated by libexif and belongs to the caller.
    exif_data_save_data(data, &bytes, &size);
    std::string exif(reinterpret_cast<char*>(bytes), size);
    free(bytes);
    exif_data_unref(data);
    return WithApp1(EncodedImage("jpeg", 40, 30), exif);
}

// Runs a textual GStreamer pipeline to its end and tells whether it got there. Callers treat false
// as "this encoder is not available" and skip the file, so a machine without the plugins doesn't
// fail the tests.
bool RunPipeline(const std::string& description) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the stream ends, an error is posted or 60 seconds pass. On a timeout the
    // message is null, which counts as failure. Waiting for the end of the stream matters because
    // muxers finish their headers and indexes only then.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference is dropped. This also
    // closes the output file, so the caller can read it straight after the return.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// One second of a 440 Hz tone, 16-bit mono at 8000 Hz.
std::string WAVBytes() {
    const uint32_t rate = 8000, samples = 8000;
    std::string data;
    for (uint32_t i = 0; i < samples; ++i) {
        // The peak of 8000 is well inside the 16-bit range. The two lines below store each sample
        // low byte first, as WAV requires, giving 16000 bytes for the 8000 samples.
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
        data += static_cast<char>(v & 0xFF);
        data += static_cast<char>((v >> 8) & 0xFF);
    }
    // These build little-endian fields by hand, so the file comes out the same whatever the byte
    // order of the machine.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // In order: PCM, one channel, sample rate, bytes per second, bytes per sample frame, bits per
    // sample. That makes 16 bytes, the chunk size given below. 16000 bytes per second is 128000
    // bits per second, which the audio test expects as "1.28e+05".
    std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    std::string body =
        "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
    // The RIFF size leaves out the eight bytes of "RIFF" and the size itself: the body is 16036
    // bytes and the whole file 16044.
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

// Writes tags into an existing audio file through TagLib, which picks the format itself, so the
// same call serves WAV and Ogg. A failed ASSERT leaves only this helper; the calling test goes on
// and then fails on the missing values.
void Tag(const std::filesystem::path& path) {
    TagLib::FileRef ref(path.c_str());
    ASSERT_FALSE(ref.isNull()) << path;
    // TagLib takes a plain char string as Latin-1. Texts with letters outside ASCII therefore name
    // UTF-8, while "Ada Lind" and "Folk" don't need it.
    ref.tag()->setTitle(TagLib::String("Morgonsång", TagLib::String::UTF8));
    ref.tag()->setArtist("Ada Lind");
    ref.tag()->setAlbum(TagLib::String("Skärgård", TagLib::String::UTF8));
    ref.tag()->setGenre("Folk");
    ref.tag()->setYear(2019);
    ref.tag()->setTrack(7);
    ASSERT_TRUE(ref.save());
}

void WritePDF(const std::filesystem::path& path) {
    // The size is in points, 1/72 inch, which is also the unit the PDF test expects for page width
    // and height.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Årsrapport");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, "Ada Lind");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Skrivare 2");
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 10, 10, 100, 100);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // Finishing writes the rest of the document to disk. The drawing context is destroyed first
    // because it holds a reference to the surface.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// -- Reading.

QOArray* Names(std::initializer_list<KFStringRef> names) {
    // The new array is handed to the current autorelease pool, so callers don't release it, but a
    // pool must be open. That is why the tests, and each pass in the threaded one, begin with a
    // QOAutoreleasePool.
    QOMutableArray* array = QOMutableArray::newMutableArray();
    for (KFStringRef n : names)
        array->addObject(n);
    return static_cast<QOArray*>(array->autorelease());
}

// Makes a fresh item for the path on every call. Values that survive from one call to the next are
// thus kept by the library per file, not by the item.
QOStrong<QODictionary> Attributes(const std::filesystem::path& path, QOArray* names) {
    QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(path.c_str()));
    MDItemRef item = MDItemCreate(text.get());
    EXPECT_TRUE(item) << path;
    // The copied dictionary is owned by the caller and is adopted below without another retain.
    // The const_cast only fits it to the type of the owning wrapper.
    QODictionary* values = const_cast<QODictionary*>(MDItemCopyAttributes(item, names));
    if (item) item->release();
    return QOStrong<QODictionary>::Adopt(values);
}

// Turns any value into text so that one table of strings can check all types. An absent value
// becomes "(none)", which lets tables state absence as well. An array joins its elements with "|",
// so a one-element array reads the same as its element, and an empty one gives an empty text.
std::string TextOf(const QOObject* value) {
    if (!value) return "(none)";
    if (value->isKindOfClass(QOString::Class())) return static_cast<const QOString*>(value)->utf8();
    if (value->isKindOfClass(QOArray::Class())) {
        std::string joined;
        auto* array = static_cast<const QOArray*>(value);
        for (QOUInteger i = 0; i < array->count(); ++i)
            joined += (i ? "|" : "") + TextOf(array->objectAtIndex(i));
        return joined;
    }
    // Tested before numbers, so a boolean reads as true or false even if its class is also a kind
    // of number.
    if (value->isKindOfClass(QOBoolean::Class()))
        return static_cast<const QOBoolean*>(value)->boolValue() ? "true" : "false";
    if (value->isKindOfClass(QONumber::Class())) {
        char buffer[64];
        // Four significant digits absorb small rounding: a duration of 1.00002 reads "1", and
        // 59.33 stays as it is. Large numbers turn to exponents, so 128000 reads "1.28e+05", and
        // two sizes that differ only beyond the fourth digit look equal.
        std::snprintf(buffer, sizeof buffer, "%.4g", static_cast<const QONumber*>(value)->doubleValue());
        return buffer;
    }
    return "(other)";
}

// One row of a table for ExpectValues: the attribute and the text TextOf should give for it,
// "(none)" for an absent value.
struct Expected {
    KFStringRef name;
    const char* text;
};

void ExpectValues(const QODictionary* values, std::initializer_list<Expected> expected) {
    // Stops before a null dictionary is used. It returns only from this helper, so a test that
    // goes on to use the dictionary still runs.
    ASSERT_TRUE(values);
    for (const Expected& e : expected)
        EXPECT_EQ(TextOf(values->objectForKey(e.name)), e.text) << e.name->utf8();
}

// GoogleTest builds a new fixture for each test. Together with the reset in SetUp this keeps the
// content-read counts exact: a test can expect 1 or 2 reads whatever ran before it.
class MDItemTest : public ::testing::Test {
protected:
    void SetUp() override { MDItemResetForTesting(); }
    TempDir fDir{"rovan-md"};
};

// Shared by the JPEG, PNG and kept-values tests. A PNG is thus asked for camera settings too and
// has to leave them out.
QOArray* ImageNames() {
    return Names({kMDItemPixelWidth,
                  kMDItemPixelHeight,
                  kMDItemPixelCount,
                  kMDItemAcquisitionMake,
                  kMDItemAcquisitionModel,
                  kMDItemLensModel,
                  kMDItemFNumber,
                  kMDItemExposureTimeSeconds,
                  kMDItemFocalLength,
                  kMDItemISOSpeed,
                  kMDItemFlashOnOff,
                  kMDItemOrientation,
                  kMDItemResolutionWidthDPI,
                  kMDItemResolutionHeightDPI,
                  kMDItemColorSpace,
                  kMDItemLatitude,
                  kMDItemLongitude,
                  kMDItemAltitude,
                  kMDItemAuthors,
                  kMDItemCopyright,
                  kMDItemKind});
}

TEST_F(MDItemTest, JPEGGivesPixelSizeCameraSettingsAndPlace) {
    QOAutoreleasePool pool;
    const auto path = fDir / "photo.jpg";
    WriteFile(path, CameraJPEG());
    const auto values = Attributes(path, ImageNames());
    // The image is stored 40 wide and 30 high, and orientation 6 means it is shown turned by a
    // quarter. The expected width and height are the stored ones, so orientation must not swap
    // them. The pixel count is 40 × 30 = 1200.
    ExpectValues(values.get(), {{kMDItemPixelWidth, "40"},
                                {kMDItemPixelHeight, "30"},
                                {kMDItemPixelCount, "1200"},
                                {kMDItemAcquisitionMake, "Tessel"},
                                {kMDItemAcquisitionModel, "Tessel T1"},
                                {kMDItemLensModel, "Prime 35"},
                                {kMDItemFNumber, "2.8"},
                                {kMDItemExposureTimeSeconds, "0.004"},
                                {kMDItemFocalLength, "35"},
                                {kMDItemISOSpeed, "400"},
                                {kMDItemFlashOnOff, "true"},
                                {kMDItemOrientation, "6"},
                                {kMDItemResolutionWidthDPI, "300"},
                                {kMDItemResolutionHeightDPI, "300"},
                                {kMDItemColorSpace, "RGB"},
                                {kMDItemLatitude, "59.33"},
                                {kMDItemLongitude, "-18.07"},
                                {kMDItemAltitude, "25.5"},
                                {kMDItemAuthors, "Ada Lind"},
                                {kMDItemCopyright, "(c) Ada Lind"}});
    // The file-system attributes come along in the same call.
    EXPECT_TRUE(values->objectForKey(kMDItemKind));
}

TEST_F(MDItemTest, PNGGivesPixelSizeOnly) {
    QOAutoreleasePool pool;
    const auto path = fDir / "plan.png";
    WriteFile(path, EncodedImage("png", 17, 9));
    const auto values = Attributes(path, ImageNames());
    ExpectValues(values.get(),
                 {{kMDItemPixelWidth, "17"}, {kMDItemPixelHeight, "9"}, {kMDItemAcquisitionModel, "(none)"}});
    // The tree runs from the most specific type to the most general, and the order is part of the
    // expectation.
    ExpectValues(
        Attributes(path, Names({kMDItemContentTypeTree})).get(),
        {{kMDItemContentTypeTree, "public.png|public.image|public.data|public.content|public.item"}});
}

TEST_F(MDItemTest, TaggedAudioGivesTagsAndProperties) {
    QOAutoreleasePool pool;
    const auto wav = fDir / "tone.wav";
    WriteFile(wav, WAVBytes());
    Tag(wav);
    const QOArray* names =
        Names({kMDItemTitle, kMDItemAuthors, kMDItemAlbum, kMDItemMusicalGenre, kMDItemRecordingYear,
               kMDItemAudioTrackNumber, kMDItemDurationSeconds, kMDItemAudioSampleRate,
               kMDItemAudioChannelCount, kMDItemAudioBitRate, kMDItemCodecs});
    ExpectValues(Attributes(wav, const_cast<QOArray*>(names)).get(), {{kMDItemTitle, "Morgonsång"},
                                                                      {kMDItemAuthors, "Ada Lind"},
                                                                      {kMDItemAlbum, "Skärgård"},
                                                                      {kMDItemMusicalGenre, "Folk"},
                                                                      {kMDItemRecordingYear, "2019"},
                                                                      {kMDItemAudioTrackNumber, "7"},
                                                                      {kMDItemDurationSeconds, "1"},
                                                                      {kMDItemAudioSampleRate, "8000"},
                                                                      {kMDItemAudioChannelCount, "1"},
                                                                      {kMDItemAudioBitRate, "1.28e+05"},
                                                                      {kMDItemCodecs, "PCM"}});

    const auto ogg = fDir / "tone.oga";
    // Skipping leaves the test here, after the WAV half has been checked in full. Only the Ogg
    // half depends on an installed encoder.
    if (!RunPipeline("audiotestsrc num-buffers=20 ! audioconvert ! vorbisenc ! oggmux ! filesink location=" +
                     ogg.string()))
        GTEST_SKIP() << "GStreamer's Vorbis encoder is not installed: no Ogg file to read";
    Tag(ogg);
    const auto values = Attributes(ogg, const_cast<QOArray*>(names));
    ExpectValues(values.get(), {{kMDItemTitle, "Morgonsång"},
                                {kMDItemAlbum, "Skärgård"},
                                {kMDItemAudioTrackNumber, "7"},
                                {kMDItemAudioChannelCount, "1"},
                                {kMDItemCodecs, "Vorbis"}});
    // The pipeline fixes neither sample rate nor length in seconds, so only the presence of a
    // duration is checked.
    EXPECT_TRUE(values->objectForKey(kMDItemDurationSeconds));
}

TEST_F(MDItemTest, PDFGivesPagesPageSizeAndDocumentFacts) {
    QOAutoreleasePool pool;
    const auto path = fDir / "report.pdf";
    WritePDF(path);
    ExpectValues(Attributes(path, Names({kMDItemNumberOfPages, kMDItemPageWidth, kMDItemPageHeight,
                                         kMDItemTitle, kMDItemAuthors, kMDItemCreator}))
                     .get(),
                 {{kMDItemNumberOfPages, "1"},
                  {kMDItemPageWidth, "595"},
                  {kMDItemPageHeight, "842"},
                  {kMDItemTitle, "Årsrapport"},
                  {kMDItemAuthors, "Ada Lind"},
                  {kMDItemCreator, "Skrivare 2"}});
}

TEST_F(MDItemTest, MoviesGiveDurationSizeAndCodecsInEachContainer) {
    QOAutoreleasePool pool;
    // 15 frames at 15 frames per second make the one second expected below, and 64 × 48 the pixel
    // size.
    const std::string source =
        "videotestsrc num-buffers=15 ! video/x-raw,width=64,height=48,framerate=15/1 ! ";
    struct Case {
        const char* name;
        const char* encodeAndMux;
    };
    int read = 0;
    for (const Case& c : {Case{"clip.mkv", "vp8enc ! matroskamux"}, Case{"clip.ogv", "theoraenc ! oggmux"},
                          Case{"clip.avi", "jpegenc ! avimux"}, Case{"clip.mov", "jpegenc ! qtmux"}}) {
        const auto path = fDir / c.name;
        // A container whose encoder or muxer is missing is passed over, and the others are still
        // checked. The test counts as skipped only if none could be made.
        if (!RunPipeline(source + c.encodeAndMux + " ! filesink location=" + path.string())) continue;
        ++read;
        const auto values =
            Attributes(path, Names({kMDItemPixelWidth, kMDItemPixelHeight, kMDItemDurationSeconds,
                                    kMDItemCodecs, kMDItemContentTypeTree}));
        ExpectValues(values.get(),
                     {{kMDItemPixelWidth, "64"}, {kMDItemPixelHeight, "48"}, {kMDItemDurationSeconds, "1"}});
        EXPECT_NE(TextOf(values->objectForKey(kMDItemCodecs)), "(none)") << c.name;
        // The bars on both sides require a whole type name within the tree, neither its first nor
        // its last entry, so a longer name that merely contains "public.movie" doesn't match.
        EXPECT_NE(TextOf(values->objectForKey(kMDItemContentTypeTree)).find("|public.movie|"),
                  std::string::npos)
            << c.name;
    }
    if (!read) GTEST_SKIP() << "GStreamer's encoders and muxers are not installed: no movie to read";
}

TEST_F(MDItemTest, OggAndOpusNamedAsUsualAreSound) {
    QOAutoreleasePool pool;
    struct Case {
        const char* name;
        const char* encodeAndMux;
        const char* codec;
    };
    int read = 0;
    for (const Case& c :
         {Case{"tone.ogg", "vorbisenc ! oggmux", "Vorbis"}, Case{"tone.opus", "opusenc ! oggmux", "Opus"}}) {
        const auto path = fDir / c.name;
        if (!RunPipeline(std::string("audiotestsrc num-buffers=50 ! audioconvert ! audioresample ! ") +
                         c.encodeAndMux + " ! filesink location=" + path.string()))
            continue;
        ++read;
        const auto values =
            Attributes(path, Names({kMDItemDurationSeconds, kMDItemCodecs, kMDItemContentType}));
        // Both names must give the audio type, although Ogg can also hold video, as clip.ogv does
        // in the movie test.
        ExpectValues(values.get(), {{kMDItemContentType, "public.ogg-audio"}, {kMDItemCodecs, c.codec}});
        EXPECT_TRUE(values->objectForKey(kMDItemDurationSeconds)) << c.name;
    }
    if (!read) GTEST_SKIP() << "GStreamer's Vorbis and Opus encoders are not installed: no sound to read";
}

TEST_F(MDItemTest, ValuesAreKeptUntilTheFileChanges) {
    QOAutoreleasePool pool;
    const auto path = fDir / "photo.jpg";
    WriteFile(path, CameraJPEG());
    Attributes(path, ImageNames());
    Attributes(path, ImageNames());
    // Two calls, two separate items, one read: the second call was answered from the values kept
    // for the file.
    EXPECT_EQ(MDItemContentReadsForTesting(), 1u);

    // Before anything was read an item answers only what the file system says.
    const auto other = fDir / "other.png";
    WriteFile(other, EncodedImage("png", 5, 6));
    QOStrong<QOString> otherPath = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(other.c_str()));
    MDItemRef item = MDItemCreate(otherPath.get());
    bool complete = true;
    auto known = QOStrong<QODictionary>::Adopt(const_cast<QODictionary*>(
        MDItemCopyKnownAttributes(item, Names({kMDItemPixelWidth, kMDItemFSSize}), &complete)));
    // Pixel width needs the content of the file, which nobody has read yet, so the answer is
    // marked incomplete. The size comes from the file system and is there already.
    EXPECT_FALSE(complete);
    EXPECT_FALSE(known->objectForKey(kMDItemPixelWidth));
    EXPECT_TRUE(known->objectForKey(kMDItemFSSize));
    item->release();

    // A file changed in place (same inode, another size and date) is read again.
    WriteFile(path, WithApp1(EncodedImage("jpeg", 8, 8), ""));
    const auto values = Attributes(path, ImageNames());
    // Also shows that the known-attributes call above opened nothing: reading other.png would have
    // made this 3.
    EXPECT_EQ(MDItemContentReadsForTesting(), 2u);
    // The new JPEG carries an empty APP1 segment. The camera model has to disappear with the old
    // content, not linger from the values kept before.
    ExpectValues(values.get(), {{kMDItemPixelWidth, "8"}, {kMDItemAcquisitionModel, "(none)"}});
}

// Files whose bytes are broken or lie about their kind: no content values, no crash, no hang.
TEST_F(MDItemTest, BadInputGivesNoValues) {
    QOAutoreleasePool pool;
    const std::string jpeg = CameraJPEG();
    // An EXIF block whose one entry claims two thousand million components.
    const std::string hugeCount = std::string("Exif\0\0II*\0\x08\0\0\0\x01\0", 16) +
                                  std::string("\x10\x01\x02\0\xFF\xFF\xFF\x7F\x1A\0\0\0", 12) +
                                  std::string("\0\0\0\0", 4) + "Tessel T1";
    // An ID3 tag whose title frame says it is far larger than the file.
    const std::string id3 = std::string("ID3\x03\0\0\0\0\x01\x00", 10) +
                            std::string("TIT2\x0F\xFF\xFF\xFF\0\0", 10) + "\0Morgon" + std::string(64, '\0');
    // A page tree that is its own child.
    const std::string loop = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [2 0 R] /Count 1 /Parent 2 0 R >> endobj\n"
                             "trailer << /Root 1 0 R >>\n%%EOF\n";
    // `absent` is the attribute a naive reader would be most likely to get from these bytes. In
    // the first four rows the bytes start as the name promises and break later; in the other five
    // the file is empty or of another kind than its name says.
    const struct {
        const char* name;
        std::string bytes;
        KFStringRef absent;
    } kCases[] = {
        {"truncated.jpg", jpeg.substr(0, 40), kMDItemPixelWidth},
        {"huge-count.jpg", WithApp1(EncodedImage("jpeg", 4, 4), hugeCount), kMDItemAcquisitionModel},
        {"long-frame.mp3", id3, kMDItemTitle},
        {"self.pdf", loop, kMDItemPageWidth},
        {"empty.mkv", "", kMDItemDurationSeconds},
        {"png-named.jpg", EncodedImage("png", 4, 4), kMDItemPixelWidth},
        {"jpeg-named.pdf", jpeg, kMDItemNumberOfPages},
        {"jpeg-named.wav", jpeg, kMDItemDurationSeconds},
        {"jpeg-named.mkv", jpeg, kMDItemPixelWidth},
    };
    for (const auto& c : kCases) {
        const auto path = fDir / c.name;
        WriteFile(path, c.bytes);
        // `absent` may repeat one of the fixed names, as with truncated.jpg, so the request also
        // covers a name given twice.
        const auto values = Attributes(
            path, Names({c.absent, kMDItemPixelWidth, kMDItemTitle, kMDItemDurationSeconds, kMDItemFSSize}));
        ASSERT_TRUE(values) << c.name;
        EXPECT_FALSE(values->objectForKey(c.absent))
            << c.name << ": " << TextOf(values->objectForKey(c.absent));
        // Broken content must not cost the file-system values. Both sides go through TextOf, so
        // they are rounded alike; the empty file gives "0".
        EXPECT_EQ(TextOf(values->objectForKey(kMDItemFSSize)),
                  TextOf(QONumber::numberWithLongLong(long(c.bytes.size()))))
            << c.name;
    }
    // Lying names reach no library at all.
    EXPECT_LE(MDItemContentReadsForTesting(), 4u);
}

// Many threads reading the same files at once (a pane's prefetch beside the extraction queue):
// every read answers the file's own values, and each file's values are kept once.
TEST_F(MDItemTest, ReadsFromManyThreadsAtOnceTsan) {
    QOAutoreleasePool pool;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 12; ++i) {
        const bool image = i % 2 == 0;
        paths.push_back(fDir / (std::to_string(i) + (image ? ".png" : ".wav")));
        // All files are written before the first thread starts, so no read can see one change.
        // Even indexes are PNGs with widths 10, 12 and so on up to 20, which makes a value mixed
        // up between files visible; odd ones are sounds.
        WriteFile(paths.back(), image ? EncodedImage("png", 10 + i, 5) : WAVBytes());
    }
    // The threads only count mismatches here, and the total is checked once after they have been
    // joined. The join also keeps `paths` and `wrong`, captured by reference, alive for as long as
    // they are used.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < paths.size(); ++i) {
                    // Each pass has its own pool for the array Names returns. `values` is declared
                    // after it and so is released before the pool drains.
                    QOAutoreleasePool threadPool;
                    const auto values =
                        Attributes(paths[i], Names({kMDItemPixelWidth, kMDItemAudioSampleRate}));
                    const std::string expected = i % 2 == 0 ? std::to_string(10 + i) : "(none)";
                    if (!values || TextOf(values->objectForKey(kMDItemPixelWidth)) != expected) ++wrong;
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Two threads may read one file at the same moment, but never again once it is kept.
    EXPECT_GE(MDItemContentReadsForTesting(), paths.size());
    EXPECT_LE(MDItemContentReadsForTesting(), paths.size() * 4);
}

// -- Where-froms.

std::string Origin(const std::filesystem::path& path) {
    // The temporary dictionary lives until the end of the full expression, so TextOf has copied
    // the text before the values are released.
    return TextOf(Attributes(path, Names({kMDItemWhereFroms}))->objectForKey(kMDItemWhereFroms));
}

// Two results come back. The return value tells whether the URL could be handled at all, and
// `removed` whether the attributes are gone. A read-only file gives true and false, a missing one
// false and false.
bool Remove(const std::filesystem::path& path, bool* removed) {
    QOStrong<QOString> text = QOStrong<QOString>::Adopt(QOString::newWithUTF8String(path.c_str()));
    return _MDItemRemoveAttributesWithURL(QOURL::fileURLWithPath(text.get()), Names({kMDItemWhereFroms}),
                                          removed);
}

TEST_F(MDItemTest, WhereFromsAreReadAsTextAndRemoved) {
    QOAutoreleasePool pool;
    const auto path = fDir.file("download.zip", "PK");
    const std::string origin = "https://example.org/files/download.zip";
    const std::string referrer = "https://example.org/files/";
    // The value is stored without a closing NUL, so a reader has to go by the size of the
    // attribute.
    ASSERT_EQ(setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    ASSERT_EQ(setxattr(path.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0), 0);
    // The origin comes first and the referrer second, joined by TextOf's bar.
    EXPECT_EQ(Origin(path), origin + "|" + referrer);

    bool removed = false;
    EXPECT_TRUE(Remove(path, &removed));
    EXPECT_TRUE(removed);
    EXPECT_EQ(Origin(path), "(none)");
    // Nothing left to remove is no failure.
    EXPECT_TRUE(Remove(path, &removed));
    EXPECT_TRUE(removed);

    // A value that is no text is not shown.
    ASSERT_EQ(setxattr(path.c_str(), "user.xdg.origin.url", "a\nb", 3, 0), 0);
    EXPECT_EQ(Origin(path), "(none)");
}

TEST_F(MDItemTest, ReadOnlyFileKeepsItsWhereFroms) {
    QOAutoreleasePool pool;
    const auto path = fDir.file("locked.zip", "PK");
    const std::string origin = "https://example.org/locked.zip";
    ASSERT_EQ(setxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    // Comes after setxattr, because setting or removing a user attribute needs write permission on
    // the file. Reading stays allowed, so the origin can still be checked below.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Starts as true so that the false expected below must have been written by the call.
    bool removed = true;
    EXPECT_TRUE(Remove(path, &removed));
    EXPECT_FALSE(removed);
    EXPECT_EQ(Origin(path), origin);

    // A URL that names nothing fails outright.
    EXPECT_FALSE(Remove(fDir / "missing.zip", &removed));
    EXPECT_FALSE(removed);
}

} // namespace
