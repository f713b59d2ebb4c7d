// Questions about the displays: the primary screen and its frames, scale factors, which screen a
// rectangle or point belongs to, and the screen with a display id. Every answer is computed from
// the current screen list; nothing is kept. Screens answered are borrowed from the list's
// snapshot, which lives until the caller's autorelease pool ends: hold them to keep them.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOScreen.h"

#include <cstdint>
#include <set>

class QOWindow;

// The screen-number entry of the screen's device description; 0 for no screen or no entry.
uint32_t DisplayID(QOScreen* screen);

class RV_TScreen : public QOObject {
    QO_CLASS(RV_TScreen, QOObject)
public:
    // The first screen of the list (the one with the menu bar), or null.
    static QOScreen* primaryScreen();
    // The primary screen's frame or visible frame; the zero rectangle without a screen.
    static QORect primaryScreenFrame();
    static QORect primaryScreenVisibleFrame();
    static uint32_t primaryScreenDisplayID();

    // The screen's resolution ÷ 72 (1 without a resolution entry). Null asks for the primary
    // screen; with no screen at all the answer is 1.
    static double gxScaleFactorForScreen(QOScreen* screen);
    static double primaryScreenGXScaleFactor();
    static double gxScaleFactorForGreatestAreaScreenRect(QORect rect);
    // The scale factors of all screens, ascending, without duplicates.
    static std::set<double> availableScaleFactors();

    // The screen whose visible frame holds the largest part of the rectangle (the earlier one on
    // equal areas), or null when none overlaps; the zero rectangle gives the primary screen.
    static QOScreen* greatestAreaScreenForRect(QORect rect);
    static QOScreen* greatestAreaScreenForPoint(QOPoint point);
    // The screen nearest to a rectangle that lies off every screen; the zero rectangle gives the
    // primary screen.
    static QOScreen* closestScreenForOffScreenRect(QORect rect);
    static QOScreen* closestScreenForOffScreenPoint(QOPoint point);
    // The visible frame of the greatest-area screen; the zero rectangle when there is none.
    static QORect availableWindowPositioningBoundsForRect(QORect rect);
    static QORect availableWindowPositioningBoundsForPoint(QOPoint point);
    // The first screen with the display id; null for 0 or when no screen has it.
    static QOScreen* screenWithDisplayID(uint32_t displayID);

    // -- Window placement.
    // A window whose frame origin is not on the primary screen (the screen best holding the
    // 1 × 1 rectangle there) moves, its size kept and without redisplay, to the bottom-left of
    // the primary visible frame raised by the offset; answers whether it moved.
    static bool forceWindowOntoPrimaryDisplay_offsetFromBottom(QOWindow* window, double offsetFromBottom);
    // The margin kept between a fallback window and the edges of the main display: 240.
    static double minimumBackupDistanceFromMonitorEdge();
    // The largest size of a fallback window: the main display's width less twice the margin, and
    // its height less the tunable reserve (registry 220, 115 by default) and 230.
    static QOSize backupWindowMaximumSize();
};
