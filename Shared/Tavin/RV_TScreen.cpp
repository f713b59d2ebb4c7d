/*
 * Answers questions about displays by reading the platform's screen list afresh on each call, with
 * no state of its own. Most of the rectangle and point questions come down to
 * greatestAreaScreenForRect, which compares overlaps with visible frames; points are first turned
 * into 1 × 1 rectangles. Scale factors and display ids are read from a screen's device
 * description, with 1 and 0 as the answers when an entry is missing. The window placement
 * functions at the end build on the primary screen's frames.
 */
#include "Shared/Tavin/RV_TScreen.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"

#include <limits>

QO_DEFINE_CLASS(RV_TScreen, QOObject)
QO_END_CLASS

namespace {

// The height a fallback window leaves free on the main display besides the fixed 230 points: a
// tunable without a preference key.
constexpr UDefaults::RegistryID kBackupWindowHeightReserveID = static_cast<UDefaults::RegistryID>(220);

// All four fields must be exactly 0. An empty rectangle at (10, 0) does not count as the zero
// rectangle and goes through the normal overlap search.
bool IsZeroRect(const QORect& r) {
    return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0;
}

// A bare point has no area and would overlap nothing, so one unit in each direction is added. It
// also keeps the point (0, 0) apart from the zero rectangle, which the callers treat as a request
// for the primary screen.
QORect UnitRectAt(QOPoint point) {
    return QOMakeRect(point.x, point.y, 1, 1);
}

// The cast is unchecked and the index must be below the list's count.
QOScreen* ScreenAt(QOArray* screens, QOUInteger index) {
    return static_cast<QOScreen*>(screens->objectAtIndex(index));
}

} // namespace

uint32_t DisplayID(QOScreen* screen) {
    if (!screen) return 0;
    const QONumber* number = qo_cast<QONumber>(screen->deviceDescription()->objectForKey(QOScreenNumber));
    return number ? static_cast<uint32_t>(number->unsignedLongLongValue()) : 0;
}

QOScreen* RV_TScreen::primaryScreen() {
    QOArray* screens = QOScreen::screens();
    return screens->count() > 0 ? ScreenAt(screens, 0) : nullptr;
}

QORect RV_TScreen::primaryScreenFrame() {
    QOScreen* screen = primaryScreen();
    return screen ? screen->frame() : QOZeroRect;
}

QORect RV_TScreen::primaryScreenVisibleFrame() {
    QOScreen* screen = primaryScreen();
    return screen ? screen->visibleFrame() : QOZeroRect;
}

uint32_t RV_TScreen::primaryScreenDisplayID() {
    return DisplayID(primaryScreen());
}

double RV_TScreen::gxScaleFactorForScreen(QOScreen* screen) {
    if (!screen) screen = primaryScreen();
    // Still null after the replacement by the primary screen means that there are no screens.
    if (!screen) return 1.0;
    const QOValue* resolution =
        qo_cast<QOValue>(screen->deviceDescription()->objectForKey(QODeviceResolution));
    // The kind is checked before sizeValue is read, since a value object can hold other things
    // than a size.
    if (!resolution || resolution->valueKind() != QOValue::Kind::kSize) return 1.0;
    // Only the width counts: a resolution of 144 gives 2.0, one of 72 gives 1.0.
    return resolution->sizeValue().width / 72.0;
}

double RV_TScreen::primaryScreenGXScaleFactor() {
    return gxScaleFactorForScreen(primaryScreen());
}

// A rectangle that overlaps no visible frame yields a null screen here, which
// gxScaleFactorForScreen turns into the primary one, so such a rectangle gets the primary screen's
// factor.
double RV_TScreen::gxScaleFactorForGreatestAreaScreenRect(QORect rect) {
    return gxScaleFactorForScreen(greatestAreaScreenForRect(rect));
}

// Two displays at 144 and one at 72 give {1.0, 2.0}. Without screens the set is empty, unlike the
// single-screen questions, which then answer 1.0.
std::set<double> RV_TScreen::availableScaleFactors() {
    std::set<double> factors;
    QOArray* screens = QOScreen::screens();
    for (QOUInteger i = 0, n = screens->count(); i < n; ++i)
        factors.insert(gxScaleFactorForScreen(ScreenAt(screens, i)));
    return factors;
}

QOScreen* RV_TScreen::greatestAreaScreenForRect(QORect rect) {
    if (IsZeroRect(rect)) return primaryScreen();
    QOArray* screens = QOScreen::screens();
    QOScreen* best = nullptr;
    double bestArea = 0;
    for (QOUInteger i = 0, n = screens->count(); i < n; ++i) {
        QOScreen* screen = ScreenAt(screens, i);
        // Measured against the visible frame, not the full one: a rectangle lying wholly in the
        // strip that the menu bar takes belongs to no screen.
        QORect overlap = QOIntersectionRect(screen->visibleFrame(), rect);
        if (QORectIsEmpty(overlap)) continue;
        double area = overlap.size.width * overlap.size.height;
        // Strictly greater, so the earlier screen wins a tie. A 100 × 100 rectangle with 70 points
        // of its width on one screen and 30 on the next compares 7000 with 3000 and goes to the
        // first.
        if (!best || area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

QOScreen* RV_TScreen::greatestAreaScreenForPoint(QOPoint point) {
    return greatestAreaScreenForRect(UnitRectAt(point));
}

QOScreen* RV_TScreen::closestScreenForOffScreenRect(QORect rect) {
    // Starting from the primary screen makes it the fallback, so null comes back only when the
    // screen list is empty.
    QOScreen* candidate = primaryScreen();
    if (IsZeroRect(rect)) return candidate;
    constexpr double kFar = std::numeric_limits<double>::max();
    double candidateDistance = kFar;
    QOArray* screens = QOScreen::screens();
    for (QOUInteger i = 0, n = screens->count(); i < n; ++i) {
        QOScreen* screen = ScreenAt(screens, i);
        const QORect v = screen->visibleFrame();
        const double differences[] = {
            rect.origin.x - (v.origin.x + v.size.width),
            (rect.origin.x + rect.size.width) - v.origin.x,
            (rect.origin.y + rect.size.height) - v.origin.y,
            rect.origin.y - (v.origin.y + v.size.height),
        };
        double distance = kFar;
        for (double d : differences)
            if (d >= 0 && d < distance) distance = d;
        if (distance < candidateDistance) {
            candidate = screen;
            candidateDistance = distance;
        }
    }
    return candidate;
}

QOScreen* RV_TScreen::closestScreenForOffScreenPoint(QOPoint point) {
    return closestScreenForOffScreenRect(UnitRectAt(point));
}

QORect RV_TScreen::availableWindowPositioningBoundsForRect(QORect rect) {
    QOScreen* screen = greatestAreaScreenForRect(rect);
    return screen ? screen->visibleFrame() : QOZeroRect;
}

QORect RV_TScreen::availableWindowPositioningBoundsForPoint(QOPoint point) {
    return availableWindowPositioningBoundsForRect(UnitRectAt(point));
}

QOScreen* RV_TScreen::screenWithDisplayID(uint32_t displayID) {
    // 0 is also what DisplayID gives for a screen without a number entry; refusing it here keeps
    // such a screen from being matched.
    if (displayID == 0) return nullptr;
    QOArray* screens = QOScreen::screens();
    for (QOUInteger i = 0, n = screens->count(); i < n; ++i) {
        QOScreen* screen = ScreenAt(screens, i);
        if (DisplayID(screen) == displayID) return screen;
    }
    return nullptr;
}

// A window whose origin lies on no visible frame gets a null best screen, which differs from the
// primary one, so it is moved too. With no screens at all both sides are null and the window
// stays.
bool RV_TScreen::forceWindowOntoPrimaryDisplay_offsetFromBottom(QOWindow* window, double offsetFromBottom) {
    if (!window) return false;
    QORect frame = window->frame();
    // The best screen for the origin, by the greatest-overlap rule.
    if (greatestAreaScreenForRect(UnitRectAt(frame.origin)) == primaryScreen()) return false;
    const QORect visible = primaryScreenVisibleFrame();
    // A visible frame starting at (0, 70) with an offset of 20 puts the window's origin at (0,
    // 90).
    frame.origin = {visible.origin.x, visible.origin.y + offsetFromBottom};
    window->setFrame_display(frame, false);
    return true;
}

double RV_TScreen::minimumBackupDistanceFromMonitorEdge() {
    return 240.0;
}

QOSize RV_TScreen::backupWindowMaximumSize() {
    // The main display's bounds are the primary screen's frame.
    const QORect display = primaryScreenFrame();
    const double reserve =
        static_cast<double>(RV_TUserDefaults::integerForRegID(kBackupWindowHeightReserveID));
    // On a 1920 × 1080 display with a reserve of 115 this gives 1920 - 480 = 1440 by 1080 - 115 -
    // 230 = 735.
    return {display.size.width - 2 * minimumBackupDistanceFromMonitorEdge(),
            display.size.height - reserve - 230};
}
