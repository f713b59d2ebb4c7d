/*
 * Implements stateless helpers for views, tables and windows. The geometry conversions are
 * layered: the flip forms wrap the plain ones, and the point forms go through the window-level
 * pair, which handles a missing window. The snapshot functions share one bitmap step, and the
 * animation group chosen by name resolves the name and hands over to the form that takes a timing
 * function. Objects from the Create and Copy functions belong to the caller, while the bitmap
 * representation does not.
 */
#include "Shared/Tavin/TViewUtils.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/DisplayUtils.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TGeometry.h"

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Conversions

QORect ConvertRectToScreen(QOView* view, QORect rect) {
    QOWindow* window = view ? view->window() : nullptr;
    if (!window) return QOZeroRect;
    // A null second view stands for the window's own coordinates, so the rectangle goes from view
    // to window and then from window to screen.
    return window->convertRectToScreen(view->convertRect_toView(rect, nullptr));
}

QORect ConvertRectToScreen(QOView* view, QORect rect, bool flip) {
    const QORect screenRect = ConvertRectToScreen(view, rect);
    // The flip comes last because the window answers in bottom-left coordinates; the FromScreen
    // forms flip first, since their window step expects bottom-left input.
    return flip ? DisplayUtils::FlipVertical(screenRect) : screenRect;
}

QORect ConvertRectFromScreen(QOView* view, QORect rect) {
    if (!view) return QOZeroRect;
    QOWindow* window = view->window();
    // Without a window the zero rectangle still goes through the view's conversion below, so the
    // result is what the view makes of it, not a fixed zero.
    const QORect windowRect = window ? window->convertRectFromScreen(rect) : QOZeroRect;
    return view->convertRect_fromView(windowRect, nullptr);
}

QORect ConvertRectFromScreen(QOView* view, QORect rect, bool flip) {
    return ConvertRectFromScreen(view, flip ? DisplayUtils::FlipVertical(rect) : rect);
}

QOPoint ConvertPointToScreen(QOView* view, QOPoint point) {
    if (!view) return QOZeroPoint;
    // The view's window may be null here: the window-level function then answers the zero point,
    // which the flip form goes on to flip.
    return ConvertPointFromWindowToScreen(view->window(), view->convertPoint_toView(point, nullptr));
}

QOPoint ConvertPointToScreen(QOView* view, QOPoint point, bool flip) {
    const QOPoint screenPoint = ConvertPointToScreen(view, point);
    return flip ? DisplayUtils::FlipVertical(screenPoint) : screenPoint;
}

QOPoint ConvertPointFromScreen(QOView* view, QOPoint point) {
    if (!view) return QOZeroPoint;
    return view->convertPoint_fromView(ConvertPointToWindowFromScreen(view->window(), point), nullptr);
}

QOPoint ConvertPointFromScreen(QOView* view, QOPoint point, bool flip) {
    return ConvertPointFromScreen(view, flip ? DisplayUtils::FlipVertical(point) : point);
}

QOSize ConvertSizeToScreen(QOView* view, QOSize size) {
    return view ? view->convertSize_toView(size, nullptr) : QOZeroSize;
}

QOSize ConvertSizeFromScreen(QOView* view, QOSize size) {
    return view ? view->convertSize_fromView(size, nullptr) : QOZeroSize;
}

QOPoint ConvertPointFromWindowToScreen(QOWindow* window, QOPoint point) {
    if (!window) return QOZeroPoint;
    // The size of the rectangle does not matter, since only its origin is kept.
    return window->convertRectToScreen(QORect{point, {1, 1}}).origin;
}

QOPoint ConvertPointToWindowFromScreen(QOWindow* window, QOPoint point) {
    if (!window) return QOZeroPoint;
    return window->convertRectFromScreen(QORect{point, {1, 1}}).origin;
}

QOPoint FlipPoint(QOView* view, QOPoint point) {
    return view ? FlipPointInBounds(point, view->bounds()) : QOZeroPoint;
}

QOObject* AccessibilityElementHitAtScreenPoint(QOView* view, QOPoint point) {
    QOWindow* w = view ? view->window() : nullptr;
    QOView* parent = view ? view->superview() : nullptr;
    if (!w || !parent) return nullptr;
    // The hit test takes a point in the superview's coordinates, so the screen point goes to the
    // window first and then to the parent, not to the view itself.
    const QOPoint inParent = parent->convertPoint_fromView(w->convertPointFromScreen(point), nullptr);
    // The climb starts at the deepest view hit and ends only at the top of the hierarchy, so the
    // answer can be an ancestor of the view passed in. A miss gives null and skips the loop.
    for (QOView* v = view->hitTest(inParent); v; v = v->superview())
        if (v->isAccessibilityElement()) return v;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frames, baselines and layout

double FrameWidth(QOView* view) {
    return view ? view->frame().size.width : 0;
}

double FrameHeight(QOView* view) {
    return view ? view->frame().size.height : 0;
}

void SetFrameWidth(QOView* view, double width) {
    // The size is set as a whole, so the current height is read back and passed along to keep it.
    if (view) view->setFrameSize({width, view->frame().size.height});
}

void SetFrameHeight(QOView* view, double height) {
    if (view) view->setFrameSize({view->frame().size.width, height});
}

QORect AlignmentRect(QOView* view) {
    return view ? view->alignmentRectForFrame(view->frame()) : QOZeroRect;
}

double AlignmentRectWidth(QOView* view) {
    return AlignmentRect(view).size.width;
}

double FirstBaselineOffsetFromTop(QOView* view) {
    // The baseline offset is measured from the alignment rectangle; adding the inset makes it
    // count from the frame's edge. An offset of 12 with a top inset of 3 gives 15.
    return view ? view->firstBaselineOffsetFromTop() + view->alignmentRectInsets().top : 0;
}

double LastBaselineOffsetFromBottom(QOView* view) {
    return view ? view->lastBaselineOffsetFromBottom() + view->alignmentRectInsets().bottom : 0;
}

bool IsViewUsingAutoLayout(QOView* view) {
    return view && view->_layoutEngine() != nullptr;
}

void DisableTAMIC_Workaround27089186(QOView* view) {
    if (!view) return;
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    view->setAutoresizingMask(QOViewMaxXMargin | QOViewMaxYMargin);
}

bool IsLTRLocalization(QOView* view) {
    return view && view->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight;
}

bool IsEventLocatedInView(QOView* view, QOEvent* event) {
    if (!view || !event) return false;
    // The event's window is not compared with the view's, so the answer has meaning only for an
    // event of the window that holds the view.
    const QOPoint point = view->convertPoint_fromView(event->locationInWindow(), nullptr);
    return view->mouse_inRect(point, view->bounds());
}

bool ViewUsesDarkBackground(QOView* view) {
    if (!view) return false;
    QOAppearance* appearance = view->effectiveAppearance();
    if (!appearance) return false;
    // Offering just two names makes any other appearance resolve to the nearer of them; the result
    // is compared by content, and no match counts as light.
    QOString* match = appearance->bestMatchFromAppearancesWithNames(
        QOArray::arrayWithObjects({QOAppearanceNameLight, QOAppearanceNameDark}));
    return match && match->isEqualToString(QOAppearanceNameDark);
}

bool UpdateVerticalScrollViewContentInsets(QOScrollView* scrollView, QOEdgeInsets insets) {
    // Equal insets return early, so repeated calls with the same value cost no re-tiling and
    // report no change.
    if (!scrollView || scrollView->contentInsets() == insets) return false;
    scrollView->setContentInsets(insets);
    scrollView->tile();
    return true;
}

QORect ExpandRectWithShadow(QORect rect, QOShadow* shadow, bool flipped) {
    if (!shadow) return rect;
    const QOSize offset = shadow->shadowOffset();
    const double blur = shadow->shadowBlurRadius();
    // Worked example: a 100 by 50 rectangle at the origin with offset (10, 0) and blur 4 moves to
    // x 10, then grows to (6, -4, 108, 58). United with the original, it becomes (0, -4, 114, 58),
    // so the part the shadow moved away from stays covered.
    QORect shadowRect = QOOffsetRect(rect, offset.width, flipped ? -offset.height : offset.height);
    shadowRect = QOInsetRect(shadowRect, -blur, -blur);
    return BoundingRect(shadowRect, rect);
}

void ValidateTrackingAreaOwner(QOObject*, QOTrackingAreaOptions) {}

// ---------------------------------------------------------------------------------------------
// Images of views

QOBitmapImageRep* BitmapImageRepFromViewContents(QOView* view, QORect rect) {
    if (!view) return nullptr;
    QOBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(rect);
    // The representation from the line above only has the right format and size; this call draws
    // the view's contents into it.
    if (rep) view->cacheDisplayInRect_toBitmapImageRep(rect, rep);
    return rep;
}

GXImageRef CreateCGImageFromViewContents(QOView* view, QORect rect) {
    QOBitmapImageRep* rep = BitmapImageRepFromViewContents(view, rect);
    // The image belongs to the representation, which is autoreleased, so the extra retain lets the
    // image outlive it. The caller must balance it with a release.
    return rep ? GXRetain(rep->GXImage()) : nullptr;
}

QOImage* CreateNSImageFromViewContents(QOView* view, QORect rect) {
    QOBitmapImageRep* rep = BitmapImageRepFromViewContents(view, rect);
    if (!rep) return nullptr;
    QOImage* image = (new QOImage)->initWithSize(rep->size());
    image->addRepresentation(rep);
    return image;
}

RV_TUpdateLayerView* CreateSeparatorView(QORect frame) {
    auto* separator = static_cast<RV_TUpdateLayerView*>((new RV_TUpdateLayerView)->initWithFrame(frame));
    separator->setBackgroundColor(QOColor::quaternaryLabelColor());
    return separator;
}

// ---------------------------------------------------------------------------------------------
// Simulated clicks

void SimulateClickInView(QOView* view, QOPoint point, long clickCount) {
    if (!view) return;
    const QOPoint location = view->convertPoint_toView(point, nullptr);
    QOWindow* window = view->window();
    // A view outside a window still posts its events, with window number 0.
    const long windowNumber = window ? window->windowNumber() : 0;
    // Down must be queued before up. With both posted before control returns to the event loop, a
    // tracking loop started by the down finds its up waiting.
    for (QOEventType type : {QOEventTypeLeftMouseDown, QOEventTypeLeftMouseUp}) {
        QOEvent* event = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                type, location, 0, QODate::timeIntervalSinceReferenceDateNow(), windowNumber,
                QOGraphicsContext::currentContext(), 0, clickCount, 1.0f);
        // False appends the event behind those already queued, so the click is handled some time
        // after this function returns.
        QOApp->postEvent_atStart(event, false);
    }
}

void SimulateDoubleClickInView(QOView* view, QOPoint point) {
    // A real double click also begins with a complete single click, so four events are posted in
    // all, and a target that acts on single clicks acts on the first pair too.
    SimulateClickInView(view, point, 1);
    SimulateClickInView(view, point, 2);
}

// ---------------------------------------------------------------------------------------------
// Tables

float TableViewRowInset(QOTableView* table) {
    if (!table) return 0;
    const QORect frame = table->frame();
    const QORect column = table->rectOfColumn(0);
    // Left to right, a column starting at 16 in a frame starting at 0 gives 16. Right to left, a
    // column ending at 284 in a frame ending at 300 gives 16 as well.
    const double inset = IsLTRLocalization(table) ? QORectGetMinX(column) - QORectGetMinX(frame)
                                                  : QORectGetMaxX(frame) - QORectGetMaxX(column);
    // std::round takes halves away from zero.
    return static_cast<float>(std::round(inset));
}

QOTableColumn* CopyColumn(QOTableColumn* column) {
    if (!column) return nullptr;
    // The instance is made from the column's runtime class, so a subclass of the table column is
    // copied as that subclass.
    auto* copy = static_cast<QOTableColumn*>(column->qoClass()->createInstance());
    copy->initWithIdentifier(column->identifier());
    // This first attempt is subject to the new column's default limits. If its default minimum
    // were 10, a width of 5 would become 10 here and reach 5 only when set again below.
    copy->setWidth(column->width());
    copy->setMinWidth(column->minWidth());
    copy->setMaxWidth(column->maxWidth());
    // A width outside the new column's default limits was clamped before the limits came over.
    if (copy->width() != column->width()) copy->setWidth(column->width());
    copy->setEditable(column->isEditable());
    copy->setSortDescriptorPrototype(column->sortDescriptorPrototype());
    copy->setResizingMask(column->resizingMask());
    copy->setHeaderToolTip(column->headerToolTip());
    copy->setHidden(column->isHidden());
    if (QOTableHeaderCell* headerCell = column->headerCell()) {
        // The cell is copied, not shared, so later changes to one column's header leave the
        // other's alone. The holder gives up the reference from copy() at the end of the block,
        // once the column has the cell.
        TAutoRef<QOTableHeaderCell*> headerCopy(static_cast<QOTableHeaderCell*>(headerCell->copy()));
        copy->setHeaderCell(headerCopy);
    }
    if (QOCell* dataCell = column->dataCell()) {
        TAutoRef<QOCell*> dataCopy(static_cast<QOCell*>(dataCell->copy()));
        copy->setDataCell(dataCopy);
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Animation groups

std::unique_ptr<StCoreAnimationGrouper> ConditionalAnimationGrouper(bool animate, double duration,
                                                                    bool allowsImplicitAnimation,
                                                                    QOMediaTimingFunction* timingFunction,
                                                                    const std::function<void()>& completion) {
    // No group is made and the completion is neither kept nor called, so a caller that relies on
    // it must do that work itself when not animating.
    if (!animate) return nullptr;
    auto grouper = std::make_unique<StCoreAnimationGrouper>(duration, completion, allowsImplicitAnimation);
    // The setter is static and acts on the group currently open, so it must run after the grouper
    // above is constructed; earlier, it would affect an enclosing group.
    if (timingFunction) StCoreAnimationGrouper::SetTimingFunction(timingFunction);
    return grouper;
}

std::unique_ptr<StCoreAnimationGrouper> ConditionalAnimationGrouper(bool animate, double duration,
                                                                    bool allowsImplicitAnimation,
                                                                    const TString& timingFunctionName,
                                                                    const std::function<void()>& completion) {
    // An empty name becomes a null function, which leaves the new group's timing untouched. The
    // typed pointer also selects the other overload in the call below.
    QOMediaTimingFunction* timingFunction =
        timingFunctionName.Length() == 0
            ? nullptr
            : QOMediaTimingFunction::functionWithName(timingFunctionName.StringRef());
    return ConditionalAnimationGrouper(animate, duration, allowsImplicitAnimation, timingFunction,
                                       completion);
}

// ---------------------------------------------------------------------------------------------
// Windows

bool IsInFullScreenMode(QOWindow* window) {
    return window && (window->styleMask() & QOWindowStyleMaskFullScreen) != 0;
}

QORect TitleBarFrame(QOWindow* window) {
    QOView* content = window ? window->contentView() : nullptr;
    if (!content) return QOZeroRect;
    // Worked example: a window frame of 800 by 628 with a content frame of 800 by 600 at the
    // origin gives top 600 and the result (0, 600, 800, 28). Content that fills the whole window
    // gives height 0.
    const double top = QORectGetMaxY(content->frame());
    // Only the size of the converted frame is used; its origin is dropped, because the result is
    // placed by the content's top edge.
    const QOSize size = content->convertRect_fromView(window->frame(), nullptr).size;
    return QOMakeRect(0, top, size.width, size.height - top);
}

int32_t ProcessFromWindowNumber(long windowNumber) {
    for (const QOBackendWindowInfo& info : QOBackend::Current()->onScreenWindowList())
        if (info.windowNumber == windowNumber) return info.ownerProcessID;
    return -1;
}

bool IsSavePanel(QOWindow* window) {
    // Every window that is not an open panel counts: the callers only need to tell the two
    // panels apart.
    return window && !IsKindOfClass(window, QOOpenPanel::Class());
}

// ---------------------------------------------------------------------------------------------
// RV_TSubviewSorter

QO_DEFINE_CLASS(RV_TSubviewSorter, QOObject)
QO_METHOD(sortSubviewsForView, "sortSubviewsForView:")
QO_END_CLASS

namespace {

// The toolkit's sort takes a plain function and an untyped context, so this adapter turns the
// context back into the sorter. The context must therefore be an RV_TSubviewSorter and nothing
// else.
QOComparisonResult CompareWithSorter(QOView* a, QOView* b, void* context) {
    // Holding a copy keeps the function object alive through the call even if the comparator
    // replaces the sorter's own.
    const RV_TSubviewSorter::Comparator comparator =
        static_cast<RV_TSubviewSorter*>(context)->sortComparator();
    return comparator ? comparator(a, b) : QOOrderedSame;
}

} // namespace

void RV_TSubviewSorter::sortSubviewsForView(QOView* view) {
    // The sorter is passed as a bare pointer and must stay alive until the sort returns. The
    // comparator has to order the views consistently for the result to be well defined.
    if (view) view->sortSubviewsUsingFunction_context(&CompareWithSorter, this);
}
