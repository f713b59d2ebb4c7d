// The custom-icon attribute other programs give an item (the text of a file URI), and the bytes of
// the file it names. Only a "file" URI of this machine with an absolute path names a file; only a
// regular file is read and only a picture of at most 1024 pixels a side is decoded: a decoded
// icon has a finite size within that bound and draws, and an item whose attribute gives none
// shows the plain folder icon.
//
// Input: line 1 is the attribute's text; "@" in it stands for the path of a file holding the rest
// of the input (after the first line).
#include "support/FuzzSupport.h"

#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string gFile;
NodeRef gFolder = nullptr;

void Draw(QOImage* image) {
    const QOSize s = image->size();
    QO_FATAL_CHECK(std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0 &&
                       s.width <= ns::kCustomIconMaxPixels && s.height <= ns::kCustomIconMaxPixels,
                   "a custom icon decoded to a size out of bounds");
    rovanfuzz::DrawIntoSmallBitmap(image);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const fs::path folder = fs::path(home) / "Iconed";
    fs::create_directories(folder);
    gFile = (fs::path(home) / "icon-file").string();
    gFolder = NodeCopyFromPathName(QOString::stringWithUTF8String(folder.c_str()), nullptr, 0);
    QO_FATAL_CHECK(gFolder, "the fuzz folder cannot be made");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    std::string attribute(lines[0]);
    size_t start = 0;
    while (start < size && data[start] != '\n')
        ++start;
    if (start < size) ++start;
    rovanfuzz::WriteFile(gFile, std::string_view(reinterpret_cast<const char*>(data + start), size - start));
    for (size_t at = attribute.find('@'); at != std::string::npos;
         at = attribute.find('@', at + gFile.size()))
        attribute.replace(at, 1, gFile);

    // The path an attribute names is local and absolute.
    if (const std::optional<std::string> path = ns::CustomIconPathFromAttribute(attribute)) {
        QO_FATAL_CHECK(!path->empty() && (*path)[0] == '/', "an attribute named a path that is not absolute");
        QO_FATAL_CHECK(attribute.size() >= 5 && (attribute[0] | 0x20) == 'f' &&
                           (attribute[1] | 0x20) == 'i' && (attribute[2] | 0x20) == 'l' &&
                           (attribute[3] | 0x20) == 'e' && attribute[4] == ':',
                       "an attribute without the file scheme named a path");
    }
    // The bytes alone.
    if (QOImage* image = ns::CustomIconImageFromBytes(data + start, size - start)) Draw(image);

    // Through the item: an icon within bounds, or the plain folder icon.
    ns::SetCustomIconForTesting(gFolder, attribute.find('\0') == std::string::npos ? attribute.c_str() : "");
    QOImage* icon = ns::CustomIconImage(gFolder);
    if (icon) Draw(icon);
    QO_FATAL_CHECK(NodeHasCustomIcon(gFolder) == (icon != nullptr), "an item's custom icon came and went");
    ns::SetCustomIconForTesting(gFolder, nullptr);
    QO_FATAL_CHECK(!NodeHasCustomIcon(gFolder), "a removed custom icon stayed");
}
