// The toolkit's alerts: the older maker's informative format and responses, responses by
// position, the button an alert without buttons gets, the key window given back after a modal
// alert, and a sheet's handler called once with the response. Answered by the alert script's
// events through the windows' dispatch.
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAlert.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOPanel.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs alerts with no one at the screen by putting scripted answers in a queue and checking what
// the alerts then report. The fixture opens the script before each test and ends it before the
// toolkit is torn down, so answers and records stay within one test. A modal test pushes its
// answer first, because runModal returns only with the response. The sheet test also pushes first,
// but hears its response through a handler once the main run loop turns. Windows made by a test
// are ordered out at its end.
class ToolkitAlert : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOAlertScript::Begin(QOAlertAnswer::None());
    }
    void TearDown() override {
        QOAlertScript::End();
        ToolkitFixture::TearDown();
    }
};

TEST_F(ToolkitAlert, TheOlderMakersFormatReadsOnlyItsOwnDirectives) {
    struct Case {
        const char* format;
        // Kept as C strings and turned into QOString objects inside each case's own pool.
        std::vector<const char*> arguments;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"%@", {"50% of 100%"}, "50% of 100%"},
        {"%@ and %@", {"one", "two"}, "one and two"},
        {"%% %d %s %", {}, "% %d %s %"},
        {"%@ %@", {"only"}, "only "},
        {"%@", {"%@ %%"}, "%@ %%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // One pool for each case, so autoreleased objects do not pile up across the table.
        QOAutoreleasePool pool;
        std::vector<QOString*> args;
        for (const char* a : c.arguments)
            args.push_back(QOString::stringWithUTF8String(a));
        QOString* format = QOString::stringWithUTF8String(c.format);
        QOAlert* alert = nullptr;
        // The arguments are written as a braced list, whose length is fixed in the source, so each
        // argument count in the table needs its own call.
        switch (args.size()) {
        case 0:
            alert = QOAlert::
                alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
                    QOSTR("M"), nullptr, nullptr, nullptr, format, {});
            break;
        case 1:
            alert = QOAlert::
                alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
                    QOSTR("M"), nullptr, nullptr, nullptr, format, {args[0]});
            break;
        // Passes exactly two arguments. A case with three would need a branch of its own, or its
        // last one would be dropped.
        default:
            alert = QOAlert::
                alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
                    QOSTR("M"), nullptr, nullptr, nullptr, format, {args[0], args[1]});
            break;
        }
        EXPECT_EQ(alert->informativeText()->utf8(), c.shown);
        // All three button titles were null, yet one button must exist. The assertion stops the
        // test before index 0 is read from an empty array.
        ASSERT_EQ(alert->buttons()->count(), 1u);
        EXPECT_EQ(static_cast<QOButton*>(alert->buttons()->objectAtIndex(0))->title()->utf8(), "OK");
    }
}

TEST_F(ToolkitAlert, ButtonsAnswerTheirResponsesAndTheKeyWindowComesBack) {
    QOStrong<QOWindow> main = toolkittest::MakeWindow({{0, 0}, {300, 200}});
    main->makeKeyAndOrderFront(nullptr);
    // The later checks that main is key again mean something only if it was key to begin with.
    ASSERT_EQ(QOApp->keyWindow(), main.get());
    struct Case {
        bool legacy;
        long button;
        QOModalResponse response;
    };
    const std::vector<Case> cases = {
        {false, 0, QOAlertFirstButtonReturn}, {false, 1, QOAlertSecondButtonReturn},
        {false, 2, QOAlertThirdButtonReturn}, {true, 0, QOAlertDefaultReturn},
        {true, 1, QOAlertAlternateReturn},    {true, 2, QOAlertOtherReturn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.legacy ? " legacy" : ""));
        QOAutoreleasePool pool;
        QOAlert* alert;
        if (c.legacy) {
            alert = QOAlert::
                alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
                    QOSTR("M"), QOSTR("A"), QOSTR("B"), QOSTR("C"), QOSTR("sub"), {});
        } else {
            // The new alert is owned here, so it is autoreleased at once; the pool then takes care
            // of the alert in either branch.
            alert = (new QOAlert)->init();
            alert->autorelease();
            alert->addButtonWithTitle(QOSTR("A"));
            alert->addButtonWithTitle(QOSTR("B"));
            alert->addButtonWithTitle(QOSTR("C"));
        }
        // The index counts buttons in the order they were given: 0 is A, 1 is B, 2 is C.
        QOAlertScript::Push(QOAlertAnswer::Click(c.button));
        EXPECT_EQ(alert->runModal(), c.response);
        EXPECT_FALSE(alert->window()->isVisible());
        EXPECT_EQ(QOApp->keyWindow(), main.get()) << "the window key before is key again";
    }
    // An alert without buttons gets one, which Return presses.
    QOAutoreleasePool pool;
    QOAlert* bare = (new QOAlert)->init();
    bare->autorelease();
    QOAlertScript::Push(QOAlertAnswer::Key(u'\r'));
    EXPECT_EQ(bare->runModal(), QOAlertFirstButtonReturn);
    ASSERT_EQ(bare->buttons()->count(), 1u);
    // The six cases above ran alerts too, so the bare alert's record is the last one.
    EXPECT_EQ(QOAlertScript::Records().back().titles, std::vector<std::string>{"OK"});
    main->orderOut(nullptr);
}

TEST_F(ToolkitAlert, ASheetCallsItsHandlerOnceWithTheResponse) {
    QOStrong<QOWindow> parent = toolkittest::MakeWindow({{0, 0}, {500, 300}});
    parent->makeKeyAndOrderFront(nullptr);
    // Declared outside the inner block because the handler writes to it by reference after that
    // block has ended.
    std::vector<QOModalResponse> heard;
    {
        // This pool drains while the sheet is still up, so the test holds no reference of its own
        // to the alert when the answer arrives.
        QOAutoreleasePool pool;
        QOAlert* alert = (new QOAlert)->init();
        alert->autorelease();
        alert->addButtonWithTitle(QOSTR("Go"));
        alert->addButtonWithTitle(QOSTR("Stay"));
        QOAlertScript::Push(QOAlertAnswer::Click(1));
        alert->beginSheetModalForWindow_completionHandler(
            parent.get(), [&heard](QOModalResponse r) { heard.push_back(r); });
        // The sheet is attached as soon as the call returns, before the run loop has delivered the
        // click on Stay.
        EXPECT_EQ(parent->attachedSheet(), alert->window());
    }
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !heard.empty(); }));
    // Gives a second call of the handler the chance to happen; it would add another entry and fail
    // the comparison with a single response below.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(heard, std::vector<QOModalResponse>{QOAlertSecondButtonReturn});
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_EQ(QOApp->keyWindow(), parent.get());
    ASSERT_EQ(QOAlertScript::Records().size(), 1u);
    EXPECT_TRUE(QOAlertScript::Records()[0].sheet);
    EXPECT_TRUE(QOAlertScript::Records()[0].ended);
    parent->orderOut(nullptr);
}

} // namespace
