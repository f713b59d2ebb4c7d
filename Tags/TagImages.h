// The pictures of tag colours: a circle per tag, filled with the colour of its label number and
// outlined, and the image of several overlapping circles (the tags of an item) that the browser's
// views show, built once per look and kept for the process. All images draw at rendering time,
// at any resolution; nothing is drawn when they are made.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Shared/Tavin/TDrawingUtils.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class QOColor;
class QOImage;
class QOShadow;

// Circle sizes of the browser's views and of the icon view's group headers.
inline constexpr QOSize kBrowserTagImageSize{10, 10};
inline constexpr QOSize kIconViewGroupHeaderTagImageSize{12, 12};
inline constexpr QOSize kVendorBadgeSize{10, 10};
// The room the list's name cell keeps for tags: TagItemCompositeImageMaxSize(kVendorBadgeSize),
// 24 by 12, set while the library loads.
extern const QOSize kTagImageSize;

// The look of the circles of a composite image.
enum TagImageVariant : int32_t {
    // White underlay, colour, a light inner ring and a dark outer ring.
    kTagImageVariantRinged = 0,
    // Colour only: no rim, the circle not inset.
    kTagImageVariantFlat = 1,
    // White underlay, colour and an outline in the label's stroke colour.
    kTagImageVariantOutlined = 2,
};

// -- Colours of the label numbers (0 none; 1 grey, 2 green, 3 purple, 4 blue, 5 yellow, 6 red,
// 7 orange), following the appearance. Null above 7.
// 0: the secondary label colour; 1 to 7: the system colours.
QOColor* StrokeColorForLabelNumber(uint32_t label);
// The same table, for the sidebar.
QOColor* StrokeColorForSidebarLabelNumber(uint32_t label);
// 1 to 7: the system colours; 0 and above 7: null.
QOColor* TagColorForLabelCompensated(uint32_t label);

// Draws one circle into the current context: the oval inside the rectangle inset by half a point,
// filled white first when asked, then with the fill and the overlay (when given), then stroked at
// width 1 (dashed 2 on, 2 off, phase 1.5 when asked). A null colour draws nothing of its part.
void DrawTagCircle(QORect rect, QOColor* fill, QOColor* stroke, QOColor* overlay, bool whiteUnderlay,
                   bool dashed);

// The size of the overlapping circles of the labels: zero for none, else
// floor(d + (n - 1) × d / 2) wide (d the circle width) and the circle height high.
QOSize TagItemCompositeImageSize(QOSize size, const std::vector<int32_t>& labels);
// The largest composite image of a circle size: three circles of the size grown by a point on
// every side, floor(2 × (width + 2)) by height + 2.
QOSize TagItemCompositeImageMaxSize(QOSize size);
// The circles of the labels, the first at the right and at the back, each next one half a circle
// further left and in front with a gap cleared around it; one point of margin all round, so the
// image is the composite size plus 2 each way. Null for no labels. Kept for the process per
// (size, labels in order, variant, highlighted, disabled): equal arguments answer the same image
// (autoreleased). Any thread.
QOImage* TagItemCompositeImage(QOSize size, const std::vector<int32_t>& labels, TagImageVariant variant,
                               bool highlighted, bool disabled);

// The colour's components in the sRGB space, in the current drawing appearance; all 0 for null.
TColor AsTColor(QOColor* color);

// The overlapping circles of the labels drawn straight into the current context, for the titles
// of icons: the composite's width (`TagItemCompositeImageSize`) from the rectangle's left edge,
// or ending at its right edge when `alignRight`, on whole points. The first label is the
// rightmost circle and at the back; each next one is half a circle further left and in front,
// nothing of the ones behind drawn where it goes. Each colour is mixed 80 : 20 with white. A
// selected title's circles are filled white first and ringed in white (a label 0 is only the
// ring); otherwise each circle is filled twice, under the primary and then the secondary shadow
// (either may be null), and a label 0 draws nothing. `flipped` tells how the context's y runs.
void DrawDesktopCompositeTagItem(QORect rect, QOSize size, const std::vector<int32_t>& labels,
                                 QOShadow* primaryShadow, QOShadow* secondaryShadow, bool selected,
                                 bool alignRight, bool flipped);

// The icon of all tags, two circles side by side (the left one in front, a gap cut out of the
// right one), floor(width / 4) wider than the size. For a title bar (`titlebarStyle`): white rings
// at three-quarter opacity, not a template; otherwise the sidebar's icon. Autoreleased, made anew
// on each call.
QOImage* TagItemShowAllTitlebarIcon(QOSize size, bool titlebarStyle);
// The sidebar's icon of all tags: dark translucent circles with a darker ring, a template image.
// `flag` has no effect.
QOImage* TagItemShowAllSidebarIcon(QOSize size, bool flag);

// The sidebar's circle of a label number (and of saved searches that stand for a tag): for 1 to
// 7 the label's colour at 80 % opacity over white with an outline in its sidebar stroke colour
// (white when `emphasized`, on a selected row); for 0 a faint dark circle with a darker ring, a
// template image. The circle fills the size less a point on every side. Autoreleased, made anew
// on each call.
QOImage* TagItemSidebarIcon(QOSize size, bool emphasized, uint32_t label);

// The cache key of a composite image.
struct TTagImageCompositeImageCacheKey {
    double width = 0;
    double height = 0;
    std::vector<int32_t> labels;
    int32_t variant = 0;
    bool highlighted = false;
    bool disabled = false;

    friend bool operator==(const TTagImageCompositeImageCacheKey& a,
                           const TTagImageCompositeImageCacheKey& b);
    size_t Hash() const;
};
