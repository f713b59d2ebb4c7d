// RV_TIconView: hit testing, dragging and accessibility.
#include "Browser/IconView/RV_TIconView.h"

QOView* RV_TIconView::hitTest(QOPoint point) {
    (void)point;
    return nullptr;
}

QOView* RV_TIconView::hitTestInIcon(QOPoint point) {
    (void)point;
    return nullptr;
}

QOView* RV_TIconView::hitTestInText(QOPoint point) {
    (void)point;
    return nullptr;
}

QOView* RV_TIconView::hitTestInIconOrText(QOPoint point) {
    (void)point;
    return nullptr;
}

bool RV_TIconView::isIconOrTextInRect(QORect rect) {
    return QOIntersectsRect(rect, frame());
}

QORect RV_TIconView::titleEditingFrame() {
    return titleFrame();
}

void RV_TIconView::startIconTracking_options_userInfo(TTrackingAreaOwnerProtocol* owner,
                                                      QOTrackingAreaOptions options, QODictionary* userInfo) {
    iconView()->startTracking_options_userInfo(owner, options, userInfo);
}

void RV_TIconView::stopIconTracking(TTrackingAreaOwnerProtocol* owner) {
    iconView()->stopTracking(owner);
}

bool RV_TIconView::isIconTracking(TTrackingAreaOwnerProtocol* owner) const {
    return iconView()->isTracking(owner);
}

void RV_TIconView::clearIconTracking() {
    iconView()->clearTracking();
}

void RV_TIconView::mouseDown(QOEvent* event) {
    RV_TUpdateLayerView::mouseDown(event);
}

bool RV_TIconView::acceptsFirstMouse(QOEvent* event) {
    (void)event;
    return true;
}

bool RV_TIconView::acceptsFirstResponder() {
    return true;
}

QOImage* RV_TIconView::dragFlockingIconImage(QORect* frame) {
    if (frame) *frame = QORect{{0, 0}, iconFrame().size};
    return iconImage();
}

QOImage* RV_TIconView::dragFlockingTitleImage(QORect* frame) {
    if (frame) *frame = QORect{};
    return nullptr;
}

void RV_TIconView::setDelegate(TCollectionViewDelegateProtocol* delegate) {
    _delegate = delegate;
}

QODragOperation RV_TIconView::draggingEntered(QODraggingInfo* info) {
    return RV_TUpdateLayerView::draggingEntered(info);
}

QODragOperation RV_TIconView::draggingUpdated(QODraggingInfo* info) {
    return RV_TUpdateLayerView::draggingUpdated(info);
}

void RV_TIconView::draggingExited(QODraggingInfo* info) {
    (void)info;
}

void RV_TIconView::draggingEnded(QODraggingInfo* info) {
    (void)info;
}

void RV_TIconView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    (void)info;
}

bool RV_TIconView::prepareForDragOperation(QODraggingInfo* info) {
    return RV_TUpdateLayerView::prepareForDragOperation(info);
}

bool RV_TIconView::performDragOperation(QODraggingInfo* info) {
    return RV_TUpdateLayerView::performDragOperation(info);
}

void RV_TIconView::concludeDragOperation(QODraggingInfo* info) {
    RV_TUpdateLayerView::concludeDragOperation(info);
}

bool RV_TIconView::wantsPeriodicDraggingUpdates() const {
    return true;
}

void RV_TIconView::updateAccessibility() {}

QOString* RV_TIconView::accessibilityLabel() const {
    return RV_TUpdateLayerView::accessibilityLabel();
}

QOObject* RV_TIconView::accessibilityHitTest(QOPoint point) {
    return RV_TUpdateLayerView::accessibilityHitTest(point);
}

bool RV_TIconView::accessibilityPerformOpen() {
    return RV_TUpdateLayerView::accessibilityPerformOpen();
}

bool RV_TIconView::accessibilityPerformShowMenu() {
    return RV_TUpdateLayerView::accessibilityPerformShowMenu();
}
