// Draws a layer tree into a graphics context (cairo underneath).
//
// For each visible layer, back to front: shadow (of the layer's picture: its background, contents
// and border, blurred by the shadow radius), background colour, contents image (placed by the
// contents gravity), sublayers, border; corner radius rounds the background and border, and
// with masksToBounds clips contents and sublayers too; the mask layer's alpha masks the
// picture; opacity applies to the layer's picture as a whole (group alpha); colour-matrix
// filters apply to the picture. Layers that need layout or display get it first. Animating
// layers are drawn with their presentation values.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <functional>

class GXContext;
class QOGraphicsContext;
class QOLayer;

class QOLayerRenderer {
public:
    // Draws `layer` (its frame in its superlayer's space) into the context. `toUser` maps the
    // superlayer's space to the context's current user space (y up; the identity draws the
    // layer at its frame). The context must be a bitmap context of the graphics layer.
    static void render(QOLayer* layer, GXContext* context, const GXAffineTransform& toUser);
    // The same into the toolkit context's GX context.
    static void renderInContext(QOLayer* layer, QOGraphicsContext* context);
    // A new bitmap (owned) of the layer's frame size × scale pixels with the layer drawn into it,
    // its frame's origin at the bitmap's bottom-left; null for an empty frame.
    static GXImage* createImageOfLayer(QOLayer* layer, GXFloat scale);
    // A new bitmap context (owned) of the layer's frame at the scale with the layer drawn.
    static GXContext* createBitmapContextOfLayer(QOLayer* layer, GXFloat scale);
    // Draws into an image's own pixels: `draw` gets a bitmap context over them whose user space
    // is in points of `scale` pixels (y up, origin at the bottom-left). False, with nothing
    // drawn, for an image without pixels.
    static bool drawIntoImage(GXImage* image, GXFloat scale, const std::function<void(GXContext*)>& draw);
};
