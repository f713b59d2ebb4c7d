/*
 * Hands out counted icon handles, draws them, and packs sets of bitmaps into a byte format that it
 * can read back. Handles asked for by codes come from one locked store, filled on first request.
 * Handles made from bitmaps take a longer path: CreateIconRefFromGXImage wraps the bitmaps in a
 * PVIconFamily, data() encodes them as PNG records, and PVIconBinding decodes the records into a
 * handle with an optional selected variant. Counts are mostly kept by hand: code that creates an
 * object drops its own reference once another object holds it.
 */
#include "Platform/Graphics/IconRef.h"

#include "Platform/Graphics/QOImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <mutex>

QO_DEFINE_CLASS(OpaqueIconRef, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(PVIconFamily, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(PVIconBinding, QOObject)
QO_END_CLASS

OpaqueIconRef* OpaqueIconRef::initWithIcon(PVIcon* icon, bool isTemplate) {
    fIcon = icon ? static_cast<PVIcon*>(icon->retain()) : nullptr;
    fTemplate = isTemplate;
    return this;
}

OpaqueIconRef::~OpaqueIconRef() {
    if (fIcon) fIcon->release();
    IconRefRelease(fSelected);
    IconRefRelease(fSidebar);
}

void OpaqueIconRef::setSelectedVariant(IconRef v) {
    // Acquiring before releasing matters when the same variant is set again: the other order could
    // free it before it is stored.
    IconRefAcquire(v);
    IconRefRelease(fSelected);
    fSelected = v;
}

void OpaqueIconRef::setSidebarVariant(IconRef v) {
    IconRefAcquire(v);
    IconRefRelease(fSidebar);
    fSidebar = v;
}

IconRef IconRefAcquire(IconRef icon) {
    if (icon) icon->retain();
    return icon;
}

void IconRefRelease(IconRef icon) {
    if (icon) icon->release();
}

// The volume takes no part in the lookup. The creator is part of the key, so one type under two
// creators gives two distinct references.
IconRef IconRefCopyForCodes(int16_t, OSType creator, OSType type) {
    if (creator == 0 && type == 0) return nullptr;
    // Types without a theme icon name are refused before the store is touched, with 'mitm' as the
    // one exception.
    if (PVThemeIconNamesForTypeCode(type).empty() && type != 'mitm') return nullptr;
    static std::mutex sLock;
    static auto& sStore = *new std::map<std::pair<OSType, OSType>, IconRef>; // kept for the process
    // Held until the new entry is stored, so two threads asking for the same codes cannot each
    // create a reference and break identity.
    std::lock_guard<std::mutex> lock(sLock);
    auto it = sStore.find({creator, type});
    if (it != sStore.end()) return IconRefAcquire(it->second);
    PVIcon* icon = (new PVIcon)->initWithTypeCode(type);
    IconRef ref = (new OpaqueIconRef)->initWithIcon(icon, false);
    // The sidebar variant: the one-colour symbol of the type, as a template.
    if (!icon->symbolName().empty()) {
        PVIcon* symbol = (new PVIcon)->initWithSymbolName(icon->symbolName().c_str());
        IconRef sidebar = (new OpaqueIconRef)->initWithIcon(symbol, true);
        ref->setSidebarVariant(sidebar);
        // The setter took its own reference, so the one from creation is dropped here.
        IconRefRelease(sidebar);
        symbol->release();
    }
    icon->release();
    sStore.emplace(std::make_pair(creator, type), ref); // the store's reference
    return IconRefAcquire(ref);
}

IconRef IconRefCopyVariant(IconRef icon, OSType variant, int16_t* outTransform) {
    // Written before the null check, so the caller's variable has a value even when no icon is
    // returned.
    if (outTransform) *outTransform = kIconRefTransformNone;
    if (!icon) return nullptr;
    IconRef v = variant == kIconRefSelectedVariant  ? icon->selectedVariant()
                : variant == kIconRefSidebarVariant ? icon->sidebarVariant()
                                                    : nullptr;
    return IconRefAcquire(v ? v : icon);
}

bool IconRefIsTemplate(IconRef icon) {
    return icon && icon->isTemplate();
}

int32_t IconRefPlotInContext(GXContextRef ctx, GXRect rect, int16_t alignment, int16_t transform, uint32_t,
                             IconRef icon) {
    if (!icon || !icon->icon()) return kIconRefErrorNoIcon;
    if (!ctx) return kGXErrorInvalidArgument;
    rect = QORectStandardize(rect);
    const double side = std::min(rect.size.width, rect.size.height);
    // An empty rectangle leaves nothing to draw and counts as success.
    if (side <= 0) return kGXErrorNone;
    GXRect square{rect.origin, {side, side}};
    // Two two-bit fields: bits 2 and 3 place the square horizontally, bits 0 and 1 vertically.
    // Neither branch tests for the centre value, so "none" centres as well. In a 100 × 40
    // rectangle at x = 0 the side is 40, and x becomes 60 for right, 0 for left and 50 - 20 = 30
    // otherwise.
    const int16_t horizontal = alignment & 0x0C, vertical = alignment & 0x03;
    if (horizontal == kIconRefAlignRight)
        square.origin.x = QORectGetMaxX(rect) - side;
    else if (horizontal != kIconRefAlignLeft)
        square.origin.x = QORectGetMidX(rect) - side / 2;
    if (vertical == kIconRefAlignTop)
        square.origin.y = QORectGetMaxY(rect) - side; // y up: the top is the larger y
    else if (vertical != kIconRefAlignBottom)
        square.origin.y = QORectGetMidY(rect) - side / 2;
    // Converting a unit square shows how many device pixels one user-space unit covers. The larger
    // axis wins and the scale never drops below 1: a result of 2 × 2 asks for the picture at scale
    // 2, one of 0.5 × 0.5 at scale 1.
    const GXRect device = GXContextConvertRectToDeviceSpace(ctx, {{0, 0}, {1, 1}});
    const double scale = std::max(1.0, std::max(device.size.width, device.size.height));
    PVImageDescriptor* d = (new PVImageDescriptor)->initWithSize_scale({side, side}, scale);
    d->setTemplate(icon->isTemplate());
    d->setSelected((transform & kIconRefTransformSelected) != 0);
    PVImage* image = icon->icon()->preparedImageForImageDescriptor(d);
    d->release();
    if (!image || !image->GXImage()) return kIconRefErrorNoIcon;
    // The low four bits are a number, not flags: open is 3, which contains the bits of both
    // disabled (1) and offline (2), so states are compared for equality. The selected bit lies
    // outside them and combines freely, as in 0x4001.
    const int16_t state = transform & 0x0F;
    GXContextSaveGState(ctx);
    if (state == kIconRefTransformDisabled || state == kIconRefTransformOffline)
        GXContextSetAlpha(ctx, ctx->state().alpha * 0.5);
    GXContextDrawImage(ctx, square, image->GXImage());
    GXContextRestoreGState(ctx);
    return kGXErrorNone;
}

QOImage* QOImageWithIconRef(IconRef icon) {
    if (!icon || !icon->icon()) return nullptr;
    return QOImage::imageWithPVIcon_size_template(icon->icon(), {32, 32}, icon->isTemplate());
}

// ---------------------------------------------------------------------------------------------
// Icon families and their data: "RVIF", a count, then per picture its family type, its scale
// (× 100), its length and its PNG bytes (all 32-bit big-endian).

namespace {

constexpr uint8_t kMagic[4] = {'R', 'V', 'I', 'F'};
// Limits for reading. data() stays well under the first, writing at most six pictures: three
// scales for each of two families.
constexpr size_t kMaxEntries = 64;
constexpr size_t kMaxPictureBytes = 64u << 20;

// Most significant byte first: 200 is written as 0, 0, 0, 200.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

bool GetU32(const uint8_t* bytes, size_t length, size_t* offset, uint32_t* v) {
    // The length is tested first because length - 4 would wrap round for shorter input. With 10
    // bytes, offset 6 reads the last four and offset 7 fails. On failure the offset and the value
    // stay unchanged.
    if (length < 4 || *offset > length - 4) return false;
    const uint8_t* p = bytes + *offset;
    *v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    *offset += 4;
    return true;
}

void AppendPictures(const PVIconFamily* family, OSType type, std::vector<std::vector<uint8_t>>& pictures,
                    std::vector<std::pair<OSType, uint32_t>>& heads) {
    for (double scale : {1.0, 2.0, 3.0}) {
        GXImageRef image = family->imageForScale(scale);
        if (!image) continue;
        std::vector<uint8_t> png;
        // A picture that cannot be encoded is skipped before either list grows, so entry i of both
        // lists always describes the same picture.
        if (GXImageCreatePNGData(image, &png) != 0 || png.empty()) continue;
        pictures.push_back(std::move(png));
        heads.emplace_back(type, static_cast<uint32_t>(scale * 100));
    }
}

// An image of the bitmaps, each with its point size from its scale.
QOImage* ImageOfPictures(const std::vector<std::pair<GXImageRef, double>>& pictures) {
    if (pictures.empty()) return nullptr;
    auto* image = new QOImage;
    QOSize size{};
    for (const auto& [bitmap, scale] : pictures) {
        auto* rep = (new QOBitmapImageRep)->initWithGXImage(bitmap);
        // Pixels divided by scale give points: a 64-pixel bitmap at scale 2 measures 32 points.
        rep->setSize({GXImageGetWidth(bitmap) / scale, GXImageGetHeight(bitmap) / scale});
        // The first picture sets the image's size and a scale 1 picture replaces it wherever it
        // comes in the list, so its point size wins over those of other scales.
        if (size.width == 0 || scale == 1) size = rep->size();
        image->addRepresentation(rep);
        rep->release();
    }
    image->setSize(size);
    return image;
}

} // namespace

PVIconFamily* PVIconFamily::initWithType_imageProvider(OSType type, ImageProvider provider) {
    fType = type;
    fProvider = std::move(provider);
    return this;
}

PVIconFamily::~PVIconFamily() {
    if (fSelected) fSelected->release();
}

void PVIconFamily::setSelectedVariant(PVIconFamily* family) {
    if (family) family->retain();
    if (fSelected) fSelected->release();
    fSelected = family;
}

GXImageRef PVIconFamily::imageForScale(double scale) const {
    // Calling an empty std::function would throw, so a family without a provider answers null.
    return fProvider ? fProvider(scale) : nullptr;
}

std::vector<uint8_t> PVIconFamily::data() const {
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::pair<OSType, uint32_t>> heads;
    AppendPictures(this, fType, pictures, heads);
    // The family's own pictures are required: without one the result is empty, even if the
    // selected variant has some.
    if (pictures.empty()) return {};
    // Written under the selected code whatever type the variant family itself has, since that code
    // is what the reader sorts by. A variant of the variant is not followed.
    if (fSelected) AppendPictures(fSelected, kIconRefSelectedVariant, pictures, heads);
    // The header takes 8 bytes and each record 12 more before its picture, so a single 100-byte
    // PNG gives 120 bytes.
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, static_cast<uint32_t>(pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i) {
        PutU32(out, heads[i].first);
        PutU32(out, heads[i].second);
        PutU32(out, static_cast<uint32_t>(pictures[i].size()));
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

namespace {

// A PNG or SVG icon's bytes as an image (owned); null for anything else or beyond the limits.
QOImage* ImageOfIconBytes(const uint8_t* bytes, size_t length) {
    static constexpr uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes || length == 0 || length > kMaxPictureBytes) return nullptr;
    if (length >= 8 && std::memcmp(bytes, kPNG, 8) == 0) {
        GXImageSourceRef source = GXImageSourceCreateWithData(bytes, length);
        size_t w = 0, h = 0;
        GXImageRef image = nullptr;
        // The size is checked before the bitmap is created, so an oversized picture is refused
        // without being decoded: a side of 1024 passes, 1025 does not.
        if (GXImageSourceGetPixelSize(source, 0, &w, &h) && w <= kPVIconDataMaxPixels &&
            h <= kPVIconDataMaxPixels)
            image = GXImageSourceCreateImageAtIndex(source, 0);
        GXImageSourceRelease(source);
        if (!image) return nullptr;
        QOImage* out = ImageOfPictures({{image, 1.0}});
        GXImageRelease(image);
        return out;
    }
    // An SVG document: text whose first element is <svg (after a declaration or comments).
    const std::string_view text(reinterpret_cast<const char*>(bytes), std::min<size_t>(length, 4096));
    // A plain search of at most the first 4096 bytes; a document whose tag comes later is refused.
    if (text.find("<svg") == std::string_view::npos) return nullptr;
    QOImage* image = QOImage::imageWithSVGBytes(bytes, length);
    // The retain gives the caller a reference to release, as the PNG branch does.
    if (image) image->retain();
    return image;
}

} // namespace

PVIconBinding* PVIconBinding::initWithData(const uint8_t* bytes, size_t length) {
    // Bytes without the family mark are tried as a single icon file. Null bytes skip this branch
    // and are refused by the check below.
    if (bytes && (length < 4 || std::memcmp(bytes, kMagic, 4) != 0)) {
        QOImage* image = ImageOfIconBytes(bytes, length);
        if (!image) {
            release();
            return nullptr;
        }
        PVIcon* icon = (new PVIcon)->initWithImage(image);
        fIconRef = (new OpaqueIconRef)->initWithIcon(icon, false);
        icon->release();
        image->release();
        return this;
    }
    size_t offset = 4;
    uint32_t count = 0;
    if (!bytes || length < 8 || std::memcmp(bytes, kMagic, 4) != 0 ||
        !GetU32(bytes, length, &offset, &count) || count == 0 || count > kMaxEntries) {
        release();
        return nullptr;
    }
    std::vector<std::pair<GXImageRef, double>> normal, selected;
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i) {
        uint32_t type = 0, scale = 0, size = 0;
        // The order of the tests matters: each successful read leaves the offset within the
        // length, so length - offset cannot wrap. The lower bound on the scale (25, meaning 0.25)
        // also keeps the later division away from zero.
        ok = GetU32(bytes, length, &offset, &type) && GetU32(bytes, length, &offset, &scale) &&
             GetU32(bytes, length, &offset, &size) && scale >= 25 && scale <= 1600 &&
             size <= kMaxPictureBytes && size <= length - offset;
        if (!ok) break;
        GXImageSourceRef source = GXImageSourceCreateWithData(bytes + offset, size);
        GXImageRef image = GXImageSourceCreateImageAtIndex(source, 0);
        GXImageSourceRelease(source);
        offset += size;
        if (!image) {
            ok = false;
            break;
        }
        (type == kIconRefSelectedVariant ? selected : normal).emplace_back(image, scale / 100.0);
    }
    // One bad record rejects the whole family. Bytes left over after the last record are ignored.
    QOImage* image = ok ? ImageOfPictures(normal) : nullptr;
    QOImage* selectedImage = ok ? ImageOfPictures(selected) : nullptr;
    // Runs on failure as well, since pictures decoded before a bad record are already in the
    // lists.
    for (auto& p : normal)
        GXImageRelease(p.first);
    for (auto& p : selected)
        GXImageRelease(p.first);
    // Also reached when the data holds only selected pictures, in which case the selected image
    // exists and has to be dropped.
    if (!image) {
        if (selectedImage) selectedImage->release();
        release();
        return nullptr;
    }
    PVIcon* icon = (new PVIcon)->initWithImage(image);
    fIconRef = (new OpaqueIconRef)->initWithIcon(icon, false);
    icon->release();
    image->release();
    if (selectedImage) {
        PVIcon* sel = (new PVIcon)->initWithImage(selectedImage);
        IconRef variant = (new OpaqueIconRef)->initWithIcon(sel, false);
        fIconRef->setSelectedVariant(variant);
        IconRefRelease(variant);
        sel->release();
        selectedImage->release();
    }
    return this;
}

PVIconBinding* PVIconBinding::initWithIconRef(IconRef icon) {
    fIconRef = IconRefAcquire(icon);
    return this;
}

PVIconBinding::~PVIconBinding() {
    IconRefRelease(fIconRef);
}

PVIcon* PVIconBinding::icon() const {
    return fIconRef ? fIconRef->icon() : nullptr;
}

IconRef CreateIconRefFromGXImage(GXImageRef image, GXImageRef selectedImage) {
    if (!image) return nullptr;
    auto providerOf = [](GXImageRef picture) {
        // The returned function keeps this reference, so the picture lives as long as the family
        // that may ask for it.
        QOStrong<GXImage> held(picture);
        return [held](double scale) -> GXImageRef { return scale == 1 ? held.get() : nullptr; };
    };
    QOStrong<PVIconFamily> family = QOStrong<PVIconFamily>::Adopt(
        (new PVIconFamily)->initWithType_imageProvider('icns', providerOf(image)));
    if (selectedImage) {
        QOStrong<PVIconFamily> selected = QOStrong<PVIconFamily>::Adopt(
            (new PVIconFamily)
                ->initWithType_imageProvider(kIconRefSelectedVariant, providerOf(selectedImage)));
        family->setSelectedVariant(selected.get());
    }
    const std::vector<uint8_t> data = family->data();
    // Empty when the main image could not be encoded. If only the selected image fails, the icon
    // is still made, without a variant.
    if (data.empty()) return nullptr;
    PVIconBinding* binding = (new PVIconBinding)->initWithData(data.data(), data.size());
    if (!binding) return nullptr;
    // Acquired before the binding goes, because the binding's destructor releases its own
    // reference to the icon.
    IconRef icon = IconRefAcquire(binding->iconRef());
    binding->release();
    return icon;
}
