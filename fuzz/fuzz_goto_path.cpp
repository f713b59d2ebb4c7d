// The path typed into Go to Folder: the sheet of a view's window, typed into through the window's
// dispatch and Return pressed. Whatever the text, the completion ends (the main thread never waits
// for it), and either the sheet closed having handed over a folder that exists, which the guts
// then show, or it stays up with nothing shown changed; the sheet always closes on request.
//
// Input, by lines: 0 is the path typed; 1 is "save" for a save-mode view, which allows a leftover
// name (anything else, or no line, is an open-mode view).
#include "support/FuzzSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Commands/RV_TGotoWindowController.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"

#include <sys/stat.h>

#include <functional>
#include <string>

using rovanfuzz::Show;

namespace {

std::string gFolder;                                // a small tree: a/, a/b/, c.txt, .hidden
TQORef<QOWindow>* gWindows[2] = {nullptr, nullptr}; // open mode, save mode
TQORef<RVRovanView>* gViews[2] = {nullptr, nullptr};

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PathOf(const TRENode& node) {
    return node.GetPOSIXPath(true).c_str();
}

QOEvent* Key(char16_t c, QOWindow* window) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, 0, QOClockNow(), window->windowNumber(), nullptr, s, s, false,
            0);
}

RV_TGotoWindowController* SheetOf(QOWindow* window) {
    QOWindow* sheet = window->attachedSheet();
    return sheet ? qo_cast<RV_TGotoWindowController>(sheet->windowController()) : nullptr;
}

// Serves the main loop until the condition holds; false after 30 seconds.
bool ServeUntil(const std::function<bool()>& condition) {
    const double deadline = QOClockNow() + 30;
    while (!condition()) {
        if (QOClockNow() > deadline) return false;
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.01, true);
    }
    return true;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = home + "/goto";
    mkdir(gFolder.c_str(), 0700);
    mkdir((gFolder + "/a").c_str(), 0700);
    mkdir((gFolder + "/a/b").c_str(), 0700);
    rovanfuzz::WriteFile(gFolder + "/c.txt", "c");
    rovanfuzz::WriteFile(gFolder + "/.hidden", "h");
    QOAutoreleasePool pool;
    for (int save = 0; save < 2; save++) {
        QOURL* folder = QOURL::fileURLWithPath(QOString::stringWithUTF8String(gFolder.c_str()));
        QODictionary* options = QODictionary::dictionaryWithPairs(
            {{QOSTR("saveMode"), QONumber::numberWithBool(save == 1)}, {QOSTR("defaultDirectory"), folder}});
        auto* view = new RVRovanView;
        gViews[save] =
            new TQORef<RVRovanView>(view->initWithFrame_options(QOMakeRect(0, 0, 400, 300), options));
        view->release();
        auto* window = new QOWindow;
        gWindows[save] = new TQORef<QOWindow>(window->initWithContentRect_styleMask_backing_defer(
            QOMakeRect(100, 100, 400, 300), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        window->release();
        (*gWindows[save])->setContentView(gViews[save]->get());
    }
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOAutoreleasePool pool;
    const rovanfuzz::Lines lines(data, size);
    const std::u16string typed = rovanfuzz::Units(lines[0]);
    const int save = lines.count() > 1 && lines[1] == "save" ? 1 : 0;
    QOWindow* window = gWindows[save]->get();
    RVRovanView* view = gViews[save]->get();
    RVRovanViewGutsController* guts = view->controller();
    window->makeKeyAndOrderFront(nullptr);
    view->windowOrderedIn();
    const TRENode shownBefore = guts->targetNode();
    const std::string what = "the path " + Show(typed);

    QO_FATAL_CHECK(view->showGotoWithInitialFilename(QOSTR("")), "Go to Folder answered false");
    TQORef<RV_TGotoWindowController> sheet(SheetOf(window));
    QO_FATAL_CHECK(sheet, "Go to Folder opened no sheet");
    QO_FATAL_CHECK(sheet->allowLeftoverLastPathComponent() == (save == 1),
                   "the leftover allowance is not the mode's");
    QOWindow* sheetWindow = sheet->window();
    sheet->pathComboBox()->setStringValue(QOString::emptyString());
    // The text, key by key (a line break, a tab or Escape in it act as those keys do), then Return.
    for (char16_t c : typed) {
        if (sheet->isTornDown()) break;
        QOApp->sendEvent(Key(c, sheetWindow));
    }
    if (!sheet->isTornDown()) QOApp->sendEvent(Key(u'\r', sheetWindow));
    QO_FATAL_CHECK(ServeUntil([&] {
                       RV_TGoToAutoCompletionController* c = sheet->autoCompletionController();
                       return sheet->isTornDown() ||
                              (!sheet->isGoingToFolder() && !sheet->isAutoCompleting() &&
                               (!c || !c->isAutoCompleting()));
                   }),
                   what + ": the completion never ended");
    if (sheet->isTornDown()) {
        QO_FATAL_CHECK(window->attachedSheet() == nullptr, what + ": the sheet closed but stays attached");
        const TRENode shown = guts->targetNode();
        if (shown != shownBefore)
            QO_FATAL_CHECK(IsDirectory(PathOf(shown)) || shown.IsContainer(),
                           what + ": the guts show " + PathOf(shown) + ", which is no folder");
    } else {
        QO_FATAL_CHECK(guts->targetNode() == shownBefore, what + ": the sheet is up but the guts moved");
        sheet->close();
        QO_FATAL_CHECK(window->attachedSheet() == nullptr, what + ": the sheet did not close");
    }
    // Back to the folder for the next input.
    if (guts->targetNode() != shownBefore) guts->setTargetNode(shownBefore);
    view->windowOrderedOut();
    window->orderOut(nullptr);
}
