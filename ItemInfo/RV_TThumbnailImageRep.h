// RV_TThumbnailImageRep: a generated thumbnail held as a bitmap representation whose point size
// is its pixel size divided by the scale it was made for, so that its scale can be told from its
// sizes. Beside the pixels it carries the thumbnail's content rectangle and client properties,
// kept in an RV_TInlinePreviewData that is made only when one of them is set and that copies of
// the representation share.
#pragma once

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <mutex>

class RV_TInlinePreviewData : public QOObject {
    QO_CLASS(RV_TInlinePreviewData, QOObject)
public:
    RV_TInlinePreviewData* init() { return this; }
    // A new object with the same rectangle and a copy of the dictionary (owned by the caller).
    QOObject* copy() const override;

    // The rectangle as doubles; set, each coordinate is cut toward zero and kept to 16 bits.
    QORect contentRect() const;
    void setContentRect(const QORect& rect);
    QODictionary* clientProperties() const { return fClientProperties.get(); }
    void setClientProperties(QODictionary* properties);

private:
    TQORef<QODictionary> fClientProperties;
    uint16_t fX = 0, fY = 0, fWidth = 0, fHeight = 0;
};

class RV_TThumbnailImageRep : public QOBitmapImageRep {
    QO_CLASS(RV_TThumbnailImageRep, QOBitmapImageRep)
public:
    RV_TThumbnailImageRep* initWithGXImage_scaleFactor(GXImageRef image, double scale);

    // Pixels wide per point of width.
    double scaleFactor() const;
    // The zero rectangle and none until set; reading makes no inline preview data.
    QORect contentRect() const;
    void setContentRect(const QORect& rect);
    QODictionary* clientProperties() const;
    void setClientProperties(QODictionary* properties);

    // A copy sharing the bitmap and the inline preview data (owned by the caller).
    QOObject* copy() const override;

private:
    RV_TInlinePreviewData* EnsureDataLocked();
    mutable std::mutex fMonitor; // the representation's own lock around the inline preview data
    TQORef<RV_TInlinePreviewData> fInlinePreviewData;
};
