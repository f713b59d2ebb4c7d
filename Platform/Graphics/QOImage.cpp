/*
 * Holds images as lists of representations, either bitmaps or drawing handlers, and draws the one
 * that best fits the device pixels needed. Drawing methods lead to one routine that sets blend
 * mode, alpha, interpolation and tint, then hands over to a helper that flips, clips and scales.
 * Rendering to a GX image and hit testing run that same routine with a bitmap context of their own
 * made current. Drawing needs a current context on the thread and does nothing without one. Named
 * images and symbols are cached for the process under locks; the first are shared, the second
 * handed out as copies.
 */
#include "Platform/Graphics/QOImage.h"

#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>

QO_DEFINE_CLASS(QOImageRep, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOBitmapImageRep, QOImageRep)
QO_END_CLASS

QO_DEFINE_CLASS(QODrawingHandlerImageRep, QOImageRep)
QO_END_CLASS

QO_DEFINE_CLASS(QOImageSymbolConfiguration, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOImage, QOObject)
QO_END_CLASS

uint64_t QOImage::NextSerial() {
    static std::atomic<uint64_t> sSerial{0};
    // The count starts at 1, as fetch_add returns the value before the addition. Relaxed order is
    // enough because callers get distinct numbers from the atomic step alone.
    return sSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

const char* const QOImageNameFolder = "rovan.image.folder";
const char* const QOImageNameFolderBurnable = "rovan.image.folderBurnable";
const char* const QOImageNameTrashEmpty = "rovan.image.trashEmpty";
const char* const QOImageNameTrashFull = "rovan.image.trashFull";
const char* const QOImageNameMultipleDocuments = "rovan.image.multipleDocuments";
const char* const QOImageNameComputer = "rovan.image.computer";
const char* const QOImageNameNetwork = "rovan.image.network";
const char* const QOImageNameCaution = "rovan.image.caution";

namespace {

// One tint per thread, like the current context, so a scope on one thread leaves drawing on
// another unchanged.
thread_local QOStrong<QOColor> tTemplateTint;

GXContextRef CurrentGX() {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    return ctx ? ctx->GXContext() : nullptr;
}

template <class T> T* Autoreleased(T* o) {
    if (o) o->autorelease();
    return o;
}

// The longer of the two transformed unit axes, the same measure as the context's deviceScale, so
// that a hint's matrix and a context give comparable scales.
double NormOf(const GXAffineTransform& t) {
    return std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
}

} // namespace

QOColor* QOCurrentTemplateTint() {
    return tTemplateTint.get();
}

// The old tint is taken in the initialiser, before the body overwrites the slot; that lets scopes
// nest. A null tint clears the slot for the scope.
QOTemplateTintScope::QOTemplateTintScope(QOColor* tint) : fPrevious(tTemplateTint) {
    tTemplateTint = tint;
}
QOTemplateTintScope::~QOTemplateTintScope() {
    tTemplateTint = fPrevious;
}

// ---------------------------------------------------------------------------------------------
// Representations.

double QOImageRep::scale() const {
    // Pixels per point across the width: 64 pixels over 32 points give 2. The result is 0 when the
    // width is empty or the representation has no pixels of its own.
    return (fSize.width > 0 && pixelsWide() > 0) ? pixelsWide() / fSize.width : 0;
}

bool QOImageRep::drawInRect(QORect) {
    return false;
}

QOObject* QOImageRep::copy() const {
    auto* r = new QOImageRep;
    r->fSize = fSize;
    return r;
}

QOBitmapImageRep* QOBitmapImageRep::initWithGXImage(GXImageRef image) {
    fImage = GXImageRetain(image);
    // One point per pixel to begin with; callers that know a denser bitmap set a smaller size
    // afterwards.
    fSize = {static_cast<double>(GXImageGetWidth(image)), static_cast<double>(GXImageGetHeight(image))};
    return this;
}

QOBitmapImageRep::~QOBitmapImageRep() {
    GXImageRelease(fImage);
}

QOBitmapImageRep* QOBitmapImageRep::imageRepWithBytes(const uint8_t* bytes, size_t length) {
    GXImageSourceRef source = GXImageSourceCreateWithData(bytes, length);
    GXImageRef image = GXImageSourceCreateImageAtIndex(source, 0);
    GXImageSourceRelease(source);
    if (!image) return nullptr;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    // The representation took its own reference, so the one from creating the image is given up
    // here.
    GXImageRelease(image);
    return Autoreleased(rep);
}

QOBitmapImageRep* QOBitmapImageRep::imageRepWithContentsOfFile(const char* path) {
    GXImageSourceRef source = GXImageSourceCreateWithPath(path);
    GXImageRef image = GXImageSourceCreateImageAtIndex(source, 0);
    GXImageSourceRelease(source);
    if (!image) return nullptr;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    GXImageRelease(image);
    return Autoreleased(rep);
}

size_t QOBitmapImageRep::pixelsWide() const {
    return GXImageGetWidth(fImage);
}
size_t QOBitmapImageRep::pixelsHigh() const {
    return GXImageGetHeight(fImage);
}

bool QOBitmapImageRep::drawInRect(QORect rect) {
    GXContextRef gx = CurrentGX();
    if (!gx || !fImage) return false;
    GXContextDrawImage(gx, rect, fImage);
    return true;
}

std::vector<uint8_t> QOBitmapImageRep::PNGRepresentation() const {
    std::vector<uint8_t> bytes;
    // A failed encoding drops whatever was written so far; an empty vector is the sign of failure,
    // which PNGData turns into null.
    if (GXImageCreatePNGData(fImage, &bytes) != 0) bytes.clear();
    return bytes;
}

QOData* QOBitmapImageRep::PNGData() const {
    const std::vector<uint8_t> bytes = PNGRepresentation();
    return bytes.empty() ? nullptr : QOData::dataWithBytes(bytes.data(), bytes.size());
}

// Overwrites the target's bitmap pointer without releasing it, so the target must be a fresh
// object that holds no bitmap yet.
void QOBitmapImageRep::copyInto(QOBitmapImageRep* other) const {
    other->fImage = GXImageRetain(fImage);
    other->fSize = fSize;
}

QOObject* QOBitmapImageRep::copy() const {
    // A copy of the receiving class, so that subclasses that do not override copy stay what
    // they are; the bitmap itself is immutable and shared.
    auto* other = static_cast<QOBitmapImageRep*>(qoClass()->createInstance());
    if (!other) other = new QOBitmapImageRep;
    copyInto(other);
    return other;
}

QODrawingHandlerImageRep* QODrawingHandlerImageRep::initWithSize_flipped_handler(QOSize size, bool flipped,
                                                                                 Handler handler) {
    fSize = size;
    fFlipped = flipped;
    fHandler = std::move(handler);
    return this;
}

bool QODrawingHandlerImageRep::drawInRect(QORect rect) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !fHandler || fSize.width <= 0 || fSize.height <= 0) return false;
    GXContextRef gx = ctx->GXContext();
    GXContextSaveGState(gx);
    // Maps the handler's own size onto the rectangle. For a 16 by 16 handler drawn into a 32 by 32
    // rectangle at (10, 20), the scale is 2 and the handler's point (16, 16) lands on (42, 52).
    // The size check above keeps the division below from dividing by zero.
    GXContextTranslateCTM(gx, rect.origin.x, rect.origin.y);
    GXContextScaleCTM(gx, rect.size.width / fSize.width, rect.size.height / fSize.height);
    // The handler draws in the representation's own space: y up, or y down when flipped.
    bool drew;
    if (fFlipped) {
        // Turns y into height minus y: with a height of 16, the handler's y of 0 lands at 16 and
        // its 16 at 0.
        GXContextTranslateCTM(gx, 0, fSize.height);
        GXContextScaleCTM(gx, 1, -1);
    }
    {
        // Its own block, because the scope saves and restores state on the same GX stack as the
        // calls around it. It has to end before the outer restore, or the two would pop each
        // other's entries.
        QOCurrentContextScope scope(gx, fFlipped);
        drew = fHandler({{0, 0}, fSize});
    }
    GXContextRestoreGState(gx);
    return drew;
}

QOObject* QODrawingHandlerImageRep::copy() const {
    return (new QODrawingHandlerImageRep)->initWithSize_flipped_handler(fSize, fFlipped, fHandler);
}

// ---------------------------------------------------------------------------------------------
// Symbol configurations.

QOImageSymbolConfiguration*
QOImageSymbolConfiguration::configurationWithPointSize_weight_scale(double pointSize, int32_t weight,
                                                                    QOImageSymbolScale scale) {
    auto* c = new QOImageSymbolConfiguration;
    // A size or weight of 0 or less falls back to the system size (13) and the regular weight, so
    // later arithmetic sees positive values.
    c->fPointSize = pointSize > 0 ? pointSize : QOFont::systemFontSize();
    c->fWeight = weight > 0 ? weight : kQOFontWeightRegular;
    c->fScale = scale;
    return Autoreleased(c);
}

QOImageSymbolConfiguration*
QOImageSymbolConfiguration::configurationWithTextStyle_scale(const char* style, QOImageSymbolScale scale) {
    // A style without a positive standard size gets the system font size.
    const double size = QOFont::standardSizeForTextStyle(style);
    return configurationWithPointSize_weight_scale(size > 0 ? size : QOFont::systemFontSize(),
                                                   kQOFontWeightRegular, scale);
}

QOImageSymbolConfiguration* QOImageSymbolConfiguration::configurationWithScale(QOImageSymbolScale scale) {
    return configurationWithPointSize_weight_scale(QOFont::systemFontSize(), kQOFontWeightRegular, scale);
}

// Side in points of the square a symbol fills, rounded up to a whole number. At 13 points, small
// gives 13, the middle scale 15.6 and so 16, large 19.5 and so 20.
double QOImageSymbolConfiguration::symbolSide() const {
    const double factor = fScale == kQOImageSymbolScaleSmall   ? 1.0
                          : fScale == kQOImageSymbolScaleLarge ? 1.5
                                                               : 1.2;
    return std::ceil(fPointSize * factor);
}

// ---------------------------------------------------------------------------------------------
// Images.

QOImage* QOImage::initWithSize(QOSize size) {
    fSize = size;
    fSizeSet = true;
    return this;
}

QOImage* QOImage::initWithGXImage_size(GXImageRef image, QOSize size) {
    // A null image still gives a usable object: it has the asked size but no representation, so
    // isValid is false and drawing does nothing.
    if (image) {
        auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
        // Both sides must be positive to count. With a size such as 32 by 0 the bitmap keeps one
        // point per pixel, and the image takes that size too.
        if (size.width > 0 && size.height > 0) rep->setSize(size);
        fReps.emplace_back(rep);
        // The list now holds the representation, which is why it can still be read on the next
        // line.
        rep->release();
        fSize = rep->size();
    } else {
        fSize = size;
    }
    fSizeSet = true;
    return this;
}

QOImage* QOImage::initWithContentsOfFile(const char* path) {
    QOBitmapImageRep* rep = path ? QOBitmapImageRep::imageRepWithContentsOfFile(path) : nullptr;
    // A failed initialiser releases the receiver and returns null, so callers must go on with the
    // returned pointer and not the one they started from.
    if (!rep) {
        release();
        return nullptr;
    }
    const std::string p(path);
    const size_t dot = p.find_last_of('.');
    const std::string stem = p.substr(0, dot == std::string::npos ? p.size() : dot);
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        rep->setSize({rep->pixelsWide() / 2.0, rep->pixelsHigh() / 2.0});
    // This representation came autoreleased, so no release follows, unlike in
    // initWithGXImage_size.
    fReps.emplace_back(rep);
    fSize = rep->size();
    fSizeSet = true;
    return this;
}

QOImage* QOImage::initWithBytes(const uint8_t* bytes, size_t length) {
    QOBitmapImageRep* rep = QOBitmapImageRep::imageRepWithBytes(bytes, length);
    if (!rep) {
        release();
        return nullptr;
    }
    fReps.emplace_back(rep);
    fSize = rep->size();
    fSizeSet = true;
    return this;
}

QOImage* QOImage::initWithData(const QOData* data) {
    if (!data) {
        release();
        return nullptr;
    }
    return initWithBytes(data->bytes(), data->length());
}

QOImage* QOImage::imageWithSize_flipped_drawingHandler(QOSize size, bool flipped,
                                                       QODrawingHandlerImageRep::Handler h) {
    auto* image = (new QOImage)->initWithSize(size);
    auto* rep = (new QODrawingHandlerImageRep)->initWithSize_flipped_handler(size, flipped, std::move(h));
    image->fReps.emplace_back(rep);
    rep->release();
    return Autoreleased(image);
}

namespace {

// Guards the map below; each access to the map, including iterators into it, happens with this
// lock held.
std::mutex gNamedLock;
std::map<std::string, QOStrong<QOImage>>& NamedImages() {
    // Allocated once and never deleted, so the images are not torn down among other static objects
    // at exit.
    static auto* sImages = new std::map<std::string, QOStrong<QOImage>>;
    return *sImages;
}

} // namespace

QOImage* QOImage::imageWithPVIcon_size_template(PVIcon* icon, QOSize size, bool templ) {
    if (!icon) return nullptr;
    // The handler outlives this call and callers release their icon right after it, so the handler
    // captures a strong reference.
    QOStrong<PVIcon> held(icon);
    QOImage* image = QOImage::imageWithSize_flipped_drawingHandler(size, false, [held, templ](QORect r) {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (!ctx) return false;
        // At least one pixel per point: in a context shrunk to 0.5 the icon is still asked for at
        // scale 1, and drawing reduces it.
        const double scale = std::max(1.0, ctx->deviceScale());
        PVImageDescriptor* d = PVImageDescriptor::descriptorWithSize_scale(r.size, scale);
        d->setTemplate(templ);
        // Read on each draw and not when the image is made, so one cached image follows a change
        // between light and dark.
        d->setAppearance(QOCurrentDrawingAppearance() == kQOAppearanceDark ? kPVImageAppearanceDark
                                                                           : kPVImageAppearanceLight);
        PVImage* pv = held->preparedImageForImageDescriptor(d);
        if (!pv || !pv->GXImage()) return false;
        GXContextDrawImage(ctx->GXContext(), r, pv->GXImage());
        return true;
    });
    // The descriptor's flag concerns the icon's pixels; this one makes the image's own drawing
    // recolour them with a tint.
    image->setTemplate(templ);
    return image;
}

namespace {

OSType TypeCodeForStandardName(const std::string& name) {
    if (name == QOImageNameFolder) return 'fldr';
    if (name == QOImageNameFolderBurnable) return 'burn';
    if (name == QOImageNameTrashEmpty) return 'trsh';
    if (name == QOImageNameTrashFull) return 'ftrh';
    if (name == QOImageNameMultipleDocuments) return 'mitm';
    if (name == QOImageNameComputer) return 'root';
    if (name == QOImageNameNetwork) return 'netw';
    if (name == QOImageNameCaution) return 'ques';
    return 0;
}

} // namespace

// The map is searched first, so an image registered under a standard name takes the place of the
// built-in icon. The icon is built with the lock released. Two threads may therefore both build
// one; emplace keeps the first and both return that. The result is the shared object itself, so a
// change to it shows wherever the name is used.
QOImage* QOImage::imageNamed(const char* name) {
    if (!name) return nullptr;
    {
        std::lock_guard<std::mutex> lock(gNamedLock);
        auto it = NamedImages().find(name);
        if (it != NamedImages().end()) return it->second.get();
    }
    const OSType code = TypeCodeForStandardName(name);
    if (!code) return nullptr;
    PVIcon* icon = (new PVIcon)->initWithTypeCode(code);
    QOImage* image = imageWithPVIcon_size_template(icon, {32, 32}, false);
    icon->release();
    std::lock_guard<std::mutex> lock(gNamedLock);
    auto [it, inserted] = NamedImages().emplace(name, QOStrong<QOImage>(image));
    return it->second.get();
}

// Registering null removes the entry. For a standard name the next lookup then builds the built-in
// icon again.
void QOImage::setImage_forName(QOImage* image, const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> lock(gNamedLock);
    if (image)
        NamedImages()[name] = image;
    else
        NamedImages().erase(name);
}

QOImage* QOImage::imageWithSymbolName(const char* name) {
    if (!name) return nullptr;
    // One theme lookup and one icon per name for the process; null entries remember misses.
    static std::mutex sLock;
    // The transparent comparison lets the search below take a string view without building a
    // string for each lookup.
    static auto* sSymbols = new std::map<std::string, QOStrong<QOImage>, std::less<>>;
    QOStrong<QOImage> cached;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (auto it = sSymbols->find(std::string_view(name)); it != sSymbols->end()) {
            // The name is known and has no icon: answer at once, without asking the theme again.
            if (!it->second) return nullptr;
            cached = it->second;
        }
    }
    if (!cached) {
        // Looked up by its files' paths: a symbol does not wait for the whole theme to be read.
        const std::vector<std::string> names = PVThemeIconNamesForSymbol(name);
        QOImage* made = nullptr;
        if (!names.empty() && PVIconTheme::LookupShared(names, 16)) {
            PVIcon* icon = (new PVIcon)->initWithSymbolName(name);
            made = imageWithPVIcon_size_template(icon, {16, 16}, true);
            icon->release();
            // Written without the image's lock, which is fine only because no other thread can
            // reach the image until it is stored in the map below.
            made->fSymbolName = name;
        }
        std::lock_guard<std::mutex> lock(sLock);
        // A racing thread may have stored one first: keep the first.
        auto [it, inserted] = sSymbols->emplace(name, QOStrong<QOImage>(made));
        if (!it->second) return nullptr;
        cached = it->second;
    }
    // Each caller gets a copy, so setting a size or a description on it leaves the cached image
    // alone. The copies still share the representations.
    return Autoreleased(static_cast<QOImage*>(cached->copy()));
}

QOImage* QOImage::imageWithTintColor(QOColor* color) const {
    auto* image = static_cast<QOImage*>(copy());
    if (color) {
        image->fTintColor = color;
        // The fixed colour replaces template behaviour. Drawing then takes this colour before a
        // hint's or the thread's tint, and fades the image when disabled.
        image->fTemplate = false;
    }
    return Autoreleased(image);
}

QOColor* QOImage::tintColor() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fTintColor.get();
}

QOString* QOImage::accessibilityDescription() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fAccessibilityDescription.get();
}

void QOImage::setAccessibilityDescription(QOString* description) {
    std::lock_guard<std::mutex> lock(fLock);
    fAccessibilityDescription = description;
}

// The configuration acts through its side length alone: the copy becomes a square of that many
// points, and its representations stay as they are. Null gives a plain copy.
QOImage* QOImage::imageWithSymbolConfiguration(QOImageSymbolConfiguration* configuration) const {
    auto* image = static_cast<QOImage*>(copy());
    if (configuration) {
        const double side = configuration->symbolSide();
        image->setSize({side, side});
    }
    return Autoreleased(image);
}

// An explicitly set size wins, even an empty one. Otherwise the first representation decides, so
// the order of adding matters.
QOSize QOImage::size() const {
    std::lock_guard<std::mutex> lock(fLock);
    if (fSizeSet || fReps.empty()) return fSize;
    return fReps.front()->size();
}

void QOImage::setSize(QOSize size) {
    std::lock_guard<std::mutex> lock(fLock);
    fSize = size;
    fSizeSet = true;
}

// Returns a copy of strong references, so callers can walk the list without the lock while another
// thread adds or removes entries.
std::vector<QOStrong<QOImageRep>> QOImage::representations() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fReps;
}

void QOImage::addRepresentation(QOImageRep* rep) {
    if (!rep) return;
    std::lock_guard<std::mutex> lock(fLock);
    fReps.emplace_back(rep);
}

// The lock is taken for each item, since addRepresentation locks by itself; holding it here as
// well would deadlock on a plain mutex.
void QOImage::addRepresentations(const std::vector<QOImageRep*>& reps) {
    for (QOImageRep* r : reps)
        addRepresentation(r);
}

void QOImage::removeRepresentation(QOImageRep* rep) {
    std::lock_guard<std::mutex> lock(fLock);
    fReps.erase(std::remove_if(fReps.begin(), fReps.end(),
                               [&](const QOStrong<QOImageRep>& r) { return r.get() == rep; }),
                fReps.end());
}

bool QOImage::isValid() const {
    std::lock_guard<std::mutex> lock(fLock);
    return !fReps.empty();
}

QOImageRep* QOImage::bestRepresentationForScale(double scale) const {
    // Written as a negated comparison so that NaN is replaced by 1 along with zero and negative
    // values.
    if (!(scale > 0)) scale = 1;
    GXAffineTransform t = GXAffineTransformMakeScale(scale, scale);
    QOImageHints hints;
    hints.ctm = &t;
    return bestRepresentationForRect_context_hints({{0, 0}, size()}, nullptr, &hints);
}

// Takes the scale from the hint's matrix, else from the given context, else from the current one,
// else 1. The pointer returned is not retained for the caller, who must hold it if the image may
// change meanwhile.
QOImageRep* QOImage::bestRepresentationForRect_context_hints(QORect rect, QOGraphicsContext* context,
                                                             const QOImageHints* hints) const {
    std::vector<QOStrong<QOImageRep>> reps = representations();
    if (reps.empty()) return nullptr;
    double scale = 1;
    if (hints && hints->ctm)
        scale = NormOf(*hints->ctm);
    else if (context || (context = QOGraphicsContext::currentContext()))
        scale = context->deviceScale();
    // Half a pixel of slack, so that rounding does not push the choice to a larger bitmap. For 16
    // points at scale 2 the need is 31.5 pixels; of bitmaps 16, 32 and 64 pixels wide, the 32 is
    // chosen.
    const double needW = std::fabs(rect.size.width) * scale - 0.5,
                 needH = std::fabs(rect.size.height) * scale - 0.5;
    QOImageRep *enough = nullptr, *densest = nullptr, *handler = nullptr;
    for (const auto& r : reps) {
        // No pixel count means a representation that draws at whatever size is asked. The first
        // such one is kept as a fallback.
        if (r->pixelsWide() == 0) {
            if (!handler) handler = r.get();
            continue;
        }
        if (!densest || r->pixelsWide() > densest->pixelsWide()) densest = r.get();
        if (r->pixelsWide() >= needW && r->pixelsHigh() >= needH &&
            (!enough || r->pixelsWide() < enough->pixelsWide()))
            enough = r.get();
    }
    // The smallest bitmap with enough pixels comes first, then a handler, which stays sharp at any
    // size; only then is the densest bitmap enlarged.
    if (enough) return enough;
    if (handler) return handler;
    return densest;
}

// Needs a current context and a representation;
// drawInRect_fromRect_operation_fraction_respectFlipped_hints checks both before calling.
void QOImage::drawRep(QOImageRep* rep, QORect rect, QORect from, bool flipCorrection) const {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    GXContextRef gx = ctx->GXContext();
    GXContextSaveGState(gx);
    if (flipCorrection) {
        // Mirrors about the rectangle's middle: with y from 10 to 30, 10 maps to 30 and 30 to 10.
        // The rectangle still covers the same place, so the code below can use it unchanged.
        GXContextTranslateCTM(gx, 0, QORectGetMinY(rect) + QORectGetMaxY(rect));
        GXContextScaleCTM(gx, 1, -1);
    }
    {
        // After the correction the space is y up: say so to what the representation draws.
        QOCurrentContextScope scope(gx, ctx->isFlipped() && !flipCorrection);
        const QOSize s = size();
        from = QORectStandardize(from);
        if (!QORectIsEmpty(from) && !(from == QORect{{0, 0}, s}) && s.width > 0 && s.height > 0) {
            GXContextClipToRect(gx, rect);
            // A representation can only draw itself whole, so it is scaled until the source part
            // fills the rectangle, and the clip cuts off the rest. For a 100 by 50 image, the part
            // at (50, 0) of 50 by 50 and a target of 100 by 100 at the origin, both factors are 2
            // and the whole image goes to x -100, 200 by 100.
            const double sx = rect.size.width / from.size.width, sy = rect.size.height / from.size.height;
            rep->drawInRect({{rect.origin.x - from.origin.x * sx, rect.origin.y - from.origin.y * sy},
                             {s.width * sx, s.height * sy}});
        } else {
            rep->drawInRect(rect);
        }
    }
    GXContextRestoreGState(gx);
}

void QOImage::drawInRect(QORect rect) {
    drawInRect_fromRect_operation_fraction_respectFlipped_hints(
        rect, QOZeroRect, kQOCompositingOperationSourceOver, 1, false, nullptr);
}

void QOImage::drawInRect_fromRect_operation_fraction(QORect rect, QORect from, QOCompositingOperation op,
                                                     double fraction) {
    drawInRect_fromRect_operation_fraction_respectFlipped_hints(rect, from, op, fraction, false, nullptr);
}

void QOImage::drawAtPoint_fromRect_operation_fraction(QOPoint point, QORect from, QOCompositingOperation op,
                                                      double fraction) {
    // Drawn at the size of the source part, so at no enlargement; an empty source rectangle stands
    // for the whole image.
    const QOSize s = QORectIsEmpty(from) ? size() : QORectStandardize(from).size;
    drawInRect_fromRect_operation_fraction_respectFlipped_hints({point, s}, from, op, fraction, false,
                                                                nullptr);
}

void QOImage::drawInRect_fromRect_operation_fraction_respectFlipped_hints(QORect rect, QORect from,
                                                                          QOCompositingOperation op,
                                                                          double fraction,
                                                                          bool respectFlipped,
                                                                          const QOImageHints* hints) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext()) return;
    rect = QORectStandardize(rect);
    if (QORectIsEmpty(rect)) return;
    QOImageRep* rep = bestRepresentationForRect_context_hints(rect, ctx, hints);
    if (!rep) return;
    // Keeps the representation alive while it draws, even if the image's list changes in the
    // meantime.
    QOStrong<QOImageRep> keep(rep);
    GXContextRef gx = ctx->GXContext();
    const bool flipCorrection = respectFlipped && ctx->isFlipped();
    const bool disabled = hints && hints->disabled;
    // A disabled template is shown by its tint colour further down, so halving its alpha here
    // would fade it twice.
    if (disabled && !fTemplate) fraction *= 0.5;
    GXContextSaveGState(gx);
    GXContextSetBlendMode(gx, QOBlendModeForCompositingOperation(op));
    // Multiplies the alpha already in force: a context at 0.5 and a fraction of 0.5 give 0.25.
    GXContextSetAlpha(gx, gx->state().alpha * std::clamp(fraction, 0.0, 1.0));
    if (hints && hints->interpolation != kQOImageInterpolationDefault)
        GXContextSetInterpolationQuality(gx, static_cast<GXInterpolationQuality>(hints->interpolation));
    // A tinted image keeps its colour whatever the tint in force (disabled, it fades as a
    // plain image does).
    QOStrong<QOColor> fixedTint = tintColor();
    if (fTemplate || fixedTint) {
        // Order of choice: the image's own colour, the disabled colour, the hint's tint, the
        // thread's tint, then the label colour.
        QOColor* tint = fixedTint                        ? fixedTint.get()
                        : disabled                       ? QOColor::disabledControlTextColor()
                        : (hints && hints->templateTint) ? hints->templateTint
                        : QOCurrentTemplateTint()        ? QOCurrentTemplateTint()
                                                         : QOColor::labelColor();
        const QOColor::Components c = tint->components();
        // The layer separates the image from what is already on the context. Source-in then keeps
        // the image's coverage and replaces its colour; without the layer, the fill would also
        // recolour the backdrop inside the rectangle.
        GXContextBeginTransparencyLayer(gx, nullptr);
        drawRep(rep, rect, from, flipCorrection);
        GXContextSetBlendMode(gx, kGXBlendModeSourceIn);
        GXContextSetRGBFillColor(gx, c[0], c[1], c[2], c[3]);
        GXContextFillRect(gx, rect);
        GXContextEndTransparencyLayer(gx);
    } else if (op != kQOCompositingOperationSourceOver) {
        // Under another operation the image acts over its whole rectangle, as a bitmap does,
        // whatever its representation draws (a drawing handler draws only its shapes).
        GXContextBeginTransparencyLayerWithRect(gx, rect, nullptr);
        drawRep(rep, rect, from, flipCorrection);
        GXContextEndTransparencyLayer(gx);
    } else {
        drawRep(rep, rect, from, flipCorrection);
    }
    GXContextRestoreGState(gx);
}

GXImageRef QOImage::GXImageForProposedRect_context_hints(QORect* proposedRect, QOGraphicsContext* context,
                                                         const QOImageHints* hints) const {
    const QOSize s = size();
    QORect rect = proposedRect ? QORectStandardize(*proposedRect) : QORect{};
    // A null or empty proposal means the whole image. The rectangle really used is written back
    // below, even when no image results.
    if (QORectIsEmpty(rect)) rect = {{0, 0}, s};
    if (proposedRect) *proposedRect = rect;
    if (QORectIsEmpty(rect)) return nullptr;
    double scale = 1;
    if (hints && hints->ctm)
        scale = NormOf(*hints->ctm);
    else if (context)
        scale = context->deviceScale();
    if (!(scale > 0)) scale = 1;
    // The small deduction absorbs rounding noise: 100 points at scale 1.1 come out slightly above
    // 110 in floating point and would otherwise round up to 111 pixels.
    const size_t pw = static_cast<size_t>(std::ceil(rect.size.width * scale - 1e-6));
    const size_t ph = static_cast<size_t>(std::ceil(rect.size.height * scale - 1e-6));
    GXAffineTransform t = GXAffineTransformMakeScale(scale, scale);
    // A copy of the hints, so the caller's stay untouched. Its matrix is replaced by the plain
    // scale, to match the bitmap made below.
    QOImageHints h = hints ? *hints : QOImageHints{};
    h.ctm = &t;
    QOImageRep* rep = bestRepresentationForRect_context_hints(rect, nullptr, &h);
    if (!rep) return nullptr;
    // A bitmap with exactly the pixel size needed is handed back itself, which spares a redraw.
    if (auto* bitmap =
            rep->isKindOfClass(QOBitmapImageRep::Class()) ? static_cast<QOBitmapImageRep*>(rep) : nullptr;
        bitmap && bitmap->pixelsWide() == pw && bitmap->pixelsHigh() == ph)
        return Autoreleased(GXImageRetain(bitmap->GXImage()));
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, pw, ph, 0, scale);
    if (!gx) return nullptr;
    {
        QOCurrentContextScope scope(gx, false);
        // Templates come out black unless the hints or a colour of their own say otherwise,
        // instead of taking on a tint that happens to be set on the thread.
        QOTemplateTintScope tint(QOColor::blackColor());
        const_cast<QOImage*>(this)->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            {{0, 0}, rect.size}, QOZeroRect, kQOCompositingOperationSourceOver, 1, false, &h);
    }
    GXImageRef image = GXBitmapContextCreateImage(gx);
    GXContextRelease(gx);
    return Autoreleased(image);
}

bool QOImage::hitTestRect_withImageDestinationRect_context_hints_flipped(QORect testRect, QORect destRect,
                                                                         QOGraphicsContext* context,
                                                                         const QOImageHints* hints,
                                                                         bool flipped) const {
    const QORect area = QOIntersectionRect(QORectStandardize(testRect), QORectStandardize(destRect));
    if (QORectIsEmpty(area)) return false;
    // Render the part of the image under the test rectangle, at most 256 pixels a side.
    const double scale = std::min(1.0, 256 / std::max(area.size.width, area.size.height));
    const size_t w = std::max<size_t>(1, static_cast<size_t>(std::ceil(area.size.width * scale)));
    const size_t h = std::max<size_t>(1, static_cast<size_t>(std::ceil(area.size.height * scale)));
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, w, h, 0, scale);
    if (!gx) return false;
    (void)context;
    if (flipped) {
        GXContextTranslateCTM(gx, 0, area.size.height);
        GXContextScaleCTM(gx, 1, -1);
    }
    // Moves the area's corner to the bitmap's origin. The image is still drawn into its full
    // destination, and only the part under the test rectangle lands on pixels.
    GXContextTranslateCTM(gx, -area.origin.x, -area.origin.y);
    {
        QOCurrentContextScope scope(gx, flipped);
        QOImageHints hh = hints ? *hints : QOImageHints{};
        // The disabled look halves the alpha, which could round a very faint pixel down to
        // nothing; a hit should not depend on it.
        hh.disabled = false;
        const_cast<QOImage*>(this)->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            destRect, QOZeroRect, kQOCompositingOperationSourceOver, 1, true, &hh);
    }
    // Pending drawing has to reach memory before the bytes are read directly.
    GXContextFlush(gx);
    const auto* bytes = static_cast<const uint8_t*>(GXBitmapContextGetData(gx));
    bool hit = false;
    // Looks at the last byte of each four-byte pixel, taken as its coverage, and stops at the
    // first one that is not 0. Rows are read as following each other without padding.
    for (size_t i = 3; i < w * h * 4 && !hit; i += 4)
        hit = bytes[i] != 0;
    GXContextRelease(gx);
    return hit;
}

double QOImage::recommendedLayerContentsScale(double scale) const {
    if (!(scale > 0)) scale = 1;
    QOImageRep* rep = bestRepresentationForScale(scale);
    if (!rep) return scale;
    const QOSize s = size();
    // A handler has no density of its own, so the asked scale stands. For a bitmap its real
    // density is returned: a 32-point image asked at 1.5 that picks 64 pixels gives 2.
    if (rep->pixelsWide() == 0 || s.width <= 0) return scale;
    return rep->pixelsWide() / s.width;
}

GXImageRef QOImage::layerContentsForContentsScale(double scale) const {
    GXAffineTransform t = GXAffineTransformMakeScale(scale, scale);
    QOImageHints hints;
    // Points at a local matrix, which is valid because the hints are used only during the call
    // below.
    hints.ctm = &t;
    return GXImageForProposedRect_context_hints(nullptr, nullptr, &hints);
}

QOObject* QOImage::copy() const {
    auto* image = new QOImage;
    // Only the source is locked; the new image is not yet visible to anyone else. The list is
    // copied but the representations are shared, so resizing one of them shows in both images. The
    // caller owns the returned reference.
    std::lock_guard<std::mutex> lock(fLock);
    image->fReps = fReps;
    image->fSize = fSize;
    image->fSizeSet = fSizeSet;
    image->fTemplate = fTemplate;
    image->fSymbolName = fSymbolName;
    image->fTintColor = fTintColor;
    image->fAccessibilityDescription = fAccessibilityDescription;
    return image;
}
