// RVTopBarContainerView: the view of a browser window's top bar. A click in it acts at once, even
// in an inactive window, and a press on its empty space drags the window the way a title bar
// does, except in a sheet, which stays attached to its parent.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/Tavin/RV_TView.h"

class QOEvent;

// The window's optional query whether an area that looks like a toolbar drags the window (answers
// a bool), and its operation that drags the window with a mouse-down event. Windows that do not
// answer them are never dragged from a top bar.
extern const char* const kRVToolbarLikeAreaDragsWindowSelector; // "_toolbarLikeAreaShouldDragWindow"
extern const char* const kRVWindowDragWithEventSelector;        // "performWindowDragWithEvent:"

class RVTopBarContainerView : public RV_TUpdateLayerView {
    QO_CLASS(RVTopBarContainerView, RV_TUpdateLayerView)
public:
    bool acceptsFirstMouse(QOEvent* event) override;
    // Drags the window when it is not a sheet and asks for it; otherwise the platform's handling.
    void mouseDown(QOEvent* event) override;
};
