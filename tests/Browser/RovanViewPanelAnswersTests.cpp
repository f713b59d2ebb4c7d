#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QOString* S(const std::string& text) { return QOString::stringWithUTF8String(text.c_str()); }

TQORef<QOSavePanel> MakeSavePanel(const std::string& name, bool hidden, const std::vector<std::string>& allowed) {
    TQORef<QOSavePanel> panel = AdoptQORef(static_cast<QOSavePanel*>(
        (new QOSavePanel)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false)));
    panel->setNameFieldStringValue(S(name));
    panel->setExtensionHidden(hidden);
    if (!allowed.empty()) {
        QOMutableArray* list = QOMutableArray::mutableArray();
        for (const std::string& ext : allowed) list->addObject(S(ext));
        panel->setAllowedFileNameExtensions(list);
    }
    return panel;
}

// The extension of the file being saved: the typed one unless it is hidden or allowed, in which
// cases the panel's preferred one.
TEST(RovanViewPanelAnswers, ExtensionForPanel) {
    QOAutoreleasePool pool;
    struct Case {
        const char* name;
        bool hidden;
        std::vector<std::string> allowed;
        const char* expected;
    };
    const Case cases[] = {
        {"Report.txt", false, {}, "txt"},              // any extension allowed: the typed one
        {"Report.TXT", false, {"txt", "md"}, "TXT"},   // allowed (case ignored): preferred = typed
        {"Report.pdf", false, {"txt", "md"}, "pdf"},   // typed, not allowed: the typed one
        {"Report.pdf", true, {"txt", "md"}, "txt"},    // hidden: the first allowed
        {"Report", false, {"md"}, "md"},               // none typed: the first allowed
        {"Report", false, {}, ""},                     // none typed, any allowed: none
        {"", false, {}, ""},
    };
    for (const Case& c : cases) {
        TQORef<QOSavePanel> panel = MakeSavePanel(c.name, c.hidden, c.allowed);
        EXPECT_EQ(std::string(RVRovanViewGutsController::extensionForPanel(panel.get()).c_str()), c.expected)
            << c.name << (c.hidden ? " (hidden)" : "");
    }
    EXPECT_EQ(RVRovanViewGutsController::extensionForPanel(nullptr).Length(), 0u);
}

// The open panel's choices start as a chooser of one file.
TEST(RovanViewPanelAnswers, OpenPanelValues) {
    QOAutoreleasePool pool;
    TQORef<QOOpenPanel> panel = AdoptQORef(static_cast<QOOpenPanel*>(
        (new QOOpenPanel)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false)));
    EXPECT_TRUE(panel->canChooseFiles());
    EXPECT_FALSE(panel->canChooseDirectories());
    EXPECT_FALSE(panel->allowsMultipleSelection());
    EXPECT_TRUE(panel->respondsToSelector(QOSel("_preferredFileNameExtension")));
}

// The platform's mail application opens nothing, its text editor no "pdf" or "ps" whatever the
// case; an application that is not installed is assumed to open anything.
TEST(RovanViewPanelAnswers, AppBundleIDCanOpenExtension) {
    QOAutoreleasePool pool;
    struct Case {
        const char* bundleID;
        const char* extension;
        bool opens;
    };
    for (const Case& c : {Case{"com.meridane.mail", "txt", false}, Case{"com.meridane.mail", "eml", false},
                          Case{"com.meridane.texteditor", "pdf", false}, Case{"com.meridane.texteditor", "PS", false},
                          Case{"com.meridane.texteditor", "rtf", true}, Case{"org.example.NotInstalled", "pdf", true}}) {
        EXPECT_EQ(RVRovanViewGutsController::AppBundleIDCanOpenExtension(c.bundleID, c.extension), c.opens)
            << c.bundleID << " / " << c.extension;
    }
}

} // namespace
