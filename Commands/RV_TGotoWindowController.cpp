#include "Commands/RV_TGotoWindowController.h"

#include "Nodes/TRENodeFactory.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <utility>
#include <vector>

QO_DEFINE_CLASS(RV_TGotoWindowController, RV_TScriptableWindowController)
QO_METHOD(close, "close")
QO_END_CLASS

namespace {

// The request shown last, kept as the sheet would keep it (main thread).
TQORef<RV_TGotoWindowController>& CurrentRequest() {
    static auto* const sCurrent = new TQORef<RV_TGotoWindowController>;
    return *sCurrent;
}

bool IsFolderLike(const TRENode& node) {
    return node && (node.IsContainer() || node.IsPackage());
}

} // namespace

RV_TGotoWindowController* RV_TGotoWindowController::
    showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler) {
    TQORef<RV_TGotoWindowController> controller = AdoptQORef(new RV_TGotoWindowController);
    controller
        ->_initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
            relativeTo, parentWindow, initialPath, allowLeftoverLastPathComponent,
            std::move(completionHandler));
    // A new request replaces one still up, as a second sheet cannot be begun over the first.
    if (TQORef<RV_TGotoWindowController> previous = std::move(CurrentRequest())) previous->close();
    CurrentRequest() = controller;
    return controller.get();
}

RV_TGotoWindowController* RV_TGotoWindowController::
    _initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler) {
    init();
    _relativeToNode = relativeTo;
    _weakParentWindow = TQOWeakPtr<QOWindow>(parentWindow);
    fInitialPath = initialPath;
    _allowLeftoverLastPathComponent = allowLeftoverLastPathComponent;
    _completionHandler = std::move(completionHandler);
    return this;
}

QOWindow* RV_TGotoWindowController::parentWindow() const {
    return _weakParentWindow.Lock();
}

void RV_TGotoWindowController::close() {
    if (fClosed) return;
    fClosed = true;
    // The completion function may hold the caller: let go of it with the request.
    CompletionHandler handler = std::move(_completionHandler);
    _completionHandler = nullptr;
    if (CurrentRequest().get() == this) {
        TQORef<RV_TGotoWindowController> keep = std::move(CurrentRequest());
        CurrentRequest() = TQORef<RV_TGotoWindowController>();
    }
}

RV_TGotoWindowController* RV_TGotoWindowController::CurrentForTesting() {
    return CurrentRequest().get();
}

void RV_TGotoWindowController::completeForTesting(const TRENode& folder, const TRENode& item,
                                                  const TString& leftover) {
    if (fClosed || !_completionHandler) return;
    // The handler closes the request, which lets go of the handler: call a moved copy.
    TQORef<RV_TGotoWindowController> keep(this);
    CompletionHandler handler = std::move(_completionHandler);
    _completionHandler = nullptr;
    handler(this, folder, item, leftover);
    if (!fClosed) _completionHandler = std::move(handler);
}

bool RV_TGotoWindowController::completeWithPathForTesting(const TString& path) {
    TRENode folder, item;
    TString leftover;
    if (fClosed || !_completionHandler ||
        !ResolvePath(path, _relativeToNode, _allowLeftoverLastPathComponent, folder, item, leftover))
        return false;
    completeForTesting(folder, item, leftover);
    return true;
}

bool RV_TGotoWindowController::ResolvePath(const TString& typed, const TRENode& relativeTo,
                                           bool allowLeftover, TRENode& folder, TRENode& item,
                                           TString& leftover) {
    folder = TRENode();
    item = TRENode();
    leftover = TString();
    TString path = typed;
    path.StripLeadingAndTrailingWhiteSpace();
    if (path.Length() == 0) return false;

    // The components as typed; empty ones (doubled or trailing slashes) name nothing.
    const unsigned short first = path.GetUniChar(0);
    const bool absolute = first == u'/';
    const bool fromHome = first == u'~';
    std::vector<TString> components;
    if (absolute) components.push_back(TString());
    long start = 0;
    const long length = path.Length();
    while (start <= length) {
        long slash = start;
        while (slash < length && path.GetUniChar(slash) != u'/')
            ++slash;
        if (slash > start) components.push_back(path.SubString(start, slash - start));
        start = slash + 1;
    }
    // A relative path starts from the relative node; "/…" and "~…" name their own start.
    const TRENode base = absolute || fromHome ? TRENode() : relativeTo;
    if (!absolute && !fromHome && !base) return false;
    if (components.empty() || (absolute && components.size() == 1)) {
        // "/" alone: the startup disk's root.
        folder = TRENodeFactory::StartupDisk();
        return static_cast<bool>(folder);
    }

    if (TRENode named = TRENode(components, base)) {
        if (IsFolderLike(named)) {
            folder = named;
        } else {
            folder = named.GetParent();
            item = named;
        }
        return static_cast<bool>(folder);
    }

    // The last component does not exist: left over under its folder, when allowed and the
    // folder exists (a "~user" of no one is no folder to leave a name in).
    if (!allowLeftover) return false;
    const TString last = components.back();
    components.pop_back();
    const bool onlyStart = components.empty() || (absolute && components.size() == 1);
    if (fromHome && components.empty()) return false;
    TRENode parent =
        onlyStart ? (absolute ? TRENodeFactory::StartupDisk() : relativeTo) : TRENode(components, base);
    if (!parent || !parent.IsContainer()) return false;
    folder = parent;
    leftover = last;
    return true;
}
