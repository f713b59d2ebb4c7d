// The path typed into Go to Folder, completed against a small tree: whatever the text, the node
// chain begins at its start node and, unless a component is "." or "..", each further node is a
// child of the one before, and candidates come back only when just the last component is missing; the
// filtered names are candidates, in the collator's order; the adjusted path splits and joins back to itself;
// and a copy of the controller completing the text before the caret (reusing the first completion's nodes and
// candidates) reaches the same chain as a fresh controller.
//
// Input, by lines: 0 is the typed path (one beginning with "/" is taken below the tree, so that
// absolute paths stay in it); 1 is the caret position in UTF-16 units.
#include "support/FuzzSupport.h"

#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Commands/TSmartGoto.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

using rovanfuzz::Show;

namespace {

std::string gFolder; // the tree, inside the fuzzing home

using Controller = RV_TGoToAutoCompletionController;

// Serves the main run loop until the controller is idle (a pass never takes long on the tree).
void WaitIdle(Controller* controller) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (controller->isAutoCompleting()) {
        QO_FATAL_CHECK(std::chrono::steady_clock::now() < deadline, "a completion never ended");
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.01, true);
    }
}

void Complete(Controller* controller, const TString& path, const TRENode& base) {
    controller
        ->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
            path, base, true, [] {}, [](const TString&) { return TString(); },
            [](const TRENode&, const TString&) {});
    WaitIdle(controller);
}

bool IsSymbolicLink(const TRENode& node) {
    struct stat st;
    return lstat(node.GetPOSIXPath(true).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void CheckChain(const TString& path, const TRENode& base) {
    TSmartGoto smartGoto;
    TRENodeVector candidates;
    const TRENodeVector chain = smartGoto.NodesInPath(base, path, candidates);
    const std::string what = "the path " + Show(path);
    if (chain.empty()) {
        QO_FATAL_CHECK(candidates.empty(), what + " gave candidates without a chain");
        return;
    }
    TString trimmed = path;
    trimmed.StripLeadingAndTrailingWhiteSpace();
    const TRENode start = trimmed.GetUniChar(0) == u'/'   ? TRENodeFactory::StartupDisk()
                          : trimmed.GetUniChar(0) == u'~' ? chain.front()
                                                          : base;
    QO_FATAL_CHECK(chain.front() == start, what + " began its chain elsewhere");
    QOArray* components = trimmed.StringRef()->pathComponents();
    bool climbs = false;
    for (QOUInteger i = 0; i < components->count(); ++i) {
        const TString component(static_cast<KFStringRef>(components->objectAtIndex(i)));
        climbs = climbs || component == "." || component == "..";
    }
    for (size_t i = 1; !climbs && i < chain.size(); ++i) {
        if (IsSymbolicLink(chain[i - 1])) break;
        QO_FATAL_CHECK(chain[i].GetParent() == chain[i - 1],
                       what + " has a node that is no child of the one before: " +
                           std::string(chain[i].GetPOSIXPath(true).c_str()));
    }
    if (!climbs && !candidates.empty())
        QO_FATAL_CHECK(NumberOfValidNodesInPath(components, chain, base) + 1 ==
                           NumberOfValidPathComponents(components),
                       what + " gave candidates with more than its last component missing");
}

void CheckController(Controller* controller, const TString& path) {
    const std::string what = "the completion of " + Show(path);
    const TString adjusted = controller->adjustedPathToCompleteStr();
    QO_FATAL_CHECK(PathWithComponents(adjusted.StringRef()->pathComponents()) == adjusted,
                   what + " adjusted to a path that does not split and join back: " + Show(adjusted));
    const std::vector<TCompletionNodeAndNames> full = controller->completionNodesAndNames();
    const std::vector<TCompletionNodeAndNames> filtered = controller->filteredSortedCompletionNodesAndNames();
    for (size_t i = 0; i < filtered.size(); ++i) {
        const TCompletionNodeAndNames& entry = filtered[i];
        QO_FATAL_CHECK(std::any_of(full.begin(), full.end(),
                                   [&](const TCompletionNodeAndNames& c) {
                                       return c.fNode == entry.fNode && c.fName == entry.fName;
                                   }),
                       what + " offered a name that is no candidate: " + Show(entry.fName));
        if (i > 0)
            QO_FATAL_CHECK(GSystemLocaleCompare()(filtered[i - 1].fName, entry.fName) <= 0,
                           what + " offered names out of order: " + Show(filtered[i - 1].fName) + " before " +
                               Show(entry.fName));
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    TRENodeFactory::Initialize();
    gFolder = home + "/goto";
    for (const char* dir :
         {"", "/Docs", "/Docs/inner", "/docs2", "/Foo", "/foo", "/x y", "/~tilde", "/Cafe\xCC\x81"})
        mkdir((gFolder + dir).c_str(), 0700);
    for (const char* file : {"/docs.txt", "/.hidden", "/Docs/File 9", "/Docs/File 10", "/Docs/Report.txt"})
        rovanfuzz::WriteFile(gFolder + file, "x");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    TString path = rovanfuzz::Text(lines[0]);
    if (path.GetUniChar(0) == u'/') path = TString(gFolder.c_str()).Append(path);
    const TRENode base(TString(gFolder.c_str()), kKFURLPOSIXPathStyle, 0);
    QO_FATAL_CHECK(base, "the test folder has no node");

    CheckChain(path, base);

    TQORef<Controller> first = AdoptQORef((new Controller)->init());
    Complete(first.get(), path, base);
    CheckController(first.get(), path);

    // The text before the caret, by a copy (as the window types on) and by a fresh controller.
    const long caret = std::clamp(rovanfuzz::Number(lines[1]), 0L, path.Length());
    const TString before = path.SubString(0, caret);
    TString trimmed = before;
    trimmed.StripLeadingAndTrailingWhiteSpace();
    if (trimmed.Length() == 0) return;
    TQORef<Controller> copy = first->canReuseControllerWithPath(before)
                                  ? AdoptQORef(first->copyWithZone(nullptr))
                                  : AdoptQORef((new Controller)->init());
    first->quit();
    Complete(copy.get(), before, base);
    CheckController(copy.get(), before);
    TQORef<Controller> fresh = AdoptQORef((new Controller)->init());
    Complete(fresh.get(), before, base);
    QO_FATAL_CHECK(copy->nodesInPath() == fresh->nodesInPath(),
                   "the text " + Show(before) + " reached another chain through the reused completion");
    QO_FATAL_CHECK(copy->adjustedPathToCompleteStr() == fresh->adjustedPathToCompleteStr(),
                   "the text " + Show(before) + " adjusted otherwise through the reused completion");
}
