/*
 * Draws tag circles in three ways: as images whose handlers draw later, as cached composites of
 * overlapping circles, and straight into the current context for desktop titles. The small helpers
 * at the top work on the current context and do nothing without one, so the drawing code above
 * them can pass null colours freely. Overlaps run from right to left: a circle is drawn, the place
 * of the next is kept free with a small gap, and the next goes there. Only TagItemCompositeImage
 * shares state, a map guarded by TagCacheLock.
 */
#include "Tags/TagImages.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

// Computed by a function call while the library loads, so an initialiser of another source file
// that reads it may run first and find zeros.
const QOSize kTagImageSize = TagItemCompositeImageMaxSize(kVendorBadgeSize);

namespace {

GXContextRef CurrentGX() {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    return context ? context->GXContext() : nullptr;
}

void SetSourceOver() {
    if (QOGraphicsContext* context = QOGraphicsContext::currentContext())
        context->setCompositingOperation(kQOCompositingOperationSourceOver);
}

void FillOval(QORect rect, QOColor* color) {
    GXContextRef gx = CurrentGX();
    if (!gx || !color) return;
    color->setFill();
    GXContextFillEllipseInRect(gx, rect);
}

// The line is centred on the oval's edge, so half its width falls outside the rectangle; callers
// inset to make room. Colour and width stay set in the context until the caller's saved state is
// restored.
void StrokeOval(QORect rect, QOColor* color, double lineWidth) {
    GXContextRef gx = CurrentGX();
    if (!gx || !color) return;
    color->setStroke();
    GXContextSetLineWidth(gx, lineWidth);
    GXContextStrokeEllipseInRect(gx, rect);
}

QOColor* White(double alpha = 1) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, alpha);
}

// Returns null for 0 and above 7. A negative label cast to unsigned becomes a huge number and
// lands there too.
QOColor* SystemColorForLabel(uint32_t label) {
    switch (label) {
    case 1:
        return QOColor::systemGrayColor();
    case 2:
        return QOColor::systemGreenColor();
    case 3:
        return QOColor::systemPurpleColor();
    case 4:
        return QOColor::systemBlueColor();
    case 5:
        return QOColor::systemYellowColor();
    case 6:
        return QOColor::systemRedColor();
    case 7:
        return QOColor::systemOrangeColor();
    default:
        return nullptr;
    }
}

// A 32-bit value shifted in 32 bits (no sign overflow) and sign-extended.
int64_t Shifted32(int32_t value, unsigned shift) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << (shift % 32));
}

struct KeyHash {
    size_t operator()(const TTagImageCompositeImageCacheKey& key) const { return key.Hash(); }
};

using TagCacheMap = std::unordered_map<TTagImageCompositeImageCacheKey, TQORef<QOImage>, KeyHash>;

// Guards the map alone; it is not held while an image is built.
std::mutex TagCacheLock;

// Made on first use (under TagCacheLock) and kept for the process.
TagCacheMap& TagCache() {
    // Never deleted, so no destructor empties the map at exit while another thread may still use
    // it.
    static TagCacheMap* sCache = [] {
        auto* cache = new TagCacheMap;
        cache->max_load_factor(1.0f);
        return cache;
    }();
    return *sCache;
}

QOColor* Black(double alpha) {
    return QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, alpha);
}

// The two circles of the icons of all tags: the circle image drawn at the right, the mask cut out
// where the left one goes, then the circle at the left.
QOImage* ShowAllTagsIcon(QOSize size, bool titlebar) {
    // The mask's oval is inset by 0.5, while the circle's ring ends 1 point inside the bounds. At
    // width 16 the mask spans 15 and the circle 14, which leaves a gap of half a point around the
    // left circle.
    TQORef<QOImage> mask(QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect bounds) {
        FillOval(QOInsetRect(bounds, 0.5, 0.5), QOColor::blackColor());
        return true;
    }));
    TQORef<QOImage> circle;
    if (titlebar) {
        // The single uncoloured circle: a clear fill and a white ring.
        circle =
            TQORef<QOImage>(QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect bounds) {
                DrawTagCircle(QOInsetRect(bounds, 1.0, 1.0), Black(0), White(), nullptr, false, false);
                return true;
            }));
    } else {
        circle =
            TQORef<QOImage>(QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect bounds) {
                DrawTagCircle(QOInsetRect(bounds, 1.0, 1.0), Black(0.15), Black(0.5), nullptr, false, false);
                return true;
            }));
    }
    // For a width of 16 the offset is 4 and the image 20 wide: the right circle takes 4 to 20, the
    // left one 0 to 16.
    const double offset = std::floor(size.width * 0.25);
    const double fraction = titlebar ? 0.75 : 1.0;
    // The handler runs after this function has returned, so it captures the mask and the circle as
    // counted references by value.
    QOImage* image = QOImage::imageWithSize_flipped_drawingHandler(
        {size.width + offset, size.height}, false, [mask, circle, offset, fraction](QORect bounds) {
            // In a layer of its own, so the gap cut by the mask never clears what lies under.
            GXContextRef gx = CurrentGX();
            if (!gx) return false;
            GXContextBeginTransparencyLayer(gx, nullptr);
            const QORect right{{bounds.origin.x + offset, bounds.origin.y},
                               {bounds.size.width - offset, bounds.size.height}};
            const QORect left{bounds.origin, {bounds.size.width - offset, bounds.size.height}};
            circle->drawInRect_fromRect_operation_fraction(right, QORect{}, kQOCompositingOperationSourceOver,
                                                           fraction);
            // Destination-out erases what is already in the layer, so this must come after the
            // right circle and before the left one.
            mask->drawInRect_fromRect_operation_fraction(left, QORect{},
                                                         kQOCompositingOperationDestinationOut, 1.0);
            circle->drawInRect_fromRect_operation_fraction(left, QORect{}, kQOCompositingOperationSourceOver,
                                                           fraction);
            GXContextEndTransparencyLayer(gx);
            return true;
        });
    if (image) image->setTemplate(!titlebar);
    return image;
}

} // namespace

QOColor* StrokeColorForLabelNumber(uint32_t label) {
    if (label == 0) return QOColor::secondaryLabelColor();
    return SystemColorForLabel(label);
}

QOColor* StrokeColorForSidebarLabelNumber(uint32_t label) {
    if (label == 0) return QOColor::secondaryLabelColor();
    return SystemColorForLabel(label);
}

// Unlike the stroke tables, this gives null for 0, so callers treat "no colour" apart before they
// ask.
QOColor* TagColorForLabelCompensated(uint32_t label) {
    return SystemColorForLabel(label);
}

void DrawTagCircle(QORect rect, QOColor* fill, QOColor* stroke, QOColor* overlay, bool whiteUnderlay,
                   bool dashed) {
    StSaveQOContextState save;
    SetSourceOver();
    // Half a point of inset keeps the stroke of width 1 inside the rectangle: for 0 to 10 the oval
    // runs from 0.5 to 9.5 and its line covers 0 to 10.
    const QORect oval = QOInsetRect(rect, 0.5, 0.5);
    if (whiteUnderlay) FillOval(oval, White());
    FillOval(oval, fill);
    if (overlay) FillOval(oval, overlay);
    if (dashed)
        if (GXContextRef gx = CurrentGX()) {
            const GXFloat lengths[] = {2.0, 2.0};
            GXContextSetLineDash(gx, 1.5, lengths, 2);
        }
    StrokeOval(oval, stroke, 1.0);
}

QOSize TagItemCompositeImageSize(QOSize size, const std::vector<int32_t>& labels) {
    if (labels.empty()) return {0, 0};
    const double d = size.width;
    const double n = static_cast<double>(labels.size());
    // Each circle after the first adds half a width: three circles of 10 give 10 + 2 × 5 = 20, two
    // of 11 give floor(16.5) = 16.
    return {std::floor(d + (n - 1) * d / 2), size.height};
}

QOSize TagItemCompositeImageMaxSize(QOSize size) {
    const double w = size.width + 2;
    const double h = size.height + 2;
    // Three circles of width w cover w + 2 × w / 2, which is 2 × w.
    return {std::floor(2 * w), h};
}

// Compares everything that shapes the image, the order of the labels included. A new input to
// TagItemCompositeImage must be added here and to the key, or different looks would share one
// image.
bool operator==(const TTagImageCompositeImageCacheKey& a, const TTagImageCompositeImageCacheKey& b) {
    return a.width == b.width && a.height == b.height && a.variant == b.variant &&
           a.highlighted == b.highlighted && a.disabled == b.disabled && a.labels == b.labels;
}

size_t TTagImageCompositeImageCacheKey::Hash() const {
    // The width truncated to 32 bits (a width no 32-bit integer holds counts as 0).
    const int32_t w =
        std::isfinite(width) && std::fabs(width) < 2147483648.0 ? static_cast<int32_t>(width) : 0;
    const uint32_t flags = (static_cast<uint32_t>(variant) << 2) | (static_cast<uint32_t>(disabled) << 1) |
                           static_cast<uint32_t>(highlighted);
    // The three variants give flags of at most 11, which fit in the five bits freed by the shift.
    // Width 10, outlined and highlighted: 320 + 9 = 329.
    int64_t hash = static_cast<int32_t>((static_cast<uint32_t>(w) << 5) + flags);
    // The shift grows with the position, so order changes the sum: labels 6, 2 add 12288 + 32768,
    // labels 2, 6 add 4096 + 98304. At the eighth label the shift wraps from 32 to 0.
    for (size_t k = 0; k < labels.size(); ++k)
        hash += Shifted32(labels[k], static_cast<unsigned>((11 + 3 * k) % 32));
    return static_cast<size_t>(hash);
}

QOImage* TagItemCompositeImage(QOSize size, const std::vector<int32_t>& labels, TagImageVariant variant,
                               bool highlighted, bool disabled) {
    if (labels.empty()) return nullptr;
    TTagImageCompositeImageCacheKey key{size.width, size.height, labels, variant, highlighted, disabled};
    {
        std::lock_guard hold(TagCacheLock);
        TagCacheMap& cache = TagCache();
        auto found = cache.find(key);
        if (found != cache.end()) return Autorelease(Retain(found->second.get()));
    }

    // Built outside the lock: two threads missing on one key each build an image.
    const double d = size.width;
    const double h = size.height;
    const QOSize composite = TagItemCompositeImageSize(size, labels);
    // The step is rounded down for each circle, but the composite width only once. With three
    // circles of 11 the width is 22 and the steps are 5, so one spare point remains at the left.
    const double step = std::floor(d / 2);

    TQORef<QOImage> mask(
        QOImage::imageWithSize_flipped_drawingHandler({d + 1.5, h + 1.5}, false, [](QORect bounds) {
            FillOval(QOInsetRect(bounds, 0.5, 0.5), QOColor::blackColor());
            return true;
        }));

    const std::vector<int32_t> ownLabels = labels;
    // The handler draws later, when the caller's vector may be gone, so it holds copies and no
    // references.
    QOImage* image = QOImage::imageWithSize_flipped_drawingHandler(
        {composite.width + 2, h + 2}, false, [mask, d, ownLabels, variant, highlighted, step](QORect bounds) {
            // The circles are drawn into a layer of their own: the gaps cleared around front
            // circles must not clear what lies under the image, and the whole picture composites
            // with the operation and opacity its drawer asked for.
            GXContextRef gx = CurrentGX();
            if (!gx) return false;
            GXContextBeginTransparencyLayer(gx, nullptr);
            // Highlighting overrides the flat look: a highlighted flat circle is inset, underlaid
            // and ringed like the others.
            const bool flatLook = variant == kTagImageVariantFlat && !highlighted;
            // Starts at the right, inside the margin of 1. Two circles of 10 make an image 17
            // wide: the first starts at 6, the next at 1.
            QORect r{{bounds.origin.x + bounds.size.width - d - 1, bounds.origin.y + 1},
                     {d, bounds.size.height - 2}};
            for (size_t k = 0; k < ownLabels.size(); ++k) {
                StSaveQOContextState save;
                SetSourceOver();
                const QORect c = flatLook ? r : QOInsetRect(r, 0.5, 0.5);
                const int32_t label = ownLabels[k];
                if (label != 0) {
                    if (!flatLook) FillOval(c, White());
                    // Looked up while drawing, not when the image is made, so the cached image
                    // holds no fixed colour.
                    FillOval(c, TagColorForLabelCompensated(static_cast<uint32_t>(label)));
                    FillOval(c, White(0.2));
                    if (highlighted) {
                        StrokeOval(c, White(), 1.0);
                    } else if (variant == kTagImageVariantRinged) {
                        StrokeOval(c, White(0.35), 1.2);
                        // Relative to r this oval is grown by 0.5, and its line reaches 0.5
                        // further, which just uses up the image's margin of 1 point.
                        StrokeOval(QOInsetRect(c, -1.0, -1.0),
                                   QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 0.15), 1.0);
                    } else if (variant == kTagImageVariantOutlined) {
                        StrokeOval(c, StrokeColorForLabelNumber(static_cast<uint32_t>(label)), 1.0);
                    }
                } else {
                    StrokeOval(c, highlighted ? White() : StrokeColorForLabelNumber(0), 1.0);
                }
                if (k + 1 < ownLabels.size()) {
                    // Moves to the next circle's place first, then clears it, so the gap cuts into
                    // the circles already drawn. The last circle has none after it and stays
                    // whole.
                    r.origin.x -= step;
                    // The mask, made d + 1.5 wide, is drawn into d + 3: for d = 10 its oval of
                    // 10.5 is stretched from 11.5 to 13 and clears about 11.9, a gap of nearly 1
                    // point.
                    mask->drawInRect_fromRect_operation_fraction(QOInsetRect(r, -1.5, -1.5), QORect{},
                                                                 kQOCompositingOperationDestinationOut, 1.0);
                }
            }
            GXContextEndTransparencyLayer(gx);
            return true;
        });
    if (disabled) image = DisabledImage(image);
    // Leaves before the cache is touched, so a failure is not remembered and the next call tries
    // again.
    if (!image) return nullptr;

    std::lock_guard hold(TagCacheLock);
    TagCache().emplace(std::move(key), TQORef<QOImage>(image));
    return image;
}

TColor AsTColor(QOColor* color) {
    if (!color) return {};
    const QOColor::Components c = color->components();
    return {c[0], c[1], c[2], c[3]};
}

void DrawDesktopCompositeTagItem(QORect rect, QOSize size, const std::vector<int32_t>& labels,
                                 QOShadow* primaryShadow, QOShadow* secondaryShadow, bool selected,
                                 bool alignRight, bool flipped) {
    StSaveQOContextState saveAll;
    GXContextRef gx = CurrentGX();
    if (!gx || labels.empty()) return;
    const double composite = TagItemCompositeImageSize(size, labels).width;
    const double d = size.width;
    const double h = size.height;
    const double x = alignRight ? rect.origin.x + rect.size.width - composite : rect.origin.x;
    const double y = rect.origin.y;
    // The origin is rounded up and the size loses what that took, so the right edge never passes
    // the one asked for: x = 3.4 with width 15 gives 4 and floor(14.4) = 14, ending at 18 instead
    // of 18.4.
    const QORect drawn{{std::ceil(x), std::ceil(y)},
                       {std::floor(composite + x - std::ceil(x)), std::floor(h + y - std::ceil(y))}};
    // The clip below is built from this area; with the circles' own rectangle it would cut their
    // shadows off.
    const QORect reach = ExpandRectWithShadow(drawn, primaryShadow, flipped);
    const double inset = selected ? 0.5 : 0.25;
    const double step = std::floor(d / 2);
    double xc = drawn.origin.x + drawn.size.width - d;
    for (size_t i = 0; i < labels.size(); ++i) {
        // Saved for each circle because a clip can only be narrowed: without the restore, the next
        // circle would be clipped out of its own place.
        StSaveQOContextState saveCircle;
        if (i + 1 < labels.size()) {
            // Everything of the shadows' reach but the place of the next circle.
            GXContextAddRect(gx, reach);
            GXContextAddEllipseInRect(gx,
                                      QOInsetRect(QORect{{xc - step, drawn.origin.y}, {d, h}}, -1.0, -1.0));
            // Under the even-odd rule a point inside both the rectangle and the ellipse counts
            // twice and is left out, so this circle and its shadows skip the next one's place and
            // a point around it.
            GXContextEOClip(gx);
        }
        const QORect oval = QOInsetRect(QORect{{xc, drawn.origin.y}, {d, h}}, inset, inset);
        const int32_t label = labels[i];
        if (label != 0)
            if (QOColor* tagColor = TagColorForLabelCompensated(static_cast<uint32_t>(label))) {
                const TColor c = AsTColor(tagColor);
                // White weighs 0.2 and the colour 0.8 times its own alpha; dividing by their sum
                // undoes the premultiplication. Opaque red becomes (1, 0.2, 0.2). The sum is at
                // least 0.2 for any alpha from 0 up, so the division is defined.
                const double alpha = 0.8 * c.alpha + 0.2;
                const auto mixed = [&](double component) {
                    return (0.8 * c.alpha * component + 0.2) / alpha;
                };
                QOColor* fill = QOColor::colorWithSRGBRed_green_blue_alpha(mixed(c.red), mixed(c.green),
                                                                           mixed(c.blue), alpha);
                StSaveQOContextState saveFill;
                if (selected) {
                    FillOval(oval, White());
                    FillOval(oval, fill);
                } else {
                    // The context holds one shadow at a time, so two shadows take two fills.
                    QOShadowSetInContext(primaryShadow, gx);
                    FillOval(oval, fill);
                    QOShadowSetInContext(secondaryShadow, gx);
                    FillOval(oval, fill);
                }
            }
        // Stands outside the label test, so that a selected label 0 still gets its ring.
        if (selected) StrokeOval(oval, White(), 1.0);
        xc -= step;
    }
}

QOImage* TagItemShowAllTitlebarIcon(QOSize size, bool titlebarStyle) {
    if (!titlebarStyle) return TagItemShowAllSidebarIcon(size, false);
    return ShowAllTagsIcon(size, true);
}

QOImage* TagItemShowAllSidebarIcon(QOSize size, bool) {
    return ShowAllTagsIcon(size, false);
}

QOImage* TagItemSidebarIcon(QOSize size, bool emphasized, uint32_t label) {
    TQORef<QOColor> fill;
    TQORef<QOColor> stroke;
    if (label == 0) {
        fill = TQORef<QOColor>(Black(0.1));
        stroke = TQORef<QOColor>(Black(0.5));
    } else if (QOColor* color = TagColorForLabelCompensated(label)) {
        // The label's colour as it is now, at 80 % opacity.
        const QOColor::Components c = color->components();
        // The components are read now and fixed in the image, unlike in the composite images; the
        // colour's own alpha is replaced by 0.8.
        fill = TQORef<QOColor>(QOColor::colorWithSRGBRed_green_blue_alpha(c[0], c[1], c[2], 0.8));
        stroke = TQORef<QOColor>(emphasized ? White() : StrokeColorForSidebarLabelNumber(label));
    }
    const bool underlay = label != 0;
    QOImage* image =
        QOImage::imageWithSize_flipped_drawingHandler(size, false, [fill, stroke, underlay](QORect bounds) {
            // With the inset in DrawTagCircle the oval lies 1.5 points inside: a size of 16 gives
            // an oval of 13 and a ring that ends at 14.
            DrawTagCircle(QOInsetRect(bounds, 1.0, 1.0), fill.get(), stroke.get(), nullptr, underlay, false);
            return true;
        });
    // Only label 0 is a template; the others must keep their own colours.
    if (image) image->setTemplate(label == 0);
    return image;
}
