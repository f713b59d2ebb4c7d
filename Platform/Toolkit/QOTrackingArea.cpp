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
    if (fUserInfo) fUserInfo->retain();
    fInside = (options & QOTrackingAssumeInside) != 0;
    return this;
}

QOTrackingArea::~QOTrackingArea() {
    if (fUserInfo) fUserInfo->release();
}

QOObject* QOTrackingArea::owner() const {
    // The owner is borrowed: it stays alive while the caller uses it on the main thread.
    QOStrong<QOObject> o = fOwner.lock();
    return o.get();
}

QORect QOTrackingArea::_effectiveRect() const {
    if ((fOptions & QOTrackingInVisibleRect) && fView) return fView->visibleRect();
    return fRect;
}

// -- Cursors.

namespace {
QOCursor* gCurrentCursor = nullptr;
std::vector<QOCursor*> gCursorStack; // retained
} // namespace

QOCursor* QOCursor::named(const char* name) {
    QOCursor* c = new QOCursor;
    c->fName = QOString::newWithUTF8(name, strlen(name));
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
QO_STANDARD_CURSOR(resizeUpDownCursor, "resizeUpDown")
QO_STANDARD_CURSOR(operationNotAllowedCursor, "operationNotAllowed")
QO_STANDARD_CURSOR(dragCopyCursor, "dragCopy")
QO_STANDARD_CURSOR(dragLinkCursor, "dragLink")
QO_STANDARD_CURSOR(crosshairCursor, "crosshair")

#undef QO_STANDARD_CURSOR

QOCursor* QOCursor::currentCursor() {
    return gCurrentCursor ? gCurrentCursor : arrowCursor();
}

QOCursor* QOCursor::initWithImage_hotSpot(QOImage* image, QOPoint hotSpot) {
    fImage = image;
    if (fImage) fImage->retain();
    fHotSpot = hotSpot;
    return this;
}

QOCursor::~QOCursor() {
    if (fImage) fImage->release();
    if (fName) fName->release();
}

void QOCursor::set() {
    retain();
    if (gCurrentCursor) gCurrentCursor->release();
    gCurrentCursor = this;
    QOBackend::Current()->setCursor(this);
}

void QOCursor::push() {
    QOCursor* current = currentCursor();
    current->retain();
    gCursorStack.push_back(current);
    set();
}

void QOCursor::pop(QOClassMsg) {
    if (gCursorStack.empty()) return;
    QOCursor* previous = gCursorStack.back();
    gCursorStack.pop_back();
    previous->set();
    previous->release();
}
