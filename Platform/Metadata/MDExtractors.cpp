// The content extractors: images (pixel size through the graphics layer's header reading, EXIF
// through libexif), audio (TagLib), movies (GStreamer's discoverer, with a time-out) and PDF
// (poppler). Each library reads the file itself, with its own bounds; none is given a file whose
// first bytes are not its type's signature.
#include "Platform/Metadata/MDExtractors.h"

#include "Platform/Graphics/GXImage.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <fileref.h>
#include <flacfile.h>
#include <mp4file.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <tag.h>
#include <tpropertymap.h>
#include <vorbisfile.h>
#include <wavfile.h>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <poppler.h>

#include <sys/xattr.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace md {

namespace {

// -- Signatures.

enum class Signature {
    kNone,
    kJPEG,
    kPNG,
    kGIF,
    kTIFF,
    kBMP,
    kWebP,
    kISOMedia, // "ftyp" boxes: HEIF, MPEG-4 audio and video, 3GPP
    kMP3,
    kOgg,
    kFLAC,
    kWAV,
    kMatroska,
    kMPEGProgram,
    kMPEGTransport,
    kPDF,
};

struct TypeRow {
    const char* type;
    ContentKind kind;
    Signature signature;
};

// The types whose files a library reads, and the signature each must carry.
constexpr TypeRow kTypes[] = {
    {"public.jpeg", ContentKind::kImage, Signature::kJPEG},
    {"public.png", ContentKind::kImage, Signature::kPNG},
    {"public.gif", ContentKind::kImage, Signature::kGIF},
    {"public.tiff", ContentKind::kImage, Signature::kTIFF},
    {"public.bmp", ContentKind::kImage, Signature::kBMP},
    {"public.webp", ContentKind::kImage, Signature::kWebP},
    {"public.heic", ContentKind::kImage, Signature::kISOMedia},
    {"public.mp3", ContentKind::kAudio, Signature::kMP3},
    {"public.mpeg-4-audio", ContentKind::kAudio, Signature::kISOMedia},
    {"public.ogg-audio", ContentKind::kAudio, Signature::kOgg},
    {"public.flac-audio", ContentKind::kAudio, Signature::kFLAC},
    {"public.wav-audio", ContentKind::kAudio, Signature::kWAV},
    {"public.mpeg", ContentKind::kMovie, Signature::kMPEGProgram},
    {"public.mpeg-video", ContentKind::kMovie, Signature::kMPEGTransport},
    {"public.mpeg-4", ContentKind::kMovie, Signature::kISOMedia},
    {"public.3gpp", ContentKind::kMovie, Signature::kISOMedia},
    {"public.3gpp2", ContentKind::kMovie, Signature::kISOMedia},
    {"public.webm", ContentKind::kMovie, Signature::kMatroska},
    {"public.matroska", ContentKind::kMovie, Signature::kMatroska},
    {"com.adobe.pdf", ContentKind::kPDF, Signature::kPDF},
};

const TypeRow* RowForType(const QOString* type) {
    if (!type) return nullptr;
    const std::string text = type->utf8();
    for (const TypeRow& row : kTypes)
        if (text == row.type) return &row;
    return nullptr;
}

bool StartsWith(const uint8_t* head, size_t length, size_t at, std::string_view bytes) {
    return length >= at + bytes.size() && std::memcmp(head + at, bytes.data(), bytes.size()) == 0;
}

bool Carries(Signature signature, const uint8_t* head, size_t length) {
    switch (signature) {
    case Signature::kNone:
        return false;
    case Signature::kJPEG:
        return StartsWith(head, length, 0, "\xFF\xD8\xFF");
    case Signature::kPNG:
        return StartsWith(head, length, 0, "\x89PNG\r\n\x1A\n");
    case Signature::kGIF:
        return StartsWith(head, length, 0, "GIF87a") || StartsWith(head, length, 0, "GIF89a");
    case Signature::kTIFF:
        return StartsWith(head, length, 0, std::string_view("II*\0", 4)) ||
               StartsWith(head, length, 0, std::string_view("MM\0*", 4));
    case Signature::kBMP:
        return StartsWith(head, length, 0, "BM");
    case Signature::kWebP:
        return StartsWith(head, length, 0, "RIFF") && StartsWith(head, length, 8, "WEBP");
    case Signature::kISOMedia:
        return StartsWith(head, length, 4, "ftyp");
    case Signature::kMP3:
        // A tag first, or an MPEG audio frame header (eleven set bits of frame sync).
        return StartsWith(head, length, 0, "ID3") ||
               (length >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
    case Signature::kOgg:
        return StartsWith(head, length, 0, "OggS");
    case Signature::kFLAC:
        return StartsWith(head, length, 0, "fLaC");
    case Signature::kWAV:
        return StartsWith(head, length, 0, "RIFF") && StartsWith(head, length, 8, "WAVE");
    case Signature::kMatroska:
        return StartsWith(head, length, 0, "\x1A\x45\xDF\xA3");
    case Signature::kMPEGProgram:
        return StartsWith(head, length, 0, std::string_view("\0\0\1\xBA", 4)) ||
               StartsWith(head, length, 0, std::string_view("\0\0\1\xB3", 4));
    case Signature::kMPEGTransport:
        return length > 188 && head[0] == 0x47 && head[188] == 0x47;
    case Signature::kPDF:
        // The header may follow a little junk, within the first kilobyte.
        return std::string_view(reinterpret_cast<const char*>(head), length).find("%PDF-") !=
               std::string_view::npos;
    }
    return false;
}

// -- Values.

void SetNumber(QOMutableDictionary* into, KFStringRef name, double value) {
    if (!std::isfinite(value)) return;
    into->setObject_forKey(QONumber::numberWithDouble(value), name);
}

void SetInteger(QOMutableDictionary* into, KFStringRef name, int64_t value) {
    into->setObject_forKey(QONumber::numberWithLongLong(value), name);
}

// A text from a library's UTF-8, without surrounding white space; nothing for an empty or
// malformed one.
QOString* TextOf(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0' || bytes.back() == '\n'))
        bytes.remove_suffix(1);
    while (!bytes.empty() && bytes.front() == ' ')
        bytes.remove_prefix(1);
    if (bytes.empty() || bytes.find('\0') != std::string_view::npos) return nullptr;
    QOString* text = QOString::newWithUTF8(bytes.data(), bytes.size());
    return text ? static_cast<QOString*>(text->autorelease()) : nullptr;
}

void SetText(QOMutableDictionary* into, KFStringRef name, std::string_view bytes) {
    if (QOString* text = TextOf(bytes)) into->setObject_forKey(text, name);
}

void SetTexts(QOMutableDictionary* into, KFStringRef name, std::string_view bytes) {
    if (QOString* text = TextOf(bytes)) into->setObject_forKey(QOArray::arrayWithObject(text), name);
}

// -- Images.

class ExifReader {
public:
    explicit ExifReader(ExifData* data) : fData(data), fOrder(exif_data_get_byte_order(data)) {}

    ExifEntry* Entry(ExifIfd ifd, ExifTag tag) const { return exif_content_get_entry(fData->ifd[ifd], tag); }
    ExifEntry* Entry(ExifTag tag) const {
        for (ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_1})
            if (ExifEntry* e = Entry(ifd, tag)) return e;
        return nullptr;
    }

    // The `index`th component of a numeric entry, checked against the entry's own size.
    std::optional<double> Number(ExifEntry* e, unsigned index = 0) const {
        if (!e || index >= e->components) return std::nullopt;
        const size_t size = exif_format_get_size(e->format);
        if (!size || !e->data || (index + 1) * size > e->size) return std::nullopt;
        const unsigned char* p = e->data + index * size;
        switch (e->format) {
        case EXIF_FORMAT_BYTE:
        case EXIF_FORMAT_UNDEFINED:
            return *p;
        case EXIF_FORMAT_SBYTE:
            return static_cast<signed char>(*p);
        case EXIF_FORMAT_SHORT:
            return exif_get_short(p, fOrder);
        case EXIF_FORMAT_SSHORT:
            return exif_get_sshort(p, fOrder);
        case EXIF_FORMAT_LONG:
            return exif_get_long(p, fOrder);
        case EXIF_FORMAT_SLONG:
            return exif_get_slong(p, fOrder);
        case EXIF_FORMAT_RATIONAL: {
            const ExifRational r = exif_get_rational(p, fOrder);
            if (!r.denominator) return std::nullopt;
            return static_cast<double>(r.numerator) / r.denominator;
        }
        case EXIF_FORMAT_SRATIONAL: {
            const ExifSRational r = exif_get_srational(p, fOrder);
            if (!r.denominator) return std::nullopt;
            return static_cast<double>(r.numerator) / r.denominator;
        }
        default:
            return std::nullopt;
        }
    }
    std::optional<double> Number(ExifTag tag) const { return Number(Entry(tag)); }

    std::string_view Text(ExifEntry* e) const {
        if (!e || e->format != EXIF_FORMAT_ASCII || !e->data) return {};
        std::string_view text(reinterpret_cast<const char*>(e->data), e->size);
        const size_t end = text.find('\0');
        return end == std::string_view::npos ? text : text.substr(0, end);
    }
    std::string_view Text(ExifTag tag) const { return Text(Entry(tag)); }

private:
    ExifData* fData;
    ExifByteOrder fOrder;
};

// Degrees, minutes and seconds, negative towards the south or west.
std::optional<double> Coordinate(const ExifReader& exif, ExifTag valueTag, ExifTag refTag, char negative) {
    ExifEntry* value = exif.Entry(EXIF_IFD_GPS, valueTag);
    const auto degrees = exif.Number(value, 0);
    if (!degrees) return std::nullopt;
    const double minutes = exif.Number(value, 1).value_or(0);
    const double seconds = exif.Number(value, 2).value_or(0);
    double result = *degrees + minutes / 60 + seconds / 3600;
    const std::string_view ref = exif.Text(exif.Entry(EXIF_IFD_GPS, refTag));
    if (!ref.empty() && (ref[0] == negative || ref[0] == negative + ('a' - 'A'))) result = -result;
    return result;
}

void ExtractExif(const std::string& path, QOMutableDictionary* into) {
    ExifData* data = exif_data_new_from_file(path.c_str());
    if (!data) return;
    const ExifReader exif(data);

    SetText(into, kMDItemAcquisitionMake, exif.Text(EXIF_TAG_MAKE));
    SetText(into, kMDItemAcquisitionModel, exif.Text(EXIF_TAG_MODEL));
    SetText(into, kMDItemLensModel, exif.Text(EXIF_TAG_LENS_MODEL));
    SetText(into, kMDItemCreator, exif.Text(EXIF_TAG_SOFTWARE));
    SetTexts(into, kMDItemAuthors, exif.Text(EXIF_TAG_ARTIST));
    SetText(into, kMDItemCopyright, exif.Text(EXIF_TAG_COPYRIGHT));

    const struct {
        ExifTag tag;
        KFStringRef name;
        bool integer;
    } kNumbers[] = {
        {EXIF_TAG_APERTURE_VALUE, kMDItemAperture, false},
        {EXIF_TAG_MAX_APERTURE_VALUE, kMDItemMaxAperture, false},
        {EXIF_TAG_FNUMBER, kMDItemFNumber, false},
        {EXIF_TAG_EXPOSURE_TIME, kMDItemExposureTimeSeconds, false},
        {EXIF_TAG_EXPOSURE_PROGRAM, kMDItemExposureProgram, true},
        {EXIF_TAG_FOCAL_LENGTH, kMDItemFocalLength, false},
        {EXIF_TAG_ISO_SPEED_RATINGS, kMDItemISOSpeed, true},
        {EXIF_TAG_METERING_MODE, kMDItemMeteringMode, true},
        {EXIF_TAG_WHITE_BALANCE, kMDItemWhiteBalance, true},
        {EXIF_TAG_ORIENTATION, kMDItemOrientation, true},
    };
    for (const auto& n : kNumbers)
        if (const auto v = exif.Number(n.tag)) {
            if (n.integer)
                SetInteger(into, n.name, static_cast<int64_t>(*v));
            else
                SetNumber(into, n.name, *v);
        }
    if (const auto flash = exif.Number(EXIF_TAG_FLASH))
        into->setObject_forKey(QOBoolean::From((static_cast<int64_t>(*flash) & 1) != 0), kMDItemFlashOnOff);

    // Resolutions are per inch unless the unit says centimetres.
    const double perInch = exif.Number(EXIF_TAG_RESOLUTION_UNIT).value_or(2) == 3 ? 2.54 : 1;
    if (const auto x = exif.Number(exif.Entry(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION)))
        SetNumber(into, kMDItemResolutionWidthDPI, *x * perInch);
    if (const auto y = exif.Number(exif.Entry(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION)))
        SetNumber(into, kMDItemResolutionHeightDPI, *y * perInch);
    if (const auto space = exif.Number(EXIF_TAG_COLOR_SPACE); space && *space == 1)
        into->setObject_forKey(KFSTR("RGB"), kMDItemColorSpace);

    if (const auto latitude = Coordinate(exif, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE),
                                         static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), 'S'))
        SetNumber(into, kMDItemLatitude, *latitude);
    if (const auto longitude = Coordinate(exif, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE),
                                          static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), 'W'))
        SetNumber(into, kMDItemLongitude, *longitude);
    if (const auto altitude =
            exif.Number(exif.Entry(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE)))) {
        const auto below =
            exif.Number(exif.Entry(EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_ALTITUDE_REF)));
        SetNumber(into, kMDItemAltitude, below && *below == 1 ? -*altitude : *altitude);
    }
    exif_data_unref(data);
}

void ExtractImage(const std::string& path, bool jpeg, QOMutableDictionary* into) {
    GXImageSourceRef source = GXImageSourceCreateWithPath(path.c_str());
    size_t width = 0, height = 0;
    if (source && GXImageSourceGetPixelSize(source, 0, &width, &height)) {
        SetInteger(into, kMDItemPixelWidth, static_cast<int64_t>(width));
        SetInteger(into, kMDItemPixelHeight, static_cast<int64_t>(height));
        SetInteger(into, kMDItemPixelCount, static_cast<int64_t>(width * height));
    }
    if (source) GXImageSourceRelease(source);
    // EXIF is read only from a JPEG whose header the image reader took: a file it cannot read is
    // no image to describe.
    if (jpeg && width && height) ExtractExif(path, into);
}

// -- Audio.

const char* CodecOf(TagLib::File* file) {
    if (dynamic_cast<TagLib::MPEG::File*>(file)) return "MP3";
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        const auto* p = mp4->audioProperties();
        if (p && p->codec() == TagLib::MP4::Properties::ALAC) return "ALAC";
        return "AAC";
    }
    if (dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) return "Vorbis";
    if (dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return "Opus";
    if (dynamic_cast<TagLib::FLAC::File*>(file)) return "FLAC";
    if (dynamic_cast<TagLib::RIFF::WAV::File*>(file)) return "PCM";
    return nullptr;
}

void ExtractAudio(const std::string& path, QOMutableDictionary* into) {
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull()) return;
    if (TagLib::Tag* tag = ref.tag()) {
        SetText(into, kMDItemTitle, tag->title().to8Bit(true));
        SetTexts(into, kMDItemAuthors, tag->artist().to8Bit(true));
        SetText(into, kMDItemAlbum, tag->album().to8Bit(true));
        SetText(into, kMDItemMusicalGenre, tag->genre().to8Bit(true));
        if (tag->year()) SetInteger(into, kMDItemRecordingYear, tag->year());
        if (tag->track()) SetInteger(into, kMDItemAudioTrackNumber, tag->track());
    }
    const TagLib::PropertyMap properties = ref.file()->properties();
    const auto bpm = properties.find("BPM");
    if (bpm != properties.end() && !bpm->second.isEmpty()) {
        const int tempo = bpm->second.front().toInt();
        if (tempo > 0) SetInteger(into, kMDItemTempo, tempo);
    }
    if (TagLib::AudioProperties* audio = ref.audioProperties()) {
        if (audio->lengthInMilliseconds() > 0)
            SetNumber(into, kMDItemDurationSeconds, audio->lengthInMilliseconds() / 1000.0);
        if (audio->bitrate() > 0) SetInteger(into, kMDItemAudioBitRate, int64_t(audio->bitrate()) * 1000);
        if (audio->sampleRate() > 0) SetInteger(into, kMDItemAudioSampleRate, audio->sampleRate());
        if (audio->channels() > 0) SetInteger(into, kMDItemAudioChannelCount, audio->channels());
    }
    if (const char* codec = CodecOf(ref.file()))
        into->setObject_forKey(QOArray::arrayWithObject(QOString::stringWithUTF8String(codec)),
                               kMDItemCodecs);
}

// -- Movies.

// How long the discoverer may take over one file.
constexpr GstClockTime kDiscovererTimeout = 5 * GST_SECOND;

bool StartGStreamer() {
    static const bool started = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) g_error_free(error);
        return ok;
    }();
    return started;
}

void AddCodec(GstDiscovererStreamInfo* stream, QOMutableArray* codecs) {
    GstCaps* caps = gst_discoverer_stream_info_get_caps(stream);
    if (!caps) return;
    if (gchar* description = gst_pb_utils_get_codec_description(caps)) {
        if (QOString* text = TextOf(description)) {
            if (codecs->indexOfObject(text) == QOArray::kNotFound) codecs->addObject(text);
        }
        g_free(description);
    }
    gst_caps_unref(caps);
}

void ExtractMovie(const std::string& path, QOMutableDictionary* into) {
    if (!StartGStreamer()) return;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    GstDiscoverer* discoverer = gst_discoverer_new(kDiscovererTimeout, nullptr);
    GstDiscovererInfo* info = discoverer ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(duration) && duration > 0)
            SetNumber(into, kMDItemDurationSeconds, static_cast<double>(duration) / GST_SECOND);
        QOMutableArray* codecs = QOMutableArray::newMutableArray();
        int64_t total = 0;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        for (GList* l = videos; l; l = l->next) {
            auto* video = static_cast<GstDiscovererVideoInfo*>(l->data);
            if (l == videos) {
                const unsigned width = gst_discoverer_video_info_get_width(video);
                const unsigned height = gst_discoverer_video_info_get_height(video);
                if (width && height) {
                    SetInteger(into, kMDItemPixelWidth, width);
                    SetInteger(into, kMDItemPixelHeight, height);
                    SetInteger(into, kMDItemPixelCount, int64_t(width) * height);
                }
                if (const unsigned rate = gst_discoverer_video_info_get_bitrate(video))
                    SetInteger(into, kMDItemVideoBitRate, rate);
            }
            total += gst_discoverer_video_info_get_bitrate(video);
            AddCodec(GST_DISCOVERER_STREAM_INFO(video), codecs);
        }
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        for (GList* l = audios; l; l = l->next) {
            auto* audio = static_cast<GstDiscovererAudioInfo*>(l->data);
            if (l == audios) {
                if (const unsigned rate = gst_discoverer_audio_info_get_bitrate(audio))
                    SetInteger(into, kMDItemAudioBitRate, rate);
                if (const unsigned rate = gst_discoverer_audio_info_get_sample_rate(audio))
                    SetInteger(into, kMDItemAudioSampleRate, rate);
                if (const unsigned channels = gst_discoverer_audio_info_get_channels(audio))
                    SetInteger(into, kMDItemAudioChannelCount, channels);
            }
            total += gst_discoverer_audio_info_get_bitrate(audio);
            AddCodec(GST_DISCOVERER_STREAM_INFO(audio), codecs);
        }
        gst_discoverer_stream_info_list_free(audios);
        if (total > 0) SetInteger(into, kMDItemTotalBitRate, total);
        if (codecs->count()) into->setObject_forKey(codecs, kMDItemCodecs);
        codecs->release();
    }
    if (info) g_object_unref(info);
    if (discoverer) g_object_unref(discoverer);
}

// -- PDF.

// The PDF library keeps state of its own across documents: one document is read at a time.
std::mutex gPDFLock;

void ExtractPDF(const std::string& path, QOMutableDictionary* into) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    std::lock_guard lock(gPDFLock);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    if (!document) return;
    const int pages = poppler_document_get_n_pages(document);
    if (pages > 0) {
        SetInteger(into, kMDItemNumberOfPages, pages);
        if (PopplerPage* page = poppler_document_get_page(document, 0)) {
            double width = 0, height = 0;
            poppler_page_get_size(page, &width, &height);
            if (width > 0 && height > 0) {
                SetNumber(into, kMDItemPageWidth, width);
                SetNumber(into, kMDItemPageHeight, height);
            }
            g_object_unref(page);
        }
    }
    const struct {
        gchar* (*read)(PopplerDocument*);
        KFStringRef name;
        bool list;
    } kTexts[] = {{poppler_document_get_title, kMDItemTitle, false},
                  {poppler_document_get_author, kMDItemAuthors, true},
                  {poppler_document_get_creator, kMDItemCreator, false}};
    for (const auto& t : kTexts)
        if (gchar* text = t.read(document)) {
            if (t.list)
                SetTexts(into, t.name, text);
            else
                SetText(into, t.name, text);
            g_free(text);
        }
    g_object_unref(document);
}

} // namespace

ContentKind ContentKindForType(const QOString* type) {
    const TypeRow* row = RowForType(type);
    return row ? row->kind : ContentKind::kNone;
}

bool SignatureMatches(const QOString* type, const uint8_t* head, size_t length) {
    const TypeRow* row = RowForType(type);
    return row && head && Carries(row->signature, head, std::min(length, kSignatureBytes));
}

bool IsContentAttribute(KFStringRef name) {
    static const std::set<std::u16string_view> kNames = [] {
        std::set<std::u16string_view> names;
        for (KFStringRef n : {kMDItemPixelWidth,
                              kMDItemPixelHeight,
                              kMDItemPixelCount,
                              kMDItemResolutionWidthDPI,
                              kMDItemResolutionHeightDPI,
                              kMDItemColorSpace,
                              kMDItemOrientation,
                              kMDItemAcquisitionMake,
                              kMDItemAcquisitionModel,
                              kMDItemLensModel,
                              kMDItemAperture,
                              kMDItemMaxAperture,
                              kMDItemFNumber,
                              kMDItemExposureTimeSeconds,
                              kMDItemExposureProgram,
                              kMDItemFocalLength,
                              kMDItemISOSpeed,
                              kMDItemFlashOnOff,
                              kMDItemMeteringMode,
                              kMDItemWhiteBalance,
                              kMDItemLatitude,
                              kMDItemLongitude,
                              kMDItemAltitude,
                              kMDItemCreator,
                              kMDItemCopyright,
                              kMDItemAuthors,
                              kMDItemTitle,
                              kMDItemAlbum,
                              kMDItemMusicalGenre,
                              kMDItemRecordingYear,
                              kMDItemAudioTrackNumber,
                              kMDItemDurationSeconds,
                              kMDItemAudioBitRate,
                              kMDItemVideoBitRate,
                              kMDItemTotalBitRate,
                              kMDItemAudioSampleRate,
                              kMDItemAudioChannelCount,
                              kMDItemTempo,
                              kMDItemCodecs,
                              kMDItemNumberOfPages,
                              kMDItemPageWidth,
                              kMDItemPageHeight})
            names.insert(n->view());
        return names;
    }();
    return name && kNames.count(name->view());
}

void ExtractContents(const std::string& path, const QOString* type, ContentKind kind,
                     QOMutableDictionary* into) {
    switch (kind) {
    case ContentKind::kNone:
        return;
    case ContentKind::kImage:
        ExtractImage(path, type && QOTypeConformsTo(type, kQOTypeJPEG), into);
        return;
    case ContentKind::kAudio:
        ExtractAudio(path, into);
        return;
    case ContentKind::kMovie:
        ExtractMovie(path, into);
        return;
    case ContentKind::kPDF:
        ExtractPDF(path, into);
        return;
    }
}

QOString* WhereFromFromBytes(const char* bytes, size_t length) {
    if (!bytes) return nullptr;
    if (length && bytes[length - 1] == '\0') --length;
    if (!length) return nullptr;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) return nullptr;
    }
    QOString* text = QOString::newWithUTF8(bytes, length);
    return text ? static_cast<QOString*>(text->autorelease()) : nullptr;
}

QOArray* CopyWhereFroms(const std::string& path) {
    QOMutableArray* values = nullptr;
    std::vector<char> buffer;
    for (const char* attribute : kWhereFromAttributeNames) {
        const ssize_t size = lgetxattr(path.c_str(), attribute, nullptr, 0);
        if (size <= 0) continue;
        buffer.resize(static_cast<size_t>(size));
        const ssize_t read = lgetxattr(path.c_str(), attribute, buffer.data(), buffer.size());
        if (read <= 0) continue;
        if (QOString* text = WhereFromFromBytes(buffer.data(), static_cast<size_t>(read))) {
            if (!values) values = QOMutableArray::newMutableArray();
            values->addObject(text);
        }
    }
    return values ? static_cast<QOArray*>(values->autorelease()) : nullptr;
}

} // namespace md
