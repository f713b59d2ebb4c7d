// Images of the 2D graphics library: immutable bitmaps of 32-bit premultiplied pixels, image
// sources that decode files and data (every format gdk-pixbuf reads), and PNG encoding.
#pragma once

#include "Platform/Graphics/GXBase.h"

#include <cairo.h>

class QOData;

#include <mutex>
#include <string>
#include <vector>

class GXImage : public QOObject {
    QO_CLASS(GXImage, QOObject)
public:
    size_t width() const { return fWidth; }
    size_t height() const { return fHeight; }
    // The pixels, in the engine's native layout (kGXBitmapInfoNative), rows top first.
    cairo_surface_t* surface() const { return fSurface; }
    const uint8_t* bytes() const;
    size_t bytesPerRow() const;

    // Adopts a cairo image surface of format ARGB32 (owned reference). Internal to the layer.
    GXImage* initWithSurface(cairo_surface_t* surface);

protected:
    ~GXImage() override;

private:
    cairo_surface_t* fSurface = nullptr;
    size_t fWidth = 0, fHeight = 0;
};

// A new image of the pixels (copied), in one of the premultiplied 32-bit layouts of GXBase.h
// (bitsPerComponent 8, bitsPerPixel 32); null for another layout or an empty size.
GXImageRef GXImageCreateWithPixels(size_t width, size_t height, size_t bytesPerRow, GXBitmapInfo info,
                                   const void* data);
// The part of the image inside the rectangle (pixels, from the top-left corner); null when the
// rectangle misses the image.
GXImageRef GXImageCreateWithImageInRect(GXImageRef image, GXRect rect);
size_t GXImageGetWidth(GXImageRef image);
size_t GXImageGetHeight(GXImageRef image);
size_t GXImageGetBitsPerComponent(GXImageRef image);
size_t GXImageGetBitsPerPixel(GXImageRef image);
size_t GXImageGetBytesPerRow(GXImageRef image);
GXBitmapInfo GXImageGetBitmapInfo(GXImageRef image);
GXImageAlphaInfo GXImageGetAlphaInfo(GXImageRef image);
// Copies the pixels into `data` in the given premultiplied layout; false for another layout.
bool GXImageCopyPixels(GXImageRef image, void* data, size_t bytesPerRow, GXBitmapInfo info);
inline GXImageRef GXImageRetain(GXImageRef i) {
    return GXRetain(i);
}
inline void GXImageRelease(GXImageRef i) {
    GXRelease(i);
}

// PNG encoding (snapshots). The status is 0 on success.
int32_t GXImageCreatePNGData(GXImageRef image, std::vector<uint8_t>* out);
int32_t GXImageWritePNGToPath(GXImageRef image, const char* path);
// The PNG encoding as data owned by the caller; null when encoding fails.
QOData* GXImageCopyPNGData(GXImageRef image);

// ---------------------------------------------------------------------------------------------
// Image sources: an encoded image in memory or in a file, decoded on demand. A source holds one
// image (animations give their first frame).

class GXImageSource : public QOObject {
    QO_CLASS(GXImageSource, QOObject)
public:
    GXImageSource* initWithBytes(const uint8_t* bytes, size_t length);
    GXImageSource* initWithPath(const char* path);
    // A file whose MIME type the caller has established from its bytes ("image/jpeg"): its
    // decoder is chosen by that type, without sniffing the contents again. A type no decoder
    // takes, or null, leaves the choice to the contents.
    GXImageSource* initWithPathAndType(const char* path, const char* mimeType);

    size_t count();
    // Pixel size of the image at the index without decoding it; false when unreadable.
    bool pixelSize(size_t index, size_t* width, size_t* height);
    // Decodes the image at full size; null when it cannot be decoded. Owned by the caller.
    GXImageRef createImage(size_t index);
    // Decodes the image scaled down so that its larger side is at most `maxPixelSize` (never
    // enlarged), with the image's embedded orientation applied. Owned by the caller.
    GXImageRef createThumbnail(size_t index, size_t maxPixelSize);
    int32_t status();

private:
    bool probe();
    bool isFile() const { return !fPath.empty(); }
    std::vector<uint8_t> fBytes;
    std::string fPath;
    std::string fMIMEType; // empty: the decoder is chosen by the contents
    std::mutex fLock; // guards the probed facts
    bool fProbed = false;
    bool fReadable = false;
    size_t fWidth = 0, fHeight = 0;
};

GXImageSourceRef GXImageSourceCreateWithData(const uint8_t* bytes, size_t length);
GXImageSourceRef GXImageSourceCreateWithQOData(const QOData* data);
GXImageSourceRef GXImageSourceCreateWithPath(const char* path);
// See GXImageSource::initWithPathAndType.
GXImageSourceRef GXImageSourceCreateWithPathAndType(const char* path, const char* mimeType);
size_t GXImageSourceGetCount(GXImageSourceRef source);
// 0 when the source is readable, kGXErrorCannotDecode when it is not.
int32_t GXImageSourceGetStatus(GXImageSourceRef source);
GXImageRef GXImageSourceCreateImageAtIndex(GXImageSourceRef source, size_t index);
GXImageRef GXImageSourceCreateThumbnailAtIndex(GXImageSourceRef source, size_t index, size_t maxPixelSize);
bool GXImageSourceGetPixelSize(GXImageSourceRef source, size_t index, size_t* width, size_t* height);
inline GXImageSourceRef GXImageSourceRetain(GXImageSourceRef s) {
    return GXRetain(s);
}
inline void GXImageSourceRelease(GXImageSourceRef s) {
    GXRelease(s);
}
