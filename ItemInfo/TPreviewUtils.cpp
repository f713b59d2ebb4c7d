#include "ItemInfo/TPreviewUtils.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Platform/Graphics/GXColor.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"

TQORef<OVThumbnailGenerationRequest>
TPreviewUtils::OVThumbnailRequestForNode(const TRENode& node, double size, double scale,
                                         uint32_t interpolationQuality, bool lowQuality, bool iconMode) {
    const TRENode resolved = ResolveForPreview(node);
    const uint32_t types = lowQuality ? kOVThumbnailRepresentationTypeLowQualityThumbnail
                                      : kOVThumbnailRepresentationTypeThumbnail;
    TRef<KFTypeRef> item = resolved.GetSLItem(true);
    TQORef<OVThumbnailGenerationRequest> request;
    if (item) {
        request = TAutoRef<OVThumbnailGenerationRequest*>(
            (new OVThumbnailGenerationRequest)
                ->initWithItem_size_scale_representationTypes(const_cast<QOObject*>(item.get()), {size, size},
                                                              scale, types));
    } else {
        TQORef<QOURL> url = resolved.URL();
        if (!url) return request;
        request = TAutoRef<OVThumbnailGenerationRequest*>(
            (new OVThumbnailGenerationRequest)
                ->initWithFileAtURL_size_scale_representationTypes(url.get(), {size, size}, scale, types));
    }
    request->setIconMode(iconMode);
    const TString type = resolved.GetTypeIdentifier(true);
    if (type.Length() > 0) request->setContentType(type.StringRef());
    request->setInterpolationQuality(interpolationQuality);
    return request;
}

TQORef<RV_TThumbnailImageRep> TPreviewUtils::CreateThumbnailImageRepFromGXImage(GXImageRef image,
                                                                                double scale, bool iconMode) {
    TQORef<RV_TThumbnailImageRep> rep;
    if (!image) return rep;
    TRef<GXImageRef> picture(image);
    if (!iconMode) {
        const size_t w = GXImageGetWidth(image), h = GXImageGetHeight(image);
        TAutoRef<GXContextRef> ctx(GXBitmapContextCreate(nullptr, w, h, 8, 0, nullptr, kGXBitmapInfoNative));
        if (ctx) {
            const QORect bounds{{0, 0}, {double(w), double(h)}};
            GXContextDrawImage(ctx.get(), bounds, image);
            // The outline straddles the edge: its inner half shows.
            TAutoRef<GXColorRef> black(GXColorCreateSRGB(0, 0, 0, 0.15));
            GXContextSetStrokeColorWithColor(ctx.get(), black.get());
            GXContextSetLineWidth(ctx.get(), 1.0);
            GXContextStrokeRect(ctx.get(), bounds);
            picture = TAutoRef<GXImageRef>(GXBitmapContextCreateImage(ctx.get()));
        }
    }
    if (!picture) return rep;
    rep = TAutoRef<RV_TThumbnailImageRep*>(
        (new RV_TThumbnailImageRep)->initWithGXImage_scaleFactor(picture.get(), scale));
    return rep;
}
