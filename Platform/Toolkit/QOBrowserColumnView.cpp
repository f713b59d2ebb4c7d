#include "Platform/Toolkit/QOBrowserColumnView.h"

#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOViewController.h"

QO_DEFINE_CLASS(QOBrowserColumnView, QOView)
QO_END_CLASS

QOBrowserColumnView::QOBrowserColumnView() = default;
QOBrowserColumnView::~QOBrowserColumnView() = default;
QOBrowserColumnView* QOBrowserColumnView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}
QOBrowser* QOBrowserColumnView::browser() const { return fBrowser.lock().get(); }
void QOBrowserColumnView::_setBrowser(QOBrowser* browser) { fBrowser = browser; }
void QOBrowserColumnView::setHeaderViewController(QOViewController* controller) { fHeaderViewController = controller; }
void QOBrowserColumnView::setScrollView(QOScrollView* scrollView) { fScrollView = scrollView; }
QOBrowserTableView* QOBrowserColumnView::tableView() const { return nullptr; }
void QOBrowserColumnView::setContentView(QOView* view) { fContentView = view; }
void QOBrowserColumnView::layout() { QOView::layout(); }
void QOBrowserColumnView::setFrameSize(QOSize size) { QOView::setFrameSize(size); }
QOView* QOBrowserColumnView::hitTest(QOPoint point) { return QOView::hitTest(point); }
void QOBrowserColumnView::mouseDown(QOEvent* event) { QOView::mouseDown(event); }
void QOBrowserColumnView::drawRect(QORect dirtyRect) { QOView::drawRect(dirtyRect); }
bool QOBrowserColumnView::_isInResizeBand(QOPoint) const { return false; }
