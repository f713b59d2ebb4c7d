/*
 * Implements tracking areas, which record a region, its owner and whether the mouse is inside, and
 * cursors with a stack of earlier ones. Cursor calls share one process-wide state: set() records
 * the current cursor and passes it to the backend, push() saves the current one first, and pop()
 * sets the saved one again.
 */
#include "Platform/Toolkit/QOTrackingArea.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOView.h"

#include <cstring>
#include <vector>

QO_DEFINE_CLASS(QOTrackingArea, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOCursor, QOObject)
QO_METHOD(set, "set")
QO_END_CLASS

QOTrackingArea* QOTrackingArea::initWithRect_options_owner_userInfo(QORect rect,
                                                                    QOTrackingAreaOptions options,
                                                                    QOObject* owner, QODictionary* userInfo) {
    fRect = rect;
    fOptions = options;
    fOwner = owner;
    fUserInfo = userInfo;
    // The starting state comes from the options; later _setInside() replaces it.
    fInside = (options & QOTrackingAssumeInside) != 0;
    return this;
}

QOTrackingArea::QOTrackingArea() = default;
QOTrackingArea::~QOTrackingArea() = default;

QOObject* QOTrackingArea::owner() const {
    // The owner is borrowed: it stays alive while the caller uses it on the main thread.
    QOStrong<QOObject> o = fOwner.lock();
    return o.get();
}

QORect QOTrackingArea::_effectiveRect() const {
    // Both the option and a view are needed: until _setView() has been called, the stored
    // rectangle is the answer.
    if ((fOptions & QOTrackingInVisibleRect) && fView) return fView->visibleRect();
    return fRect;
}

// -- Cursors.

namespace {
// The cursor set last and the pushed ones (kept for the life of the process).
struct CursorState {
    QOStrong<QOCursor> current;
    std::vector<QOStrong<QOCursor>> stack;
};
CursorState& Cursors() {
    // Allocated once and not deleted, so no static destructor releases cursors while the process
    // exits.
    static CursorState* const sState = new CursorState;
    return *sState;
}
} // namespace

QOCursor* QOCursor::named(const char* name) {
    QOCursor* c = new QOCursor;
    c->fName = QOStrong<QOString>::Adopt(QOString::newWithUTF8(name, strlen(name)));
    // The standard cursors sit in function statics as plain pointers, so their lifetime must not
    // depend on callers' retain counts.
    c->makeImmortal();
    return c;
}

#define QO_STANDARD_CURSOR(member, name)                                                                     \
    QOCursor* QOCursor::member() {                                                                           \
        static QOCursor* const sCursor = named(name);                                                        \
        return sCursor;                                                                                      \
    }

QO_STANDARD_CURSOR(arrowCursor, "arrow")
QO_STANDARD_CURSOR(IBeamCursor, "ibeam")
QO_STANDARD_CURSOR(pointingHandCursor, "pointingHand")
QO_STANDARD_CURSOR(closedHandCursor, "closedHand")
QO_STANDARD_CURSOR(openHandCursor, "openHand")
QO_STANDARD_CURSOR(resizeLeftRightCursor, "resizeLeftRight")
QO_STANDARD_CURSOR(resizeLeftCursor, "resizeLeft")
QO_STANDARD_CURSOR(resizeRightCursor, "resizeRight")
QO_STANDARD_CURSOR(resizeUpDownCursor, "resizeUpDown")
QO_STANDARD_CURSOR(operationNotAllowedCursor, "operationNotAllowed")
QO_STANDARD_CURSOR(dragCopyCursor, "dragCopy")
QO_STANDARD_CURSOR(dragLinkCursor, "dragLink")
QO_STANDARD_CURSOR(crosshairCursor, "crosshair")
QO_STANDARD_CURSOR(disappearingItemCursor, "disappearingItem")

#undef QO_STANDARD_CURSOR

QOCursor* QOCursor::currentCursor() {
    QOCursor* current = Cursors().current.get();
    // Nothing is stored until the first set(), and the arrow stands in for it.
    return current ? current : arrowCursor();
}

QOCursor* QOCursor::initWithImage_hotSpot(QOImage* image, QOPoint hotSpot) {
    fImage = image;
    fHotSpot = hotSpot;
    return this;
}

QOCursor::QOCursor() = default;
QOCursor::~QOCursor() = default;

void QOCursor::set() {
    // Recorded before the backend is told, so currentCursor() already answers this cursor during
    // that call.
    Cursors().current = this;
    QOBackend::Current()->setCursor(this);
}

void QOCursor::push() {
    // The current cursor must be saved before set() overwrites it. Starting from the arrow,
    // pushing A and then B leaves the stack as arrow, A with B current; one pop() sets A, the next
    // sets the arrow.
    Cursors().stack.emplace_back(currentCursor());
    set();
}

void QOCursor::pop(QOClassMsg) {
    std::vector<QOStrong<QOCursor>>& stack = Cursors().stack;
    // A pop without a matching push leaves the current cursor as it is.
    if (stack.empty()) return;
    // Moved out first, so the cursor stays alive after its stack entry is gone and set() runs with
    // the stack already shortened.
    QOStrong<QOCursor> previous = std::move(stack.back());
    stack.pop_back();
    previous->set();
}
