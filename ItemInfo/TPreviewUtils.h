// TPreviewUtils: thumbnail requests of the preview service for nodes, and generated images
// wrapped as the program's thumbnail image representations.
#pragma once

#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "Nodes/OptivAvailable.h"
#include "Nodes/TRENode.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Shared/TRef.h"

#include <cstdint>

class TPreviewUtils {
public:
    // A request for the node (as resolved for previewing): from its storage-provider item when it
    // has one, else from its file URL; a square of `size` points at the scale, the low-quality
    // thumbnail type (2) when asked, else the thumbnail type (4), with the icon mode, the node's
    // type identifier when it has one and the interpolation quality. Nil without item or URL.
    static TQORef<OVThumbnailGenerationRequest> OVThumbnailRequestForNode(const TRENode& node, double size,
                                                                          double scale,
                                                                          uint32_t interpolationQuality,
                                                                          bool lowQuality, bool iconMode);
    // The image as a thumbnail representation of the scale; outside icon mode it first gets a
    // 1-point outline of 15 % black. Nil for a nil image.
    static TQORef<RV_TThumbnailImageRep> CreateThumbnailImageRepFromGXImage(GXImageRef image, double scale,
                                                                            bool iconMode);
};
