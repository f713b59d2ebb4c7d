// The entry layer of the user's file operations on nodes: renaming (an undoable action) and adding
// a tag (at once, not undoable) (Operations/README.md). Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Events/MEDesc.h"
#include "Shared/TString.h"

#include <functional>
#include <memory>
#include <vector>

class QOObject;
class QOString;
class RV_TRenameOperation;
class TEjectCompletionCallback;

// Posted, by whoever wants the views to catch up with the node events still pending, when an
// undoable action has completed ("RovanUndoableActionCompletedNotification"). Nothing in the
// library posts it.
extern QOString* const kRovanUndoableActionCompletedNotification;

class TNodeOperations {
public:
    TNodeOperations() = delete;

    // Renames each node (its file-operation node; nodes without one are left out with their
    // names) to the name at the same position, as an undoable action (TRenameAction) posted on the
    // undo stack, which performs it at once. `isDisplayName`: the names are display names.
    // `flag2` adds the action's option bit to `renameOp`, the operation of the inline editor, when
    // one is given (else the action makes its own). `allowInteraction`: the rename may ask about
    // running applications, hidden names and extensions. A refused name or failed rename is said
    // (an empty one silently, an unchanged one not at all) and the views are told to show the
    // node's current name again (Operations/README.md, "Renaming").
    static void RenameNodes(const TRENodeVector& nodes, const std::vector<TString>& newNames,
                            bool isDisplayName, bool flag2, bool allowInteraction,
                            RV_TRenameOperation* renameOp);

    // Adds the tag (its name and label number) to each node that does not carry it yet, at once
    // through the node layer (not undoable: the undoable form comes with the tags' actions), then
    // calls the completion (when given) with the first failure's status, or 0.
    static void AddTagToNodes(const TString& tagName, int16_t label, const TRENodeVector& nodes,
                              const std::function<void(OSStatus)>& completion);

    // -- The requests that the file manager application performs: each is one event to it
    // (UMeridaneEvents). When no file manager runs the system beeps and nothing else happens; a
    // failed send shows the standard error message (nothing for -128). Main thread.
    // 'core'/'move': the nodes into the destination; `placement` is sent when it is not empty.
    static void SendMoveMeridaneEventToRovan(const TRENode& destination, const TRENodeVector& nodes,
                                             const MEDesc& placement);
    // 'core'/'clon' with a destination: a copy of the nodes into it.
    static void SendCopyMeridaneEventToRovan(const TRENodeVector& nodes, const TRENode& destination);
    // 'core'/'clon' without a destination: a duplicate beside each node.
    static void SendDuplicateMeridaneEventToRovan(const TRENodeVector& nodes);
    // 'core'/'delo': to the Trash, or deleted at once when `immediately`.
    static void SendDeleteMeridaneEventToRovan(const TRENodeVector& nodes, bool immediately);
    // 'aevt'/'dwnl': the cloud placeholders of the nodes downloaded.
    static void SendDownloadMeridaneEventToRovan(const TRENodeVector& nodes);

    // -- Requests the views make before the operations behind them exist: each is recorded, and
    // nothing else happens (no volume is ejected, no placeholder downloaded, no provider action
    // run). There are no removable, cloud or provider items here, so no view offers them.
    // Ejects the node's volume with the volumes that go with it.
    static void Eject(const TRENode& node, bool interactive,
                      const std::shared_ptr<TEjectCompletionCallback>& completion);
    // Downloads the cloud placeholders of the nodes.
    static void DownloadFaults(const TRENodeVector& nodes, bool flag, QOObject* accessibilityElement);
    // Runs a file-provider action on the nodes' provider items when it is eligible for all of
    // them; whether it was scheduled (it never is: false).
    static bool RunSLActionForNodes(const TString& action, const TRENodeVector& nodes);

    // One node per node, in order: each recent-items proxy (kind flag 0x4000000000000) replaced
    // by the node it resolves to (without waiting), every other node kept.
    static TRENodeVector ResolveRecents(const TRENodeVector& nodes);

    // One recorded request, in the order made.
    struct RecordedRequest {
        enum Kind { kEject, kDownloadFaults, kRunSLAction };
        Kind kind;
        TRENodeVector nodes;
        bool flag = false;
        TString action;
    };
    static std::vector<RecordedRequest> RecordedRequests();
    static void ClearRecordedRequests();
};
