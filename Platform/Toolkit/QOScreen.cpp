/*
 * Builds immutable screen objects and publishes the list of them to all threads. Both initializers
 * end in the one that takes a device description, and the scale is always derived from that
 * description. The list is a single array behind a lock: setScreens builds the new array first and
 * swaps it in, and screens() retains the current one under the same lock.
 */
#include "Platform/Toolkit/QOScreen.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"

#include <mutex>
#include <vector>

QO_DEFINE_CLASS(QOScreen, QOObject)
QO_END_CLASS

namespace {

// The resolution entry's horizontal dots per inch ÷ 72, or 1 without a usable entry.
double ScaleFromDescription(const QODictionary* description) {
    QOObject* entry = description ? description->objectForKey(QODeviceResolution) : nullptr;
    // Numbers are turned away by name, even where they count as a kind of QOValue, because only a
    // boxed size is wanted.
    if (!entry || !entry->isKindOfClass(QOValue::Class()) || entry->isKindOfClass(QONumber::Class()))
        return 1;
    const auto* value = static_cast<const QOValue*>(entry);
    if (value->valueKind() != QOValue::Kind::kSize) return 1;
    double dpi = value->sizeValue().width;
    // 144 dots per inch give 2; zero or a negative resolution gives 1.
    return dpi > 0 ? dpi / 72.0 : 1;
}

// The snapshot. Readers take the lock only long enough to retain the array, so a replacement
// never waits for them and they never see a half-built list.
struct ScreenList {
    QOUnfairLock lock;
    QOStrong<QOArray> screens; // never null once made
};

ScreenList& List() {
    // Allocated once and never deleted, so a thread that still reads the list while the process
    // exits finds a live lock and array.
    static ScreenList* const sList = [] {
        auto* list = new ScreenList;
        list->screens = QOStrong<QOArray>::Adopt((new QOArray)->init());
        return list;
    }();
    return *sList;
}

} // namespace

QOScreen* QOScreen::initWithFrame_visibleFrame_backingScaleFactor_displayID(QORect frame, QORect visibleFrame,
                                                                            double backingScaleFactor,
                                                                            uint32_t displayID) {
    // The scale goes in as a resolution and comes back out of it: 2 is stored as 144 and read as
    // 2, while a scale of 0 ends up as 1.
    double dpi = 72.0 * backingScaleFactor;
    QODictionary* description = QODictionary::dictionaryWithPairs({
        {QOScreenNumber, QONumber::numberWithLongLong(displayID)},
        {QODeviceResolution, QOValue::valueWithSize(QOSize{dpi, dpi})},
    });
    return initWithFrame_visibleFrame_deviceDescription(frame, visibleFrame, description);
}

QOScreen* QOScreen::initWithFrame_visibleFrame_deviceDescription(QORect frame, QORect visibleFrame,
                                                                 const QODictionary* deviceDescription) {
    fFrame = frame;
    fVisibleFrame = visibleFrame;
    fDeviceDescription = QOStrong<QODictionary>::Adopt(
        deviceDescription ? (new QODictionary)->initWithDictionary(deviceDescription)
                          : (new QODictionary)->init());
    // Must follow the copy above, since it reads the stored description.
    fBackingScaleFactor = ScaleFromDescription(fDeviceDescription);
    return this;
}

QOScreen::QOScreen() = default;
QOScreen::~QOScreen() = default;

QOArray* QOScreen::screens() {
    ScreenList& list = List();
    QOStrong<QOArray> current;
    {
        std::lock_guard<QOUnfairLock> guard(list.lock);
        current = list.screens;
    }
    // The reference taken under the lock passes to the autorelease pool, so the array outlives a
    // replacement made meanwhile.
    return static_cast<QOArray*>(current.detach()->autorelease());
}

void QOScreen::setScreens(const QOArray* screens) {
    QO_FATAL_CHECK(QOIsMainThread(), "QOScreen::setScreens called off the main thread");
    std::vector<const QOObject*> kept;
    if (screens) {
        for (QOUInteger i = 0, n = screens->count(); i < n; ++i) {
            QOObject* element = screens->objectAtIndex(i);
            if (element && element->isKindOfClass(QOScreen::Class())) kept.push_back(element);
        }
    }
    QOStrong<QOArray> fresh =
        QOStrong<QOArray>::Adopt((new QOArray)->initWithObjects_count(kept.data(), kept.size()));
    ScreenList& list = List();
    QOStrong<QOArray> old; // let go of outside the lock
    {
        std::lock_guard<QOUnfairLock> guard(list.lock);
        old = std::move(list.screens);
        list.screens = std::move(fresh);
    }
}
