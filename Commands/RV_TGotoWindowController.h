// RV_TGotoWindowController: the Go to Folder window, shown as a sheet of the window that holds
// the browser. No window, path field or completion is made: the class operation keeps the request
// (the node relative paths start from, the parent window, the initial path, whether a last
// component that does not exist may be left over, and the completion function) and shows nothing.
// The request lives until the next one or until it is closed, as the sheet would keep it alive;
// tests drive the completion through the hooks below, as a confirmed path does.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TScriptableWindowController.h"
#include "Shared/unique_function.h"

class QOWindow;

class RV_TGotoWindowController : public RV_TScriptableWindowController {
    QO_CLASS(RV_TGotoWindowController, RV_TScriptableWindowController)
public:
    // The controller, the folder to show, the item the path names (the nil node when none) and
    // the left-over last path component (empty when none).
    using CompletionHandler = rstd::unique_function<void(RV_TGotoWindowController*, const TRENode&,
                                                         const TRENode&, const TString&)>;

    // Records the request and answers its controller (kept by the class until the next request
    // or until it is closed; not owned by the caller).
    static RV_TGotoWindowController*
    showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler);

    const TRENode& relativeToNode() const { return _relativeToNode; }
    QOWindow* parentWindow() const;
    const TString& initialPath() const { return fInitialPath; }
    bool allowLeftoverLastPathComponent() const { return _allowLeftoverLastPathComponent; }
    // Ends the request: the class lets go of it (a later completion does nothing).
    void close() override;
    bool isClosed() const { return fClosed; }

    // -- Tests.
    // The request shown last and not closed yet, or null.
    static RV_TGotoWindowController* CurrentForTesting();
    // Calls the completion function as the window does when the user confirms (nothing once
    // closed or when there is none).
    void completeForTesting(const TRENode& folder, const TRENode& item, const TString& leftover);
    // Resolves a typed path as the window's final completion would, in its least form (exact
    // names only): "/…" from the root, "~…" from a home folder, anything else from the relative
    // node. An item gives its folder and itself, a folder itself; a last component that does not
    // exist is left over under an existing folder when the request allows it. Answers whether the
    // completion function was called (a path that names nothing is refused, as the window would).
    bool completeWithPathForTesting(const TString& path);
    // The folder, item and left-over a typed path resolves to, or false when it names nothing.
    static bool ResolvePath(const TString& path, const TRENode& relativeTo, bool allowLeftover,
                            TRENode& folder, TRENode& item, TString& leftover);

protected:
    ~RV_TGotoWindowController() override = default;

private:
    RV_TGotoWindowController*
    _initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler);

    TRENode _relativeToNode;
    TQOWeakPtr<QOWindow> _weakParentWindow;
    bool _allowLeftoverLastPathComponent = false;
    CompletionHandler _completionHandler;
    TString fInitialPath;
    bool fClosed = false;
};
