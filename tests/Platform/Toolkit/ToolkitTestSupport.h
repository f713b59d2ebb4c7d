// Shared pieces of the toolkit core tests: a fixture that leaves the application as it found it,
// window and event makers, and a backend that records what the windows ask of it.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkittest {

// Orders out every window, forgets key and main windows, queued events and beeps, and puts back
// the screens, so that each test starts from a quiet application.
inline void ResetApplication() {
    std::vector<QOStrong<QOWindow>> ordered = QOApp->_orderedWindows();
    for (QOWindow* w : ordered)
        w->orderOut(nullptr);
    QOApp->_resetForTesting();
    QOApp->setAppearance(nullptr);
    QOScreen::setScreens(nullptr);
    QOEventSetCurrentModifierFlags(0);
}

class ToolkitFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetApplication(); }
    void TearDown() override { ResetApplication(); }
};

// The same on a fake clock, for event loops and animations.
class ToolkitFakeClockFixture : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ResetApplication();
    }
    void TearDown() override {
        ResetApplication();
        FakeClockTest::TearDown();
    }
};

// The objects a list holds, for comparing with expected lists.
template <class T> std::vector<T*> Pointers(const std::vector<QOStrong<T>>& list) {
    return {list.begin(), list.end()};
}

// An owned window with a content rectangle in screen coordinates.
inline QOStrong<QOWindow> MakeWindow(QORect content, QOWindowStyleMask style = QOWindowStyleMaskTitled |
                                                                               QOWindowStyleMaskClosable |
                                                                               QOWindowStyleMaskResizable) {
    return QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(content, style, QOBackingStoreBuffered, false));
}

template <class V = QOView> QOStrong<V> MakeView(QORect frame) {
    return QOStrong<V>::Adopt(static_cast<V*>((new V)->initWithFrame(frame)));
}

template <class T> QOStrong<T> Adopt(T* object) {
    return QOStrong<T>::Adopt(object);
}

// A new object of a test class, initialised (the initialisers answer the base classes).
template <class T> QOStrong<T> MakeObject() {
    T* object = new T;
    object->init();
    return QOStrong<T>::Adopt(object);
}

inline QOEvent* Mouse(QOEventType type, QOPoint location, QOWindow* window, QOEventModifierFlags flags = 0,
                      long clicks = 1) {
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, location, flags, QOClockNow(), window ? window->windowNumber() : 0, nullptr, 0, clicks,
            1.0f);
}

// A left click at a point of the window, through the window's own dispatch: the release waits at
// the head of the queue for the tracking the press begins.
inline void Click(QOPoint location, QOWindow* window) {
    QOApp->postEvent_atStart(Mouse(QOEventTypeLeftMouseUp, location, window), false);
    QOApp->sendEvent(Mouse(QOEventTypeLeftMouseDown, location, window));
}

inline QOString* Chars(char16_t c) {
    return QOString::stringWithCharacters(&c, 1);
}

inline QOEvent* Key(char16_t c, QOEventModifierFlags flags = 0, QOWindow* window = nullptr,
                    QOEventType type = QOEventTypeKeyDown) {
    QOString* s = Chars(c);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            type, QOZeroPoint, flags, QOClockNow(), window ? window->windowNumber() : 0, nullptr, s, s, false,
            0);
}

// A backend that records surfaces, presentations and freezes.
class RecordingBackend : public QOBackend {
public:
    struct Present {
        QOWindow* window;
        QORect rect;
    };
    std::vector<QOWindow*> created;
    std::vector<Present> presented;
    void createSurface(QOWindow* window) override { created.push_back(window); }
    void presentWindow(QOWindow* window, QORect rect) override { presented.push_back({window, rect}); }
};

class ScopedBackend {
public:
    explicit ScopedBackend(QOBackend* backend) { QOBackend::SetCurrent(backend); }
    ~ScopedBackend() { QOBackend::SetCurrent(nullptr); }
};

inline QOScreen* MakeScreen(QORect frame, double scale, uint32_t id) {
    QOScreen* s =
        (new QOScreen)->initWithFrame_visibleFrame_backingScaleFactor_displayID(frame, frame, scale, id);
    return static_cast<QOScreen*>(s->autorelease());
}

} // namespace toolkittest
