// The embeddable browser's panel properties and the questions its container passes on: the
// hidden-files preference, the hide-extension offer against the system-wide extensions setting,
// the type-select exception for slash and tilde, the population notice state, and the preview
// view class loader without a preview library.
#include "Browser/RVRovanViewGutsController.h"

#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Object/QOString.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each test gets fresh guts made without a view, which is enough for properties and fixed answers.
class RovanViewProperties : public ::testing::Test {
protected:
    // Resets state kept by the class rather than by one object; new guts alone would not clear it
    // for the next test.
    void TearDown() override { RVRovanViewGutsController::ResetPropertiesStateForTesting(); }
    TQORef<RVRovanViewGutsController> fGuts =
        AdoptQORef((new RVRovanViewGutsController)->initWithView(nullptr));
};

TEST_F(RovanViewProperties, ShowsHiddenFilesWritesTheProcessWidePreferenceOnlyWhenItChanges) {
    // The preference belongs to the whole process and may start either way, so the test flips
    // whatever it finds and puts it back at the end.
    const bool before = RV_TUserDefaults::showAllFiles();
    EXPECT_EQ(fGuts->showsHiddenFiles(), before);

    fGuts->setShowsHiddenFiles(before);
    EXPECT_EQ(RV_TUserDefaults::showAllFiles(), before);

    fGuts->setShowsHiddenFiles(!before);
    EXPECT_EQ(RV_TUserDefaults::showAllFiles(), !before);
    // The guts give the preference's value, not a copy from when they were made.
    EXPECT_EQ(fGuts->showsHiddenFiles(), !before);

    fGuts->setShowsHiddenFiles(before);
    EXPECT_EQ(RV_TUserDefaults::showAllFiles(), before);
}

TEST_F(RovanViewProperties, OffersHideExtensionOnlyWhileTheSystemShowsNoExtensions) {
    // Saved here and written back after the loop. The checks inside are EXPECTs, which do not
    // leave the test, so a failing case still reaches the restore.
    const unsigned char saved = _KRGetShowAllExtensionsPreference();
    struct Case {
        bool hostOffers;
        unsigned char systemShowsAll;
        // True only when the host offers it and the system setting is 0: an offer of true with the
        // setting at 1 gives false.
        bool offered;
    } const cases[] = {
        {true, 0, true},
        {true, 1, false},
        {false, 0, false},
        {false, 1, false},
    };
    for (const Case& c : cases) {
        _KRSetShowAllExtensionsPreference(c.systemShowsAll);
        fGuts->setOffersHideExtension(c.hostOffers);
        EXPECT_EQ(fGuts->offersHideExtension(), c.offered)
            << "host offers " << c.hostOffers << ", system shows all " << int(c.systemShowsAll);
    }
    _KRSetShowAllExtensionsPreference(saved);
}

TEST_F(RovanViewProperties, SlashOrTildeAsTheFirstKeyGoesToGoToFolderNotTypeSelect) {
    struct Case {
        char16_t key;
        // Only an empty string makes slash and tilde special: "/" first is refused, "/" after "a"
        // is part of the typed name.
        const char* typedSoFar;
        bool typeSelects;
    } const cases[] = {
        {u'/', "", false},  {u'~', "", false},  {u'a', "", true},
        {u'/', "a", true},  {u'~', "ab", true}, {u'.', "", true},
    };
    for (const Case& c : cases) {
        // Nothing typed yet is passed as a null string, not as an empty one.
        QOString* typed = c.typedSoFar[0] ? QOString::stringWithUTF8String(c.typedSoFar) : nullptr;
        EXPECT_EQ(fGuts->shouldTypeSelectForEvent_withCurrentSearchString(toolkittest::Key(c.key), typed), c.typeSelects)
            << "key " << char(c.key) << " after \"" << c.typedSoFar << "\"";
    }
}

TEST_F(RovanViewProperties, PopulationFlagIsStoredEachTimeAndFixedAnswersHold) {
    fGuts->setIsPopulationInProgress(true);
    // Set twice and cleared once: the flag must then be false, which a nested count would not
    // give.
    fGuts->setIsPopulationInProgress(true);
    EXPECT_TRUE(fGuts->isPopulationInProgress());
    fGuts->setIsPopulationInProgress(false);
    EXPECT_FALSE(fGuts->isPopulationInProgress());

    EXPECT_TRUE(fGuts->resolvesAliases());
    EXPECT_TRUE(fGuts->allowsMultipleSelection());
    fGuts->setCanClickDisabledFiles(true);
    // Reads back, under another name, the value set on the line before.
    EXPECT_TRUE(fGuts->canClickDimmedNodes());
    EXPECT_FALSE(fGuts->shouldEnableShareButton());
    EXPECT_FALSE(fGuts->hidesSharedSharedItems()) << "no active container";
    EXPECT_EQ(fGuts->fauxToolbarHeightForAppCentric_runningAsAService(false, false), 0.0);
}

TEST_F(RovanViewProperties, UserToggledHideExtensionFlipsTheFlag) {
    // Starts from a known value; two toggles then show that the flag flips both ways and isn't
    // merely set.
    fGuts->setHideExtension(false);
    fGuts->userToggledHideExtension();
    EXPECT_TRUE(fGuts->hideExtension());
    fGuts->userToggledHideExtension();
    EXPECT_FALSE(fGuts->hideExtension());
}

TEST_F(RovanViewProperties, PreviewViewClassIsLookedUpAgainWhileTheLibraryIsMissing) {
    RVRovanViewGutsController::setPreviewLibraryPath("/nonexistent/rovankit-preview.so");
    EXPECT_EQ(RVRovanViewGutsController::previewViewClass(), nullptr);
    // A class under the name does not count while the library cannot be loaded.
    RVRovanViewGutsController::setPreviewViewClassName("RVRovanViewGutsController");
    // The name now belongs to a class that does exist, so a null answer shows that the library is
    // checked before the name counts.
    EXPECT_EQ(RVRovanViewGutsController::previewViewClass(), nullptr);
    RVRovanViewGutsController::setPreviewLibraryPath("/usr/lib/rovankit/RovanKitPreviewUI.so");
    RVRovanViewGutsController::setPreviewViewClassName("QOPreviewView");
}

} // namespace
