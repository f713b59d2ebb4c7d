// Image files as other programs write and read them (the desktop's image library), for tests of
// pictures on disk: solid images in PNG or JPEG, thumbnail-cache entries with their text keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rovantest {

// Writes a `width` by `height` image of one colour (0xRRGGBBAA) as `type` ("png" or "jpeg", the
// latter without alpha, quality 95). False when the library refuses.
bool WriteSolidImageFile(const std::filesystem::path& path, int width, int height, uint32_t rgba,
                         const char* type);

// Reads `from` and writes it as the PNG `to` with the given tEXt keys and values.
bool RewritePNGWithTexts(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::vector<std::pair<std::string, std::string>>& texts);

// What another program reads of a PNG: a tEXt key's value (nothing when the file does not load or
// has no such key), and its size and whether it has alpha.
std::optional<std::string> PNGTextValue(const std::filesystem::path& path, const std::string& key);
struct ImageFileInfo {
    int width = 0, height = 0;
    bool hasAlpha = false;
};
std::optional<ImageFileInfo> ImageFileInfoOf(const std::filesystem::path& path);

} // namespace rovantest
