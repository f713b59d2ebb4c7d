// The list's pressure clicks: the two press recognizers of the outline and the answers its
// pressure-click handler gets in list terms.
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"

void RV_TListView::_setUpImmediateActionGestureRecognizers() {}

void RV_TListView::_tearDownImmediateActionGestureRecognizers() {}

RV_TBrowserImmediateActionGestureRecognizerDelegate* RV_TListView::immediateActionGestureRecognizerDelegate() const {
    return nullptr;
}

QOImmediateActionGestureRecognizer* RV_TListView::optivImmediateActionGestureRecognizer() const {
    return nullptr;
}

QOImmediateActionGestureRecognizer* RV_TListView::renameImmediateActionGestureRecognizer() const {
    return nullptr;
}
