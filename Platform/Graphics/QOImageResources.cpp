// Image resources of bundles: bitmaps with their "@2x" variants, and SVG documents drawn at the
// resolution of each destination. Decoded once per bundle folder and name.
#include "Platform/Graphics/QOImage.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXSVGLibrary.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Applied twice: to the document's own size in points and to each rendered bitmap in pixels.
constexpr double kMaxSVGSide = 4096;

template <class T> T* Autoreleased(T* o) {
    if (o) o->autorelease();
    return o;
}

// One parsed SVG document and the last bitmap it was rendered to (rendering is serialised: a
// librsvg handle is not safe to draw from two threads at once).
struct SVGDocument {
    // Borrowed: the destructor releases the bitmap and the handle but not this.
    const GXSVGLibrary* svg = nullptr;
    RsvgHandle* handle = nullptr;
    std::mutex lock;
    // Holds one reference to the latest bitmap that rendered; null until a render succeeds.
    GXImageRef lastImage = nullptr;
    ~SVGDocument() {
        GXImageRelease(lastImage);
        if (handle) g_object_unref(handle);
    }

    // A bitmap of the document at the pixel size (+1), or null.
    GXImageRef CreateImage(size_t width, size_t height) {
        // Covers the size check as well as the render, so a second thread asking for the same size
        // waits and then reuses the first one's bitmap.
        std::lock_guard<std::mutex> guard(lock);
        // Only one size is kept: drawing alternately at 16 and 32 pixels renders anew each time.
        if (lastImage && GXImageGetWidth(lastImage) == width && GXImageGetHeight(lastImage) == height)
            return GXImageRetain(lastImage);
        GXContextRef ctx = GXBitmapContextCreate(nullptr, width, height, 8, 0, nullptr, kGXBitmapInfoNative);
        if (!ctx) return nullptr;
        // librsvg draws y down from the top left: draw in the bitmap's own pixel space.
        cairo_t* cr = ctx->cairo();
        cairo_save(cr);
        // Drops whatever transform the context started with, so that the viewport below is
        // measured in pixels and spans the whole bitmap.
        cairo_identity_matrix(cr);
        const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
        GError* error = nullptr;
        const bool drew = svg->renderDocument(handle, cr, &viewport, &error);
        if (error) g_error_free(error);
        cairo_restore(cr);
        GXImageRef image = drew ? GXBitmapContextCreateImage(ctx) : nullptr;
        GXContextRelease(ctx);
        // A new bitmap ends up with two references, one kept here and one for the caller. After a
        // failure the previous bitmap stays and the next call tries again.
        if (image) {
            GXImageRelease(lastImage);
            lastImage = GXImageRetain(image);
        }
        return image;
    }
};

// Takes the document's width and height when they convert to pixels, else the size of its viewBox:
// a viewBox of "0 0 24 16" without usable dimensions gives 24 by 16 points. With neither there is
// no size.
std::optional<QOSize> SVGSize(const GXSVGLibrary& svg, RsvgHandle* handle) {
    double w = 0, h = 0;
    if (!svg.intrinsicSizeInPixels(handle, &w, &h)) {
        gboolean hasW = false, hasH = false, hasViewBox = false;
        RsvgLength lw{}, lh{};
        RsvgRectangle viewBox{};
        svg.intrinsicDimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
        if (!hasViewBox) return std::nullopt;
        w = viewBox.width;
        h = viewBox.height;
    }
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    if (!(w > 0 && h > 0 && w <= kMaxSVGSide && h <= kMaxSVGSide)) return std::nullopt;
    return QOSize{w, h};
}

// An empty file counts as read; imageWithSVGBytes then refuses the zero length.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

QOString* ResourcePath(const QOBundle* bundle, const std::string& name, const char* ext) {
    QOString* resource = QOString::stringWithUTF8String(("images/" + name).c_str());
    return bundle->pathForResource_ofType(resource, QOString::stringWithUTF8String(ext));
}

// The image of a resource (+1), or null: the bitmaps when there are any, else the SVG document.
QOImage* CreateResourceImage(const QOBundle* bundle, const std::string& name) {
    QOString* one = ResourcePath(bundle, name, "png");
    QOString* two = ResourcePath(bundle, name + "@2x", "png");
    if (one || two) {
        auto* image = (new QOImage)->initWithSize(QOZeroRect.size);
        QOSize size{};
        if (one)
            if (QOBitmapImageRep* rep = QOBitmapImageRep::imageRepWithContentsOfFile(one->UTF8String())) {
                size = rep->size();
                image->addRepresentation(rep);
            }
        if (two)
            if (QOBitmapImageRep* rep = QOBitmapImageRep::imageRepWithContentsOfFile(two->UTF8String())) {
                // Halving the pixels makes this the scale-2 representation: 48 pixels become 24
                // points, and an odd 25 become 12.5.
                rep->setSize({rep->pixelsWide() / 2.0, rep->pixelsHigh() / 2.0});
                // The plain bitmap's size wins; the "@2x" one sets it only when the plain one is
                // missing or was not decoded.
                if (size.width <= 0) size = rep->size();
                image->addRepresentation(rep);
            }
        // When no valid image comes of the bitmaps, it is released and the SVG is tried.
        if (image->isValid()) {
            image->setSize(size);
            return image;
        }
        image->release();
    }
    if (QOString* svg = ResourcePath(bundle, name, "svg")) {
        std::string bytes;
        if (!ReadFile(svg->utf8(), &bytes)) return nullptr;
        QOImage* image =
            QOImage::imageWithSVGBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // The retain turns the autoreleased image into the +1 the bitmap path also returns, which
        // the caller adopts.
        return image ? static_cast<QOImage*>(image->retain()) : nullptr;
    }
    return nullptr;
}

} // namespace

QOImage* QOImage::imageWithSVGBytes(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return nullptr;
    const GXSVGLibrary* svg = GXSVGLibraryLoaded();
    if (!svg) return nullptr;
    // Shared by every copy of the handler, so they use one lock and one cached bitmap, and the
    // handle goes with the last copy. The early returns below free it the same way.
    auto doc = std::make_shared<SVGDocument>();
    doc->svg = svg;
    GError* error = nullptr;
    doc->handle = svg->newFromData(bytes, length, &error);
    if (error) g_error_free(error);
    if (!doc->handle) return nullptr;
    const std::optional<QOSize> size = SVGSize(*svg, doc->handle);
    if (!size) return nullptr;
    return QOImage::imageWithSize_flipped_drawingHandler(*size, false, [doc](QORect r) {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx || !ctx->GXContext()) return false;
        const double scale = std::max(1.0, static_cast<double>(ctx->deviceScale()));
        // Rounds up to whole pixels: 15 points at scale 1.5 are 22.5, so 23. The small subtraction
        // keeps a product such as 24.0000001 at 24 instead of 25.
        const double w = std::ceil(std::fabs(r.size.width) * scale - 1e-6),
                     h = std::ceil(std::fabs(r.size.height) * scale - 1e-6);
        // Checked before the casts to size_t, so an empty, oversized or NaN size draws nothing.
        if (!(w >= 1 && h >= 1 && w <= kMaxSVGSide && h <= kMaxSVGSide)) return false;
        GXImageRef image = doc->CreateImage(static_cast<size_t>(w), static_cast<size_t>(h));
        if (!image) return false;
        GXContextDrawImage(ctx->GXContext(), r, image);
        GXImageRelease(image);
        return true;
    });
}

QOImage* QOImage::imageForResource_inBundle(const char* name, const QOBundle* bundle) {
    if (!bundle || !name || !*name) return nullptr;
    const std::string n(name);
    if (n.find('/') != std::string::npos) return nullptr;
    QOString* folder = bundle->resourcePath();
    if (!folder) return nullptr;
    // Keyed by the resource folder, not the bundle object: bundles of a folder come and go.
    std::string key = folder->utf8();
    // The zero byte keeps folder "a" with name "bc" apart from folder "ab" with name "c"; a C
    // string name cannot contain one.
    key.push_back('\0');
    key += n;
    static std::mutex sLock;
    // Never deleted, so no cached image is released during static destruction at exit.
    static auto* sImages = new std::map<std::string, QOStrong<QOImage>>;
    QOStrong<QOImage> cached;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (auto it = sImages->find(key); it != sImages->end()) {
            // A null entry is a remembered miss, so the files are not looked up again.
            if (!it->second) return nullptr;
            cached = it->second;
        }
    }
    if (!cached) {
        // Decoded without the lock, so other lookups need not wait. Two threads may both decode
        // the same resource; emplace keeps the first result and the other is dropped.
        QOStrong<QOImage> made = QOStrong<QOImage>::Adopt(CreateResourceImage(bundle, n));
        std::lock_guard<std::mutex> lock(sLock);
        auto [it, inserted] = sImages->emplace(key, made);
        if (!it->second) return nullptr;
        cached = it->second;
    }
    // The caller may resize its copy without changing the cached image.
    return Autoreleased(static_cast<QOImage*>(cached->copy()));
}
