// The content extractors: the signatures of the types, the pixel size of images through the
// graphics layer's header reading, and the libraries of the other values (EXIF, audio tags,
// movies, PDF), which live in a module of their own (Extractors/) loaded the first time a file's
// contents are read, so that a process that reads none (a terminal listing) never maps them. No
// library is given a file whose first bytes are not its type's signature.
#include "Platform/Metadata/MDExtractors.h"

#include "Platform/Graphics/GXImage.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOModule.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <dlfcn.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>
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
    kISOMedia,   // "ftyp" boxes: HEIF, MPEG-4 audio and video, 3GPP
    kMovieAtoms, // the platform's movies: an "ftyp" box, or an older file's first atom
    kMP3,
    kOgg,
    kFLAC,
    kWAV,
    kAVI,
    kMatroska,
    kMPEGProgram,
    kMPEGTransport,
    kPDF,
};

struct TypeRow {
    const char* type;
    ContentKind kind;
    Signature signature;
    const char* imageMIMEType = nullptr; // images: the decoder that reads the header
};

// The types whose files a library reads, and the signature each must carry.
constexpr TypeRow kTypes[] = {
    {"public.jpeg", ContentKind::kImage, Signature::kJPEG, "image/jpeg"},
    {"public.png", ContentKind::kImage, Signature::kPNG, "image/png"},
    {"public.gif", ContentKind::kImage, Signature::kGIF, "image/gif"},
    {"public.tiff", ContentKind::kImage, Signature::kTIFF, "image/tiff"},
    {"public.bmp", ContentKind::kImage, Signature::kBMP, "image/bmp"},
    {"public.webp", ContentKind::kImage, Signature::kWebP, "image/webp"},
    {"public.heic", ContentKind::kImage, Signature::kISOMedia, "image/heif"},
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
    {"public.ogg-video", ContentKind::kMovie, Signature::kOgg},
    {"public.avi", ContentKind::kMovie, Signature::kAVI},
    {"com.meridane.movie", ContentKind::kMovie, Signature::kMovieAtoms},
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
    case Signature::kMovieAtoms:
        for (const char* atom : {"ftyp", "moov", "mdat", "wide", "free", "skip"})
            if (StartsWith(head, length, 4, atom)) return true;
        return false;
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
    case Signature::kAVI:
        return StartsWith(head, length, 0, "RIFF") && StartsWith(head, length, 8, "AVI ");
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

// -- Values read here.

void SetInteger(QOMutableDictionary* into, KFStringRef name, int64_t value) {
    into->setObject_forKey(QONumber::numberWithLongLong(value), name);
}

// The pixel size through the graphics layer's header reading, by the decoder of the type whose
// signature the file carries; false when it cannot read it.
bool ReadPixelSize(const std::string& path, const char* mimeType, QOMutableDictionary* into) {
    GXImageSourceRef source = GXImageSourceCreateWithPathAndType(path.c_str(), mimeType);
    size_t width = 0, height = 0;
    const bool read = source && GXImageSourceGetPixelSize(source, 0, &width, &height) && width && height;
    if (read) {
        SetInteger(into, kMDItemPixelWidth, static_cast<int64_t>(width));
        SetInteger(into, kMDItemPixelHeight, static_cast<int64_t>(height));
        SetInteger(into, kMDItemPixelCount, static_cast<int64_t>(width * height));
    }
    if (source) GXImageSourceRelease(source);
    return read;
}

// -- The module of the libraries.

using ReadFunction = void (*)(const char* path, int kind, QOMutableDictionary* into);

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
    static const std::unordered_set<std::u16string_view> kNames = [] {
        std::unordered_set<std::u16string_view> names;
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

// The module's reader, loaded the first time a file's contents are read; null when it cannot be
// loaded (said once in the log: then only pixel sizes are read).
ReadFunction ModuleReader() {
    static const ReadFunction reader = []() -> ReadFunction {
        std::string reason = "the library's own folder is not known";
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&ContentKindForType), &info) && info.dli_fname) {
            std::string folder = info.dli_fname;
            const size_t slash = folder.rfind('/');
            folder = slash == std::string::npos ? "." : folder.substr(0, slash);
            if (void* module = QOLoadModule((folder + "/" + kMetadataModuleName).c_str(), &reason))
                if (void* function = QOModuleFunction(module, "RovanMetadataExtract", &reason))
                    return reinterpret_cast<ReadFunction>(function);
        }
        QOLogError(QOLogDefault(), std::string("The contents of files cannot be read: ") + reason);
        return nullptr;
    }();
    return reader;
}

void ExtractContents(const std::string& path, const QOString* type, ContentKind kind,
                     QOMutableDictionary* into) {
    if (kind == ContentKind::kNone) return;
    // EXIF is read only from a JPEG whose header the image reader took: a file it cannot read is
    // no image to describe.
    const TypeRow* row = RowForType(type);
    if (kind == ContentKind::kImage && (!ReadPixelSize(path, row ? row->imageMIMEType : nullptr, into) ||
                                        !type || !QOTypeConformsTo(type, kQOTypeJPEG)))
        return;
    if (ReadFunction reader = ModuleReader()) reader(path.c_str(), static_cast<int>(kind), into);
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

namespace {

// Whether a list of extended attribute names (each ended by a NUL) holds the name.
bool HasName(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const size_t end = list.find('\0');
        if (list.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

QOArray* CopyWhereFroms(const std::string& path) {
    QOMutableArray* values = nullptr;
    // One look at the names first: most files carry neither attribute.
    char names[4096];
    const ssize_t listed = llistxattr(path.c_str(), names, sizeof names);
    if (listed == 0 || (listed < 0 && errno != ERANGE)) return nullptr;
    const std::string_view list(names, listed > 0 ? static_cast<size_t>(listed) : 0);
    std::vector<char> buffer;
    for (const char* attribute : kWhereFromAttributeNames) {
        if (listed > 0 && !HasName(list, attribute)) continue;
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
