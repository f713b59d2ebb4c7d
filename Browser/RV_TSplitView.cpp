/*
 * Measures and moves the dividers of a split view, with a small controller that gives typed access
 * to such a view. Subview lengths are read through sizeOfSubviewAtIndex, which counts a collapsed
 * subview as zero, so divider positions and animations start from what is shown, not from a
 * leftover frame. An animated move computes both neighbours' end frames first, then sets them
 * through their animators between the will-resize and did-resize notifications.
 */
#include "Browser/RV_TSplitView.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/UAnimation.h"

#include <algorithm>

QOString* const kSplitterChangeNotification = QOSTR("kSplitterChangeNotification");

QO_DEFINE_CLASS(RV_TSplitView, QOSplitView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSplitViewController, RV_TViewController)
QO_ADOPTS(QOSplitViewDelegate)
QO_END_CLASS

namespace {

constexpr double kDividerAnimationDuration = 0.3;
constexpr uint32_t kSlowMotionFactor = 6;

} // namespace

// -- RV_TSplitView

RV_TSplitView* RV_TSplitView::initWithFrame(QORect frame) {
    QOSplitView::initWithFrame(frame);
    initCommon();
    return this;
}

RV_TSplitView* RV_TSplitView::initWithCoder(QOCoder* coder) {
    QOSplitView::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TSplitView::initCommon() {
    // -1.0 marks "no thickness of its own": dividerThickness then falls back to the base class. 0
    // is therefore a real value and gives dividers that take no room.
    _dividerThickness = -1.0;
    setSpringLoaded(false);
}

double RV_TSplitView::dividerThickness() const {
    return _dividerThickness != -1.0 ? _dividerThickness : QOSplitView::dividerThickness();
}

QOView* RV_TSplitView::subviewAtIndex(long index) const {
    const auto& subs = _subviews();
    // An index out of range is fatal here, whereas sizeOfSubviewAtIndex answers it with the zero
    // size.
    QO_FATAL_CHECK(index >= 0 && index < static_cast<long>(subs.size()), "no subview at the index");
    return subs[static_cast<size_t>(index)].get();
}

QOSize RV_TSplitView::sizeOfSubviewAtIndex(long index) const {
    const auto& subs = _subviews();
    if (index < 0 || index >= static_cast<long>(subs.size())) return QOZeroSize;
    QOView* view = subs[static_cast<size_t>(index)].get();
    QOSize size = view->frame().size;
    if (isSubviewCollapsed(view)) {
        if (isVertical())
            size.width = 0;
        else
            size.height = 0;
    }
    return size;
}

// Adds up the subview lengths and the dividers before the wanted one. With lengths 200 and 500 and
// a thickness of 1, divider 0 is at 200 and divider 1 at 701. An index that matches no subview
// gives the full sum, here 702.
double RV_TSplitView::positionOfDividerAtIndex(long index) const {
    QOSplitViewDelegate* d = delegate();
    static const QOSel kShouldHide("splitView:shouldHideDividerAtIndex:");
    const bool delegateHides = d && d->qoObject()->respondsToSelector(kShouldHide);
    const long count = static_cast<long>(_subviews().size());
    double position = 0;
    for (long j = 0; j < count; ++j) {
        QOSize size = sizeOfSubviewAtIndex(j);
        const double length = isVertical() ? size.width : size.height;
        position += length;
        if (j == index) return position;
        // A divider drops out of the sum only when its subview has no length and the delegate
        // hides it; the delegate method is optional, hence the selector test above.
        if (delegateHides && !(length > 0) &&
            d->splitView_shouldHideDividerAtIndex(const_cast<RV_TSplitView*>(this), j))
            continue;
        position += dividerThickness();
    }
    return position;
}

void RV_TSplitView::animatePosition_ofDividerAtIndex(double position, long index) {
    TQORef<RV_TSplitView> keep(this);
    RV_TViewAnimationHelper* helper = RV_TViewAnimationHelper::animationHelperWithView(this);
    if (QOSplitViewDelegate* d = delegate())
        if (auto* animationDelegate = qo_protocol_cast<QOAnimationDelegate>(d->qoObject()))
            helper->setDelegate(animationDelegate);

    // Both neighbours must exist, so the index may run from 0 to the subview count less 2.
    QOView* first = subviewAtIndex(index);
    QOView* second = subviewAtIndex(index + 1);
    QORect a = first->frame();
    a.size = sizeOfSubviewAtIndex(index);
    QORect b = second->frame();
    b.size = sizeOfSubviewAtIndex(index + 1);

    const bool vertical = isVertical();
    double& aStart = vertical ? a.origin.x : a.origin.y;
    double& aLength = vertical ? a.size.width : a.size.height;
    double& bStart = vertical ? b.origin.x : b.origin.y;
    double& bLength = vertical ? b.size.width : b.size.height;
    // The two lengths keep their sum and the gap between them stays. With the first at 0 to 200
    // and the second at 201 to 701, position 300 gives lengths 300 and 400, the second starting at
    // 301. Position -10 gives 0 and 700, position 800 gives 700 and 0.
    if (position < aStart) {
        bStart -= aLength;
        bLength += aLength;
        aLength = 0;
    } else if (position > bStart + bLength) {
        aLength += bLength;
        bStart += bLength;
        bLength = 0;
    } else {
        const double d = position - (aStart + aLength);
        aLength += d;
        bStart += d;
        bLength -= d;
    }

    const double duration = UAnimation::DurationAllowingSlowMo(kDividerAnimationDuration, kSlowMotionFactor);
    // The helper holds the split view through the frame animations it installs on it until one of
    // them stops, and the split view's own frame does not move here: let go of the split view when
    // the move has ended, or the two would keep each other alive.
    TQORef<RV_TViewAnimationHelper> heldHelper(helper);
    StCoreAnimationGrouper group(
        duration, [heldHelper] { heldHelper->setView(nullptr); }, false);
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    center->postNotificationName_object(QOSplitViewWillResizeSubviewsNotification, this);
    first->animator()->setFrame(a);
    second->animator()->setFrame(b);
    // Posted once the animations are set up, so observers can't take it as the end of the move.
    center->postNotificationName_object(QOSplitViewDidResizeSubviewsNotification, this);
}

void RV_TSplitView::viewDidEndLiveResize() {
    QOSplitView::viewDidEndLiveResize();
    // The object is the window, not this view, so observers can filter by window.
    QONotificationCenter::defaultCenter()->postNotificationName_object(kSplitterChangeNotification, window());
}

// -- RV_TSplitViewController

RV_TSplitViewController::~RV_TSplitViewController() {
    // The view can outlive its controller and must not keep a pointer to it. The no-load accessor
    // avoids creating a view just to tear it down.
    if (RV_TSplitView* split = splitViewNoLoad()) split->setDelegate(nullptr);
}

RV_TSplitView* RV_TSplitViewController::splitView() {
    return qo_cast<RV_TSplitView>(view());
}

RV_TSplitView* RV_TSplitViewController::splitViewNoLoad() const {
    return qo_cast<RV_TSplitView>(viewNoLoad());
}

bool RV_TSplitViewController::isVertical() {
    RV_TSplitView* split = splitView();
    return split && split->isVertical();
}
