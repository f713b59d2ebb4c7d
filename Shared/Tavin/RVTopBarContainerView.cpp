/*
 * Turns a press on the top bar into a window drag when the window supports and wants it, and
 * otherwise leaves the press to the base view. The two operations are found by selector name at
 * run time, so mouseDown asks whether the window responds before performing either.
 */
#include "Shared/Tavin/RVTopBarContainerView.h"

#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

const char* const kRVToolbarLikeAreaDragsWindowSelector = "_toolbarLikeAreaShouldDragWindow";
const char* const kRVWindowDragWithEventSelector = "performWindowDragWithEvent:";

QO_DEFINE_CLASS(RVTopBarContainerView, RV_TUpdateLayerView)
QO_METHOD(acceptsFirstMouse, "acceptsFirstMouse:")
QO_METHOD(mouseDown, "mouseDown:")
QO_END_CLASS

bool RVTopBarContainerView::acceptsFirstMouse(QOEvent*) {
    return true;
}

void RVTopBarContainerView::mouseDown(QOEvent* event) {
    TQORef<QOWindow> window(this->window());
    if (window && !window->isSheet()) {
        const QOSel query(kRVToolbarLikeAreaDragsWindowSelector);
        const QOSel drag(kRVWindowDragWithEventSelector);
        // Both must be there: a window that asks for the drag but cannot do it keeps the click.
        if (window->respondsToSelector(query) && window->respondsToSelector(drag) &&
            window->performSelector(query).asBool()) {
            window->performSelector_withObject(drag, event);
            // Returning here keeps the base view from handling the same press a second time.
            return;
        }
    }
    RV_TUpdateLayerView::mouseDown(event);
}
