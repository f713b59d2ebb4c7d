// Icon services: icons for content types, four-character type codes, files and symbol names,
// drawn from the freedesktop icon theme at any size and scale, in light and dark variants, with
// decorations (badges) composed over them; a process-wide cache of rendered images.
//
// An icon is a list of theme icon names (the first one the theme has is drawn) or a picture of
// its own, plus decorations. Images are asked for with an image descriptor (square size in
// points, scale, appearance, template and selected variants). `imageForImageDescriptor` never
// renders: it answers the cached image, or a transparent placeholder until the image has been
// prepared (`prepareImageForDescriptor`, `prepareImagesForImageDescriptors`), so the main thread
// never waits for rendering.
//
// An icon none of whose names the theme has draws as the generic document.
#pragma once

#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"

#include <functional>
#include <string>
#include <vector>

using OSType = uint32_t;

class QOImage;

enum PVImageAppearance : uint32_t { kPVImageAppearanceLight = 0, kPVImageAppearanceDark = 1 };

class PVImageDescriptor : public QOObject {
    QO_CLASS(PVImageDescriptor, QOObject)
public:
    PVImageDescriptor* initWithSize_scale(QOSize size, double scale);
    static PVImageDescriptor* descriptorWithSize_scale(QOSize size, double scale); // autoreleased

    QOSize size() const { return fSize; }
    void setSize(QOSize size) { fSize = size; }
    double scale() const { return fScale; }
    void setScale(double scale) { fScale = scale > 0 ? scale : 1; }
    // 1 draws for a dark background.
    uint32_t appearance() const { return fAppearance; }
    void setAppearance(uint32_t appearance) { fAppearance = appearance; }
    bool isTemplate() const { return fTemplate; }
    void setTemplate(bool t) { fTemplate = t; }
    bool isSelected() const { return fSelected; }
    void setSelected(bool s) { fSelected = s; }
    uint32_t variantOptions() const { return fVariantOptions; }
    void setVariantOptions(uint32_t o) { fVariantOptions = o; }
    uint32_t badgeOptions() const { return fBadgeOptions; }
    void setBadgeOptions(uint32_t o) { fBadgeOptions = o; }

    // The side of the rendered square in pixels.
    int pixelSize() const;
    std::string cacheKey() const;
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override;

private:
    QOSize fSize{32, 32};
    double fScale = 1;
    uint32_t fAppearance = kPVImageAppearanceLight;
    bool fTemplate = false;
    bool fSelected = false;
    uint32_t fVariantOptions = 0;
    uint32_t fBadgeOptions = 0;
};

// A rendered image of an icon for one descriptor.
class PVImage : public QOObject {
    QO_CLASS(PVImage, QOObject)
public:
    PVImage* initWithGXImage_scale_placeholder(GXImageRef image, double scale, bool placeholder);
    GXImageRef GXImage() const { return fImage; }
    double scale() const { return fScale; }
    bool isPlaceholder() const { return fPlaceholder; }
    // The point size: pixels ÷ scale.
    QOSize size() const;

protected:
    ~PVImage() override;

private:
    GXImageRef fImage = nullptr;
    double fScale = 1;
    bool fPlaceholder = false;
};

// The icon service's decoration types of a locked item (one that cannot be changed) and of a drop
// folder (one the user may add to but not list), in the table of decoration types.
inline constexpr const char* kPVIconDecorationTypeLocked = "rovan.badge.locked";
inline constexpr const char* kPVIconDecorationTypeDropFolder = "rovan.badge.dropfolder";

// A badge drawn over an icon, made from an image type: a decoration type name of the table in
// PVIcon.cpp ("rovan.badge.shared", …), a theme emblem name or an image file path.
class PVIconDecoration : public QOObject {
    QO_CLASS(PVIconDecoration, QOObject)
public:
    enum Placement : uint8_t {
        kBadge,  // the lower right quarter
        kEmboss, // embossed into the middle of a folder
    };
    PVIconDecoration* initWithImageType(const char* imageType);
    static PVIconDecoration* decorationWithImageType(const char* imageType); // autoreleased
    PVIconDecoration* initWithImage_placement(QOImage* image, Placement placement);

    const std::string& imageType() const { return fImageType; }
    Placement placement() const { return fPlacement; }
    const std::vector<std::string>& themeIconNames() const { return fNames; }
    QOImage* image() const { return fImage; }
    // Draws the decoration into a square icon of `side` units at the origin of the context.
    void drawInIconOfSide(GXContextRef ctx, double side, double scale, uint32_t appearance) const;
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // Renders the decoration alone, as an icon image: see PVIcon.
    PVImage* imageForImageDescriptor(PVImageDescriptor* d);
    void prepareImageForDescriptor(PVImageDescriptor* d);
    void prepareImagesForImageDescriptors(const std::vector<PVImageDescriptor*>& ds);

protected:
    ~PVIconDecoration() override;

private:
    std::string fImageType;
    std::vector<std::string> fNames;
    Placement fPlacement = kBadge;
    QOImage* fImage = nullptr;
};

class PVIcon : public QOObject {
    QO_CLASS(PVIcon, QOObject)
public:
    // The icon of a four-character type code ('fldr', 'trsh', 'APPL', …). Codes the table does
    // not know give the generic document.
    PVIcon* initWithTypeCode(OSType type);
    // The icon of a content type: a MIME type or a type the content-type registry knows.
    PVIcon* initWithContentType(const char* contentType);
    // The icon of a file or folder by its content type (what its name and first bytes say).
    PVIcon* initWithFileAtPath(const char* path);
    // The icon of a symbol name of the symbol table (drawn as a one-colour shape).
    PVIcon* initWithSymbolName(const char* symbolName);
    // Theme icon names, tried in order.
    PVIcon* initWithThemeIconNames(const std::vector<std::string>& names);
    // An icon drawing an image (scaled to the square).
    PVIcon* initWithImage(QOImage* image);

    // An empty icon, to carry decorations (shared).
    static PVIcon* transparentIcon();
    static PVIcon* genericDocumentIcon();
    // The icon of the machine the program runs on; its symbol name is the device symbol.
    static PVIcon* iconForCurrentDevice();

    // A new icon drawing this icon with the decorations after its own (autoreleased).
    PVIcon* iconWithDecorations(const std::vector<PVIconDecoration*>& decorations) const;
    // A new icon drawing this icon's picture with exactly these decorations, in order, in place
    // of its own (autoreleased).
    PVIcon* iconWithOnlyDecorations(const std::vector<PVIconDecoration*>& decorations) const;
    const std::vector<QOStrong<PVIconDecoration>>& decorations() const { return fDecorations; }
    const std::vector<std::string>& themeIconNames() const { return fNames; }
    // The symbol name that stands for the icon in symbol images (empty when none).
    const std::string& symbolName() const { return fSymbolName; }
    OSType typeCode() const { return fTypeCode; }
    // The theme icon name drawn at the pixel size, or empty when the generic document is drawn
    // instead (diagnostics and tests).
    std::string resolvedThemeIconName(int pixelSize) const;

    // Renders the image for the descriptor and keeps it in the cache.
    void prepareImageForDescriptor(PVImageDescriptor* d);
    void prepareImagesForImageDescriptors(const std::vector<PVImageDescriptor*>& ds);
    // The cached image for the descriptor, or a placeholder when it has not been prepared
    // (autoreleased, never null).
    PVImage* imageForImageDescriptor(PVImageDescriptor* d);
    // Prepares when needed and answers the finished image (autoreleased).
    PVImage* preparedImageForImageDescriptor(PVImageDescriptor* d);

    // Identity of the picture: icons with equal keys draw the same.
    const std::string& key() const { return fKey; }
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;

    // Draws the icon into a context for a descriptor (what preparing renders).
    GXImageRef createImageForDescriptor(PVImageDescriptor* d) const;

protected:
    ~PVIcon() override;

private:
    enum Kind : uint8_t { kThemed, kTransparent, kImage, kMultipleDocuments };
    void updateKey();
    // What initWithContentType does when the content type's names are not known yet.
    void initWithContentTypeUncached(const char* contentType);
    Kind fKind = kThemed;
    std::vector<std::string> fNames;
    std::vector<QOStrong<PVIconDecoration>> fDecorations;
    std::string fSymbolName;
    std::string fKey;
    OSType fTypeCode = 0;
    QOImage* fImage = nullptr;
};

// The theme icon names of a type code (empty for an unknown code).
std::vector<std::string> PVThemeIconNamesForTypeCode(OSType type);
// The theme icon names of a symbol name (the symbolic icons), empty for an unknown symbol.
std::vector<std::string> PVThemeIconNamesForSymbol(const std::string& symbolName);
// The generic device symbol name used for the machine.
const char* PVCurrentDeviceSymbolName();

// The image cache: rendered images by icon, size, scale and variant, bounded in bytes.
struct PVIconCacheStatistics {
    size_t entries = 0;
    size_t bytes = 0;
    size_t hits = 0;
    size_t misses = 0;
};
PVIconCacheStatistics PVIconCacheGetStatistics();
void PVIconCacheSetLimit(size_t bytes);
void PVIconCacheFlush();
