// The picture of a drag, made when a backend needs it: the first eight items' image components,
// asked of the items only then, drawn at three quarters' opacity where they stand in the source
// window; the picture covers them all, within 512 points each way.
//
// Main thread only.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QOGeometry.h"

class QODraggingSession;

// A bitmap context (+1: premultiplied native-endian ARGB, `scale` pixels a point) holding the
// picture, and in `bounds` the part of the source window it covers (window coordinates); null
// when no item has a picture of an image.
GXContextRef QODraggingImageCreate(QODraggingSession* session, int scale, QORect* bounds);
