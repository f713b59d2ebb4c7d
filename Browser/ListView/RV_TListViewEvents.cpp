// RV_TListView: keys, mouse, context menu, cursor, drag start, hit testing, live resize, header
// row upkeep, drag destination and drop feedback.
#include "Browser/ListView/RV_TListView.h"

#include "Platform/Object/QOIndexSet.h"
#include "Platform/Toolkit/QOEvent.h"

void RV_TListView::selectAll(QOObject* sender) {
    QOOutlineView::selectAll(sender);
}

void RV_TListView::keyDown(QOEvent* event) {
    QOOutlineView::keyDown(event);
}

bool RV_TListView::_typeSelectInterpretKeyEvent(QOEvent* event) {
    return QOOutlineView::_typeSelectInterpretKeyEvent(event);
}

bool RV_TListView::handleUnicodeTextInput_atTime(QOString*, double) {
    return false;
}

void RV_TListView::mouseDown(QOEvent* event) {
    QOOutlineView::mouseDown(event);
}

bool RV_TListView::commonMouseDownAndEarlyReturn(QOEvent*) {
    return false;
}

void RV_TListView::_trackDisabledClickWithEvent(QOEvent*) {}

void RV_TListView::mouseDragged(QOEvent* event) {
    QOOutlineView::mouseDragged(event);
}

void RV_TListView::_outlineControlClicked(QOObject* sender) {
    QOOutlineView::_outlineControlClicked(sender);
}

bool RV_TListView::shouldDelayWindowOrderingForEvent(QOEvent* event) {
    return QOOutlineView::shouldDelayWindowOrderingForEvent(event);
}

bool RV_TListView::acceptsFirstMouse(QOEvent* event) {
    return QOOutlineView::acceptsFirstMouse(event);
}

QOMenu* RV_TListView::menuForEvent(QOEvent* event) {
    return QOOutlineView::menuForEvent(event);
}

void RV_TListView::optivWithEvent(QOEvent*) {}

void RV_TListView::cursorUpdate(QOEvent* event) {
    QOOutlineView::cursorUpdate(event);
}

bool RV_TListView::canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) {
    return QOOutlineView::canDragRowsWithIndexes_atPoint(rows, point);
}

QOUInteger RV_TListView::hitTestForEvent_row(QOEvent*, QOInteger) {
    return 0;
}

QOUInteger RV_TListView::_hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) {
    return QOOutlineView::_hitTestForEvent_atColumn_row(event, column, row);
}

void RV_TListView::viewWillStartLiveResize() {
    QOOutlineView::viewWillStartLiveResize();
}

void RV_TListView::viewDidEndLiveResize() {
    QOOutlineView::viewDidEndLiveResize();
}

void RV_TListView::moveColumn_toColumn(QOInteger from, QOInteger to) {
    QOOutlineView::moveColumn_toColumn(from, to);
}

void RV_TListView::_setNeedsDisplayForColumn_draggedDelta(QOInteger column, double delta) {
    QOOutlineView::_setNeedsDisplayForColumn_draggedDelta(column, delta);
}

void RV_TListView::_sizeToFitForUserColumnResizeWithOriginalWidths(QOArray* widths) {
    QOOutlineView::_sizeToFitForUserColumnResizeWithOriginalWidths(widths);
}

bool RV_TListView::_shouldContinueExpandAtLevel_beganAtLevel(QOInteger level, QOInteger beganLevel) {
    return QOOutlineView::_shouldContinueExpandAtLevel_beganAtLevel(level, beganLevel);
}

QODragOperation RV_TListView::draggingEntered(QODraggingInfo* info) {
    return QOOutlineView::draggingEntered(info);
}

bool RV_TListView::performDragOperation(QODraggingInfo* info) {
    return QOOutlineView::performDragOperation(info);
}

void RV_TListView::draggingExited(QODraggingInfo* info) {
    QOOutlineView::draggingExited(info);
}

void RV_TListView::draggingEnded(QODraggingInfo* info) {
    QOOutlineView::draggingEnded(info);
}

void RV_TListView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    QOOutlineView::updateDraggingItemsForDrag(info);
}

bool RV_TListView::shouldCollapseAutoExpandedItemsForDeposited(bool deposited) {
    return QOOutlineView::shouldCollapseAutoExpandedItemsForDeposited(deposited);
}

bool RV_TListView::isDroppingOnTagNode() {
    return false;
}

void RV_TListView::addDropFeedbackViews() {
    QOOutlineView::addDropFeedbackViews();
}

void RV_TListView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(QOView* view, QOIndexSet* rows,
                                                                            QOInteger style) {
    QOOutlineView::prepareDraggingDestinationView_forRowIndexes_draggingStyle(view, rows, style);
}
