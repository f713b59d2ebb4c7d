#include "Shared/DisplayUtils.h"

#include "Platform/Object/QOObject.h"
#include "Shared/Tavin/RV_TScreen.h"

namespace {

double PrimaryScreenHeight() {
    // The screen is borrowed from an autoreleased snapshot: keep it to this call.
    QOAutoreleasePool pool;
    QOScreen* screen = RV_TScreen::primaryScreen();
    return screen ? screen->frame().size.height : 0;
}

} // namespace

QORect DisplayUtils::FlipVertical(QORect rect) {
    double h = PrimaryScreenHeight();
    return QOMakeRect(rect.origin.x, h - (rect.origin.y + rect.size.height), rect.size.width,
                      rect.size.height);
}

QOPoint DisplayUtils::FlipVertical(QOPoint point) {
    return QOMakePoint(point.x, PrimaryScreenHeight() - point.y);
}

double DisplayUtils::FlipVertical(double y) {
    return PrimaryScreenHeight() - y;
}
