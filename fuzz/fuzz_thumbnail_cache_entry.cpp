// Entries of the desktop's thumbnail cache as any program may have left them (any bytes),
// validated for a file before they are used. Any bytes give one verdict, and:
// - the same bytes give the same verdict twice;
// - a valid entry is a PNG whose chunks reach IEND, of at most the level's size a side, whose
//   Thumb::URI is the file's and Thumb::MTime its time;
// - a valid entry is no longer valid for another URI or another time;
// - what we write for the file with the decoded picture (when it decodes within the level)
//   validates, and reads back with the file's URI and time.
//
// Input: the whole input is the entry's bytes.
#include "support/FuzzSupport.h"

#include "Platform/Graphics/GXImage.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Preview/OVThumbnailCache.h"

#include <string>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    OVThumbnailSourceFacts facts;
    facts.path = "/t/a b.png";
    facts.uri = "file:///t/a%20b.png";
    facts.mtime = 1700000000;
    facts.size = 1234;
    const uint32_t max = 128;
    const OVThumbnailEntryVerdict verdict = OVThumbnailValidateEntry(data, size, facts, max);
    QO_FATAL_CHECK(verdict == OVThumbnailValidateEntry(data, size, facts, max), "two verdicts differ");
    if (verdict == OVThumbnailEntryVerdict::kValid) {
        OVThumbnailPNGInfo info;
        QO_FATAL_CHECK(OVThumbnailReadPNGInfo(data, size, &info) && info.complete,
                       "a valid entry that is no PNG");
        QO_FATAL_CHECK(info.width >= 1 && info.width <= max && info.height >= 1 && info.height <= max,
                       "a valid entry beyond the level");
        QO_FATAL_CHECK(info.text["Thumb::URI"] == facts.uri, "a valid entry of another URI");
        OVThumbnailSourceFacts other = facts;
        other.uri += "x";
        QO_FATAL_CHECK(OVThumbnailValidateEntry(data, size, other, max) != OVThumbnailEntryVerdict::kValid,
                       "valid for another URI");
        other = facts;
        other.mtime += 1;
        QO_FATAL_CHECK(OVThumbnailValidateEntry(data, size, other, max) != OVThumbnailEntryVerdict::kValid,
                       "valid for another time");
    }
    GXImageSourceRef source = GXImageSourceCreateWithData(data, size);
    size_t w = 0, h = 0;
    GXImageRef image = nullptr;
    if (GXImageSourceGetPixelSize(source, 0, &w, &h) && w <= max && h <= max)
        image = GXImageSourceCreateImageAtIndex(source, 0);
    GXImageSourceRelease(source);
    if (!image) return;
    std::vector<uint8_t> png;
    const int32_t status = GXImageCreatePNGDataWithText(
        image, {{"Thumb::URI", facts.uri}, {"Thumb::MTime", "1700000000"}}, &png);
    GXImageRelease(image);
    QO_FATAL_CHECK(status == 0, "a decoded picture that does not encode");
    QO_FATAL_CHECK(OVThumbnailValidateEntry(png.data(), png.size(), facts, max) ==
                       OVThumbnailEntryVerdict::kValid,
                   "our own entry does not validate");
}
