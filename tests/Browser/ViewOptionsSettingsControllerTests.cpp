// The view-options panel's shared state (one instance, what it targets, when it offers the
// Library folder button, what observers hear) and the icon-size slider's label.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Controller = RV_TViewOptionsSettingsController;

// Records the key paths it is told about, in order of arrival and with repeats. It keeps no
// values, so the tests read the new state from the controller itself.
class TVOSObserver : public QOObject {
    QO_CLASS(TVOSObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject*, QODictionary*,
                                                        void*) override {
        heard.push_back(keyPath->UTF8String());
    }
    std::vector<std::string> heard;
};
QO_DEFINE_CLASS(TVOSObserver, QOObject)
QO_END_CLASS

class ViewOptionsSettingsController : public ::testing::Test {
protected:
    // The counted initialization is paired with the finalization in TearDown, so each test gives
    // back what it took. The main run loop is drained after that, so work queued by one test does
    // not run during the next.
    void SetUp() override { RVRovanViewGutsController::initializeCounted(); }
    void TearDown() override {
        RVRovanViewGutsController::finalizeCounted();
        rovantest::DrainMainRunLoop();
    }
    rovantest::TempDir fDir;
};

// The settings are never made the panel's target here. Creating them is enough to hand over their
// style 'icnv', and a later setViewStyle hands over the new one.
TEST_F(ViewOptionsSettingsController, SettingsHandTheirViewStyleToThePanel) {
    QOAutoreleasePool pool;
    TQORef<RV_TNodeViewSettings> settings = Autorelease(static_cast<RV_TNodeViewSettings*>(
        (new RV_TNodeViewSettings)->initWithNode(nodetest::NodeAt(fDir.path()))));
    EXPECT_EQ(Controller::sharedController()->viewStyleForViewOptions(), TViewStyle('icnv'));
    settings->setViewStyle('Nlsv');
    EXPECT_EQ(Controller::sharedController()->viewStyleForViewOptions(), TViewStyle('Nlsv'));
}

TEST_F(ViewOptionsSettingsController, OneSharedInstanceWithEmptySettings) {
    QOAutoreleasePool pool;
    Controller* shared = Controller::sharedController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Controller::sharedController(), shared);
    // Before anything is targeted, the controller holds settings without a node rather than null.
    // With no node there is no home folder to match, so the button is not offered.
    ASSERT_NE(shared->targetedViewOptionsSettings(), nullptr);
    EXPECT_FALSE(shared->targetedViewOptionsSettings()->node());
    EXPECT_FALSE(shared->shouldShowLibraryFolderButton());
    shared->setShouldShowPreviewPane(true);
    EXPECT_FALSE(shared->shouldShowPreviewPane()) << "there is no preview pane option";
    shared->setViewStyleForViewOptions('Nlsv');
    EXPECT_EQ(shared->viewStyleForViewOptions(), TViewStyle('Nlsv'));
    // Teardown releases it; the next use makes a fresh one.
    Controller::tearDownSharedController();
    // This has to come before the next sharedController() call, which would create an instance and
    // make the check fail.
    EXPECT_FALSE(Controller::sharedControllerExistsForTesting());
    // The default style, not the 'Nlsv' set above, shows that the state went away with the old
    // instance.
    EXPECT_EQ(Controller::sharedController()->viewStyleForViewOptions(), TViewStyle());
}

TEST_F(ViewOptionsSettingsController, TheLibraryButtonIsOfferedForTheHomeFolderOnly) {
    QOAutoreleasePool pool;
    Controller* shared = Controller::sharedController();
    TVOSObserver* observer = Autorelease(static_cast<TVOSObserver*>((new TVOSObserver)->init()));
    shared->addObserver_forKeyPath_options_context(observer, QOSTR("shouldShowLibraryFolderButton"), 0,
                                                   nullptr);
    shared->addObserver_forKeyPath_options_context(observer, QOSTR("targetedViewOptionsSettings"), 0,
                                                   nullptr);

    // Both settings are made once, before the steps, so that "the same settings again" passes the
    // very same pointer.
    RV_TNodeViewSettings* home = RV_TNodeViewSettings::settingsForNode(TRENodeFactory::Home());
    RV_TNodeViewSettings* folder = RV_TNodeViewSettings::settingsForNode(nodetest::NodeAt(fDir.dir("f")));
    struct Step {
        const char* what;
        RV_TNodeViewSettings* settings;
        bool button;
        // Setting the current target again is silent. Going from the other folder to none is heard
        // although the button stays hidden, so this can't be derived from the button's state.
        bool heard; // whether the target changed
    };
    const Step steps[] = {
        {"the home folder's settings", home, true, true}, {"the same settings again", home, true, false},
        {"another folder's", folder, false, true},        {"none", nullptr, false, true},
        {"the home folder's again", home, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared before each set, so that a step sees only its own notifications.
        observer->heard.clear();
        shared->setTargetedViewOptionsSettings(s.settings);
        // A null target is kept as null; it is not replaced by the empty settings a new controller
        // starts with.
        EXPECT_EQ(shared->targetedViewOptionsSettings(), s.settings);
        EXPECT_EQ(shared->shouldShowLibraryFolderButton(), s.button);
        // The list may also hold the button's key path, so the target's is searched for rather
        // than expected at a fixed place or as the only entry.
        const bool heardTarget = std::find(observer->heard.begin(), observer->heard.end(),
                                           "targetedViewOptionsSettings") != observer->heard.end();
        EXPECT_EQ(heardTarget, s.heard);
    }
    // The observer lives only until the pool drains at the end of the test, while the shared
    // controller may live on, so both registrations must be removed first.
    shared->removeObserver_forKeyPath(observer, QOSTR("shouldShowLibraryFolderButton"));
    shared->removeObserver_forKeyPath(observer, QOSTR("targetedViewOptionsSettings"));
}

TEST_F(ViewOptionsSettingsController, ShowingTheLibraryFolderIsKeptAndAnnounced) {
    QOAutoreleasePool pool;
    Controller* shared = Controller::sharedController();
    TVOSObserver* observer = Autorelease(static_cast<TVOSObserver*>((new TVOSObserver)->init()));
    shared->addObserver_forKeyPath_options_context(observer, QOSTR("shouldShowLibraryFolder"), 0, nullptr);
    for (bool show : {true, false, true}) {
        shared->setShouldShowLibraryFolder(show);
        EXPECT_EQ(shared->shouldShowLibraryFolder(), show);
    }
    // One notification for each of the three sets, and none for registering, since the options
    // were 0.
    EXPECT_EQ(observer->heard.size(), 3u);
    shared->removeObserver_forKeyPath(observer, QOSTR("shouldShowLibraryFolder"));
}

// The number is cut to a whole one, not rounded, and written twice: 47.9 gives "47 × 47", not "48
// × 48". Digits are not grouped, so 1024 has no separator.
TEST(IconSizeLabelTransformer, TheSizeAsAPlainNumberInTheLabel) {
    QOAutoreleasePool pool;
    RV_TIconSizeLabelTransformer* transformer =
        Autorelease(static_cast<RV_TIconSizeLabelTransformer*>((new RV_TIconSizeLabelTransformer)->init()));
    struct Case {
        const char* what;
        // The type decides, not the text: the string "64" gives no label, while the number 64
        // does.
        QOObject* value;
        const char* expected; // null: no label
    };
    const Case cases[] = {
        {"a whole size", QONumber::numberWithInt(64), "64 × 64"},
        {"a fraction is cut", QONumber::numberWithDouble(47.9), "47 × 47"},
        {"a large size has no grouping", QONumber::numberWithInt(1024), "1024 × 1024"},
        {"nil", nullptr, nullptr},
        {"not a number", QOSTR("64"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast gives null both for no result and for a result that is not a string, so the
        // assertion below catches either.
        auto* label = qo_cast<QOString>(transformer->transformedValue(c.value));
        if (!c.expected) {
            // Looks at the uncast result, because the cast would also turn an unexpected object of
            // another class into null.
            EXPECT_EQ(transformer->transformedValue(c.value), nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(std::string(label->UTF8String()), c.expected);
    }
    const QOValueTransformerClass* cls = QOValueTransformerClass::Of(RV_TIconSizeLabelTransformer::Class());
    ASSERT_NE(cls, nullptr);
    // The label can't be turned back into the value, as 47 and 47.9 both give "47 × 47".
    EXPECT_FALSE(cls->allowsReverseTransformation());
    EXPECT_EQ(cls->transformedValueClass(), QOString::Class());
}

} // namespace
