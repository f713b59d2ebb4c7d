// The preview panel's controller in its least form: one for the process, the view controller that
// serves the panel held weakly (gone and torn-down controllers count as none), the override node
// kept as a value, no panel showing, and the full-screen choice from the modifier keys.
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A view controller that offers the panel nothing and can be torn down.
class RVPreviewSource : public QOObject, public TOVPreviewWindowControllerProtocol, public TMarkTornDown {
    QO_CLASS(RVPreviewSource, QOObject)
public:
    bool isBackupBrowser() override { return false; }
    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool tornDown) override { fTornDown = tornDown; }

protected:
    // Protected, so that code outside cannot delete a source directly; it goes when its last
    // reference does.
    ~RVPreviewSource() override = default;

private:
    bool fTornDown = false;
};

QO_DEFINE_CLASS(RVPreviewSource, QOObject)
QO_ADOPTS(TOVPreviewWindowControllerProtocol)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isBackupBrowser, "isBackupBrowser")
QO_END_CLASS

TQORef<RVPreviewSource> MakeSource() {
    // Adopting takes over the reference that new returns without adding one, so the source dies as
    // soon as its TQORef leaves scope, which the first test depends on.
    return AdoptQORef(static_cast<RVPreviewSource*>(new RVPreviewSource));
}

TEST(PreviewWindowController, KeepsTheActiveViewControllerOnlyWhileItLivesAndIsNotTornDown) {
    RV_TOVPreviewWindowController* panel = RV_TOVPreviewWindowController::controller();
    EXPECT_EQ(panel, RV_TOVPreviewWindowController::controller());
    {
        // Declared before the source and so destroyed after it: at the closing brace the reference
        // is released first, then whatever the getters autoreleased, and nothing keeps the source
        // alive for the next check.
        QOAutoreleasePool pool;
        TQORef<RVPreviewSource> source = MakeSource();
        const long before = source->retainCount();
        panel->setActiveViewController(source.get());
        EXPECT_EQ(source->retainCount(), before) << "held weakly";
        EXPECT_EQ(panel->activeViewController(),
                  static_cast<TOVPreviewWindowControllerProtocol*>(source.get()));
        EXPECT_TRUE(RV_TOVPreviewWindowController::isActiveViewController(source.get()));
        // This second source lives until the end of the statement, so the answer is no for a live
        // object that is not the active one.
        EXPECT_FALSE(RV_TOVPreviewWindowController::isActiveViewController(MakeSource().get()));
    }
    // The source is gone.
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(panel->activeViewController(), nullptr);
    }

    TQORef<RVPreviewSource> tornDown = MakeSource();
    panel->setActiveViewController(tornDown.get());
    // The test still holds this source, so the null answer below can come only from the torn-down
    // flag, not from the weak reference having emptied.
    tornDown->setTornDown(true);
    {
        QOAutoreleasePool pool;
        EXPECT_EQ(panel->activeViewController(), nullptr);
        EXPECT_FALSE(RV_TOVPreviewWindowController::isActiveViewController(tornDown.get()));
    }
    // The controller is shared by the process and would otherwise carry this source into later
    // tests.
    panel->setActiveViewController(nullptr);
    EXPECT_FALSE(RV_TOVPreviewWindowController::panelIsShowing());
}

TEST(PreviewWindowController, TheOverrideNodeIsAValueUntilCleared) {
    RV_TOVPreviewWindowController* panel = RV_TOVPreviewWindowController::controller();
    TRENode node = nodetest::VirtualNode("pressed");
    const TRENode kept = node;
    panel->setOverrideNode(node);
    // Clearing the caller's variable must not reach the controller; the separate copy in kept is
    // there to compare with.
    node = TRENode();
    EXPECT_TRUE(panel->overrideNode() == kept);
    panel->setOverrideNode(TRENode());
    EXPECT_FALSE(panel->overrideNode());
}

// Option has to be the only modifier that counts: Caps Lock beside it is ignored, while Shift or
// Command beside it turns full screen off, as does Option's absence.
TEST(PreviewWindowController, OptionAloneOpensFullScreen) {
    struct Case {
        QOEventModifierFlags flags;
        bool fullScreen;
    };
    for (const Case& c : {Case{QOEventModifierFlagOption, true},
                          Case{QOEventModifierFlagOption | QOEventModifierFlagCapsLock, true}, Case{0, false},
                          Case{QOEventModifierFlagOption | QOEventModifierFlagShift, false},
                          Case{QOEventModifierFlagOption | QOEventModifierFlagCommand, false},
                          Case{QOEventModifierFlagControl, false}}) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(RV_TOVPreviewWindowController::optivShouldOpenFullscreenWithEvent(
                      rvtabletest::KeyDown(u' ', c.flags)),
                  c.fullScreen);
    }
    // No event at all counts as no Option key, so the answer is false.
    EXPECT_FALSE(RV_TOVPreviewWindowController::optivShouldOpenFullscreenWithEvent(nullptr));
}

} // namespace
