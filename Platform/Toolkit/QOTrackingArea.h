// Tracking areas (regions of a view that report the mouse entering, leaving and moving) and
// cursors.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QODictionary;
class QOImage;
class QOString;
class QOView;

using QOTrackingAreaOptions = unsigned long;
enum : QOTrackingAreaOptions {
    QOTrackingMouseEnteredAndExited = 0x01,
    QOTrackingMouseMoved = 0x02,
    QOTrackingCursorUpdate = 0x04,
    QOTrackingActiveWhenFirstResponder = 0x10,
    QOTrackingActiveInKeyWindow = 0x20,
    QOTrackingActiveInActiveApp = 0x40,
    QOTrackingActiveAlways = 0x80,
    QOTrackingAssumeInside = 0x100,
    QOTrackingInVisibleRect = 0x200,
    QOTrackingEnabledDuringMouseDrag = 0x400,
};

class QOTrackingArea : public QOObject {
    QO_CLASS(QOTrackingArea, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTrackingArea();
    // The rectangle is in the view's coordinates (ignored with QOTrackingInVisibleRect, which
    // follows the view's visible rectangle). The owner is not retained; the user information is.
    QOTrackingArea* initWithRect_options_owner_userInfo(QORect rect, QOTrackingAreaOptions options,
                                                        QOObject* owner, QODictionary* userInfo);
    QORect rect() const { return fRect; }
    QOTrackingAreaOptions options() const { return fOptions; }
    // The owner, or null once it is gone.
    QOObject* owner() const;
    QODictionary* userInfo() const { return fUserInfo.get(); }

    // Kept by the window's tracking: the view the area belongs to (a back-pointer: the view holds
    // its areas) and whether the mouse is inside.
    QOView* _view() const { return fView; }
    void _setView(QOView* view) { fView = view; }
    bool _isInside() const { return fInside; }
    void _setInside(bool inside) { fInside = inside; }
    // The area's rectangle in its view's coordinates right now.
    QORect _effectiveRect() const;

protected:
    ~QOTrackingArea() override;

private:
    QORect fRect{};
    QOTrackingAreaOptions fOptions = 0;
    QOWeak<QOObject> fOwner;
    QOStrong<QODictionary> fUserInfo;
    QOView* fView = nullptr;
    bool fInside = false;
};

// Cursors: the standard shapes by name, or an image with a hot spot. set() asks the backend to
// show it.
class QOCursor : public QOObject {
    QO_CLASS(QOCursor, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOCursor();
    static QOCursor* arrowCursor();
    static QOCursor* IBeamCursor();
    static QOCursor* pointingHandCursor();
    static QOCursor* closedHandCursor();
    static QOCursor* openHandCursor();
    static QOCursor* resizeLeftRightCursor();
    // The edge can move only one way: to the left, or to the right.
    static QOCursor* resizeLeftCursor();
    static QOCursor* resizeRightCursor();
    static QOCursor* resizeUpDownCursor();
    static QOCursor* operationNotAllowedCursor();
    static QOCursor* dragCopyCursor();
    static QOCursor* dragLinkCursor();
    static QOCursor* crosshairCursor();
    // Shown while letting go of a dragged item would make it disappear.
    static QOCursor* disappearingItemCursor();
    // The cursor last set (the arrow at first).
    static QOCursor* currentCursor();

    QOCursor* initWithImage_hotSpot(QOImage* image, QOPoint hotSpot);
    // The standard shape's name ("arrow", "ibeam", "pointingHand", ...), null for an image cursor.
    QOString* _name() const { return fName.get(); }
    QOImage* image() const { return fImage.get(); }
    QOPoint hotSpot() const { return fHotSpot; }
    void set();
    void push();
    static void pop(QOClassMsg);

protected:
    ~QOCursor() override;

private:
    static QOCursor* named(const char* name);
    QOStrong<QOString> fName;
    QOStrong<QOImage> fImage;
    QOPoint fHotSpot{};
};
