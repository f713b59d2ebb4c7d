// Free functions the views and controllers share: geometry conversions between a view, its window
// and the screen; frame parts and baselines; copying and measuring tables; images of a view's
// contents; simulated clicks; animation groups opened only when animation is wanted; small
// questions about windows. Plus RV_TSubviewSorter, which sorts a view's subviews with a function
// object.
//
// Screen coordinates are the global ones: origin at the bottom left of the primary screen, y
// growing upwards. The "flip" forms turn such a point or rectangle into top-left-origin
// coordinates (after converting to the screen) or back (before converting from it), through
// DisplayUtils::FlipVertical.
//
// Each function answers a zero value (0, false, the zero rectangle, null) for a null view or
// window unless its comment says otherwise. Main thread only.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/TString.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"

#include <cstdint>
#include <functional>
#include <memory>

class QOBitmapImageRep;
class QOEvent;
class QOImage;
class QOMediaTimingFunction;
class QOScrollView;
class QOShadow;
class QOTableColumn;
class QOTableView;
class QOView;
class QOWindow;
class RV_TUpdateLayerView;

// -- Conversions.

// The rectangle from the view to its window, then by the window to the screen; the zero rectangle
// without a window. With `flip`, the result is then flipped to top-left-origin coordinates (so a
// view without a window answers the flipped zero rectangle).
QORect ConvertRectToScreen(QOView* view, QORect rect);
QORect ConvertRectToScreen(QOView* view, QORect rect, bool flip);
// The reverse: flipped first with `flip`; then from the screen by the window (the zero rectangle
// without one); then from the window to the view.
QORect ConvertRectFromScreen(QOView* view, QORect rect);
QORect ConvertRectFromScreen(QOView* view, QORect rect, bool flip);
// The point from the view to its window, then ConvertPointFromWindowToScreen; flipped afterwards
// with `flip`.
QOPoint ConvertPointToScreen(QOView* view, QOPoint point);
QOPoint ConvertPointToScreen(QOView* view, QOPoint point, bool flip);
// Flipped first with `flip`; then ConvertPointToWindowFromScreen with the view's window; then
// from the window to the view.
QOPoint ConvertPointFromScreen(QOView* view, QOPoint point);
QOPoint ConvertPointFromScreen(QOView* view, QOPoint point, bool flip);
// The size between the view and its window's base coordinates (no screen scaling).
QOSize ConvertSizeToScreen(QOView* view, QOSize size);
QOSize ConvertSizeFromScreen(QOView* view, QOSize size);
// The origin of the 1 × 1 rectangle at the point, converted by the window to (from) the screen.
QOPoint ConvertPointFromWindowToScreen(QOWindow* window, QOPoint point);
QOPoint ConvertPointToWindowFromScreen(QOWindow* window, QOPoint point);
// The point mirrored inside the view's bounds: (x, bounds height − y).
QOPoint FlipPoint(QOView* view, QOPoint point);
// The accessibility element at a screen point of a view that answers hits in its superview's
// coordinates: the nearest accessibility element from the view's hit there up its superviews;
// null outside a window or with no superview.
QOObject* AccessibilityElementHitAtScreenPoint(QOView* view, QOPoint point);

// -- Frames, baselines and layout.

double FrameWidth(QOView* view);
double FrameHeight(QOView* view);
// The frame size with the new width (height) and the current height (width).
void SetFrameWidth(QOView* view, double width);
void SetFrameHeight(QOView* view, double height);
// The view's alignment rectangle for its current frame, and its width.
QORect AlignmentRect(QOView* view);
double AlignmentRectWidth(QOView* view);
// The baseline offsets plus the top (bottom) inset of the alignment rectangle.
double FirstBaselineOffsetFromTop(QOView* view);
double LastBaselineOffsetFromBottom(QOView* view);
// Whether the view takes part in a constraint-layout engine.
bool IsViewUsingAutoLayout(QOView* view);
// Translates the autoresizing mask into constraints again, with flexible right and top margins,
// so the view keeps its size and its bottom-left position.
void DisableTAMIC_Workaround27089186(QOView* view);
// Whether the view lays out left to right.
bool IsLTRLocalization(QOView* view);
// Whether the event's window location, converted to the view, lies in the view's bounds (by the
// mouse-in-rectangle test, which honours the view's flipped flag).
bool IsEventLocatedInView(QOView* view, QOEvent* event);
// Whether the dark appearance is the best match of the view's effective appearance among the
// light and the dark one.
bool ViewUsesDarkBackground(QOView* view);
// False for null or unchanged insets; otherwise sets them, re-tiles the scroll view at once and
// answers true.
bool UpdateVerticalScrollViewContentInsets(QOScrollView* scrollView, QOEdgeInsets insets);
// Without a shadow, the rectangle. Otherwise the rectangle moved by the shadow's offset (its
// vertical part negated when flipped) and grown by the blur radius on every side, united with the
// rectangle.
QORect ExpandRectWithShadow(QORect rect, QOShadow* shadow, bool flipped);
// Does nothing.
void ValidateTrackingAreaOwner(QOObject* owner, QOTrackingAreaOptions options);

// -- Images of views.

// A bitmap representation the view prepared for caching `rect`, into which it then drew that
// rectangle (autoreleased; null for an empty rectangle).
QOBitmapImageRep* BitmapImageRepFromViewContents(QOView* view, QORect rect);
// The image of that representation, retained for the caller.
GXImageRef CreateCGImageFromViewContents(QOView* view, QORect rect);
// A new image (owned by the caller) of the representation's size holding it.
QOImage* CreateNSImageFromViewContents(QOView* view, QORect rect);
// The same two snapshots under the names the list, icon and sidebar views call them by: a bitmap
// image of the rectangle (retained for the caller), and an image of it (owned by the caller). The
// bitmap has the view's window's backing scale (1 without a window), so a snapshot on a screen of
// scale 2 holds two pixels per point.
inline GXImageRef CreateGXImageFromViewContents(QOView* view, QORect rect) {
    return CreateCGImageFromViewContents(view, rect);
}
inline QOImage* CreateQOImageFromViewContents(QOView* view, QORect rect) {
    return CreateNSImageFromViewContents(view, rect);
}
// A new layer-drawn view (owned by the caller) of the frame, filled with the quaternary label
// colour: a separator line.
RV_TUpdateLayerView* CreateSeparatorView(QORect frame);

// -- Simulated clicks.

// Posts a left mouse-down and then a mouse-up at the point (converted to the window) to the end
// of the application's event queue: no modifiers, the current time, the view's window number,
// event number 0, the click count and pressure 1.
void SimulateClickInView(QOView* view, QOPoint point, long clickCount);
// SimulateClickInView with click count 1, then with click count 2.
void SimulateDoubleClickInView(QOView* view, QOPoint point);

// -- Tables.

// The distance of column 0 from the table's leading edge: left to right, the column's x minus the
// frame's x; right to left, the frame's right edge minus the column's right edge. Rounded to a
// whole point, halves away from zero.
float TableViewRowInset(QOTableView* table);
// A new column of the same class (owned by the caller) with the identifier, width, minimum and
// maximum width, editability, sort prototype, resizing mask, header tool tip and hidden flag of
// the column, and copies of its header and data cells. The width is set again after the limits
// when the new column's own limits held it back.
QOTableColumn* CopyColumn(QOTableColumn* column);

// -- Animation groups.

// None when `animate` is false; otherwise a group opened with the duration, completion and flag,
// with the timing function set on it when one is given.
std::unique_ptr<StCoreAnimationGrouper> ConditionalAnimationGrouper(bool animate, double duration,
                                                                    bool allowsImplicitAnimation,
                                                                    QOMediaTimingFunction* timingFunction,
                                                                    const std::function<void()>& completion);
// The same with the timing function by name: the named one for a non-empty name, none for "".
std::unique_ptr<StCoreAnimationGrouper> ConditionalAnimationGrouper(bool animate, double duration,
                                                                    bool allowsImplicitAnimation,
                                                                    const TString& timingFunctionName,
                                                                    const std::function<void()>& completion);

// -- Windows.

// Whether the style mask has the full-screen bit.
bool IsInFullScreenMode(QOWindow* window);
// The part of the window above its content view, in the content view's coordinates: x 0, y the
// content frame's top edge, the window frame's size (converted into the content view) with the
// height reduced by that edge. The zero rectangle without a content view.
QORect TitleBarFrame(QOWindow* window);
// The owner process of the first on-screen window with that number; -1 when none has it. The
// list comes from the window backend: this application's own visible windows, and others where
// the window system reports their process.
int32_t ProcessFromWindowNumber(long windowNumber);
// True for any window that is not an open panel (save panels and every other window); false for
// null and open panels.
bool IsSavePanel(QOWindow* window);

// Sorts a view's subviews with a function object.
class RV_TSubviewSorter : public QOObject {
    QO_CLASS(RV_TSubviewSorter, QOObject)
public:
    using Comparator = std::function<QOComparisonResult(QOView*, QOView*)>;

    // A copy of the comparator.
    Comparator sortComparator() const { return _sortComparator; }
    void setSortComparator(const Comparator& comparator) { _sortComparator = comparator; }
    // Sorts the view's subviews with the toolkit's function-based sort, this sorter as context;
    // each comparison asks a copy of the comparator (an empty one keeps every pair as it is).
    void sortSubviewsForView(QOView* view);

private:
    Comparator _sortComparator;
};
