// Internal helpers shared by the toolkit's classes: a checked class cast, arrays of held lists,
// and the few view and event operations that cells need while they draw and track.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <vector>

class QOCell;
class QOColor;
class QOEvent;
class QOView;

// The object as a T when it is of T's class (or a subclass), else null.
template <class T> T* QOAsKind(const QOObject* o) {
    return o && o->isKindOfClass(T::Class()) ? static_cast<T*>(const_cast<QOObject*>(o)) : nullptr;
}

// An autoreleased array of the objects a list holds, in order.
template <class T> QOArray* QOArrayOf(const std::vector<QOStrong<T>>& list) {
    std::vector<const QOObject*> objects(list.begin(), list.end());
    return QOArray::arrayWithObjects_count(objects.data(), objects.size());
}

namespace QOControlSupport {

QOView* LockView(const QOWeak<QOView>& weak);
QOWeak<QOView> WeakView(QOView* view);
bool IsFlipped(QOView* view);
void SetNeedsDisplay(QOView* view);
// The event's location in the view's coordinates.
QOPoint LocationInView(QOEvent* event, QOView* view);
// The next event of a mouse-tracking loop matching the mask (by default a left mouse up or drag),
// from the view's window, or from the application's queue when it has none, in the tracking
// run-loop mode; null once the loop is stopped.
QOEvent* NextTrackingEvent(QOView* view);
QOEvent* NextTrackingEvent(QOView* view, uint64_t mask);
// The mouse loop of a cell (QOCell::trackMouse_inRect_ofView_untilMouseUp).
bool Track(QOCell* cell, QOEvent* event, QORect frame, QOView* view, bool untilMouseUp);
// Sends the cell's action (its own, else its control's) as a click does.
void SendAction(QOCell* cell, QOView* view);
// Highlights the cell's view briefly and sends the cell's action.
void PerformClick(QOCell* cell, QOView* view, QOObject* sender);

// Fills and strokes a rounded rectangle in the current graphics context (nothing without one).
void FillRoundedRect(QORect rect, double radius, const QOColor* color);
void StrokeRoundedRect(QORect rect, double radius, double width, const QOColor* color);
// Intersects the current context's clip with a rounded rectangle (nothing without a context).
void ClipToRoundedRect(QORect rect, double radius);

} // namespace QOControlSupport
