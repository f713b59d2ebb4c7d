// A name typed into the save panel's new-folder sheet (any bytes), passed through the name field's
// formatter as each edit is, then confirmed with OK (a name beginning with "." confirmed in the
// alert when the first byte is odd). Whatever the bytes, the shown folder afterwards holds what it
// held before, or that and exactly one new folder directly inside it, named by the sheet's
// proposed name; nothing else anywhere below or beside it changes.
//
// Input: the bytes typed.
#include "support/FuzzSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_NewFolderController.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAlert.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

using rovanfuzz::Show;

namespace {

std::string gBase;   // holds "beside" and the shown folder
std::string gFolder; // the folder the sheet makes folders in; holds "item" and "sub/inner"
TQORef<QOSavePanel>* gPanel = nullptr;
TQORef<RVRovanView>* gView = nullptr;

void RemoveMadeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gBase = home + "/newfolder";
    gFolder = gBase + "/shown";
    mkdir(gBase.c_str(), 0700);
    mkdir(gFolder.c_str(), 0700);
    mkdir((gFolder + "/sub").c_str(), 0700);
    rovanfuzz::WriteFile(gBase + "/beside", "b");
    rovanfuzz::WriteFile(gFolder + "/item", "i");
    rovanfuzz::WriteFile(gFolder + "/sub/inner", "n");
    // Every alert is a real one, answered by Return (the first button) unless an answer is pushed.
    QOAlertAnswer answer = QOAlertAnswer::Key(u'\r');
    answer.then = [](QOAlert*) { QOAlertScript::ClearRecords(); };
    QOAlertScript::Begin(answer);
    QOAutoreleasePool pool;
    QOURL* folder = QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFolder.c_str()));
    auto* panel = static_cast<QOSavePanel*>(
        (new QOSavePanel)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 600, 400), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    gPanel = new TQORef<QOSavePanel>(panel);
    panel->release();
    auto* view = new RVRovanView;
    gView = new TQORef<RVRovanView>(view->initWithFrame_options(
        QOMakeRect(0, 0, 600, 400),
        QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(true)}})));
    view->release();
    panel->contentView()->addSubview(view);
    panel->setDirectoryURL(folder);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOAutoreleasePool pool;
    const std::string typedBytes(reinterpret_cast<const char*>(data), size);
    QOString* typed = rovanfuzz::String(typedBytes);
    const std::string what = "the name " + Show(typed);
    const rovanfuzz::FolderSnapshot baseBefore = rovanfuzz::SnapshotFolder(gBase);
    const rovanfuzz::FolderSnapshot before = rovanfuzz::SnapshotFolder(gFolder);
    const rovanfuzz::FolderSnapshot subBefore = rovanfuzz::SnapshotFolder(gFolder + "/sub");

    RVRovanView* view = gView->get();
    QOSavePanel* panel = gPanel->get();
    view->makeNewFolderForSavePanel(panel);
    RV_NewFolderController* sheet = view->controller()->newFolderController();
    QO_FATAL_CHECK(sheet && sheet->isRunning(), what + ": no sheet runs");
    // The field shows what the formatter leaves of the edit.
    TQORef<RV_FolderNameFieldFormatter> formatter = AdoptQORef(new RV_FolderNameFieldFormatter);
    QOString* changed = nullptr;
    QOString* shown = formatter->isPartialStringValid_newEditingString_errorDescription(typed, &changed, nullptr)
                          ? typed
                          : changed;
    QO_FATAL_CHECK(shown, what + ": the formatter refused the edit without a replacement");
    for (size_t i = 0; i < shown->length(); ++i) {
        const char16_t unit = shown->characterAtIndex(i);
        QO_FATAL_CHECK(unit != u':' && unit != u'\r' && unit != u'\n' && unit != u'\t',
                       what + ": the field shows a colon, line break or tab");
    }
    sheet->folderNameFieldForTesting()->setStringValue(shown);
    sheet->controlTextDidChange(nullptr);
    const TString proposed = sheet->proposedNewFolderName();
    // Only a name beginning with "." asks; the answer is pushed for exactly that alert.
    if (size > 0 && (data[0] & 1) && shown->length() > 0 && shown->characterAtIndex(0) == u'.')
        QOAlertScript::Push(QOAlertAnswer::Click(1));
    sheet->ok(nullptr);
    if (sheet->isRunning()) sheet->cancel(nullptr);
    QO_FATAL_CHECK(!view->isNewFolderDialogRunning(), what + ": the sheet is still running");
    QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.0, true);

    const rovanfuzz::FolderSnapshot after = rovanfuzz::SnapshotFolder(gFolder);
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gBase).size() == baseBefore.size(),
                   what + ": something changed beside the shown folder");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder + "/sub") == subBefore, what + ": something changed below it");
    std::string made;
    for (const auto& [name, entry] : after) {
        auto found = before.find(name);
        if (found != before.end()) {
            QO_FATAL_CHECK(found->second == entry, what + ": " + name + " changed");
            continue;
        }
        QO_FATAL_CHECK(made.empty(), what + ": more than one item was made");
        made = name;
    }
    QO_FATAL_CHECK(after.size() >= before.size(), what + ": an item went");
    if (made.empty()) return;
    const std::string path = gFolder + "/" + made;
    struct stat st;
    QO_FATAL_CHECK(lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode), what + ": what was made is no folder");
    const TRENode node(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
    QO_FATAL_CHECK(node.RawName().AsDecomposedUnicode() == proposed.AsDecomposedUnicode(),
                   what + ": the folder is named " + Show(node.RawName()) + ", not " + Show(proposed));
    RemoveMadeFolder(path);
}
