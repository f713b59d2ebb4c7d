/*
 * Keeps pictures as cairo ARGB32 surfaces holding premultiplied pixels in one native byte order,
 * and moves them in and out of other forms. Raw pixels come in and go out row by row through
 * ConvertRow, with PixelOrderForBitmapInfo turning away layouts it cannot describe. PNG output
 * goes through cairo, or through gdk-pixbuf when text entries must be stored with the picture. An
 * image source keeps encoded bytes or a path: probe reads the header once and caches the size,
 * while creating an image or a thumbnail runs the decoder again on every call. Decoding passes
 * through RunLoader, whose OnSizePrepared callback can limit or stop the work once the header is
 * known, and then through ImageFromPixbuf, which premultiplies.
 */
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXImageDecoders.h"

#include "Platform/Graphics/GXPixels.h"
#include "Platform/Object/QOData.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

QO_DEFINE_CLASS(GXImage, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(GXImageSource, QOObject)
QO_END_CLASS

namespace gx_detail {

// Gives the byte offset of each component within a pixel. For example, premultiplied-first with
// little-endian order yields {2, 1, 0, 3}: blue is the first byte in memory and alpha the last.
// The default order is treated like big-endian. On false, *out is left untouched.
bool PixelOrderForBitmapInfo(GXBitmapInfo info, PixelOrder* out) {
    const uint32_t alpha = info & kGXBitmapAlphaInfoMask;
    const uint32_t order = info & kGXBitmapByteOrderMask;
    const bool little = order == kGXBitmapByteOrder32Little;
    if (order != kGXBitmapByteOrderDefault && order != kGXBitmapByteOrder32Little &&
        order != kGXBitmapByteOrder32Big)
        return false;
    if (alpha == kGXImageAlphaPremultipliedLast) {
        *out = little ? PixelOrder{3, 2, 1, 0} : PixelOrder{0, 1, 2, 3};
        return true;
    }
    if (alpha == kGXImageAlphaPremultipliedFirst) {
        *out = little ? PixelOrder{2, 1, 0, 3} : PixelOrder{1, 2, 3, 0};
        return true;
    }
    return false;
}

// Only reorders bytes; the component values stay as they are. All four components are read before
// any is written, so a row can be converted in place with src equal to dst.
void ConvertRow(const uint8_t* src, PixelOrder from, uint8_t* dst, PixelOrder to, size_t width) {
    if (from == to) {
        if (src != dst) std::memcpy(dst, src, width * 4);
        return;
    }
    for (size_t i = 0; i < width; ++i, src += 4, dst += 4) {
        const uint8_t r = src[from.r], g = src[from.g], b = src[from.b], a = src[from.a];
        dst[to.r] = r, dst[to.g] = g, dst[to.b] = b, dst[to.a] = a;
    }
}

} // namespace gx_detail

using gx_detail::kNativeOrder;
using gx_detail::PixelOrder;

// Takes over the caller's reference to the surface without adding one; the destructor gives it up.
// The caller must therefore not destroy the surface afterwards.
GXImage* GXImage::initWithSurface(cairo_surface_t* surface) {
    fSurface = surface;
    if (surface) {
        fWidth = static_cast<size_t>(cairo_image_surface_get_width(surface));
        fHeight = static_cast<size_t>(cairo_image_surface_get_height(surface));
    }
    return this;
}

GXImage::~GXImage() {
    if (fSurface) cairo_surface_destroy(fSurface);
}

const uint8_t* GXImage::bytes() const {
    return fSurface ? cairo_image_surface_get_data(fSurface) : nullptr;
}
size_t GXImage::bytesPerRow() const {
    return fSurface ? static_cast<size_t>(cairo_image_surface_get_stride(fSurface)) : 0;
}

// Copies the pixels, so the caller may free or reuse data as soon as this returns. Exactly width ×
// 4 bytes are read from each row, and any padding up to bytesPerRow is skipped.
GXImageRef GXImageCreateWithPixels(size_t width, size_t height, size_t bytesPerRow, GXBitmapInfo info,
                                   const void* data) {
    PixelOrder order;
    // The tests run left to right, so width is known to be at most 32767, the largest side cairo
    // accepts for an image surface, before width * 4 is computed; the product cannot overflow.
    if (!data || width == 0 || height == 0 || width > 32767 || height > 32767 || bytesPerRow < width * 4 ||
        !gx_detail::PixelOrderForBitmapInfo(info, &order))
        return nullptr;
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // On failure cairo hands back an error surface rather than null, so the status has to be asked
    // for, and the surface is still destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // otherwise it may work from stale cached content.
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(s));
    const auto* src = static_cast<const uint8_t*>(data);
    for (size_t y = 0; y < height; ++y)
        gx_detail::ConvertRow(src + y * bytesPerRow, order, dst + y * stride, kNativeOrder, width);
    cairo_surface_mark_dirty(s);
    return (new GXImage)->initWithSurface(s);
}

// The rectangle is in pixels with y counted from the top row, unlike a context's user space. It is
// cut to the image's bounds, and null is returned when nothing is left. The result is an
// independent copy that does not keep the source image alive.
GXImageRef GXImageCreateWithImageInRect(GXImageRef image, GXRect rect) {
    if (!image) return nullptr;
    const GXRect whole{{0, 0}, {static_cast<double>(image->width()), static_cast<double>(image->height())}};
    const GXRect r = QOIntegralRect(QOIntersectionRect(QORectStandardize(rect), whole));
    if (QORectIsEmpty(r)) return nullptr;
    const size_t x = static_cast<size_t>(r.origin.x), y = static_cast<size_t>(r.origin.y);
    const size_t w = static_cast<size_t>(r.size.width), h = static_cast<size_t>(r.size.height);
    // The crop is read in place from the larger image: the pointer starts at its first pixel and
    // rows advance by the full image's stride. With a stride of 400, a crop at x = 10, y = 2
    // starts at byte 2 × 400 + 10 × 4 = 840.
    return GXImageCreateWithPixels(w, h, image->bytesPerRow(), kGXBitmapInfoNative,
                                   image->bytes() + y * image->bytesPerRow() + x * 4);
}

size_t GXImageGetWidth(GXImageRef image) {
    return image ? image->width() : 0;
}
size_t GXImageGetHeight(GXImageRef image) {
    return image ? image->height() : 0;
}
size_t GXImageGetBitsPerComponent(GXImageRef image) {
    return image ? 8 : 0;
}
size_t GXImageGetBitsPerPixel(GXImageRef image) {
    return image ? 32 : 0;
}
size_t GXImageGetBytesPerRow(GXImageRef image) {
    return image ? image->bytesPerRow() : 0;
}
// The layout is a constant because images are converted to the native order when they are made,
// whatever layout their pixels came in.
GXBitmapInfo GXImageGetBitmapInfo(GXImageRef image) {
    return image ? kGXBitmapInfoNative : 0;
}
GXImageAlphaInfo GXImageGetAlphaInfo(GXImageRef image) {
    return image ? kGXImageAlphaPremultipliedFirst : kGXImageAlphaNone;
}

// The buffer must hold height rows of bytesPerRow bytes. Only the first width × 4 bytes of each
// row are written, so padding keeps its old content. The arguments are checked before the first
// write, so false means that data is unchanged.
bool GXImageCopyPixels(GXImageRef image, void* data, size_t bytesPerRow, GXBitmapInfo info) {
    PixelOrder order;
    if (!image || !data || bytesPerRow < image->width() * 4 ||
        !gx_detail::PixelOrderForBitmapInfo(info, &order))
        return false;
    auto* dst = static_cast<uint8_t*>(data);
    for (size_t y = 0; y < image->height(); ++y)
        gx_detail::ConvertRow(image->bytes() + y * image->bytesPerRow(), kNativeOrder, dst + y * bytesPerRow,
                              order, image->width());
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG encoding.

namespace {
// Cairo calls this repeatedly with successive pieces of the encoded file, so each one is appended.
cairo_status_t AppendToVector(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

// Replaces the content of out. When encoding fails part way, out may hold the pieces written so
// far, so its content counts only with kGXErrorNone.
int32_t GXImageCreatePNGData(GXImageRef image, std::vector<uint8_t>* out) {
    if (!image || !out) return kGXErrorInvalidArgument;
    out->clear();
    if (cairo_surface_write_to_png_stream(image->surface(), AppendToVector, out) != CAIRO_STATUS_SUCCESS)
        return kGXErrorIO;
    return kGXErrorNone;
}

QOData* GXImageCopyPNGData(GXImageRef image) {
    std::vector<uint8_t> bytes;
    if (GXImageCreatePNGData(image, &bytes) != kGXErrorNone) return nullptr;
    return QOData::newWithVector(std::move(bytes));
}

// Cairo's PNG writer takes no text entries, so this goes through gdk-pixbuf, which expects
// straight alpha. The native pixels are therefore un-premultiplied into a temporary pixbuf first.
int32_t GXImageCreatePNGDataWithText(GXImageRef image,
                                     const std::vector<std::pair<std::string, std::string>>& text,
                                     std::vector<uint8_t>* out) {
    if (!image || !out) return kGXErrorInvalidArgument;
    out->clear();
    for (const auto& [key, value] : text) {
        // PNG limits a keyword to 1 to 79 bytes. Keys and values are later passed as C strings,
        // which a NUL would cut short, and gdk-pixbuf expects the values in UTF-8. One bad entry
        // rejects the whole call before any pixel work.
        if (key.empty() || key.size() > 79 || key.find('\0') != std::string::npos ||
            value.find('\0') != std::string::npos || !g_utf8_validate(value.data(), value.size(), nullptr))
            return kGXErrorInvalidArgument;
    }
    const int w = static_cast<int>(image->width()), h = static_cast<int>(image->height());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    if (!pixbuf) return kGXErrorIO;
    // Native premultiplied B, G, R, A to straight R, G, B, A.
    uint8_t* dst = gdk_pixbuf_get_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const uint8_t* src = image->bytes();
    const size_t stride = image->bytesPerRow();
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src + static_cast<size_t>(y) * stride;
        uint8_t* q = dst + static_cast<size_t>(y) * rowstride;
        for (int x = 0; x < w; ++x, p += 4, q += 4) {
            // Undoes the premultiplication with rounding: c = 64 at a = 128 gives (64 × 255 + 64)
            // / 128 = 128. A fully transparent pixel becomes black instead of dividing by zero,
            // and the clamp catches components larger than their alpha, which would otherwise wrap
            // in a byte: c = 200 at a = 100 gives 510, stored as 255.
            const unsigned a = p[3];
            auto straight = [a](unsigned c) {
                return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            q[0] = straight(p[2]);
            q[1] = straight(p[1]);
            q[2] = straight(p[0]);
            q[3] = static_cast<uint8_t>(a);
        }
    }
    std::vector<std::string> keys, values;
    for (const auto& [key, value] : text) {
        keys.push_back("tEXt::" + key);
        values.push_back(value);
    }
    // Pointers are taken only once both string vectors are complete. A push_back that reallocates
    // moves the strings, and short ones keep their characters inside the object, so pointers taken
    // earlier would dangle.
    std::vector<char*> keyPointers, valuePointers;
    for (size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].data());
        valuePointers.push_back(values[i].data());
    }
    // gdk-pixbuf finds the end of the options by a null pointer, not by a count. With no text
    // entries the arrays hold just this terminator.
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    const bool ok = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, "png", keyPointers.data(),
                                               valuePointers.data(), nullptr);
    g_object_unref(pixbuf);
    if (!ok) return kGXErrorIO;
    // The encoded bytes belong to GLib's allocator, so they are copied out and released with
    // g_free.
    out->assign(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    return kGXErrorNone;
}

// Encodes in memory before opening the file, so an image that cannot be encoded leaves an existing
// file at the path as it was. Returning any non-zero status relies on kGXErrorNone being zero.
int32_t GXImageWritePNGToPath(GXImageRef image, const char* path) {
    if (!image || !path) return kGXErrorInvalidArgument;
    std::vector<uint8_t> bytes;
    if (int32_t status = GXImageCreatePNGData(image, &bytes)) return status;
    FILE* f = std::fopen(path, "wb");
    if (!f) return kGXErrorIO;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result matters too: buffered bytes may reach the disk only here, and a full disk can show up
    // at this point.
    return (std::fclose(f) == 0 && ok) ? kGXErrorNone : kGXErrorIO;
}

// ---------------------------------------------------------------------------------------------
// Decoding through gdk-pixbuf.

namespace {

// Converts a decoded pixbuf (RGB or RGBA, straight alpha) into a premultiplied image.
GXImageRef ImageFromPixbuf(GdkPixbuf* pixbuf) {
    // Null is accepted, so a failed load can be passed straight in. The caller keeps its reference
    // to the pixbuf.
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
        return nullptr;
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Makes sure that reading p[3] below stays within a pixel when the pixbuf claims to have
    // alpha.
    if (w <= 0 || h <= 0 || channels < (alpha ? 4 : 3)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* src = gdk_pixbuf_read_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src + static_cast<size_t>(y) * rowstride;
        uint8_t* q = dst + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x, p += channels, q += 4) {
            // Opaque sources have no fourth byte to read. With a = 255 the formula below returns c
            // unchanged; with a = 128, c = 200 becomes (25600 + 127) / 255 = 100.
            const unsigned a = alpha ? p[3] : 255;
            // Premultiply with rounding: (c × a + 127) / 255.
            q[0] = static_cast<uint8_t>((p[2] * a + 127) / 255);
            q[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
            q[2] = static_cast<uint8_t>((p[0] * a + 127) / 255);
            q[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_mark_dirty(s);
    return (new GXImage)->initWithSurface(s);
}

// Carries a request through the loader's signal and its answer back: the caller sets maxPixelSize
// and sizeOnly, and OnSizePrepared fills in the rest. width and height are the size declared by
// the file, before any scaling.
struct LoadRequest {
    size_t maxPixelSize = 0; // 0: full size
    bool sizeOnly = false;
    bool gotSize = false;
    bool tooLarge = false; // declared more pixels than kMaxDecodedPixels: not decoded
    int width = 0, height = 0;
};

// The most pixels an image may declare to be decoded (512 MB of 32-bit pixels, room for the
// largest camera images). Several decoders allocate the declared size before reading any pixel
// and scale only afterwards, so a header of a few bytes could otherwise ask for gigabytes.
constexpr int64_t kMaxDecodedPixels = int64_t(1) << 27;

// Called by the loader from within a write or the close, as soon as the header gives the size. The
// size-only case is handled before the pixel limit, so the dimensions of an image too large to
// decode can still be reported. Asking for 1 × 1 there keeps the remaining work small for decoders
// that scale while decoding.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* req = static_cast<LoadRequest*>(data);
    req->gotSize = true;
    req->width = width, req->height = height;
    if (req->sizeOnly) {
        gdk_pixbuf_loader_set_size(loader, 1, 1);
        return;
    }
    // Multiplied in 64 bits because two int sides can overflow an int, as 65536 × 65536 does. The
    // limit itself is allowed: 16384 × 8192 is exactly 2^27 pixels and is decoded.
    if (int64_t(width) * int64_t(height) > kMaxDecodedPixels) {
        // A size of zero tells the decoder to stop before it allocates anything.
        req->tooLarge = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int larger = std::max(width, height);
    // Shrinks but never enlarges. For a limit of 1000, 4000 × 3000 becomes 1000 × 750. A very thin
    // picture would round to nothing, 5000 × 2 giving a height of 0.4, so each side is kept at 1
    // or more.
    if (req->maxPixelSize > 0 && larger > static_cast<int>(req->maxPixelSize)) {
        const double s = static_cast<double>(req->maxPixelSize) / larger;
        gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * s))),
                                   std::max(1, static_cast<int>(std::lround(height * s))));
    }
}

// Feeds the loader from memory or from a file in chunks. Stops early once the size is known when
// only the size is asked for. A MIME type picks the decoder directly; without one (or when no
// decoder takes it) the loader sniffs the first bytes.
GdkPixbuf* RunLoader(const uint8_t* bytes, size_t length, const std::string& path, LoadRequest* req,
                     const std::string& mimeType = {}) {
    GdkPixbufLoader* loader =
        mimeType.empty() ? nullptr : gdk_pixbuf_loader_new_with_mime_type(mimeType.c_str(), nullptr);
    if (!loader) loader = gdk_pixbuf_loader_new();
    // Connected before the first write, since that write may already deliver the size. The loader
    // keeps only the pointer to req, which must outlive it; it does, as the loader is released
    // before this function returns.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), req);
    bool ok = true;
    // Returns whether to go on reading. False can mean failure or simply that the size is known;
    // only ok tells the two apart.
    auto feed = [&](const uint8_t* data, size_t n) {
        if (!gdk_pixbuf_loader_write(loader, data, n, nullptr) || req->tooLarge) ok = false;
        return ok && !(req->sizeOnly && req->gotSize);
    };
    // A path takes precedence, and bytes is then ignored.
    if (!path.empty()) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ok = false;
        } else {
            std::vector<uint8_t> chunk(64 * 1024);
            for (;;) {
                const ssize_t n = ::read(fd, chunk.data(), chunk.size());
                // A read interrupted by a signal has transferred nothing and is tried again. Any
                // other error clears ok, while a result of 0, the end of the file, ends the loop
                // with ok unchanged.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ok = false;
                if (n <= 0 || !feed(chunk.data(), static_cast<size_t>(n))) break;
            }
            ::close(fd);
        }
    } else {
        constexpr size_t kChunk = 64 * 1024;
        // Memory is fed in chunks as well, so that a size-only request can stop after the header
        // instead of handing over the whole picture.
        for (size_t off = 0; off < length; off += kChunk)
            if (!feed(bytes + off, std::min(kChunk, length - off))) break;
    }
    // A loader has to be closed before its last reference goes, even after an error. Closing also
    // finishes the decoding, so the pixbuf is fetched only afterwards. After an early stop the
    // close may well report a truncated file; size-only callers look at gotSize instead of the
    // result.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* result = nullptr;
    if (ok && closed && !req->sizeOnly && !req->tooLarge) {
        result = gdk_pixbuf_loader_get_pixbuf(loader);
        // The pixbuf belongs to the loader, so a reference is taken before the loader is released.
        // The caller owns that reference and must drop it.
        if (result) g_object_ref(result);
    }
    g_object_unref(loader);
    return result;
}

} // namespace

// Copies the bytes, so the caller's buffer need not outlive the source. Null or empty input leaves
// the source without data, which probe reports as unreadable.
GXImageSource* GXImageSource::initWithBytes(const uint8_t* bytes, size_t length) {
    if (bytes && length) fBytes.assign(bytes, bytes + length);
    return this;
}

GXImageSource* GXImageSource::initWithPath(const char* path) {
    fPath = path ? path : "";
    return this;
}

// The type selects the decoder for both probing and decoding, in place of recognising the format
// from the content. A null type behaves like initWithPath.
GXImageSource* GXImageSource::initWithPathAndType(const char* path, const char* mimeType) {
    fMIMEType = mimeType ? mimeType : "";
    return initWithPath(path);
}

// Reads the header at most once. The lock is held during the reading, so a second thread waits for
// the finished answer. fProbed is set before the attempt, so a failure is remembered too: a file
// that appears later is not noticed. True means that a size was found, not that the pixels will
// decode.
bool GXImageSource::probe() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fProbed) return fReadable;
    fProbed = true;
    if (isFile() && fMIMEType.empty()) {
        int w = 0, h = 0;
        if (gdk_pixbuf_get_file_info(fPath.c_str(), &w, &h) && w > 0 && h > 0) {
            fWidth = static_cast<size_t>(w), fHeight = static_cast<size_t>(h);
            fReadable = true;
        }
        return fReadable;
    }
    if (isFile()) {
        // The header of a file of a known type: its decoder reads until it knows the size.
        LoadRequest req;
        req.sizeOnly = true;
        RunLoader(nullptr, 0, fPath, &req, fMIMEType);
        if (req.gotSize && req.width > 0 && req.height > 0) {
            fWidth = static_cast<size_t>(req.width), fHeight = static_cast<size_t>(req.height);
            fReadable = true;
        }
        return fReadable;
    }
    if (fBytes.empty()) return false;
    LoadRequest req;
    req.sizeOnly = true;
    RunLoader(fBytes.data(), fBytes.size(), {}, &req);
    if (req.gotSize && req.width > 0 && req.height > 0) {
        fWidth = static_cast<size_t>(req.width), fHeight = static_cast<size_t>(req.height);
        fReadable = true;
    }
    return fReadable;
}

// A readable source counts as one image, even if its file holds several frames; the other methods
// accordingly accept only index 0.
size_t GXImageSource::count() {
    return probe() ? 1 : 0;
}

int32_t GXImageSource::status() {
    return probe() ? kGXErrorNone : kGXErrorCannotDecode;
}

// Either output may be null. The size is the one stored in the file, before any embedded
// orientation: a 4000 × 3000 photo marked as turned by 90° still reports 4000 × 3000, although its
// thumbnail comes out upright and taller than wide.
bool GXImageSource::pixelSize(size_t index, size_t* width, size_t* height) {
    if (index != 0 || !probe()) return false;
    if (width) *width = fWidth;
    if (height) *height = fHeight;
    return true;
}

// Decodes at full size without probing first, and leaves an embedded orientation unapplied, unlike
// createThumbnail. No lock is needed, because the fields read here are set by the init methods and
// not changed by probe.
GXImageRef GXImageSource::createImage(size_t index) {
    if (index != 0) return nullptr;
    LoadRequest req;
    GdkPixbuf* pixbuf = RunLoader(fBytes.data(), fBytes.size(), fPath, &req, fMIMEType);
    GXImageRef image = ImageFromPixbuf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return image;
}

// A limit of 0 is refused here because LoadRequest takes 0 to mean full size.
GXImageRef GXImageSource::createThumbnail(size_t index, size_t maxPixelSize) {
    if (index != 0 || maxPixelSize == 0) return nullptr;
    LoadRequest req;
    req.maxPixelSize = maxPixelSize;
    GdkPixbuf* pixbuf = RunLoader(fBytes.data(), fBytes.size(), fPath, &req, fMIMEType);
    if (!pixbuf) return nullptr;
    // Returns a new reference even when there is nothing to turn, so the original is released
    // separately. A quarter turn swaps width and height but keeps the longer side, so the limit
    // already applied while loading still holds.
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    g_object_unref(pixbuf);
    if (!oriented) return nullptr;
    // Decoders that cannot scale while decoding hand back the full size: scale here.
    const int w = gdk_pixbuf_get_width(oriented), h = gdk_pixbuf_get_height(oriented);
    const int larger = std::max(w, h);
    if (larger > static_cast<int>(maxPixelSize)) {
        const double s = static_cast<double>(maxPixelSize) / larger;
        GdkPixbuf* scaled =
            gdk_pixbuf_scale_simple(oriented, std::max(1, static_cast<int>(std::lround(w * s))),
                                    std::max(1, static_cast<int>(std::lround(h * s))), GDK_INTERP_BILINEAR);
        // Released before the result is checked, so the failure path below has nothing left to
        // free.
        g_object_unref(oriented);
        oriented = scaled;
        if (!oriented) return nullptr;
    }
    GXImageRef image = ImageFromPixbuf(oriented);
    g_object_unref(oriented);
    return image;
}

GXImageSourceRef GXImageSourceCreateWithData(const uint8_t* bytes, size_t length) {
    if (!bytes || !length) return nullptr;
    return (new GXImageSource)->initWithBytes(bytes, length);
}

// A data object without bytes also gives null, through the check in GXImageSourceCreateWithData.
GXImageSourceRef GXImageSourceCreateWithQOData(const QOData* data) {
    return data ? GXImageSourceCreateWithData(data->bytes(), data->length()) : nullptr;
}

GXImageSourceRef GXImageSourceCreateWithPath(const char* path) {
    if (!path || !*path) return nullptr;
    return (new GXImageSource)->initWithPath(path);
}

GXImageSourceRef GXImageSourceCreateWithPathAndType(const char* path, const char* mimeType) {
    if (!path || !*path) return nullptr;
    return (new GXImageSource)->initWithPathAndType(path, mimeType);
}

size_t GXImageSourceGetCount(GXImageSourceRef source) {
    return source ? source->count() : 0;
}
// A null source reports an invalid argument, which keeps it distinct from a source whose content
// cannot be decoded.
int32_t GXImageSourceGetStatus(GXImageSourceRef source) {
    return source ? source->status() : kGXErrorInvalidArgument;
}
GXImageRef GXImageSourceCreateImageAtIndex(GXImageSourceRef source, size_t index) {
    return source ? source->createImage(index) : nullptr;
}
GXImageRef GXImageSourceCreateThumbnailAtIndex(GXImageSourceRef source, size_t index, size_t maxPixelSize) {
    return source ? source->createThumbnail(index, maxPixelSize) : nullptr;
}
bool GXImageSourceGetPixelSize(GXImageSourceRef source, size_t index, size_t* width, size_t* height) {
    return source && source->pixelSize(index, width, height);
}

// The set of types is built on the first call; C++ guarantees that concurrent first callers wait
// for that one initialisation, and afterwards it is only read. The match is exact, so a type in
// different letter case or with parameters after it is not found.
bool GXImageDecodersReadMIMEType(const std::string& mimeType) {
    // Never freed: thumbnail threads may ask until the process is gone.
    static const std::set<std::string>& types = *[] {
        auto* out = new std::set<std::string>;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* f = formats; f; f = f->next) {
            auto* format = static_cast<GdkPixbufFormat*>(f->data);
            // A disabled format is not used for loading, so its types must not be reported as
            // readable.
            if (gdk_pixbuf_format_is_disabled(format)) continue;
            gchar** mimes = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** m = mimes; m && *m; ++m)
                out->insert(*m);
            g_strfreev(mimes);
        }
        // Frees only the list cells: the formats belong to gdk-pixbuf. The MIME type arrays are
        // copies, which is why each was freed in the loop.
        g_slist_free(formats);
        return out;
    }();
    return types.count(mimeType) != 0;
}
