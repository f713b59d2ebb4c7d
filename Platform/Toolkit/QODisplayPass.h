// The display pass of a window: what a backend runs when a window presents its dirty region.
//
// The window's layout runs first (any display it asks for joins the region). Then the view tree
// is walked from the content view, back to front: every visible view that meets the region draws
// (drawRect with its part of the region, in a context translated to its bounds, y down for
// flipped views, clipped to its visible part and the region); a view's alpha applies to it and
// its subviews as one group. Layer-backed views draw into their layer (updateLayer when they
// want it, else drawRect into the layer's contents at the window's backing scale, with their
// plain subviews) and the layer is composited with its opacity, corner radius, mask, border and
// shadow. The views drawn have their dirty regions cleared. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"

class GXContext;
class QOWindow;

// Draws the window's views in `rect` (window coordinates) into `context`, whose current user
// space is the window's base coordinates (y up, origin at the bottom left of the frame). Without
// a context the views draw into a scratch context (the region still clears). Answers the region
// drawn: `rect` together with whatever the layout marked, clipped to the window.
QORect QODisplayWindowRect(QOWindow* window, QORect rect, GXContext* context);
