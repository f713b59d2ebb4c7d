// The entry layer of the user's file operations on nodes: renaming (an undoable action), new
// folders and aliases, and adding a tag (at once, not undoable) (Operations/README.md). Main
// thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Events/MEDesc.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QOObject;
class QOString;
class RV_TNewAliasOperationDelegate;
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
    // The same over a range; a reverse range gives the nodes in reverse order.
    static TRENodeVector ResolveRecents(TRENodeVector::const_iterator first,
                                        TRENodeVector::const_iterator last);
    static TRENodeVector ResolveRecents(TRENodeVector::const_reverse_iterator first,
                                        TRENodeVector::const_reverse_iterator last);

    // -- New folders and aliases, and the host application.
    // Makes a folder of the name (decomposed) in the folder `parent` browses as (an alias
    // resolved), with the property list applied. With `makeUnique` an empty name is the localized
    // "N2", and a name in use is numbered by the "N1" rules. A custom node makes the folder
    // itself; a folder file operations may not act on gives -8058. `outNode` is the new folder,
    // nil on failure. The last flag has no effect.
    static OSStatus CreateContainer(const TRENode& parent, const TString& name, bool makeUnique,
                                    const TRENodePropertyList& properties, bool flag, TRENode& outNode);
    // The node layer's procedure for an item whose name is taken (NodeNameConflictProc): `ioName`
    // becomes `firstName` numbered by the "N1" rules, an extension of `secondName` kept after the
    // number, within the hint's length; always 0.
    static OSStatus NumericUniqueNameProc(const OperationName* firstName, const OperationName* secondName,
                                          const NodeNameSyntaxHint* hint, OperationName* ioName);
    // Starts making aliases of the nodes (RV_TNewAliasOperation): into the destination, or beside
    // each node when it is nil; one property list per node or none; with `allowRedirection` into
    // the desktop when a target folder cannot take them. The status of the first request.
    static OSStatus MakeAliasesAsync(const TRENodeVector& nodes, const TRENode& destination,
                                     const std::vector<TRENodePropertyList>& properties,
                                     bool allowInteraction, bool addAliasSuffix, bool allowRedirection,
                                     RV_TNewAliasOperationDelegate* delegate);
    // Whether the host is one of the office suite's applications, by its bundle identifier;
    // asked once per process.
    static bool InOpalisLibrary();

    // -- Tags and colour labels: each request is recorded (RecordedRequests), and nothing else
    // happens; AddTagToNodes above tags at once.
    // Removes the tag of the name from the nodes.
    static void RemoveTagFromNodes(const TString& tagName, const TRENodeVector& nodes,
                                   const std::function<void()>& completion);
    static void RemoveAllTagsFromNodes(const TRENodeVector& nodes);
    // Gives the nodes the tags of the dictionaries (the tag-name key's string of each).
    static void SetTagsForNodes(KFArrayRef tags, const TRENodeVector& nodes);
    // Adds or removes the favourite tag of the colour index.
    static void AddLabel(const TRENodeVector& nodes, uint16_t favoriteIndex);
    static void RemoveLabel(const TRENodeVector& nodes, uint16_t favoriteIndex);
    // Gives the tag of the tag node its label colour.
    static void SetTagLabel(const TRENode& tagNode, const TString& tagName, uint16_t labelColor);

    // One recorded request, in the order made.
    struct RecordedRequest {
        enum Kind {
            kEject,
            kDownloadFaults,
            kRunSLAction,
            kRemoveTag,
            kRemoveAllTags,
            kSetTags,
            kAddLabel,
            kRemoveLabel,
            kSetTagLabel,
        };
        RecordedRequest(Kind kind, TRENodeVector nodes, bool flag = false, TString action = TString())
            : kind(kind), nodes(std::move(nodes)), flag(flag), action(std::move(action)) {}
        Kind kind;
        TRENodeVector nodes;
        bool flag = false;
        TString action;
        // The tag requests: the tag's name, the label colour or favourite index, the tag list.
        TString tagName;
        uint16_t label = 0;
        TRef<KFArrayRef> tags;
    };
    static std::vector<RecordedRequest> RecordedRequests();
    static void ClearRecordedRequests();
};
