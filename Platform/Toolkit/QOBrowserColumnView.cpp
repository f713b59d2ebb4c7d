// A browser column: the header's view on top, the table's scroll view (or a leaf's view) below,
// the divider and the resize band at the trailing edge.
#include "Platform/Toolkit/QOBrowserColumnView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOViewController.h"

#include <algorithm>

// Stacks a header over a scrolled table or a leaf's view, and draws the divider at the trailing
// edge. The setters swap a subview and then run layout(), which asks the browser how much of the
// width is content. hitTest() claims a press in the resize band ahead of the subviews, so that
// mouseDown() can hand it to the browser's tracking. The browser is held weakly; without one the
// content takes the full width and the band is off.
QO_DEFINE_CLASS(QOBrowserColumnView, QOView)
QO_END_CLASS

namespace {
// The branch column's width: room for the arrow.
constexpr double kQOBrowserBranchColumnWidth = 14;
} // namespace

QOBrowserColumnView::QOBrowserColumnView() = default;
QOBrowserColumnView::~QOBrowserColumnView() = default;

QOBrowserColumnView* QOBrowserColumnView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

QOBrowser* QOBrowserColumnView::browser() const {
    return fBrowser.lock().get();
}
void QOBrowserColumnView::_setBrowser(QOBrowser* browser) {
    fBrowser = browser;
}

void QOBrowserColumnView::setHeaderViewController(QOViewController* controller) {
    if (fHeaderViewController.get() == controller) return;
    // Checked first so that the old controller is not asked for a view only to have it removed.
    if (fHeaderViewController && fHeaderViewController->isViewLoaded())
        fHeaderViewController->view()->removeFromSuperview();
    fHeaderViewController = controller;
    if (controller) addSubview(controller->view());
    layout();
}

void QOBrowserColumnView::setScrollView(QOScrollView* scrollView) {
    if (fScrollView.get() == scrollView) return;
    if (fScrollView) fScrollView->removeFromSuperview();
    fScrollView = scrollView;
    if (scrollView) addSubview(scrollView);
    layout();
}

QOBrowserTableView* QOBrowserColumnView::tableView() const {
    return fScrollView ? QOAsKind<QOBrowserTableView>(fScrollView->documentView()) : nullptr;
}

// Takes the same rectangle as the scroll view. Neither setter clears the other's view, so a column
// turning from table to leaf needs its scroll view set to null as well.
void QOBrowserColumnView::setContentView(QOView* view) {
    if (fContentView.get() == view) return;
    if (fContentView) fContentView->removeFromSuperview();
    fContentView = view;
    if (view) addSubview(view);
    layout();
}

void QOBrowserColumnView::layout() {
    QOView::layout();
    const QORect b = bounds();
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    QOBrowser* owner = browser();
    const double content = owner ? owner->columnContentWidthForColumnWidth(b.size.width) : b.size.width;
    // Right to left the spare strip lies on the left: a column 200 wide with 190 of content starts
    // it at x = 10.
    const double x = rtl ? b.size.width - content : 0;
    double top = 0;
    if (fHeaderViewController) {
        QOView* header = fHeaderViewController->view();
        // A frame height of 20 and a fitting height of 28 give 28, which in a column 300 tall
        // leaves 272 below. A column only 15 tall caps the header at 15 and leaves 0.
        const double height =
            std::min(b.size.height, std::max(header->frame().size.height, header->fittingSize().height));
        header->setFrame({{x, 0}, {content, height}});
        top = height;
    }
    const QORect below = {{x, top}, {content, std::max(0.0, b.size.height - top)}};
    if (fScrollView) {
        // Must precede the table's sizing, which reads contentSize() from the resized scroll view.
        fScrollView->setFrame(below);
        if (QOBrowserTableView* table = tableView()) {
            const double width = std::max(0.0, fScrollView->contentSize().width);
            if (QOTableColumn* branch =
                    table->tableColumnWithIdentifier(QOBrowserTableViewBranchColumnIdentifier))
                branch->setWidth(kQOBrowserBranchColumnWidth);
            // The name column gets what the arrow leaves, 186 of 200, and 0 when the table is
            // narrower than the arrow.
            if (QOTableColumn* name =
                    table->tableColumnWithIdentifier(QOBrowserTableViewNameColumnIdentifier))
                name->setWidth(std::max(0.0, width - kQOBrowserBranchColumnWidth));
            table->setFrameSize({width, table->frame().size.height});
        }
    }
    if (fContentView) fContentView->setFrame(below);
}

void QOBrowserColumnView::setFrameSize(QOSize size) {
    QOView::setFrameSize(size);
    layout();
}

bool QOBrowserColumnView::_isInResizeBand(QOPoint point) const {
    QOBrowser* owner = browser();
    if (!owner || owner->columnResizingType() != QOBrowserUserColumnResizing) return false;
    const QORect b = bounds();
    if (point.y < 0 || point.y > b.size.height) return false;
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // For a column 200 wide and a band of w, x runs from just above 200 - w to 200 inclusive;
    // right to left, from 0 to just below w.
    return rtl ? point.x >= 0 && point.x < QOBrowser::kResizeBandWidth
               : point.x <= b.size.width && point.x > b.size.width - QOBrowser::kResizeBandWidth;
}

QOView* QOBrowserColumnView::hitTest(QOPoint point) {
    // The point is in the superview's coordinates.
    if (!QOPointInRect(point, frame())) return nullptr;
    if (QOView* sup = superview(); sup && _isInResizeBand(convertPoint_fromView(point, sup))) return this;
    return QOView::hitTest(point);
}

void QOBrowserColumnView::mouseDown(QOEvent* event) {
    QOBrowser* owner = browser();
    if (owner && _isInResizeBand(QOControlSupport::LocationInView(event, this))) {
        // Keeps the column alive until tracking returns, even if its other owners let go of it
        // meanwhile.
        QOStrong<QOBrowserColumnView> keep(this);
        return owner->_trackResizeOfColumn_withEvent(fColumnIndex, event);
    }
    QOView::mouseDown(event);
}

void QOBrowserColumnView::drawRect(QORect) {
    // The divider at the trailing edge.
    const QORect b = bounds();
    const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    // In a column 200 wide the line covers x from 199 to 200, or from 0 to 1 right to left.
    const QORect line = {{rtl ? 0 : b.size.width - 1, 0}, {1, b.size.height}};
    QOControlSupport::FillRoundedRect(line, 0, QOColor::separatorColor());
}
