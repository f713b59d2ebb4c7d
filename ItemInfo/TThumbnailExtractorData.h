// TThumbnailExtractorData: the thumbnails of one node, per size and scale, as the thumbnail cache
// stores them and views read them.
//
// Thumbnails are not made, so every record is empty: it holds no entry at any size, no image
// and no content rectangle.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstdint>

class QOImage;

class TThumbnailExtractorData {
public:
    TThumbnailExtractorData() = default;

    // Drops every entry.
    void Clear() {}
    // Whether there is an entry (with or without an image) for the size and scale.
    bool IsInitialized(uint32_t, double) const { return false; }
    // The image for the size and scale (borrowed: it lives while the record does), or null.
    QOImage* Thumbnail(uint32_t, double) const { return nullptr; }
    // The part of the thumbnail that shows the item, or the zero rectangle.
    QORect ContentRect(uint32_t, double) const { return QORect{}; }
};
