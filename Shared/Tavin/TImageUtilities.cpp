/*
 * Finds, renders and restyles images for the views. An icon request becomes one descriptor per
 * scale, and the icon's cached pictures, read back through those descriptors, are gathered as
 * bitmap representations of one image. A picture that is not cached is prepared on the spot or
 * handed to a serial queue; an image already returned is not updated when its pictures arrive.
 * Tinting, disabling and stacking mostly return images whose handlers keep the source images
 * retained and do the drawing later. State kept between calls is the icon table, the queue and the
 * random engine; the table and the engine are used under locks.
 */
#include "Shared/Tavin/TImageUtilities.h"

#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PXSymbol.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/DebugPrint.h"
#include "Shared/TRGXBitmapContext.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/UBundle.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <unordered_map>

namespace {

// Passes the creation reference to the autorelease pool, which is what lets the functions below
// return new objects that the caller does not release.
template <class T> T* Autoreleased(T* object) {
    return object ? static_cast<T*>(object->autorelease()) : nullptr;
}

QOImage* AutoreleasedCopy(const QOImage* image) {
    return image ? Autoreleased(static_cast<QOImage*>(image->copy())) : nullptr;
}

bool IsZeroSize(QOSize size) {
    return size.width == 0 && size.height == 0;
}

// Stricter than a test for the zero size: 0 × 10 is not the zero size, so TintedImage takes it as
// a requested size, but it cannot be drawn. NaN and infinite sides fail here too, before they can
// reach a division or a layer.
bool IsDrawableSize(QOSize size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

std::string DescriptionOf(const QOObject* object) {
    if (!object) return "(null)";
    QOString* text = object->description();
    const char* utf8 = text ? text->UTF8String() : nullptr;
    // A std::string must not be built from a null pointer, so text without a UTF-8 form becomes
    // empty.
    return utf8 ? utf8 : "";
}

std::string DescriptorText(const PVImageDescriptor* d) {
    return d ? d->cacheKey() : std::string("(null)");
}

// The serial queue that prepares the pictures the main thread did not wait for.
QODispatchQueue* CacheMissQueue() {
    static QODispatchQueue* sQueue = QODispatchQueue::Create(
        "PVIcon cache miss queue", QODispatchQueueAttr::Serial(kQOQoSClassUserInitiated));
    return sQueue;
}

// A bitmap representation of the bitmap at point size pixels ÷ scale.
void AddBitmapRepresentation(QOImage* image, GXImageRef bitmap, double scale) {
    if (!bitmap || !(scale > 0)) return;
    TAutoRef<QOBitmapImageRep*> rep((new QOBitmapImageRep)->initWithGXImage(bitmap));
    // The size in points tells the platform which representation suits which screen: a bitmap 64
    // pixels wide at scale 2 is entered as 32 points wide, the same as one 32 pixels wide at scale
    // 1.
    rep->setSize({double(GXImageGetWidth(bitmap)) / scale, double(GXImageGetHeight(bitmap)) / scale});
    image->addRepresentation(rep.get());
}

std::vector<double> ScalesFor(double scale) {
    // Anything that is not above 0, NaN included, means one entry per distinct screen scale; the
    // set removes duplicates.
    if (scale > 0) return {scale};
    const std::set<double> available = RV_TScreen::availableScaleFactors();
    return {available.begin(), available.end()}; // ascending
}

QOImage* NewImageOfSide(uint32_t size) {
    return Autoreleased((new QOImage)->initWithSize({double(size), double(size)}));
}

const char* NamedImageForType(OSType type, bool darkBackground) {
    switch (type) {
    case 'burn':
        return QOImageNameFolderBurnable;
    case 'fldr':
        return QOImageNameFolder;
    case 'ftrh':
        return QOImageNameTrashFull;
    case 'trsh':
        return QOImageNameTrashEmpty;
    case 'mitm':
        return QOImageNameMultipleDocuments;
    // On a light background there is no name for this code, so IconImageForType goes on to the
    // icon services.
    case 'ejec':
        return darkBackground ? "EjectMedia-dark" : nullptr;
    default:
        return nullptr;
    }
}

// The process's uniform generator, seeded once.
uint32_t NextRandom32() {
    static std::mutex sLock;
    static std::mt19937 sEngine{std::random_device{}()};
    // The engine changes its state with each number and is not safe for concurrent use, so every
    // draw holds the lock.
    std::lock_guard<std::mutex> guard(sLock);
    return uint32_t(sEngine());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Named and symbol images

QOImage* ImageWithName(const TString& name) {
    const char* utf8 = name.c_str();
    if (!utf8 || !*utf8) return nullptr;
    if (QOImage* image = QOImage::imageNamed(utf8)) return image;
    return QOImage::imageForResource_inBundle(utf8, UBundle::MainQOBundle());
}

QOImage* ImageWithGSSymbolID(GSSymbolID id) {
    // Ids outside the table (the all-ones id among them) name no symbol: the table is not asked.
    if (uint32_t(id) >= uint32_t(kGSSymbolCount)) return nullptr;
    QOImage* image = QOImage::imageWithSymbolName(GSSymbolName(id).c_str());
    if (image) image->setAccessibilityDescription(nullptr);
    return image;
}

QOImage* ImageWithNameOrGSSymbolID(const TString& name, GSSymbolID id) {
    // A symbol id decides alone: when it yields no image the result is null, and the name is not
    // tried.
    if (id != kGSSymbolNone) return ImageWithGSSymbolID(id);
    return ImageWithName(name);
}

QOImage* ImageFromPXSymbol(PXSymbol* symbol) {
    if (!symbol || !symbol->name()) return nullptr;
    const char* name = symbol->name()->UTF8String();
    if (!name) return nullptr;
    // The bundle's own resource wins over a platform symbol of the same name. A symbol without a
    // bundle goes straight to the platform.
    if (symbol->bundle())
        if (QOImage* image = QOImage::imageForResource_inBundle(name, symbol->bundle())) return image;
    return QOImage::imageWithSymbolName(name);
}

QOImage* SetTemplate(QOImage* image) {
    if (image) image->setTemplate(true);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Sidebar images

QOImage* SidebarImageFromIcon(const TIconRef& icon, bool selected) {
    if (!icon) return nullptr;
    TIconRef drawn = icon;
    if (selected) {
        // GetVariant needs a variable for the transform, but only the icon it returns is used; the
        // transform is not applied to the drawing.
        int16_t transform = kIconRefTransformNone;
        drawn = icon.GetVariant(kIconRefSelectedVariant, transform);
    }
    return SetTemplate(drawn.CreateQOImage());
}

QOImage* SidebarVariantImageFromIcon(const TIconRef& icon, bool selected) {
    if (!icon) return nullptr;
    int16_t transform = kIconRefTransformNone;
    // The order matters: the sidebar variant is taken first, and the selected variant is then
    // looked for on that icon, not on the original one.
    return SidebarImageFromIcon(icon.GetVariant(kIconRefSidebarVariant, transform), selected);
}

QOImage* SidebarImageForIdentifier(const TSidebarIconIdentifier& identifier, bool selected) {
    // With a symbol, `selected` has no effect and the image is not marked as a template here. A
    // symbol that cannot be found gives null, without falling back to the creator and type.
    if (identifier.symbol != kGSSymbolNone) return ImageWithGSSymbolID(identifier.symbol);
    return SidebarVariantImageFromIcon(TIconRef(kIconRefSystemDomain, identifier.creator, identifier.type),
                                       selected);
}

QOImage* SidebarImageForIdentifier(TWellKnownSidebarItem item, bool selected) {
    return SidebarImageForIdentifier(WellKnownSidebarIcon(item), selected);
}

// ---------------------------------------------------------------------------------------------
// Conversions

QOImage* CreateQOImage(GXImageRef image) {
    if (!image) return nullptr;
    return Autoreleased((new QOImage)->initWithGXImage_size(image, {0, 0}));
}

GXImageRef CreateGXImage(QOImage* image, double scale) {
    if (!image) return nullptr;
    QOImageHints hints;
    GXAffineTransform transform = GXAffineTransformMakeScale(scale, scale);
    // Without this hint the platform renders for its default transform. The hints hold only a
    // pointer, so the transform has to outlive the call below.
    if (scale > 0) hints.ctm = &transform;
    GXImageRef rendered = image->GXImageForProposedRect_context_hints(nullptr, nullptr, &hints);
    // The platform's bitmap is borrowed; the extra retain makes it the caller's, to be balanced
    // with a release.
    return rendered ? GXImageRetain(rendered) : nullptr;
}

std::pair<GXImageRef, QORect> AsGXImageForProposedRect(QOImage* image, QORect proposedRect) {
    if (!image) return {nullptr, proposedRect};
    // Passed by address because the platform may adjust the rectangle. The caller gets the
    // adjusted one, which says where the bitmap belongs.
    QORect used = proposedRect;
    GXImageRef rendered = image->GXImageForProposedRect_context_hints(&used, nullptr, nullptr);
    return {rendered, used};
}

QOImage* CopyImageFromGXImageSourceRef(GXImageSourceRef source, QOSize size) {
    if (!source) return nullptr;
    QOImage* image = nullptr;
    const size_t count = GXImageSourceGetCount(source);
    for (size_t i = 0; i < count; ++i) {
        TAutoRef<GXImageRef> bitmap(GXImageSourceCreateImageAtIndex(source, i));
        // An index that cannot be decoded is skipped. The image is made only at the first good
        // bitmap, so a source without one gives null and not an empty image.
        if (!bitmap) continue;
        if (!image) image = Autoreleased((new QOImage)->initWithSize(size));
        TAutoRef<QOBitmapImageRep*> rep((new QOBitmapImageRep)->initWithGXImage(bitmap.get()));
        // All representations get the same size in points whatever their pixels: at size 32 × 32,
        // bitmaps of 32 and 64 pixels serve as the scale 1 and scale 2 pictures.
        rep->setSize(size);
        image->addRepresentation(rep.get());
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Type-code and icon-services images

QOImage* IconImageForType(OSType type, const IconImageSpec& spec, TIconImageCallback callback) {
    if (const char* name = NamedImageForType(type, spec.darkBackground != 0)) {
        // Works on a copy, because a named image is shared by everyone who asks for the name, and
        // setting the size and template flag on it would change it for them. This path has its
        // image at once, so the callback is dropped without being run.
        if (QOImage* image = AutoreleasedCopy(ImageWithName(TString(name)))) {
            image->setSize({spec.size, spec.size});
            image->setTemplate(spec.isTemplate != 0);
            return image;
        }
        // A named image that is missing falls back to the icon services' icon of the code.
    }
    // Brings the side into a range that converts to an integer, since converting a negative or
    // oversized double to uint32_t is undefined. NaN, infinity and negative sizes become 0, 100000
    // becomes 65536, and the conversion below cuts 16.7 to 16.
    const double side = std::isfinite(spec.size) && spec.size > 0 ? std::min(spec.size, 65536.0) : 0;
    return ImageForPVIcon(CreatePVIconForTypeCode(type), uint32_t(side), spec.scale, spec.darkBackground != 0,
                          spec.isTemplate != 0, std::move(callback), nullptr, false);
}

PVIcon* CreatePVIconForTypeCode(OSType type) {
    static TSpinLock sLock;
    static auto* sIcons = new std::unordered_map<OSType, TQORef<PVIcon>>; // kept for the process
    {
        std::lock_guard<TSpinLock> guard(sLock);
        auto found = sIcons->find(type);
        if (found != sIcons->end()) return found->second.get();
    }
    // Made outside the lock: it is slow.
    TAutoRef<PVIcon*> made((new PVIcon)->initWithTypeCode(type));
    // Two threads can both miss and both make an icon. try_emplace keeps the one stored first, so
    // all callers share it, and the other goes with its TAutoRef. Entries are never removed, which
    // keeps the returned pointer valid without a retain.
    std::lock_guard<TSpinLock> guard(sLock);
    auto inserted = sIcons->try_emplace(type, made.get());
    return inserted.first->second.get(); // another thread's icon when it stored one first
}

QOImage* ImageFromCreatorType(OSType type) {
    if (IconServicesImagesEnabled())
        return QOImage::imageWithPVIcon_size_template(CreatePVIconForTypeCode(type), {32, 32}, false);
    return TIconRef(kIconRefSystemDomain, kIconRefSystemCreator, type).CreateQOImage();
}

PVImageDescriptor* CreateImageDescriptor(uint32_t size, double scale, bool darkBackground, bool isTemplate) {
    // The new object's reference is passed on as it is, not autoreleased; the callers below hold
    // it in a TAutoRef.
    PVImageDescriptor* d = (new PVImageDescriptor)->initWithSize_scale({double(size), double(size)}, scale);
    d->setVariantOptions(0);
    d->setBadgeOptions(0);
    d->setSelected(false);
    d->setAppearance(darkBackground ? kPVImageAppearanceDark : kPVImageAppearanceLight);
    d->setTemplate(isTemplate);
    return d;
}

QOImage* ImageForPVIcon(PVIcon* icon, uint32_t size, double scale, bool darkBackground, bool isTemplate,
                        TIconImageCallback callback, QOURL* url, bool selectedVariant) {
    QOImage* image = NewImageOfSide(size);
    if (!icon) return image;
    const bool onMain = IsMainThread();
    const bool servicesOn = IconServicesImagesEnabled();
    std::vector<TQORef<PVImageDescriptor>> deferred;
    for (double s : ScalesFor(scale)) {
        TAutoRef<PVImageDescriptor*> d(CreateImageDescriptor(size, s, darkBackground, isTemplate));
        if (selectedVariant) d->setSelected(true);
        // Off the main thread waiting is acceptable, so the picture is prepared before the lookup
        // and nothing is deferred from there.
        if (!onMain) icon->prepareImageForDescriptor(d.get());
        // The cached picture; it is looked up again only after a preparation.
        PVImage* picture = icon->imageForImageDescriptor(d.get());
        if (onMain && picture && picture->isPlaceholder()) {
            // With the icon services off, or inside a scope that allows fetching, the main thread
            // prepares the picture now. Otherwise only the descriptor is kept, and the placeholder
            // is added below like any other picture.
            if (servicesOn && !StPVIconFetcherHelper::FetchOnMainThreadAllowed()) {
                deferred.emplace_back(d.get()); // the placeholder's pixels stand in for now
            } else {
                icon->prepareImageForDescriptor(d.get());
                QOLogDebug(__RovanLogGeneral(), "Preparing PVIcon on main thread " + DescriptionOf(icon) +
                                                    " for descriptor " + DescriptorText(d.get()));
                picture = icon->imageForImageDescriptor(d.get());
            }
        }
        // A scale without a bitmap is left out, so the image can have fewer representations than
        // scales, or none, but it is not null.
        AddBitmapRepresentation(image, picture ? picture->GXImage() : nullptr, s);
    }
    if (!deferred.empty()) {
        const char* path = url ? url->path() ? url->path()->UTF8String() : nullptr : nullptr;
        std::string itemPath = path ? path : "(null)";
        // The block outlives this call, so it takes its own references to the icon and descriptors
        // and a copy of the path as text. It does not need the URL.
        TQORef<PVIcon> heldIcon(icon);
        CacheMissQueue()->async([heldIcon, deferred, callback = std::move(callback), itemPath]() {
            std::vector<PVImageDescriptor*> descriptors;
            for (const TQORef<PVImageDescriptor>& d : deferred)
                descriptors.push_back(d.get());
            heldIcon->prepareImagesForImageDescriptors(descriptors);
            for (PVImageDescriptor* d : descriptors)
                if (heldIcon->imageForImageDescriptor(d)->isPlaceholder())
                    QOLogError(__RovanLogGeneral(), "prepareImagesForImageDescriptors didn't prepare " +
                                                        DescriptorText(d) + " for node " + itemPath +
                                                        ", cacheMiss");
            // Runs once per call, however many scales were deferred, and also when a picture is
            // still a placeholder after the request.
            if (callback) CallOnMainThread(callback);
        });
    }
    return image;
}

QOImage* ImageForPVIconDecoration(PVIconDecoration* decoration, uint32_t size, double scale,
                                  bool darkBackground, bool isTemplate, bool prepareAtOnce,
                                  TIconImageCallback /*callback: never called*/) {
    if (!decoration) return nullptr;
    // Looking first is worthwhile only when the main thread wants to avoid work. If the caller
    // insists, on another thread, or with the services off, each scale is prepared without a look
    // at the cache.
    const bool lookFirst = !prepareAtOnce && IsMainThread() && IconServicesImagesEnabled();
    QOImage* image = nullptr;
    for (double s : ScalesFor(scale)) {
        TAutoRef<PVImageDescriptor*> d(CreateImageDescriptor(size, s, darkBackground, isTemplate));
        if (!lookFirst || decoration->imageForImageDescriptor(d.get())->isPlaceholder())
            decoration->prepareImagesForImageDescriptors({d.get()});
        PVImage* picture = decoration->imageForImageDescriptor(d.get());
        GXImageRef bitmap = picture ? picture->GXImage() : nullptr;
        if (!bitmap) continue;
        if (!image) image = NewImageOfSide(size);
        AddBitmapRepresentation(image, bitmap, s);
    }
    return image;
}

double BaselineForImage(QOImage* image, QORect rect) {
    // Rectangles that give no bitmap: empty, negative, not finite, or too large to allocate.
    constexpr double kMaxSide = 32768, kMaxPixels = double(1u << 28);
    // Fractions are cut, so a side of 0.9 becomes 0 and is refused below. Each side may pass while
    // the area does not: 20000 × 20000 is 400 million pixels, over the limit of about 268 million.
    const double w = std::floor(rect.size.width), h = std::floor(rect.size.height);
    if (!image || !std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return 0;
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return 0;
    try {
        TRGXBitmapContext bitmap(size_t(w), size_t(h), kGXImageAlphaPremultipliedLast);
        {
            QOCurrentContextScope scope(bitmap.Context(), false);
            const QORect bounds{{0, 0}, {w, h}};
            // The scan below reads alpha, so every pixel the image does not cover has to start at
            // 0.
            GXContextClearRect(bitmap.Context(), bounds);
            image->drawInRect_fromRect_operation_fraction(bounds, {}, kQOCompositingOperationSourceOver, 1);
        }
        // Pending drawing must reach the memory before the bytes are read.
        GXContextFlush(bitmap.Context());
        const uint8_t* bits = bitmap.Bits();
        const size_t rowBytes = bitmap.BytesPerRow(), width = size_t(w), height = size_t(h);
        // Row 0 in memory is the top, so the scan goes upwards from the last row. In a bitmap 16
        // pixels high whose lowest solid pixel is in row 13, `below` 0 and 1 find nothing and 2 is
        // returned. Alpha is the fourth byte of a pixel and counts from 0xB1 (177) up, so soft
        // edges and faint shadows are passed over. An image without any such pixel gives 0, the
        // same as one that touches the bottom.
        for (size_t below = 0; below < height; ++below) {
            const uint8_t* row = bits + (height - 1 - below) * rowBytes;
            for (size_t x = 0; x < width; ++x)
                if (row[x * 4 + 3] >= 0xB1) return double(below);
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Image looks

namespace {

// Fills the rectangle of the current context with the colour in the compositing mode.
void FillRect(QORect rect, QOColor* color, QOCompositingOperation op) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !color) return;
    GXContextRef gx = ctx->GXContext();
    // The saved state keeps the blend mode and fill colour from leaking into the drawing that
    // follows.
    GXContextSaveGState(gx);
    GXContextSetBlendMode(gx, QOBlendModeForCompositingOperation(op));
    GXContextSetFillColorWithColor(gx, color->GXColor());
    GXContextFillRect(gx, rect);
    GXContextRestoreGState(gx);
}

// A drawing-handler image whose handler draws inside a transparency layer of its own, so that its
// compositing modes act on its own pixels only.
QOImage* LayeredImage(QOSize size, std::function<void(QORect)> draw) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [draw = std::move(draw)](QORect rect) {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx) return false;
        GXContextBeginTransparencyLayerWithRect(ctx->GXContext(), rect, nullptr);
        draw(rect);
        GXContextEndTransparencyLayer(ctx->GXContext());
        return true;
    });
}

} // namespace

QOImage* TintedImage(QOImage* image, QOColor* color, QOSize size) {
    if (!image) return nullptr;
    if (image->isSymbolImage()) {
        // The platform tints symbol images itself, and the result can be resized directly because
        // it is a new image, not the caller's.
        QOImage* tinted = image->imageWithTintColor(color);
        if (tinted && !IsZeroSize(size)) tinted->setSize(size);
        return tinted;
    }
    const QOSize drawn = IsZeroSize(size) ? image->size() : size;
    // No layer can be made for such a size, so the caller gets an untinted copy and not null.
    if (!IsDrawableSize(drawn)) return AutoreleasedCopy(image);
    TQORef<QOImage> source(image);
    TQORef<QOColor> tint(color);
    return LayeredImage(drawn, [source, tint](QORect rect) {
        source->drawInRect_fromRect_operation_fraction(rect, {}, kQOCompositingOperationSourceOver, 1);
        // Source-in keeps the colour only where the layer already has alpha, so the image must be
        // drawn first. A half-transparent pixel ends up as the colour at half strength.
        FillRect(rect, tint.get(), kQOCompositingOperationSourceIn);
    });
}

QOImage* DisabledImage(QOImage* image) {
    if (!image) return nullptr;
    const QOSize size = image->size();
    if (!IsDrawableSize(size)) return AutoreleasedCopy(image);
    TQORef<QOImage> source(image);
    return LayeredImage(size, [source](QORect rect) {
        // The order builds the look: a full rectangle of background colour, cut to the image's
        // shape by destination-in, then the image at half strength on top. An opaque pixel ends up
        // half image and half background, and still opaque. The colour is asked for inside the
        // handler, so it is the one current at drawing time.
        FillRect(rect, QOColor::controlBackgroundColor(), kQOCompositingOperationSourceOver);
        source->drawInRect_fromRect_operation_fraction(rect, {}, kQOCompositingOperationDestinationIn, 1);
        source->drawInRect_fromRect_operation_fraction(rect, {}, kQOCompositingOperationSourceOver, 0.5);
    });
}

void DrawDisabledIcon(QOImage* image, QORect dest, QORect src, bool respectFlipped, bool disabled) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!image || !ctx) return;
    ctx->saveGraphicsState();
    if (!disabled) {
        image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            dest, src, kQOCompositingOperationSourceOver, 1, respectFlipped, nullptr);
    } else {
        GXContextRef gx = ctx->GXContext();
        // The same three steps as in DisabledImage, but with white and drawn at once. The layer
        // keeps destination-in from erasing what the context already shows around the icon.
        GXContextBeginTransparencyLayerWithRect(gx, dest, nullptr);
        FillRect(dest, QOColor::whiteColor(), kQOCompositingOperationSourceOver);
        image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            dest, src, kQOCompositingOperationDestinationIn, 1, respectFlipped, nullptr);
        image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            dest, src, kQOCompositingOperationSourceOver, 0.5, respectFlipped, nullptr);
        GXContextEndTransparencyLayer(gx);
    }
    ctx->restoreGraphicsState();
}

void DrawRotatedImage(QOImage* image, QORect rect, double degrees) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!image || !ctx || !IsDrawableSize(rect.size) || !std::isfinite(degrees)) return;
    const QOSize own = image->size();
    if (!IsDrawableSize(own)) return;
    // Fit, keeping the aspect ratio, and centre.
    QOSize fitted;
    // The wider shape is bound by the width, the other by the height. A square image in a 100 × 50
    // rectangle has ratio 1 against 2, so it becomes 50 × 50 and is centred 25 points in.
    if (own.width / own.height > rect.size.width / rect.size.height)
        fitted = {rect.size.width, rect.size.width * own.height / own.width};
    else
        fitted = {rect.size.height * own.width / own.height, rect.size.height};
    fitted = {std::round(fitted.width), std::round(fitted.height)};
    // Rounding can remove a side: a 1000 × 1 image fitted into 16 × 16 would be 0.016 high, which
    // rounds to 0, and nothing is drawn.
    if (fitted.width <= 0 || fitted.height <= 0) return;
    const QORect box{{rect.origin.x + std::round((rect.size.width - fitted.width) / 2),
                      rect.origin.y + std::round((rect.size.height - fitted.height) / 2)},
                     fitted};
    const double a = std::fmod(degrees, 360.0);
    // Whole turns are drawn directly, without a transform or scaling.
    if (a == 0) {
        image->drawInRect_fromRect_operation_fraction(box, {}, kQOCompositingOperationSourceOver, 1);
        return;
    }
    const double radians = a * M_PI / 180.0;
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const double boundsWidth = fitted.width * c + fitted.height * s;
    const double boundsHeight = fitted.width * s + fitted.height * c;
    // The rotated box spans boundsWidth × boundsHeight, and k fits that into the rectangle. A 50 ×
    // 50 box at 45 degrees spans about 70.7, so in 100 × 50 k is about 0.71. It can also enlarge:
    // a 50 × 100 box turned by 90 degrees in 200 × 100 gets k = 2.
    const double k = std::min(rect.size.width / boundsWidth, rect.size.height / boundsHeight);
    GXContextRef gx = ctx->GXContext();
    ctx->saveGraphicsState();
    const double cx = box.origin.x + box.size.width / 2, cy = box.origin.y + box.size.height / 2;
    // Transforms act on the drawing in reverse order: the centre moves to the origin, the box is
    // scaled and rotated there, then moved back. Without the two translations it would swing
    // around the context's origin.
    GXContextTranslateCTM(gx, cx, cy);
    GXContextRotateCTM(gx, radians);
    GXContextScaleCTM(gx, k, k);
    GXContextTranslateCTM(gx, -cx, -cy);
    image->drawInRect_fromRect_operation_fraction(box, {}, kQOCompositingOperationSourceOver, 1);
    ctx->restoreGraphicsState();
}

std::vector<double> RandomAnglesForStackOfImages(size_t count, double minimum, double maximum) {
    std::vector<double> angles;
    angles.reserve(count);
    // With 5 and 15 the range is 10: a random 27 leaves 7 and gives 12, used as 12 at an odd index
    // and -12 at an even one. The maximum itself is not reached. The first angle stays 0 so that
    // the front image is upright.
    const double range = maximum - minimum;
    for (size_t i = 0; i < count; ++i) {
        if (i == 0) {
            angles.push_back(0);
            continue;
        }
        // An empty range would be a modulo by zero: the angle is then the minimum itself.
        const double magnitude =
            range != 0 && std::isfinite(range) ? std::fmod(double(NextRandom32()), range) + minimum : minimum;
        angles.push_back(i % 2 == 1 ? magnitude : -magnitude);
    }
    return angles;
}

QOImage* StackOfImages(const std::vector<QOImage*>& images, QOSize size, const std::vector<double>& angles,
                       QOImageInterpolation interpolation) {
    if (images.empty()) return nullptr;
    if (images.size() == 1) {
        // The caller's image keeps its size, since only the copy is resized. Angles and
        // interpolation play no part for a single image.
        QOImage* copy = AutoreleasedCopy(images.front());
        if (copy) copy->setSize(size);
        return copy;
    }
    struct Layer {
        TQORef<QOImage> image;
        double angle;
    };
    // The handler can run after the caller's vectors are gone, so it works from this list, which
    // retains the images and pairs each with its angle.
    std::vector<Layer> layers;
    for (size_t i = 0; i < std::min<size_t>(images.size(), 3); ++i)
        layers.push_back({TQORef<QOImage>(images[i]), i < angles.size() ? angles[i] : 0.0});
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [layers, interpolation](QORect rect) {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx) return false;
        GXContextRef gx = ctx->GXContext();
        ctx->saveGraphicsState();
        if (interpolation != kQOImageInterpolationDefault) ctx->setImageInterpolation(interpolation);
        const double cx = rect.origin.x + rect.size.width / 2, cy = rect.origin.y + rect.size.height / 2;
        // Runs from the last layer to the first, because later drawing covers earlier drawing and
        // the first image belongs on top.
        for (size_t i = layers.size(); i-- > 0;) {
            ctx->saveGraphicsState();
            // The front image is made smaller so that those behind it can show. In a 100-point
            // square, a square front image at angle 0 is 85 wide, while the outline of a rotated
            // one behind it spans 94.
            const double k = i == 0 ? 0.85 : 0.94;
            GXContextTranslateCTM(gx, cx, cy);
            GXContextScaleCTM(gx, k, k);
            GXContextTranslateCTM(gx, -cx, -cy);
            // Both sides must reach 128, so 200 × 100 gets no shadow. It is set inside the layer's
            // saved state, and the restore below removes it before the next layer.
            if (std::min(rect.size.width, rect.size.height) >= 128) {
                TAutoRef<QOShadow*> shadow((new QOShadow)->init());
                shadow->setShadowOffset({0, 2});
                shadow->setShadowBlurRadius(10);
                shadow->setShadowColor(QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 0.1));
                shadow->set();
            }
            DrawRotatedImage(layers[i].image.get(), rect, layers[i].angle);
            ctx->restoreGraphicsState();
        }
        ctx->restoreGraphicsState();
        return true;
    });
}
