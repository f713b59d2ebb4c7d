// The view's side of thumbnail extraction lives with the thumbnail controller; this header names
// it for code that needs only the protocol.
#pragma once

#include "ItemInfo/TThumbnailExtractorController.h"
