// Files the item-information tests read: images of a size, written as the tests need them.
#pragma once

#include <cstddef>
#include <filesystem>

namespace iteminfotest {

// A white PNG of the size (a test failure when it cannot be written).
void WriteWhitePNG(const std::filesystem::path& path, size_t width, size_t height);

} // namespace iteminfotest
