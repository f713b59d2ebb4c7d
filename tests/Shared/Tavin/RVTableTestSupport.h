// What the tests of the library's table, outline and view helpers share: holders of new objects,
// windows and views, strings, the natural width of a text in a column's cell, a mouse-down at a
// point of a view and a key-down for a window.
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

// A new object of a class whose init answers a base class.
template <class T> TQORef<T> MakeObject() {
    T* object = new T;
    object->init();
    return AdoptQORef(object);
}

template <class V = QOView> TQORef<V> MakeView(QORect frame) {
    return AdoptQORef(static_cast<V*>((new V)->initWithFrame(frame)));
}

// A window with a content rectangle in screen coordinates.
inline TQORef<QOWindow> MakeWindow(QORect content, QOWindowStyleMask style = QOWindowStyleMaskTitled |
                                                                             QOWindowStyleMaskClosable |
                                                                             QOWindowStyleMaskResizable) {
    return AdoptQORef(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(content, style, QOBackingStoreBuffered, false));
}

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

// A key-down of one character (typed and ignoring modifiers alike) for the window.
inline QOEvent* KeyDown(char16_t c, QOEventModifierFlags flags = 0, QOWindow* window = nullptr,
                        bool repeat = false) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, window ? window->windowNumber() : 0, nullptr, s, s,
            repeat, 0);
}

} // namespace rvtabletest
