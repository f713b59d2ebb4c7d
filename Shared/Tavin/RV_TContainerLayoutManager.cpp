/*
 * Stacks invisible layout guides between the toolbar and the bottom view, and turns the space left
 * in the middle into content insets for the browser view. From the top come the search slice and
 * the banner; from the bottom, the separator and the path bar; the insets guide fills what
 * remains. A change of that guide's frame, or the end of a live window resize, triggers a new
 * calculation. The result is stored through an observable property, so interested objects learn of
 * it by key. The content view is held weakly and may be gone at any call.
 */
#include "Shared/Tavin/RV_TContainerLayoutManager.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TString.h"

#include <algorithm>

// The key registered here has to stay the same string that setBrowserViewContentInsets announces,
// or observers of the property would miss its changes.
QO_DEFINE_CLASS(RV_TContainerLayoutManager, QOObject)
QO_PROPERTY("browserViewContentInsets", browserViewContentInsets, setBrowserViewContentInsets)
QO_METHOD(updateBrowserViewContentInsets, "updateBrowserViewContentInsets")
QO_END_CLASS

namespace {

// Collapses a guide that is tied on one side only, unless a view placed in it pushes harder.
constexpr QOLayoutPriority kCollapsedGuideHeightPriority = 490;

// Joins guide name and suffix, as in "pathBarLayoutGuide: bottom", so a constraint can be
// recognised in layout diagnostics.
void Identify(QOLayoutConstraint* constraint, const QOString* guideIdentifier, const char* suffix) {
    TString identifier(guideIdentifier);
    identifier.Append(suffix);
    constraint->setIdentifier(identifier.StringRef());
}

} // namespace

RV_TContainerLayoutManager*
RV_TContainerLayoutManager::initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(
    QOView* contentView, QOLayoutYAxisAnchor* toolbarBottomAnchor, QOLayoutYAxisAnchor* bottomViewTopAnchor) {
    if (!init()) return nullptr;

    // A missing anchor falls back to the content view's own edge. Without a content view it stays
    // null, and the guide gets no tie on that side.
    if (!toolbarBottomAnchor && contentView) toolbarBottomAnchor = contentView->topAnchor();
    if (!bottomViewTopAnchor && contentView) bottomViewTopAnchor = contentView->bottomAnchor();
    _contentView = contentView;

    QOAutoreleasePool pool;
    QOMutableArray* constraints = QOMutableArray::mutableArray();
    // Each call fills its field before the next one runs, and the order counts: later guides are
    // tied to anchors of guides made earlier.
    auto addGuide = [&](TQORef<QOLayoutGuide>& field, QOLayoutYAxisAnchor* top, QOLayoutYAxisAnchor* bottom,
                        const QOString* identifier, QOMutableArray* list) {
        TAutoRef<QOLayoutGuide*> guide(newLayoutGuideWithTopAnchor_bottomAnchor_identifier_outConstraints(
            top, bottom, identifier, list));
        field = guide.get();
        if (contentView) contentView->addLayoutGuide(guide);
    };

    addGuide(_searchSliceLayoutGuide, toolbarBottomAnchor, nullptr, QOSTR("searchSliceLayoutGuide"),
             constraints);
    addGuide(_bannerLayoutGuide, _searchSliceLayoutGuide->bottomAnchor(), nullptr, QOSTR("bannerLayoutGuide"),
             constraints);

    // The bottom separator guide's constraints are made on their own so that the first of them,
    // its tie to the bottom view, can be switched with the expanded state.
    QOMutableArray* separatorConstraints = QOMutableArray::mutableArray();
    addGuide(_bottomHorizontalSeparatorLayoutGuide, nullptr, bottomViewTopAnchor,
             QOSTR("bottomHorizontalSeparatorLayoutGuide"), separatorConstraints);
    // With no top anchor, the guide maker appends the bottom tie first and the zero height second.
    // Index 0 is the tie only as long as that order is kept.
    if (separatorConstraints->count() != 0)
        _bottomHorizontalSeparatorConstraint =
            qo_cast<QOLayoutConstraint>(separatorConstraints->objectAtIndex(0));
    constraints->addObjectsFromArray(separatorConstraints);

    addGuide(_pathBarLayoutGuide, nullptr, _bottomHorizontalSeparatorLayoutGuide->topAnchor(),
             QOSTR("pathBarLayoutGuide"), constraints);
    addGuide(_browserScrollViewVerticalContentInsetsLayoutGuide, _bannerLayoutGuide->bottomAnchor(),
             _pathBarLayoutGuide->topAnchor(), QOSTR("browserScrollViewVerticalContentInsetsLayoutGuide"),
             constraints);

    // Activated together once every guide has been added to the view; without a content view the
    // constraints are made but stay inactive.
    if (contentView) QOLayoutConstraint::activateConstraints(constraints);

    // The callbacks hold the manager weakly: a strong reference would make the manager's own
    // observers keep it alive. Once it is gone they do nothing.
    TQOWeakPtr<RV_TContainerLayoutManager> weakThis(this);
    auto update = [weakThis] {
        QOAutoreleasePool updatePool;
        if (RV_TContainerLayoutManager* manager = weakThis.Lock()) manager->updateBrowserViewContentInsets();
    };
    QOLayoutGuide* insetsGuide = _browserScrollViewVerticalContentInsetsLayoutGuide.get();
    _browserInsetsDidChangeObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>(update), {insetsGuide}, "frame"),
        insetsGuide, "frame", 0);
    // The window of this moment; any window when the content view has none yet.
    _windowDidEndLiveResizeObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>(update)),
        QOWindowDidEndLiveResizeNotification, contentView ? contentView->window() : nullptr);
    return this;
}

// Builds a guide and its constraints without activating them; the caller does that. A guide tied
// on both sides takes its height from its neighbours, while one with a free side gets a zero
// height that stronger constraints can override.
QOLayoutGuide* RV_TContainerLayoutManager::newLayoutGuideWithTopAnchor_bottomAnchor_identifier_outConstraints(
    QOLayoutYAxisAnchor* top, QOLayoutYAxisAnchor* bottom, const QOString* identifier,
    QOMutableArray* outConstraints) {
    auto* guide = (new QOLayoutGuide)->init();
    auto append = [&](QOLayoutConstraint* constraint, const char* suffix) {
        if (!constraint) return;
        Identify(constraint, identifier, suffix);
        if (outConstraints) outConstraints->addObject(constraint);
    };
    if (top) append(guide->topAnchor()->constraintEqualToAnchor(top), ": top");
    if (bottom) append(guide->bottomAnchor()->constraintEqualToAnchor(bottom), ": bottom");
    if (!top || !bottom) {
        QOLayoutConstraint* height = guide->heightAnchor()->constraintEqualToConstant(0);
        height->setPriority(kCollapsedGuideHeightPriority);
        append(height, ": height");
    }
    guide->setIdentifier(identifier);
    return guide;
}

// The arithmetic takes y as growing upwards from the content view's bottom edge. With a height of
// 800 and a rect at y 30 that is 700 high, top is 800 - 730 = 70 and bottom is 30.
QOEdgeInsets RV_TContainerLayoutManager::contentInsetsWithInnerRect(QORect rect) const {
    QOAutoreleasePool pool;
    QOView* contentView = this->contentView();
    const double height = contentView ? contentView->frame().size.height : 0;

    double top = height - (rect.origin.y + rect.size.height);
    // Under an opaque toolbar the space above the banner's top edge is not counted. In the same
    // example a banner from 730 to 750 leaves 50 above it, so top becomes 70 - 50 = 20, the
    // banner's own height.
    if (_opaqueToolbar) {
        const QORect banner = _bannerLayoutGuide ? _bannerLayoutGuide->frame() : QORect{};
        top -= std::max(height - (banner.origin.y + banner.size.height), 0.0);
    }
    QOEdgeInsets insets;
    // Negative values, from a rect reaching past the content view or from the subtraction above,
    // become zero.
    insets.top = std::max(top, 0.0);
    insets.bottom = std::max(rect.origin.y, 0.0);
    insets.left = 0;
    insets.right = 0;
    return insets;
}

void RV_TContainerLayoutManager::updateBrowserViewContentInsets() {
    QOAutoreleasePool pool;
    const QORect frame = _browserScrollViewVerticalContentInsetsLayoutGuide
                             ? _browserScrollViewVerticalContentInsetsLayoutGuide->frame()
                             : QORect{};
    QOView* contentView = this->contentView();
    // Without a window or with an empty guide frame there is nothing meaningful to measure, so the
    // previous insets stay in place.
    if (!contentView || !contentView->window() || frame.size.height == 0) return;
    setBrowserViewContentInsets(contentInsetsWithInnerRect(frame));
}

void RV_TContainerLayoutManager::setExpanded(bool expanded) {
    if (expanded == _expanded) return;
    _expanded = expanded;
    // This tie is what holds the separator to the bottom view, and the path bar and the insets
    // guide hang from the separator. Switching it off releases that whole lower chain.
    if (_bottomHorizontalSeparatorConstraint) _bottomHorizontalSeparatorConstraint->setActive(expanded);
    // Expanding recalculates at once instead of waiting for a frame change; collapsing leaves the
    // stored insets alone here.
    if (expanded) updateBrowserViewContentInsets();
}

void RV_TContainerLayoutManager::setBrowserViewContentInsets(QOEdgeInsets insets) {
    // The assignment runs inside the change block so that observers of the key are notified;
    // writing the field directly would bypass them.
    QOChangeValueForKey(this, QOSTR("browserViewContentInsets"), [&] { _browserViewContentInsets = insets; });
}

QOView* RV_TContainerLayoutManager::contentView() const {
    return _contentView.Lock();
}

// Changes only the view the insets are measured against; guides, constraints and observers stay as
// the initialiser set them up.
void RV_TContainerLayoutManager::setContentView(QOView* contentView) {
    _contentView = contentView;
}

void RV_TContainerLayoutManager::dealloc() {
    // Both observations end before the base class tears the object down, while the members they
    // use still exist.
    _browserInsetsDidChangeObserver.StopObserving();
    _windowDidEndLiveResizeObserver.StopObserving();
    QOObject::dealloc();
}
