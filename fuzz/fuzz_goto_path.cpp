// The path typed into Go to Folder, as the window hands it to the embeddable browser's
// completion. Whatever the text: the path names nothing, or a folder that exists, with an item
// that exists in it or nothing; a name is left over only when the request allows one, and then it
// is one path component, not "." or "..", that names nothing in that folder. Confirmed through a
// save-mode view's guts, the request closes and the guts take the folder as their target.
//
// Input, by lines: 0 is the path typed; 1 is "save" to allow a left-over name (anything else, or
// no line, does not).
#include "support/FuzzSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Commands/RV_TGotoWindowController.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"

#include <sys/stat.h>

#include <string>

using rovanfuzz::Show;

namespace {

std::string gFolder; // a small tree: a/, a/b/, c.txt, .hidden
TQORef<RVRovanView>* gView = nullptr;

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string PathOf(const TRENode& node) {
    return node.GetPOSIXPath(true).c_str();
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
    QODictionary* options = QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(true)}});
    auto* view = new RVRovanView;
    gView = new TQORef<RVRovanView>(view->initWithFrame_options(QOMakeRect(0, 0, 400, 300), options));
    view->release();
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const TString path = rovanfuzz::Text(lines[0]);
    const bool allowLeftover = lines.count() > 1 && lines[1] == "save";
    const TRENode base(TString(gFolder.c_str()), kKFURLPOSIXPathStyle, 0);
    QO_FATAL_CHECK(base, "the test folder has no node");

    TRENode folder, item;
    TString leftover;
    const bool resolves = RV_TGotoWindowController::ResolvePath(path, base, allowLeftover, folder, item, leftover);
    const std::string what = "the path " + Show(path);
    if (!resolves) {
        QO_FATAL_CHECK(!folder && !item && leftover.Length() == 0, what + " named nothing but answered something");
        return;
    }
    QO_FATAL_CHECK(folder && IsDirectory(PathOf(folder)), what + " answered a folder that is none: " + PathOf(folder));
    if (item) {
        QO_FATAL_CHECK(Exists(PathOf(item)), what + " answered a missing item " + PathOf(item));
        QO_FATAL_CHECK(item.GetParent() == folder, what + " answered an item outside its folder");
        QO_FATAL_CHECK(leftover.Length() == 0, what + " answered both an item and a left-over name");
    }
    if (leftover.Length() > 0) {
        QO_FATAL_CHECK(allowLeftover, what + " left a name over where none is allowed");
        const std::string name = leftover.c_str();
        QO_FATAL_CHECK(name.find('/') == std::string::npos && name != "." && name != "..",
                       what + " left over a name that is no single component: " + Show(leftover));
        // (A name holding a NUL names nothing on disk; its text here would stop at the NUL.)
        bool holdsNul = false;
        for (long i = 0; i < leftover.Length(); ++i)
            holdsNul = holdsNul || leftover.GetUniChar(i) == 0;
        if (!holdsNul)
            QO_FATAL_CHECK(!Exists(PathOf(folder) + "/" + name), what + " left over the name of an item that exists");
    }

    // The same confirmation through the guts: the request ends and the folder is their target.
    RVRovanViewGutsController* guts = (*gView)->controller();
    QO_FATAL_CHECK((*gView)->showGotoWithInitialFilename(path.StringRef() ? const_cast<QOString*>(path.StringRef()) : nullptr),
                   "Go to Folder answered false");
    // Held here: a closed request is let go by the class.
    TQORef<RV_TGotoWindowController> request(RV_TGotoWindowController::CurrentForTesting());
    QO_FATAL_CHECK(request && request->allowLeftoverLastPathComponent(), "no save-mode request was recorded");
    request->completeForTesting(folder, item, leftover);
    QO_FATAL_CHECK(request->isClosed(), what + ": the completion left the request open");
    QO_FATAL_CHECK(guts->targetNode() == folder || guts->targetNode() == item,
                   what + ": the guts show " + PathOf(guts->targetNode()) + ", not " + PathOf(folder));
}
