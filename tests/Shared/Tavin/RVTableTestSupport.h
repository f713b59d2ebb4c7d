// What the tests of the library's table and outline classes share: strings, the natural width of
// a text in a column's cell, and a mouse-down at a point of a view.
#pragma once

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <string>

namespace rvtabletest {

inline QOString* Str(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// The natural width of the text in a copy of the column's data cell.
inline double TextWidth(QOTableColumn* column, const std::string& text) {
    TAutoRef<QOCell*> cell(static_cast<QOCell*>(column->dataCell()->copy()));
    cell->setObjectValue(Str(text));
    return cell->cellSize().width;
}

// A left mouse-down at a point of the view (in its coordinates), in the view's window.
inline QOEvent* MouseDownIn(QOView* view, QOPoint point) {
    const QOPoint inWindow = view->convertPoint_toView(point, nullptr);
    const long window = view->window() ? view->window()->windowNumber() : 0;
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            QOEventTypeLeftMouseDown, inWindow, 0, 0, window, nullptr, 0, 1, 1);
}

} // namespace rvtabletest
