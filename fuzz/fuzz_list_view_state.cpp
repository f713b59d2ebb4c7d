// The list's saved view state: the scroll origin a window's state brings back under
// "ListViewScrollOrigin". Whatever the state holds, the list restores a finite point or nothing;
// a text it accepts reads as the geometry reader reads it; and every finite point it writes
// reads back exactly.
//
// Input: the first line is the origin's text; the whole input is also read as a property-list
// document (a state dictionary); when it is 16 bytes or longer, its first 16 bytes are also taken
// as two doubles (native byte order) to write and read back.
#include "support/FuzzSupport.h"

#include "Browser/ListView/RV_TListViewController.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometryText.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

using rovanfuzz::Show;

namespace {

bool Same(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

std::optional<QOPoint> Read(QODictionary* state) {
    return RV_TListViewController::scrollOriginFromBrowserViewState(state);
}

void CheckAnswer(const std::optional<QOPoint>& origin, const std::string& source) {
    if (!origin) return;
    QO_FATAL_CHECK(std::isfinite(origin->x) && std::isfinite(origin->y),
                   source + ": a scroll origin that is not finite");
}

void CheckText(QOString* text) {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    state->setObject_forKey(text, QOSTR("ListViewScrollOrigin"));
    const std::optional<QOPoint> origin = Read(state);
    CheckAnswer(origin, Show(text));
    if (!origin) return;
    const QOPoint lenient = QOPointFromString(text);
    QO_FATAL_CHECK(Same(lenient.x, origin->x) && Same(lenient.y, origin->y),
                   Show(text) + ": the list and the geometry reader read the origin otherwise");
}

void CheckWritten(QOPoint point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    QOString* text = QOStringFromPoint(point);
    state->setObject_forKey(text, QOSTR("ListViewScrollOrigin"));
    const std::optional<QOPoint> back = Read(state);
    QO_FATAL_CHECK(back && Same(back->x, point.x) && Same(back->y, point.y),
                   "the origin written as " + Show(text) + " does not read back");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    rovanfuzz::Lines lines(data, size);
    CheckText(rovanfuzz::String(lines[0]));

    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);
    if (plist) {
        CheckAnswer(Read(qo_cast<QODictionary>(plist)), "a state dictionary");
        plist->release();
    }

    if (size >= 16) {
        QOPoint point{};
        std::memcpy(&point.x, data, 8);
        std::memcpy(&point.y, data + 8, 8);
        CheckWritten(point);
    }
}
