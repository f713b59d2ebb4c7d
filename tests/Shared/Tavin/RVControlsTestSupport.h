// What the tests of the library's controls and cells share: a quiet application for each test,
// with the events a test queued but did not consume thrown away after it, and a pool around it.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

namespace rvtabletest {

class ControlsTest : public toolkittest::ToolkitFixture {
protected:
    void TearDown() override {
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        ToolkitFixture::TearDown();
    }
    QOAutoreleasePool pool;
};

} // namespace rvtabletest
