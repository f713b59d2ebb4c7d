// Alerts on the private X server: a modal alert in a window of its own and a sheet in a real
// window, each answered by keys typed through xdotool (XTEST), which GTK hands to the backend
// and the backend to the alert's window: Return, Escape and Control with a letter.
#include "Operations/UAlerts.h"

#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/AlertSupport.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks that keys typed into a real X window reach an alert's buttons. TypeWhenShown wraps the
// typing in an answer that a test pushes to its AlertRecorder before it shows the alert. Given the
// alert, that answer starts a poller, which types once the alert can take keys. The test then
// compares the button's result or callback, and fPoller->timedOut tells whether the deadline
// passed first.
class AlertDisplay : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        ToolkitFixture::SetUp();
    }
    // GoogleTest runs this after a skipped SetUp too, so fParent may be null. The window goes off
    // the screen before the drain, so that what this queues still runs within the fixture.
    void TearDown() override {
        if (fParent) fParent->orderOut(nullptr);
        rovantest::DrainMainRunLoop();
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(gtktest::Backend());
    }
    // Types the keys once the alert is on the screen, painted and its window key: a modal
    // alert in its own X window, a sheet inside its parent's (`sheetParent`), painted again since.
    QOAlertAnswer TypeWhenShown(std::string keys, std::function<void()> onDeadline,
                                QOWindow* sheetParent = nullptr) {
        QOAlertAnswer answer;
        answer.then = [this, keys, onDeadline, sheetParent](QOAlert* alert) {
            QOStrong<QOAlert> keep(alert);
            // Held in a member, so the poller outlives this callback and the test can read
            // timedOut afterwards.
            fPoller = toolkittest::MakeObject<TGtkTrackingPoller>();
            fPoller->modes = QORunLoopModes::Common();
            fPoller->onDeadline = onDeadline;
            // A sheet's parent has painted already, so its count now is the mark to pass: after 4
            // paints the step waits for a 5th. An alert in its own window starts from 0.
            const uint64_t paintsBefore = sheetParent ? gtktest::Backend()->paintCount(sheetParent) : 0;
            fPoller->step = [keep, keys, sheetParent, paintsBefore] {
                QOWindow* w = keep->window();
                QOWindow* shown = sheetParent ? sheetParent : w;
                GtkWidget* widget = gtktest::Backend()->widgetOfWindow(shown);
                // Mapping and paints are asked of the window shown, key status of the alert's own;
                // for a sheet these are two windows.
                if (!widget || !gtk_widget_get_mapped(widget) ||
                    gtktest::Backend()->paintCount(shown) <= paintsBefore || !gtktest::XWindowOf(shown) ||
                    !w->isKeyWindow())
                    return false;
                gtktest::WaitForPaints(5);
                gtktest::Xdotool("key " + keys);
                return true;
            };
            fPoller->start(30);
        };
        return answer;
    }
    QOStrong<TGtkTrackingPoller> fPoller;
    QOStrong<QOWindow> fParent;
};

TEST_F(AlertDisplay, AModalAlertInItsOwnWindowIsAnsweredByTypedKeys) {
    struct Case {
        const char* keys;
        int16_t result;
    };
    rovantest::AlertRecorder alerts{QOAlertAnswer::None()};
    for (const Case c : {Case{"Return", 1}, Case{"Escape", 2}, Case{"ctrl+d", 3}}) {
        SCOPED_TRACE(c.keys);
        // Pushed before the call below, which returns only when the modal alert ends; abortModal
        // ends it if no key did.
        alerts.Push(TypeWhenShown(c.keys, [] { QOApp->abortModal(); }));
        // The result is the button's place in the arguments: Save 1, Cancel 2, Don't Save 3.
        const int16_t result =
            UAlerts::DisplayStdAlert(TString("Save the changes?"), TString("They are lost otherwise."),
                                     TString("Save"), TString("Cancel"), TString("Don't Save"), 2, nullptr, 0,
                                     1, nullptr, false, nullptr, false, false, TString(), {}, TString());
        EXPECT_FALSE(fPoller->timedOut);
        EXPECT_EQ(result, c.result);
    }
    ASSERT_EQ(alerts.Count(), 3u);
    EXPECT_FALSE(alerts.Records()[0].sheet);
}

TEST_F(AlertDisplay, ASheetInARealWindowIsAnsweredByTypedKeys) {
    fParent = toolkittest::MakeWindow({{0, 0}, {560, 360}});
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(fParent.get()));
    fParent->makeKeyAndOrderFront(nullptr);
    struct Case {
        const char* keys;
        std::string heard;
    };
    rovantest::AlertRecorder alerts{QOAlertAnswer::None()};
    for (const Case& c : {Case{"Return", "ok"}, Case{"Escape", "cancel"}, Case{"ctrl+k", "other"}}) {
        SCOPED_TRACE(c.keys);
        // Declared outside the pool's block because the callbacks write to it by reference while
        // the loop spins below.
        std::string heard;
        {
            QOAutoreleasePool pool;
            auto* stub = (new RV_TAlertCallbackStub)->init();
            stub->setOk([&heard] { heard = "ok"; });
            stub->setCancel([&heard] { heard = "cancel"; });
            stub->setOther([&heard] { heard = "other"; });
            alerts.Push(TypeWhenShown(
                c.keys,
                [this] {
                    if (QOWindow* sheet = fParent->attachedSheet())
                        fParent->endSheet_returnCode(sheet, QOModalResponseAbort);
                },
                fParent.get()));
            TAlert alert(TString("Replace the item?"), TString("An item of the name exists."),
                         TString("Replace"), TString("Stop"), TString("Keep Both"));
            alert.DisplayStdAlertSheet(stub, fParent.get());
            stub->release(); // it keeps itself until a button ran
        }
        // The TAlert and the pool are gone by now. A sheet still attached stops the test, since
        // the next case needs the parent free.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fParent->attachedSheet() == nullptr; }, 40));
        EXPECT_FALSE(fPoller->timedOut);
        EXPECT_EQ(heard, c.heard);
    }
    ASSERT_EQ(alerts.Count(), 3u);
    EXPECT_TRUE(alerts.Records()[0].sheet);
}

} // namespace
