/*
 * Tears touch-strip bars down from the outside in: a bar calls each item it has made, and an item
 * passes the call to its view controller, its view or its inner bars. MarkTornDown ends a repeated
 * call early, so an explicit tear-down followed by dealloc does the work once. Items and views are
 * reached by selector, so those that do not answer it are passed over. The view controller
 * supplies a lazily made stack view and runs optional callbacks before the base's appearance
 * handling.
 */
#include "Shared/Tavin/RV_TTivra.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Casts.h"
#include "Shared/TSelectorValueSwitcher.h"

QO_DEFINE_CLASS(RV_TTivra, QOTouchStrip)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(allItemIdentifiers, "allItemIdentifiers")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TCustomTivraItem, QOCustomTouchStripItem)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(aboutToTearDownViewAndController, "aboutToTearDownViewAndController")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPopoverTivraItem, QOPopoverTouchStripItem)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(setSubDelegates, "setSubDelegates:")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TGroupTivraItem, QOGroupTouchStripItem)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(setSubDelegates, "setSubDelegates:")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TTivraViewController, RV_TViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(makeTivraView, "makeTivraView")
QO_METHOD(stackView, "stackView")
QO_ADOPTS(TMarkTornDown)
QO_END_CLASS

namespace {
// The text has to match the name the classes above register with QO_METHOD; with a mismatch
// respondsToSelector would answer no and the tear-down would be skipped silently.
const QOSel kAboutToTearDown("aboutToTearDown");

void TearDownIfAnswering(QOObject* object) {
    if (object && object->respondsToSelector(kAboutToTearDown)) object->performSelector(kAboutToTearDown);
}

// A bar inside an item is torn down only when it is one of ours.
void TearDownInnerBar(QOTouchStrip* bar) {
    if (auto* ours = qo_cast<RV_TTivra>(bar)) ours->aboutToTearDown();
}
} // namespace

void RemoveAllArrangedSubviewsFromStackView(QOStackView* stackView) {
    if (!stackView) return;
    TQORef<QOArray> views(stackView->arrangedSubviews());
    for (QOObject* o : *views.get())
        static_cast<QOView*>(o)->removeFromSuperview();
}

// ---------------------------------------------------------------------------------------------
// RV_TTivra

void RV_TTivra::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    TQORef<QOTouchStrip> keep(this);
    // With the delegate set to null, itemForIdentifier cannot have a missing item made just to be
    // torn down. The switcher is declared after keep, so it is destroyed first and puts the
    // delegate back while the bar is still held.
    TSelectorValueSwitcher<QOObject*> noDelegate([this] { return delegate(); },
                                                 [this](QOObject* d) { setDelegate(d); }, nullptr);
    QOSet* identifiers = allItemIdentifiers();
    TQORef<QOArray> ids(identifiers->allObjects());
    for (QOObject* identifier : *ids.get())
        TearDownIfAnswering(itemForIdentifier(static_cast<QOString*>(identifier)));
}

// A set makes an identifier found in both lists count once: defaults A and B with allowed B and C
// give A, B and C, so the tear-down visits each item a single time.
QOSet* RV_TTivra::allItemIdentifiers() {
    QOMutableSet* all = QOMutableSet::set();
    if (customizationIdentifier()) {
        if (QOArray* defaults = defaultItemIdentifiers()) all->addObjectsFromArray(defaults);
        if (QOArray* allowed = customizationAllowedItemIdentifiers()) all->addObjectsFromArray(allowed);
    } else {
        all->addObjectsFromArray(itemIdentifiers());
    }
    return all;
}

void RV_TTivra::dealloc() {
    aboutToTearDown();
    QOTouchStrip::dealloc();
}

// ---------------------------------------------------------------------------------------------
// Items

void RV_TCustomTivraItem::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    aboutToTearDownViewAndController();
}

// Does not look at the mark, so every replacement through setView or setViewController tears the
// outgoing content down, not just the first. With a controller present, the view gets no call from
// here.
void RV_TCustomTivraItem::aboutToTearDownViewAndController() {
    if (QOViewController* controller = viewController())
        AboutToTearDownViewController(controller);
    else
        TearDownIfAnswering(view());
}

void RV_TCustomTivraItem::setView(QOView* view) {
    aboutToTearDownViewAndController();
    QOCustomTouchStripItem::setView(view);
}

void RV_TCustomTivraItem::setViewController(QOViewController* controller) {
    aboutToTearDownViewAndController();
    QOCustomTouchStripItem::setViewController(controller);
}

void RV_TCustomTivraItem::dealloc() {
    aboutToTearDown();
    QOCustomTouchStripItem::dealloc();
}

void RV_TPopoverTivraItem::setSubDelegates(QOObject* delegate) {
    if (QOTouchStrip* bar = popoverTivra()) bar->setDelegate(delegate);
    if (QOTouchStrip* bar = pressAndHoldTivra()) bar->setDelegate(delegate);
}

void RV_TPopoverTivraItem::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    // Clears the delegates of both bars whatever their class; a toolkit bar gets nothing more than
    // this. One of ours, torn down next, sets its delegate aside and puts back the null left here.
    setSubDelegates(nullptr);
    TearDownInnerBar(popoverTivra());
    TearDownInnerBar(pressAndHoldTivra());
}

void RV_TPopoverTivraItem::dealloc() {
    aboutToTearDown();
    QOPopoverTouchStripItem::dealloc();
}

void RV_TGroupTivraItem::setSubDelegates(QOObject* delegate) {
    if (QOTouchStrip* bar = groupTivra()) bar->setDelegate(delegate);
}

void RV_TGroupTivraItem::aboutToTearDown() {
    if (MarkTornDown(this)) return;
    setSubDelegates(nullptr);
    TearDownInnerBar(groupTivra());
}

void RV_TGroupTivraItem::dealloc() {
    aboutToTearDown();
    QOGroupTouchStripItem::dealloc();
}

// ---------------------------------------------------------------------------------------------
// RV_TTivraViewController

void RV_TTivraViewController::initCommon() {
    RV_TViewController::initCommon();
    // makeTivraView is virtual and runs during initialisation, so an override must not count on
    // set-up that its own class does after calling this.
    setView(makeTivraView());
}

QOView* RV_TTivraViewController::makeTivraView() {
    return stackView();
}

QOStackView* RV_TTivraViewController::stackView() {
    if (!_stackView) {
        _stackView = TAutoRef<QOStackView*>((new QOStackView)->initWithFrame(QOZeroRect));
        _stackView->setWantsLayer(true);
        // The stack view starts at a zero frame; with translation left on, that frame would become
        // constraints and fix its size at nothing.
        _stackView->setTranslatesAutoresizingMaskIntoConstraints(false);
        _stackView->setOrientation(QOUserInterfaceLayoutOrientationHorizontal);
        _stackView->setDistribution(QOStackViewDistributionFill);
    }
    return _stackView.get();
}

void RV_TTivraViewController::viewWillAppear() {
    if (_viewWillAppearCallback) _viewWillAppearCallback();
    RV_TViewController::viewWillAppear();
}

void RV_TTivraViewController::viewWillDisappear() {
    if (_viewWillDisappearCallback) _viewWillDisappearCallback();
    RV_TViewController::viewWillDisappear();
}

void RV_TTivraViewController::viewDidDisappear() {
    if (_viewDidDisappearCallback) _viewDidDisappearCallback();
    RV_TViewController::viewDidDisappear();
}

void RV_TTivraViewController::aboutToTearDown() {
    // Marking is all that happens here; the stack view and the callbacks stay as they are.
    MarkTornDown(this);
}
