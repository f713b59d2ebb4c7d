// Images for the views: named images, symbol images by GSSymbolID, sidebar images of well-known
// places, icon images for four-character type codes, and looks made from an existing image
// (tinted, disabled, rotated, stacked).
//
// Icon images come from the icon services as one image carrying one bitmap representation per
// screen scale. On the main thread a missing icon is never rendered while the caller waits
// (unless an StPVIconFetcherHelper allows it): the image holds the placeholders' pixels, the
// missing pictures are prepared in one batched request on the serial "PVIcon cache miss queue",
// and the caller's callback then runs on the main thread so that it asks again.
//
// Results are autoreleased: the caller retains what it keeps. The one exception is
// CreateGXImage, whose bitmap the caller owns. Drawing functions draw into the current graphics
// context of the calling thread.
#pragma once

#include "ItemInfo/WellKnownSidebarIcon.h"
#include "Nodes/TIconRef.h"
#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/TString.h"
#include "Shared/Tavin/GSSymbols.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class PVIcon;
class PVIconDecoration;
class PXSymbol;
class QOURL;

// A request for a square icon image.
struct IconImageSpec {
    double size = 0;  // points
    double scale = 0; // 0 or less: every available screen scale
    uint8_t darkBackground = 0;
    uint8_t isTemplate = 0;
};

// Runs on the main thread once the pictures a call deferred are ready. An empty one is not run.
using TIconImageCallback = std::function<void()>;

// ---------------------------------------------------------------------------------------------
// Named and symbol images

// The platform's image of the name, else the library bundle's image resource of that name; null
// when neither exists.
QOImage* ImageWithName(const TString& name);
// The platform's symbol image named GSSymbolName(id), private symbols included, without an
// accessibility description. Null for ids outside the table (kGSSymbolNone among them).
QOImage* ImageWithGSSymbolID(GSSymbolID id);
// The symbol image when the id is not kGSSymbolNone, else ImageWithName(name).
QOImage* ImageWithNameOrGSSymbolID(const TString& name, GSSymbolID id);
// The image resource of the symbol's name in its bundle, else the platform's symbol image of the
// name; null for a null symbol.
QOImage* ImageFromPXSymbol(PXSymbol* symbol);
// Marks the image as a template and answers it.
QOImage* SetTemplate(QOImage* image);

// ---------------------------------------------------------------------------------------------
// Sidebar images

// A template image of the icon (its selected variant with `selected`, when it has one); null for
// an empty icon.
QOImage* SidebarImageFromIcon(const TIconRef& icon, bool selected);
// The icon's sidebar variant when it has one, else the icon, through SidebarImageFromIcon.
QOImage* SidebarVariantImageFromIcon(const TIconRef& icon, bool selected);
// The symbol image when the identifier has a symbol; else the system icon of its creator and type.
QOImage* SidebarImageForIdentifier(const TSidebarIconIdentifier& identifier, bool selected);
QOImage* SidebarImageForIdentifier(TWellKnownSidebarItem item, bool selected);

// ---------------------------------------------------------------------------------------------
// Conversions

// An image of the bitmap at its own pixel size; null for null.
QOImage* CreateQOImage(GXImageRef image);
// A bitmap rendered from the image (scaled by `scale` when it is above 0), owned by the caller;
// null when nothing renders.
GXImageRef CreateGXImage(QOImage* image, double scale);
// A bitmap for the proposed rectangle (not owned by the caller) and the rectangle used.
std::pair<GXImageRef, QORect> AsGXImageForProposedRect(QOImage* image, QORect proposedRect);
// An image of the size whose representations are the source's images in index order; null when
// the source yields none.
QOImage* CopyImageFromGXImageSourceRef(GXImageSourceRef source, QOSize size);

// ---------------------------------------------------------------------------------------------
// Type-code and icon-services images

// The image for a type code: the platform's standard image for 'burn', 'fldr', 'ftrh', 'trsh'
// and 'mitm', "EjectMedia-dark" for 'ejec' on a dark background, else the icon services' icon.
QOImage* IconImageForType(OSType type, const IconImageSpec& spec, TIconImageCallback callback);
// The shared icon of the type code, made once per code for the process (not owned by the caller).
PVIcon* CreatePVIconForTypeCode(OSType type);
// The type code's image through the icon services, or (with them off) the system icon of the code.
QOImage* ImageFromCreatorType(OSType type);
// A new descriptor (owned by the caller) for a square of `size` points at the scale.
PVImageDescriptor* CreateImageDescriptor(uint32_t size, double scale, bool darkBackground, bool isTemplate);
// An image of size × size points with a representation per scale (every screen scale for 0).
// `url` only names the item in the log; may be null.
QOImage* ImageForPVIcon(PVIcon* icon, uint32_t size, double scale, bool darkBackground, bool isTemplate,
                        TIconImageCallback callback, QOURL* url, bool selectedVariant);
// The same for a decoration, never deferred; null when no representation could be made.
QOImage* ImageForPVIconDecoration(PVIconDecoration* decoration, uint32_t size, double scale,
                                  bool darkBackground, bool isTemplate, bool prepareAtOnce,
                                  TIconImageCallback callback);
// The height in pixels of the fully transparent band under the image drawn into a bitmap of the
// rectangle's size; 0 for an empty, negative, non-finite or unallocatable rectangle.
double BaselineForImage(QOImage* image, QORect rect);

// ---------------------------------------------------------------------------------------------
// Image looks

// The image in the colour: symbol images tinted by the platform (then given the size unless it
// is zero), others redrawn at the size (their own when zero) with the colour in their shape.
QOImage* TintedImage(QOImage* image, QOColor* color, QOSize size);
// A new image of the same size: the image over the control background, at half opacity.
QOImage* DisabledImage(QOImage* image);
// Draws the image into `dest` (from `src`; zero for the whole image); disabled, it is drawn over
// white inside a transparency layer at half opacity.
void DrawDisabledIcon(QOImage* image, QORect dest, QORect src, bool respectFlipped, bool disabled);
// Draws the image fitted and centred in the rectangle, rotated by the angle in degrees and scaled
// so that it stays inside. An empty image or rectangle draws nothing.
void DrawRotatedImage(QOImage* image, QORect rect, double degrees);
// `count` angles: 0, then alternately positive and negative angles between minimum and maximum.
std::vector<double> RandomAnglesForStackOfImages(size_t count, double minimum, double maximum);
// The first three images stacked (the first on top), each rotated by its angle (0 when the
// vector is shorter); null for no image, a resized copy for one.
QOImage* StackOfImages(const std::vector<QOImage*>& images, QOSize size, const std::vector<double>& angles,
                       QOImageInterpolation interpolation);
