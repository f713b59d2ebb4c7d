// RV_TBrowserViewController: overlays, layout and scroll state. Neutral bodies until this
// concern is built (Browser/README.md lists it as not there yet).
#include "Browser/RV_TBrowserViewController.h"

bool RV_TBrowserViewController::shouldShowNoDocumentsUI() { return false; }
void RV_TBrowserViewController::configureForNoDocuments(bool) {}
void RV_TBrowserViewController::refreshNoDocumentsView() {}
void RV_TBrowserViewController::reusingDataSource() {}
void RV_TBrowserViewController::configureForLoadingUI(bool) {}
QOView* RV_TBrowserViewController::viewToOverlayForLoadingUI() { return scrollView(); }
QOView* RV_TBrowserViewController::viewToCoverWithAuthenticationUI() { return scrollView(); }
void RV_TBrowserViewController::actionControllerDidFinishAction_error(SLUIActionViewController*, QOError*) {}
void RV_TBrowserViewController::activateLayoutGuideRelatedConstraintsIfNeeded() {}
void RV_TBrowserViewController::updateLayoutGuideRelatedConstraintsIfNeeded() {}
void RV_TBrowserViewController::refreshSubviewContentInsets() {}
void RV_TBrowserViewController::updateSubviewContentInsets(QOEdgeInsets) {}
QOSize RV_TBrowserViewController::minimumViewSize() { return QOSize{316, 100}; }
QOSize RV_TBrowserViewController::idealContentSize() { return QOSize{}; }
QOPoint RV_TBrowserViewController::currentScrollPosition() { return QOPoint{}; }
void RV_TBrowserViewController::didScrollInScrollView(QOScrollView*) { setUserHasInteractedWithView(true); }

QOSize IdealBrowserScrollViewSize(QOSize a, QOSize b, QOEdgeInsets insets) {
    (void)insets;
    return QOSize{a.width > b.width ? a.width : b.width, a.height > b.height ? a.height : b.height};
}
