// The entry layer of the user's file operations on nodes: renaming (an undoable action), new
// folders and aliases, adding a tag (at once, not undoable), the Trash, ejecting volumes and the
// cloud items' actions (Operations/README.md). Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodePropertyList.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/UDragging.h"
#include "Platform/Events/MEDesc.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDropOperation;

class IOperationCompletionNotification;
class QOObject;
class QOString;
class QOWindow;
class RV_TNewAliasOperationDelegate;
class RV_TRenameOperation;
class TAppManagedFilesInfo;
class TEjectCompletionCallback;
class TNodeTaskDelegateProtocol;
class TRENodePropertyList;
class TUndoableAction;

// -- Moving, copying and duplicating: the steps of a request that may have to ask the user first.
// A perform step answers the undoable action it made (none for requests the file manager
// performs); a cancel step ends a request the user turned down; a confirm step asks and then runs
// exactly one of the two, at once or later (a sheet).
using TPerformStep = std::function<std::shared_ptr<TUndoableAction>()>;
using TCancelStep = std::function<void()>;
using TConfirmStep = std::function<void(const TPerformStep& perform, const TCancelStep& cancel)>;

// Without need for a confirmation, runs the perform step and answers its action. Otherwise runs
// the confirm step on the main thread (at once when called there, else posted) and answers no
// action: whatever the perform step makes later is let go.
std::shared_ptr<TUndoableAction> ConfirmAndPerform(bool needConfirmation, const TConfirmStep& confirm,
                                                   const TPerformStep& perform, const TCancelStep& cancel);

// The texts of the question about moving items out of the cloud drive or changing their sharing,
// chosen from the lists a move's cloud stage sorted its items into (`listA` … `listG`, each in the
// order of the moved items; `containingShared` counts the items of C that contain shared items).
// Answers true when no second question about list A is needed. `defaultButton` counts from 0.
bool GetStringsForMovingOutOfTheCloud(const TRENodeVector& listA, const TRENodeVector& listB,
                                      const TRENodeVector& listF, const TRENodeVector& listC,
                                      const TRENodeVector& listD, const TRENodeVector& listG,
                                      size_t containingShared, const TRENodeVector& listE,
                                      const TString& shareName, bool destinationSharedByMe, size_t movedCount,
                                      TString& message, TString& detail, TString& firstButtonTitle,
                                      long& defaultButton);
// The cloud question as a modal alert: the first button's title and Cancel, with the default
// button at `defaultButton` (counted from 0). Answers the button pressed, counted from 1.
int16_t ShowCloudMoveAlert(const TString& message, const TString& detail, long defaultButton,
                           const TString& firstButtonTitle);
// The end of the first cloud question shown as a sheet on `window`: a button other than 1
// cancels; button 1 moves, or first asks about list A alone on the same window when
// `noSecondAlertNeeded` is false.
void ConfirmMovingOutOfTheCloud(long button, bool noSecondAlertNeeded, const TRENodeVector& listA,
                                QOWindow* window, const TPerformStep& perform, const TCancelStep& cancel);

// Options of restoring items from a backup that a copy may be given; a copy performed by the file
// manager has none to apply.
struct TRestoreOptions {};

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

    // -- Moving, copying and duplicating: after their checks and questions the file manager
    // performs each (one event). `completion` hears of a request that ends without an event
    // (nothing to do, or turned down by the user); none is called when the file manager does not
    // run. Main thread.
    // Moves the nodes into the destination: asks first when the user may not see inside it
    // (unless `skipConfirmations`), then about leaving the cloud drive or changing who items are
    // shared with, as a sheet on `window` while it is open, else modally. Only the destination,
    // the nodes, `completion`, `skipConfirmations` and `window` have an effect (the placement is
    // not forwarded). Answers no action: the file manager's move is not undone here. `outSent`
    // (when given) says whether the move's event went out: true also while a sheet still asks
    // (the move goes out when the user confirms); false when there was nothing to move, the user
    // turned it down at once, no file manager runs or the send failed.
    static std::shared_ptr<TUndoableAction>
    Move(const TRENode& destination, const TRENodeVector& nodes,
         const std::vector<TRENodePropertyList>& propertyLists,
         const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
         OSType conflictResolution, bool flag2, bool flag3, bool flag4,
         TNodeTaskDelegateProtocol* taskDelegate, bool skipConfirmations, bool flag5,
         const TAppManagedFilesInfo& appManagedInfo, QOWindow* window, const MEDesc& placement,
         bool* outSent = nullptr);
    // Moves the nodes into the destination without a question, then makes the completion call.
    static void SetParent(const TRENode& destination, const TRENodeVector& nodes,
                          const std::vector<TRENodePropertyList>& propertyLists,
                          const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
                          OSType conflictResolution, bool flag2, bool flag3, bool flag4);
    // Copies the nodes into the destination. Answers whether the copy's event was sent: false
    // (after the completion call) when there is nothing to copy, and false without it when no
    // file manager runs or the send failed.
    static bool Copy(const TRENode& destination, const TRENodeVector& nodes,
                     const std::vector<TRENodePropertyList>& propertyLists,
                     const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
                     OSType conflictResolution, bool flag2, int32_t number, bool flag3, bool flag4,
                     bool flag5, bool flag6);
    static bool Copy(const TRENode& destination, const TRENodeVector& nodes,
                     const std::vector<TRENodePropertyList>& propertyLists,
                     const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
                     OSType conflictResolution, bool flag2, int32_t number, bool flag3, bool flag4,
                     bool flag5, bool flag6, const TRestoreOptions& restoreOptions);
    // Duplicates each node beside itself; nothing for no nodes. Only the nodes have an effect.
    static void Duplicate(const TRENodeVector& nodes, const std::vector<TRENodePropertyList>& propertyLists,
                          const std::shared_ptr<IOperationCompletionNotification>& completion, bool flag,
                          OSType conflictResolution, bool flag2, bool flag3, bool flag4,
                          TNodeTaskDelegateProtocol* taskDelegate);

    // -- The requests that the file manager application performs: each is one event to it
    // (UMeridaneEvents). When no file manager runs the system beeps and nothing else happens; a
    // failed send shows the standard error message (nothing for -128). Main thread.
    // 'core'/'move': the nodes into the destination; `placement` is sent when it is not empty.
    // Answers whether the event was sent.
    static bool SendMoveMeridaneEventToRovan(const TRENode& destination, const TRENodeVector& nodes,
                                             const MEDesc& placement);
    // 'core'/'clon' with a destination: a copy of the nodes into it. Answers whether the event
    // was sent.
    static bool SendCopyMeridaneEventToRovan(const TRENodeVector& nodes, const TRENode& destination);
    // 'core'/'clon' without a destination: a duplicate beside each node.
    static void SendDuplicateMeridaneEventToRovan(const TRENodeVector& nodes);
    // 'core'/'delo': to the Trash, or deleted at once when `immediately`.
    static void SendDeleteMeridaneEventToRovan(const TRENodeVector& nodes, bool immediately);
    // 'aevt'/'dwnl': the cloud placeholders of the nodes downloaded.
    static void SendDownloadMeridaneEventToRovan(const TRENodeVector& nodes);

    // -- The Trash, ejecting and the cloud items' actions.
    // Moves the nodes to the Trash, or deletes them at once when `immediately`, by one event to the
    // file manager application. First the cloud's own Desktop and Documents folders are asked
    // about ("MT33") while the account keeps them out of the cloud (only with `ask`; without it
    // they are dropped), then a backup snapshot ("MT19") unless `skipSnapshotQuestion` or
    // `skipConfirmations`, then an immediate deletion ("MT16") unless `skipConfirmations`.
    // Whatever is declined leaves the rest of the request; when nothing is left, or the user
    // cancels, the completion (when given) is told and nothing is sent. The conflict code, the
    // number, the node vector, the delegate, the managed items' information, the window and the
    // last node are accepted and have no effect. Main thread.
    static void MoveToTrash(const TRENodeVector& nodes,
                            const std::shared_ptr<IOperationCompletionNotification>& completion, bool ask,
                            uint32_t conflictCode, int16_t number, bool skipSnapshotQuestion,
                            const TRENodeVector& otherNodes, TNodeTaskDelegateProtocol* delegate,
                            bool skipConfirmations, bool immediately, const TAppManagedFilesInfo* managedInfo,
                            QOWindow* window, const TRENode& otherNode);

    // The nodes to eject for a request: each node's custom node's own list, else its
    // file-operation node; nil ones left out, each listed once, in first-seen order.
    static TRENodeVector AdjustNodesToEject(const TRENodeVector& nodes);
    // Ejects or unmounts the volumes of the nodes (those the node layer still knows), deciding per
    // volume between unmounting it and ejecting its whole device (EjectInternal); partitions of one
    // device asked for together eject the device without a question. Main thread.
    static void Eject(const TRENodeVector& nodes, bool interactive, bool unmountOnly, bool ejectDevice);
    // Ejects or unmounts the first of the node's volumes. With a callback the outcome goes to it
    // instead of an alert.
    static void Eject(const TRENode& node, bool interactive,
                      const std::shared_ptr<TEjectCompletionCallback>& callback);
    // Decides for one volume and starts its TEjectOperation: 0, or -128 when the managed policy
    // forbids ejecting or the user cancelled (nothing started, nothing said). `handledVolumes`
    // gathers the volumes whose device eject was already chosen in this request; `requested` is
    // the request's whole list. Option held ejects the device, Control held unmounts the volume.
    static OSStatus EjectInternal(const TRENode& node, bool interactive,
                                  const std::shared_ptr<TEjectCompletionCallback>& callback,
                                  TRENodeVector& handledVolumes, const TRENodeVector& requested,
                                  bool unmountOnly, bool ejectDevice);

    // Downloads the cloud placeholders of the nodes: the 'aevt'/'dwnl' event to the file manager
    // (an empty vector sends an empty direct object). The flag and the element are accepted.
    static void DownloadFaults(const TRENodeVector& nodes, bool flag, QOObject* accessibilityElement);
    // Whether the file-provider action is eligible for the provider items of all the nodes (false
    // without the provider library, for a nil action, no nodes, or a node without an item).
    static bool SLActionValidForNodes(const TString& action, const TRENodeVector& nodes);
    // Schedules the file-provider action on the nodes' provider items when it is eligible, and
    // clears the undo stack; whether it was scheduled. Failures other than the user cancelling are
    // shown on the main thread when the action ends.
    static bool RunSLActionForNodes(const TString& action, const TRENodeVector& nodes);
    // Removes the local copies of the nodes: the provider's evict action, then each node the
    // cloud documents library can evict, by URL; the undo stack is cleared when anything was done.
    static void QuillfaneEvictNow(const TRENodeVector& nodes);

    // Tests of the views: while a hook is set, each Eject and DownloadFaults request is handed to
    // it (on the main thread) instead of being performed.
    struct InterceptedRequest {
        enum Kind { kEject, kDownloadFaults };
        Kind kind;
        TRENodeVector nodes;
        bool flag = false; // Eject: interactive; DownloadFaults: its flag
    };
    static void SetRequestHookForTesting(std::function<void(const InterceptedRequest&)> hook);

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
    // A location file for the URL text in the folder `target` browses as (its file-system node;
    // -50 when it has none or the text makes no URL), named `fileName` made valid for the folder
    // (NodeCreateNewLocation, a name in use numbered by NumericUniqueNameProc). `outNode` is the
    // new file's node as the storage provider shows it, nil on failure.
    // Whether a location file can be made on `target` (which takes items) of the drop's item:
    // UDragging::AddURLFlavorForItem on the drop's pasteboard, which fills the scheme code and the
    // URL text.
    static bool CanCreateURL(const TRENode& target, TDropOperation& drop, std::uintptr_t item, uint32_t& flavor,
                             TString& urlText);
    // A location file when CanCreateURL (named by the item's name flavours, else by the address),
    // else a clipping file of the item's typed data; the status of CreateURL or CreateClipping.
    static OSStatus CreateClippingOrURL(const TRENode& target, TDropOperation& drop, std::uintptr_t item,
                                        TRENode& outNode);
    static OSStatus CreateURL(const TRENode& target, const TString& urlText, const TString& fileName,
                              const TRENodePropertyList& properties, TRENode& outNode);
    // A clipping file of the iterator's typed data (the first datum of each code) under its main
    // kind in the folder `target` browses as, named `fileName` made valid and decomposed
    // (NodeCreateNewClipping); as CreateURL otherwise.
    static OSStatus CreateClipping(const TRENode& target, const TString& fileName,
                                   UDragging::TypedDataIterator& iterator, const TRENodePropertyList& properties,
                                   TRENode& outNode);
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
            kRemoveTag,
            kRemoveAllTags,
            kSetTags,
            kAddLabel,
            kRemoveLabel,
            kSetTagLabel,
        };
        RecordedRequest(Kind kind, TRENodeVector nodes) : kind(kind), nodes(std::move(nodes)) {}
        Kind kind;
        TRENodeVector nodes;
        // The tag requests: the tag's name, the label colour or favourite index, the tag list.
        TString tagName;
        uint16_t label = 0;
        TRef<KFArrayRef> tags;
    };
    static std::vector<RecordedRequest> RecordedRequests();
    static void ClearRecordedRequests();
};
