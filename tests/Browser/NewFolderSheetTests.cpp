// The save panel's new-folder sheet on real folders: the default name, the name field's
// formatter, the OK button and error line, the dot-name alert, and the folder made on OK and
// shown by the view (or the standard error and the view left where it was).
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_NewFolderController.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Utf8(const TString& text) {
    return text.c_str();
}

std::string Utf8(QOString* text) {
    return text ? text->utf8() : std::string();
}

// The formatter on each edit: colons become hyphens, line breaks and tabs one space each ("\r\n"
// one space), other text as typed.
TEST(NewFolderSheetFormatter, ColonsAndLineBreaksWhileTyping) {
    QOAutoreleasePool pool;
    struct Case {
        std::u16string typed;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"Plans", u"Plans"},       {u"a:b", u"a-b"},       {u"a\r\nb", u"a b"},   {u"a\rb\nc", u"a b c"},
        {u"a\tb", u"a b"},          {u"a\n\nb", u"a  b"},   {u"a/b", u"a/b"},      {u":\r\n:", u"- -"},
        {u"a\u2028b", u"a\u2028b"}, {u"", u""},
    };
    TQORef<RV_FolderNameFieldFormatter> formatter = AdoptQORef(new RV_FolderNameFieldFormatter);
    for (const Case& c : cases) {
        QOString* typed = QOString::stringWithCharacters(c.typed.data(), c.typed.size());
        QOString* changed = nullptr;
        const bool accepted =
            formatter->isPartialStringValid_proposedSelectedRange_originalString_originalSelectedRange_errorDescription(
                typed, &changed, nullptr);
        const std::u16string expected = c.shown;
        EXPECT_EQ(accepted, c.typed == c.shown) << Utf8(typed);
        QOString* shown = accepted ? typed : changed;
        ASSERT_TRUE(shown) << Utf8(typed);
        EXPECT_EQ(Utf8(shown), Utf8(QOString::stringWithCharacters(expected.data(), expected.size()))) << Utf8(typed);
    }
    QOObject* value = nullptr;
    EXPECT_TRUE(formatter->getObjectValue_forString_errorDescription(&value, QOSTR("x"), nullptr));
    EXPECT_EQ(formatter->stringForObjectValue(value), value);
}

class NewFolderSheet : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.tree({"save/", "save/untitled folder/", "save/Existing/", "locked/"});
        chmod((fDir / "locked").c_str(), 0555);
    }
    void TearDown() override {
        chmod((fDir / "locked").c_str(), 0755);
        if (fPanel) {
            if (fView) fView->removeFromSuperview();
            fPanel->close();
        }
    }

    // A save-mode view in a save panel showing the folder, with the sheet started.
    RV_NewFolderController* StartSheet(const std::string& folder) {
        QOAutoreleasePool pool;
        fPanel = AdoptQORef(static_cast<QOSavePanel*>(
            (new QOSavePanel)
                ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 700, 450), QOWindowStyleMaskTitled,
                                                              QOBackingStoreBuffered, false)));
        fPanel->setDirectoryURL(rovantest::URLOf(fDir / folder));
        fView = rovantest::MakeRovanView(QODictionary::dictionaryWithPairs(
            {{QOSTR("saveMode"), QONumber::numberWithBool(true)},
             {QOSTR("defaultDirectory"), rovantest::URLOf(fDir / folder)}}));
        fPanel->contentView()->addSubview(fView.get());
        fView->makeNewFolderForSavePanel(fPanel.get());
        return fView->controller()->newFolderController();
    }

    static void Type(RV_NewFolderController* sheet, const std::string& name) {
        sheet->folderNameFieldForTesting()->setStringValue(QOString::stringWithUTF8String(name.c_str()));
        sheet->controlTextDidChange(nullptr);
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    TQORef<QOSavePanel> fPanel;
    TQORef<RVRovanView> fView;
};

// The sheet starts on the panel with the prompt naming the folder and the numbered default name
// (the plain one is taken); the OK button and the error line follow the typed name.
TEST_F(NewFolderSheet, DefaultNameAndTheOkButtonFollowTheName) {
    RV_NewFolderController* sheet = StartSheet("save");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(fView->isNewFolderDialogRunning());
    EXPECT_TRUE(sheet->isRunning());
    EXPECT_EQ(fPanel->attachedSheet(), sheet->window());
    EXPECT_EQ(Utf8(sheet->promptFieldForTesting()->stringValue()), "New folder in “save”:");
    const std::string proposed = Utf8(sheet->folderNameFieldForTesting()->stringValue());
    EXPECT_NE(proposed, "untitled folder");
    EXPECT_EQ(proposed.rfind("untitled folder", 0), 0u) << proposed;
    EXPECT_TRUE(sheet->okButtonForTesting()->isEnabled());
    EXPECT_TRUE(sheet->errorMessageForTesting()->isHidden());

    struct Case {
        const char* typed;
        bool ok;
        const char* error; // nullptr: the line hidden
    };
    const Case cases[] = {
        {"Existing", false, "That name is already taken. Please choose a different name."},
        {"", false, nullptr},
        {"Fresh", true, nullptr},
        {"untitled folder", false, "That name is already taken. Please choose a different name."},
    };
    for (const Case& c : cases) {
        Type(sheet, c.typed);
        EXPECT_EQ(sheet->okButtonForTesting()->isEnabled(), c.ok) << c.typed;
        EXPECT_EQ(sheet->errorMessageForTesting()->isHidden(), c.error == nullptr) << c.typed;
        if (c.error) {
            EXPECT_EQ(Utf8(sheet->errorMessageForTesting()->stringValue()), c.error) << c.typed;
        }
    }
    sheet->cancel(nullptr);
    EXPECT_FALSE(fView->isNewFolderDialogRunning());
    EXPECT_EQ(fPanel->attachedSheet(), nullptr);
    EXPECT_FALSE(fs::exists(fDir / "save/Fresh"));
}

// A parent that refuses new folders: "RV12" shown, the field disabled for good, OK off.
TEST_F(NewFolderSheet, AReadOnlyParentDisablesTheField) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    RV_NewFolderController* sheet = StartSheet("locked");
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(fView->canCreateNewFolder());
    EXPECT_FALSE(sheet->folderNameFieldForTesting()->isEnabled());
    EXPECT_FALSE(sheet->okButtonForTesting()->isEnabled());
    EXPECT_EQ(Utf8(sheet->errorMessageForTesting()->stringValue()),
              "You don’t have permission to create a folder here.");
    Type(sheet, "Anything");
    EXPECT_FALSE(sheet->okButtonForTesting()->isEnabled());
    sheet->cancel(nullptr);
}

// OK makes one folder in the shown folder under the typed name, a "/" stored as ":", and the view
// moves into it.
TEST_F(NewFolderSheet, OkMakesTheFolderAndTheViewShowsIt) {
    RV_NewFolderController* sheet = StartSheet("save");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(fView->canCreateNewFolder() || fView->controller()->targetNode() == TRENode());
    Type(sheet, "2027/01");
    EXPECT_EQ(Utf8(sheet->proposedNewFolderName()), "2027:01");
    sheet->ok(nullptr);
    EXPECT_FALSE(fView->isNewFolderDialogRunning());
    EXPECT_TRUE(fs::is_directory(fDir / "save/2027:01"));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return rovantest::DirectoryIs(fView.get(), fDir / "save/2027:01"); }));
}

// A name beginning with "." asks first: the first button keeps the sheet, the second makes the
// folder.
TEST_F(NewFolderSheet, ADotNameAsksBeforeTheFolderIsMade) {
    rovantest::AlertRecorder alerts;
    RV_NewFolderController* sheet = StartSheet("save");
    ASSERT_TRUE(sheet);
    Type(sheet, ".config");
    sheet->ok(nullptr); // Return: the first button, "Cancel"
    ASSERT_EQ(alerts.Count(), 1u);
    EXPECT_EQ(alerts.MainTexts()[0], "Names that begin with a dot “.” are reserved for the system.");
    EXPECT_TRUE(sheet->isRunning());
    EXPECT_FALSE(fs::exists(fDir / "save/.config"));

    alerts.Push(QOAlertAnswer::Click(1));
    sheet->ok(nullptr);
    EXPECT_EQ(alerts.Count(), 2u);
    EXPECT_FALSE(fView->isNewFolderDialogRunning());
    EXPECT_TRUE(fs::is_directory(fDir / "save/.config"));
}

// A creation that fails (the shown folder went meanwhile) shows the standard error and the view
// stays; names that are not one component never reach the file system.
TEST_F(NewFolderSheet, AFailedCreationShowsTheErrorAndTheViewStays) {
    rovantest::AlertRecorder alerts;
    fDir.dir("gone");
    RV_NewFolderController* sheet = StartSheet("gone");
    ASSERT_TRUE(sheet);
    RVRovanViewGutsController* guts = fView->controller();
    auto stays = [&] { return guts->pendingTargetURLCountForTesting() == 0 && !guts->lastTargetedURLForTesting(); };
    ASSERT_TRUE(stays());
    Type(sheet, "Later");
    fs::remove_all(fDir / "gone");
    sheet->ok(nullptr);
    EXPECT_FALSE(fView->isNewFolderDialogRunning());
    EXPECT_FALSE(fs::exists(fDir / "gone"));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return alerts.Count() >= 1; }));
    EXPECT_TRUE(stays());

    const TRENode parent(rovantest::URLOf(fDir / "save"));
    for (const char* name : {".", ".."}) {
        fView->controller()->newFolderSheetEnded(parent, TString(name));
        EXPECT_TRUE(stays()) << name;
    }
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return alerts.Count() >= 3; }));
    std::string listed;
    for (const auto& entry : fs::directory_iterator(fDir / "save")) listed += entry.path().filename().string() + ";";
    EXPECT_EQ(listed.size(), std::string("untitled folder;Existing;").size()) << listed;
}

} // namespace
