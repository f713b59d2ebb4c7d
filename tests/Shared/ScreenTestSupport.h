// Screens for tests of the system's screen code: a fixture that installs a screen list and takes
// it away again after each test.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOScreen.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace rovantest {

struct TestScreen {
    QORect frame;
    QORect visibleFrame;
    double scale = 1;
    uint32_t displayID = 0;
};

class ScreensTest : public ::testing::Test {
protected:
    void TearDown() override { QOScreen::setScreens(nullptr); }

    // Installs the screens in order; the first is the primary screen.
    static void SetScreens(std::initializer_list<TestScreen> screens) {
        QOAutoreleasePool pool;
        QOMutableArray* list = QOMutableArray::mutableArray();
        for (const TestScreen& s : screens) {
            QOScreen* screen = (new QOScreen)
                                   ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                                       s.frame, s.visibleFrame, s.scale, s.displayID);
            list->addObject(screen);
            screen->release();
        }
        QOScreen::setScreens(list);
    }
    // A screen whose frame and visible frame are the same rectangle.
    static TestScreen Plain(QORect frame, double scale = 1, uint32_t displayID = 0) {
        return TestScreen{frame, frame, scale, displayID};
    }
};

} // namespace rovantest
