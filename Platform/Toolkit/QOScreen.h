// The displays: one QOScreen per screen, in the order the host reports them (the first one is the
// primary screen, whose bottom-left corner is the origin of screen coordinates).
//
// A screen is immutable. The list of screens is one immutable snapshot: the host (or a test)
// replaces it as a whole on the main thread, and any thread may read it at any time; a reader
// sees either the old list or the new one, never a mixture. There are no screens until the host
// sets them.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <cstdint>

class QOArray;
class QODictionary;

// Keys of a screen's device description.
// The display id, an unsigned 32-bit number.
inline QOString* const QOScreenNumber = QOSTR("QOScreenNumber");
// The resolution as a boxed size in dots per inch (72 per point at scale 1).
inline QOString* const QODeviceResolution = QOSTR("QODeviceResolution");

class QOScreen : public QOObject {
    QO_CLASS(QOScreen, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOScreen();
    // A screen with the given frames and scale; its device description holds the display id and a
    // resolution of 72 × scale dots per inch in both directions.
    QOScreen* initWithFrame_visibleFrame_backingScaleFactor_displayID(QORect frame, QORect visibleFrame,
                                                                      double backingScaleFactor,
                                                                      uint32_t displayID);
    // A screen with an explicit device description (copied; null gives an empty one). The
    // backing scale factor is taken from the description's resolution (÷ 72), 1 without one.
    QOScreen* initWithFrame_visibleFrame_deviceDescription(QORect frame, QORect visibleFrame,
                                                           const QODictionary* deviceDescription);

    // The whole screen, and the part of it that windows may use (without menu bar and launcher
    // bar), in screen coordinates.
    QORect frame() const { return fFrame; }
    QORect visibleFrame() const { return fVisibleFrame; }
    double backingScaleFactor() const { return fBackingScaleFactor; }
    // Never null.
    QODictionary* deviceDescription() const { return fDeviceDescription.get(); }

    // -- The screen list.
    // The current snapshot (autoreleased, never null; empty when there is no screen). Any thread.
    static QOArray* screens();
    // Replaces the snapshot with the screens of `screens` (other elements are left out; null or an
    // empty array means no screen). Main thread only.
    static void setScreens(const QOArray* screens);

protected:
    ~QOScreen() override;

private:
    QORect fFrame{};
    QORect fVisibleFrame{};
    double fBackingScaleFactor = 1;
    QOStrong<QODictionary> fDeviceDescription;
};
