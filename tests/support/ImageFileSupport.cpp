/*
 * Reads and writes image files through gdk-pixbuf. Each function holds one pixbuf for the length
 * of the call and unrefs it before returning. Errors are not described: a failed load or save
 * comes back as false or an empty optional.
 */
#include "support/ImageFileSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace rovantest {

bool WriteSolidImageFile(const std::filesystem::path& path, int width, int height, uint32_t rgba,
                         const char* type) {
    const bool jpeg = std::string(type) == "jpeg";
    // JPEG gets no alpha channel, so the fill ignores the low byte of the colour: 0x3366CC80 fills
    // with 51, 102, 204 there, while a PNG also keeps alpha 128.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, !jpeg, 8, width, height);
    if (!pixbuf) return false;
    gdk_pixbuf_fill(pixbuf, rgba);
    const bool saved = jpeg ? gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, "quality", "95", nullptr)
                            : gdk_pixbuf_save(pixbuf, path.c_str(), type, nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

bool RewritePNGWithTexts(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::vector<std::pair<std::string, std::string>>& texts) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(from.c_str(), nullptr);
    if (!pixbuf) return false;
    std::vector<std::string> keys;
    std::vector<char*> keyPointers, valuePointers;
    // All the keys are built before a pointer to one is taken, because a growing vector moves its
    // strings and would leave earlier data() pointers dangling.
    for (const auto& [key, value] : texts) keys.push_back("tEXt::" + key);
    for (size_t i = 0; i < texts.size(); ++i) {
        keyPointers.push_back(keys[i].data());
        valuePointers.push_back(const_cast<char*>(texts[i].second.c_str()));
    }
    // gdk_pixbuf_savev takes no count; the null entries end the arrays.
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    const bool saved =
        gdk_pixbuf_savev(pixbuf, to.c_str(), "png", keyPointers.data(), valuePointers.data(), nullptr);
    g_object_unref(pixbuf);
    return saved;
}

std::optional<std::string> PNGTextValue(const std::filesystem::path& path, const std::string& key) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pixbuf) return std::nullopt;
    const char* value = gdk_pixbuf_get_option(pixbuf, ("tEXt::" + key).c_str());
    std::optional<std::string> answer;
    // The value belongs to the pixbuf, so it is copied before the unref.
    if (value) answer = value;
    g_object_unref(pixbuf);
    return answer;
}

std::optional<ImageFileInfo> ImageFileInfoOf(const std::filesystem::path& path) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pixbuf) return std::nullopt;
    ImageFileInfo info{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                       gdk_pixbuf_get_has_alpha(pixbuf) != FALSE};
    g_object_unref(pixbuf);
    return info;
}

} // namespace rovantest
