/*
 * Wraps the group header view that is loaded from a nib and offers its title, count, collapse
 * state and floating state as plain properties. Both initializers end in commonInit, which loads
 * the nib and pins the header to all edges of this view. After that this class keeps no state of
 * its own: getters and setters go straight to the inner header. When the nib yields no header,
 * setters do nothing and getters answer with fixed defaults.
 */
#include "Public/RVIconHeaderView.h"

#include "Browser/IconView/RV_TIconCollectionGroupHeaderView.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Tavin/TConstraintUtils.h"

QO_DEFINE_CLASS(RVIconHeaderView, QOView)
QO_ADOPTS(QOCollectionViewSectionHeaderView)
QO_METHOD(sectionCollapseButton, "sectionCollapseButton")
QO_METHOD(setFloating, "setFloating:")
QO_END_CLASS

RVIconHeaderView::~RVIconHeaderView() = default;

RVIconHeaderView* RVIconHeaderView::initWithFrame(QORect frame) {
    if (!QOView::initWithFrame(frame)) return nullptr;
    commonInit();
    return this;
}

RVIconHeaderView* RVIconHeaderView::initWithCoder(QOCoder* coder) {
    if (!QOView::initWithCoder(coder)) return nullptr;
    commonInit();
    return this;
}

void RVIconHeaderView::commonInit() {
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawOnSetNeedsDisplay);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setAccessibilityElement(false);
    // Stays null if the load does not fill it, which the loop condition checks before each step.
    QOArray* objects = nullptr;
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(
        RV_TIconCollectionGroupHeaderView::nibName(), QOBundle::libraryBundle(), this, &objects);
    // A nib's top-level objects can include others than the view, so the header is picked by
    // class. The loop does not stop at a match: with two headers the last one is kept.
    for (QOUInteger i = 0; objects && i < objects->count(); i++)
        if (auto* header = qo_cast<RV_TIconCollectionGroupHeaderView>(objects->objectAtIndex(i)))
            _headerView = TQORef<QOView>(header);
    if (!_headerView) return;
    // Must be off before the edge constraints are added, or constraints made from the autoresizing
    // mask would compete with them.
    _headerView->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(_headerView.get());
    ResizeWithSuperview(_headerView.get(), TString(), kViewEdgeAll);
}

RV_TIconCollectionGroupHeaderView* RVIconHeaderView::headerView() const {
    // The cast is sound because commonInit stores nothing but an object that passed the cast to
    // this class.
    return static_cast<RV_TIconCollectionGroupHeaderView*>(_headerView.get());
}

QOString* RVIconHeaderView::titleStr() const {
    return headerView() ? headerView()->titleStr() : nullptr;
}

void RVIconHeaderView::setTitleStr(QOString* title) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView()) header->setTitleStr(title);
}

uint64_t RVIconHeaderView::itemCount() const {
    return headerView() ? headerView()->nodeCount() : 0;
}

void RVIconHeaderView::setItemCount(uint64_t count) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView()) header->setNodeCount(count);
}

bool RVIconHeaderView::isCollapsed() const {
    return headerView() && headerView()->isCollapsed();
}

void RVIconHeaderView::setCollapsed(bool collapsed) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView()) header->setCollapsed(collapsed);
}

bool RVIconHeaderView::isCollapseButtonHidden() const {
    // Without a header there is no button to show, so the answer is true here, while the other
    // flags answer false.
    return !headerView() || headerView()->isCollapseButtonHidden();
}

void RVIconHeaderView::setCollapseButtonHidden(bool hidden) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView()) header->setCollapseButtonHidden(hidden);
}

bool RVIconHeaderView::isCollapseButtonHiddenManually() const {
    return headerView() && headerView()->isCollapseButtonHiddenManually();
}

void RVIconHeaderView::setCollapseButtonHiddenManually(bool manually) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView())
        header->setCollapseButtonHiddenManually(manually);
}

bool RVIconHeaderView::isFloating() const {
    return headerView() && headerView()->isFloating();
}

void RVIconHeaderView::setFloating(bool floating) {
    if (RV_TIconCollectionGroupHeaderView* header = headerView()) header->setFloating(floating);
}

QOButton* RVIconHeaderView::sectionCollapseButton() {
    return headerView() ? headerView()->sectionCollapseButton() : nullptr;
}

void RVIconHeaderView::setCollapseButtonPressedBlock(std::function<void(bool)> block) {
    RV_TIconCollectionGroupHeaderView* header = headerView();
    if (!header) return;
    // An empty function is passed on as null. Wrapped in the lambda below it would look like a
    // valid callback and throw std::bad_function_call at the first press.
    if (!block) {
        header->setCollapseButtonPressedFunc(nullptr);
        return;
    }
    // The block is moved into the lambda, so the header's callback owns it and does not refer to
    // this view.
    header->setCollapseButtonPressedFunc([block = std::move(block)](bool collapsed) { block(collapsed); });
}
