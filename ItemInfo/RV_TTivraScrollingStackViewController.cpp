/*
 * Wraps the controller's stack view in a scroll view and carries the scroll offset over from one
 * showing to the next. viewWillDisappear stores the clip view's origin in _cachedScrollPosition
 * and viewWillAppear scrolls back to it; the offset is empty until a first hiding has stored one.
 */
#include "ItemInfo/RV_TTivraScrollingStackViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/RV_TScrollView.h"

QO_DEFINE_CLASS(RV_TTivraScrollingStackViewController, RV_TTivraViewController)
QO_END_CLASS

QOView* RV_TTivraScrollingStackViewController::makeTivraView() {
    TAutoRef<RV_TScrollView*> scrollView((new RV_TScrollView)->initWithFrame(QOZeroRect));
    scrollView->setWantsLayer(true);
    // The constraints below size the view; constraints derived from its zero frame would conflict
    // with them.
    scrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
    scrollView->setVerticalScrollElasticity(QOScrollElasticityNone);
    scrollView->setDocumentView(stackView());
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        scrollView->heightAnchor()->constraintEqualToConstant(30),
        scrollView->widthAnchor()->constraintGreaterThanOrEqualToConstant(144),
    }));
    // The local reference ends with this method, so the extra autoreleased one keeps the view
    // alive for the caller.
    return static_cast<QOView*>(scrollView.get()->retain()->autorelease());
}

void RV_TTivraScrollingStackViewController::viewWillAppear() {
    RV_TTivraViewController::viewWillAppear();
    if (!_cachedScrollPosition || _disableCachedScrollPosition) return;
    if (auto* scrollView = qo_cast<QOScrollView>(view()))
        if (QOClipView* clip = scrollView->contentView()) clip->scrollToPoint(*_cachedScrollPosition);
}

void RV_TTivraScrollingStackViewController::viewWillDisappear() {
    // The flag stops saving and restoring alike but does not clear an offset stored earlier.
    if (!_disableCachedScrollPosition)
        if (auto* scrollView = qo_cast<QOScrollView>(view()))
            if (QOClipView* clip = scrollView->contentView()) _cachedScrollPosition = clip->bounds().origin;
    RV_TTivraViewController::viewWillDisappear();
}
