/*
 * Hosts an icon collection controller for tests, locates points on its items and plays synthetic
 * mouse gestures at them. The point finders ask the view's own hit tests instead of relying on
 * layout numbers, and return window coordinates that the gesture methods take as event locations.
 * QOZeroPoint means that no point was found, so callers need to check for it before clicking. Each
 * gesture is built as a list of events, queued as a whole and followed by a spin of the main run
 * loop.
 */
#include "IconControllerSupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "support/RunLoopSupport.h"

namespace rovantest {

IconControllerHost::IconControllerHost(const TRENode& folder, const Options& options)
    : CollectionHostBase(folder, {.sortBy = options.sortBy, .groupBy = options.groupBy, .content = options.content},
                         MakeTestContainer().get()) {
    // The answers are filled in before the controller is installed, so whatever it asks the
    // container during installation already reflects the options.
    container()->answers.allowsMultipleSelection = options.allowsMultipleSelection;
    container()->answers.isNimbra = options.isNimbra;
    container()->answers.allowsNewDocumentButton = options.allowsNewDocumentButton;
    InstallNew<RV_TIconCollectionViewController>({.viewBeforeDataSource = false, .bindViewSettings = true});
}

void IconControllerHost::PaintIcons() {
    RV_TIconCollectionView* shown = view();
    if (!shown) return;
    QOImage* solid = QOImage::imageWithSize_flipped_drawingHandler(QOSize{64, 64}, false, [](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(0.2, 0.4, 0.8, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
    // Items without a view, or whose view is not an RV_TIconView, are skipped. The icon views
    // share one image.
    shown->enumerateAvailableItemsUsingBlock([solid](RV_TCollectionViewItem* item, bool*) {
        if (auto* iconView = qo_cast<RV_TIconView>(item ? item->view() : nullptr)) iconView->setIconImage(solid);
    });
    Realise();
}

// Scans the item's bounds and returns the first accepted point. The predicate gets superview
// coordinates, while the result is in window coordinates. A missing view, a missing item and a
// scan without a match all give QOZeroPoint.
QOPoint IconControllerHost::FindPointOf(const TRENode& node, const std::function<bool(QOPoint)>& accept) const {
    RV_TIconCollectionView* shown = view();
    RV_TIconView* item = shown ? shown->iconViewForNode(node) : nullptr;
    if (!item) return QOZeroPoint;
    const QORect bounds = item->bounds();
    QOView* superview = shown->superview();
    // Down the middle first (where the icon, the gap and the title lie), then everywhere.
    const double middle = bounds.origin.x + bounds.size.width / 2;
    std::vector<double> columns{middle};
    // With bounds 64 wide at x = 0, the columns are 32, then 1, 4, 7 and so on up to 61. Rows
    // advance by 1, so a gap only a few points high is still met.
    for (double x = bounds.origin.x + 1; x < bounds.origin.x + bounds.size.width; x += 3) columns.push_back(x);
    for (double x : columns)
        for (double y = bounds.origin.y + 1; y < bounds.origin.y + bounds.size.height; y += 1) {
            const QOPoint local = shown->convertPoint_fromView(QOPoint{x, y}, item);
            const QOPoint outer = superview ? superview->convertPoint_fromView(local, shown) : local;
            if (accept(outer)) return shown->convertPoint_toView(local, nullptr);
        }
    return QOZeroPoint;
}

QOPoint IconControllerHost::IconPointOf(const TRENode& node) const {
    RV_TIconCollectionView* shown = view();
    // The predicate uses the view without a null check because FindPointOf returns before calling
    // it when there is no view.
    return FindPointOf(node, [shown](QOPoint outer) {
        return shown->hitTestInIconViewIcon(&outer) != nullptr && shown->hitTestInIconViewText(&outer) == nullptr;
    });
}

QOPoint IconControllerHost::TitlePointOf(const TRENode& node) const {
    RV_TIconCollectionView* shown = view();
    return FindPointOf(node, [shown](QOPoint outer) {
        return shown->hitTestInIconViewText(&outer) != nullptr && shown->hitTestInIconViewIcon(&outer) == nullptr;
    });
}

QOPoint IconControllerHost::GapPointOf(const TRENode& node) const {
    RV_TIconCollectionView* shown = view();
    // Relies on FindPointOf going down a column from the top: points before the first icon hit are
    // refused, which rules out the margin above the icon in the middle column. The flag is
    // captured by reference because it has to persist between calls of the predicate.
    bool pastIcon = false;
    return FindPointOf(node, [shown, &pastIcon](QOPoint outer) {
        const bool onIcon = shown->hitTestInIconViewIcon(&outer) != nullptr;
        const bool onText = shown->hitTestInIconViewText(&outer) != nullptr;
        if (onIcon) pastIcon = true;
        return pastIcon && !onIcon && !onText && shown->hitTestInIconViewIconOrText(&outer) == nullptr;
    });
}

QOPoint IconControllerHost::BackgroundPoint() const {
    RV_TIconCollectionView* shown = view();
    if (!shown) return QOZeroPoint;
    const QORect visible = shown->visibleRect();
    // The bottom right corner of what is visible: below the few items of the tests' folders.
    const QOPoint local{visible.origin.x + visible.size.width - 6, visible.origin.y + visible.size.height - 6};
    return shown->convertPoint_toView(local, nullptr);
}

namespace {

QOEvent* IconHostMouse(QOEventType type, QOPoint at, QOWindow* window, QOEventModifierFlags flags, long clicks,
                       float pressure = 1.0f) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, flags, QOClockNow(), window->windowNumber(), nullptr, 0, clicks, pressure);
}

void IconHostSend(const std::vector<QOEvent*>& events) {
    // Passing false appends to the queue, which keeps the gesture in order. Everything is queued
    // before the loop runs, so a handler that tracks the mouse in a nested loop finds the drags
    // and the release already waiting.
    for (QOEvent* event : events) QOApp->postEvent_atStart(event, false);
    SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; });
    DrainMainRunLoop();
}

} // namespace

// Sends one press and release pair, both carrying clickCount. A count of 2 does not send the first
// click of a double click.
void IconControllerHost::ClickAt(QOPoint at, long clickCount, QOEventModifierFlags flags) {
    IconHostSend({IconHostMouse(QOEventTypeLeftMouseDown, at, window(), flags, clickCount),
                  IconHostMouse(QOEventTypeLeftMouseUp, at, window(), flags, clickCount)});
}

// Sends a single event, so a press sent this way stays down until the caller sends the release.
void IconControllerHost::SendMouse(QOEventType type, QOPoint at, long clickCount, QOEventModifierFlags flags) {
    IconHostSend({IconHostMouse(type, at, window(), flags, clickCount)});
}

// Two points a and b give four events: down at the start, dragged to a, dragged to b, up at b.
// With no points it becomes a plain click at the start.
void IconControllerHost::DragAt(QOPoint from, const std::vector<QOPoint>& through) {
    std::vector<QOEvent*> events{IconHostMouse(QOEventTypeLeftMouseDown, from, window(), 0, 1)};
    for (QOPoint p : through) events.push_back(IconHostMouse(QOEventTypeLeftMouseDragged, p, window(), 0, 1));
    events.push_back(
        IconHostMouse(QOEventTypeLeftMouseUp, through.empty() ? from : through.back(), window(), 0, 1));
    IconHostSend(events);
}

void IconControllerHost::PressAt(QOPoint at, long stage, std::optional<QOPoint> dragTo) {
    std::vector<QOEvent*> events{IconHostMouse(QOEventTypeLeftMouseDown, at, window(), 0, 1)};
    // Pressure climbs one stage at a time: stage 2 sends stage 1, then stage 2. A stage of 0 or
    // less sends no pressure events here.
    for (long s = 1; s <= stage; ++s) {
        QOEvent* e = IconHostMouse(QOEventTypePressure, at, window(), 0, 1);
        e->_setPressure(1.0f, s);
        events.push_back(e);
    }
    if (dragTo) {
        // The pressure drops to stage 0 at the original point before the pointer moves, while the
        // button remains down until the final release at the drag target.
        QOEvent* released = IconHostMouse(QOEventTypePressure, at, window(), 0, 1);
        released->_setPressure(0, 0);
        events.push_back(released);
        events.push_back(IconHostMouse(QOEventTypeLeftMouseDragged, *dragTo, window(), 0, 1));
    }
    events.push_back(IconHostMouse(QOEventTypeLeftMouseUp, dragTo ? *dragTo : at, window(), 0, 1));
    IconHostSend(events);
}

void IconControllerHost::RightClickAt(QOPoint at) {
    IconHostSend({IconHostMouse(QOEventTypeRightMouseDown, at, window(), 0, 1),
                  IconHostMouse(QOEventTypeRightMouseUp, at, window(), 0, 1)});
}

} // namespace rovantest
