// Image resources of bundles, decoded from outside bytes (a bundle's images/ folder, any file
// there) and looked up by outside names. Decoding never draws out of bounds: a decoded image has
// a finite size (an SVG document at most 4096 points a side) and draws into a small bitmap; a
// lookup by any name finds only the bundle's own resources, never a file outside images/.
//
// Input: line 1 is a resource name to look up in a fixed bundle (which holds "dot" with its
// "@2x" variant and "leaf" as SVG, and "secret.png" beside images/); line 2 is "svg" or anything
// else (a bitmap); the rest of the input (after the second line) is the file's bytes.
#include "support/FuzzSupport.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

QOBundle* gBundle = nullptr;

const char* kSVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                   "height=\"8\" fill=\"#0f0\"/></svg>";
// The smallest valid PNG: one transparent pixel.
const unsigned char kPNG[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

void Draw(QOImage* image) {
    const QOSize s = image->size();
    QO_FATAL_CHECK(std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0,
                   "a decoded image has a size that is not a finite positive number");
    rovanfuzz::DrawIntoSmallBitmap(image);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const fs::path root = fs::path(home) / "ImageBundle";
    fs::create_directories(root / "Resources" / "images");
    rovanfuzz::WriteFile((root / "Resources" / "images" / "dot.png").string(),
                         std::string_view(reinterpret_cast<const char*>(kPNG), sizeof kPNG));
    rovanfuzz::WriteFile((root / "Resources" / "images" / "dot@2x.png").string(),
                         std::string_view(reinterpret_cast<const char*>(kPNG), sizeof kPNG));
    rovanfuzz::WriteFile((root / "Resources" / "images" / "leaf.svg").string(), kSVG);
    rovanfuzz::WriteFile((root / "Resources" / "secret.png").string(),
                         std::string_view(reinterpret_cast<const char*>(kPNG), sizeof kPNG));
    gBundle = QOBundle::bundleWithPath(QOString::stringWithUTF8String(root.c_str()));
    QO_FATAL_CHECK(gBundle, "the fuzz bundle cannot be made");
    gBundle->retain();
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const std::string name(lines[0]);
    const bool svg = lines[1] == "svg";
    // The file's bytes: whatever follows the second line.
    size_t start = 0;
    for (int n = 0; n < 2 && start < size; ++start)
        if (data[start] == '\n') ++n;
    const uint8_t* bytes = data + start;
    const size_t length = size - start;

    if (name.find('\0') == std::string::npos) {
        QOImage* found = QOImage::imageForResource_inBundle(name.c_str(), gBundle);
        const bool own = name == "dot" || name == "dot@2x" || name == "leaf";
        QO_FATAL_CHECK(!found || own, "the name \"" + name + "\" found something that is no image resource");
        if (found) Draw(found);
    }
    if (svg) {
        if (QOImage* image = QOImage::imageWithSVGBytes(bytes, length)) {
            const QOSize s = image->size();
            QO_FATAL_CHECK(s.width > 0 && s.height > 0 && s.width <= 4096 && s.height <= 4096,
                           "an SVG document decoded to a size out of bounds");
            Draw(image);
        }
    } else if (QOImage* image = (new QOImage)->initWithBytes(bytes, length)) {
        Draw(image);
        image->release();
    }
}
