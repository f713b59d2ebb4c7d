/*
 * Defines the delegate protocol by its three selectors, two taking one argument.
 */
#include "ItemInfo/TThumbnailExtractorDelegate.h"

QO_DEFINE_PROTOCOL(TThumbnailExtractorDelegate,
                   {"fetchIconifiedThumbnails",
                    "invalidateThumbnailForKeyNodes:", "thumbnailTargetNodeForNode:"})
