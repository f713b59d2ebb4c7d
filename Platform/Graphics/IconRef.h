// Icon references: counted handles on icons of the icon store, by (volume, creator, type) codes,
// from images, or from icon-family data; with variants, template flags and plotting into a
// context. They share their pictures with the icon services (PVIcon).
//
// References for the same codes are the very same reference (identity compares them). The store
// keeps those for the life of the process.
#pragma once

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/PVIcon.h"

#include <functional>
#include <vector>

class QOImage;

struct OpaqueIconRef;
using IconRef = OpaqueIconRef*;

// The volume of the system disk and the creator of system icons.
inline constexpr int16_t kIconRefSystemDomain = -32768;
inline constexpr OSType kIconRefSystemCreator = 'macs';

// Variant codes.
inline constexpr OSType kIconRefSelectedVariant = 'slct';
inline constexpr OSType kIconRefSidebarVariant = 'sbtp';

// Plotting: alignment of the square icon in a rectangle that is not square, and transforms.
enum : int16_t {
    kIconRefAlignNone = 0x00,
    kIconRefAlignVerticalCenter = 0x01,
    kIconRefAlignTop = 0x02,
    kIconRefAlignBottom = 0x03,
    kIconRefAlignHorizontalCenter = 0x04,
    kIconRefAlignLeft = 0x08,
    kIconRefAlignRight = 0x0C,
    kIconRefAlignAbsoluteCenter = kIconRefAlignVerticalCenter | kIconRefAlignHorizontalCenter,
};
enum : int16_t {
    kIconRefTransformNone = 0x0000,
    kIconRefTransformDisabled = 0x0001,
    kIconRefTransformOffline = 0x0002,
    kIconRefTransformOpen = 0x0003,
    kIconRefTransformSelected = 0x4000,
};
enum : int32_t { kIconRefErrorNoIcon = -2582 };

struct OpaqueIconRef : public QOObject {
    QO_CLASS(OpaqueIconRef, QOObject)
public:
    OpaqueIconRef* initWithIcon(PVIcon* icon, bool isTemplate);
    PVIcon* icon() const { return fIcon; }
    bool isTemplate() const { return fTemplate; }
    // Variants are owned by the reference (null when it has none).
    IconRef selectedVariant() const { return fSelected; }
    IconRef sidebarVariant() const { return fSidebar; }
    void setSelectedVariant(IconRef v);
    void setSidebarVariant(IconRef v);

protected:
    ~OpaqueIconRef() override;

private:
    PVIcon* fIcon = nullptr;
    bool fTemplate = false;
    IconRef fSelected = nullptr;
    IconRef fSidebar = nullptr;
};

// The icon of the codes (acquired for the caller), or null when the store has none.
IconRef IconRefCopyForCodes(int16_t volume, OSType creator, OSType type);
IconRef IconRefAcquire(IconRef icon);
void IconRefRelease(IconRef icon);
// The icon's variant for the code (acquired), or the icon itself (acquired) when it has none;
// the transform to draw it with goes to `outTransform`.
IconRef IconRefCopyVariant(IconRef icon, OSType variant, int16_t* outTransform);
bool IconRefIsTemplate(IconRef icon);
// Draws the icon, upright in the context's user space, into the rectangle. 0 on success.
int32_t IconRefPlotInContext(GXContextRef ctx, GXRect rect, int16_t alignment, int16_t transform,
                             uint32_t flags, IconRef icon);
// An image of the icon, drawn at the resolution of each destination (autoreleased; 32 × 32
// points until sized). Template icons give template images.
QOImage* QOImageWithIconRef(IconRef icon);

// ---------------------------------------------------------------------------------------------
// Icon families: pictures by scale from an image provider, with a selected variant, and their
// data, from which a binding makes an icon again.

class PVIconFamily : public QOObject {
    QO_CLASS(PVIconFamily, QOObject)
public:
    // Answers the bitmap for a scale (1, 2, …), or null when it has none for that scale.
    using ImageProvider = std::function<GXImageRef(double scale)>;
    PVIconFamily* initWithType_imageProvider(OSType type, ImageProvider provider);
    OSType type() const { return fType; }
    PVIconFamily* selectedVariant() const { return fSelected; }
    void setSelectedVariant(PVIconFamily* family);
    GXImageRef imageForScale(double scale) const; // not owned by the caller; null when none
    // The encoded family (pictures at scales 1 to 3, and the selected variant's); empty when the
    // provider answers nothing.
    std::vector<uint8_t> data() const;

protected:
    ~PVIconFamily() override;

private:
    OSType fType = 'icns';
    ImageProvider fProvider;
    PVIconFamily* fSelected = nullptr;
};

class PVIconBinding : public QOObject {
    QO_CLASS(PVIconBinding, QOObject)
public:
    // From an icon family's data, or from a PNG or SVG icon's bytes (a PNG of at most
    // kPVIconDataMaxPixels a side, an SVG of at most 4096 points a side). Null (the receiver
    // released) for anything else.
    PVIconBinding* initWithData(const uint8_t* bytes, size_t length);
    PVIconBinding* initWithIconRef(IconRef icon);
    IconRef iconRef() const { return fIconRef; }
    PVIcon* icon() const;

protected:
    ~PVIconBinding() override;

private:
    IconRef fIconRef = nullptr;
};

// The largest side of a PNG icon's bytes that a binding reads.
inline constexpr size_t kPVIconDataMaxPixels = 1024;

// An icon of one image (answered for scale 1 only) with an optional selected variant of another,
// made through an icon family and its data as any icon of images is. Acquired for the caller;
// null without an image or when the family gives no data.
IconRef CreateIconRefFromGXImage(GXImageRef image, GXImageRef selectedImage);
