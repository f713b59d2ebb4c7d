// Long-lived file operations (README.md, "Operations"): copies, moves, duplicates, deletions, the
// file-system sub-operations (rename, new folder, alias) and tag stamping, each run by a worker
// thread of its own. The caller hands records to the operation through an iterator; the operation
// reports through seven callbacks, all on its worker thread, the completion last. A name conflict
// blocks the worker until NodeEventPostReply answers the pending event the monitor names; nothing
// else waits for the caller.
//
// The records below are shared with the caller, so their layouts are fixed (static_asserts).
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QOMutableString;

struct OpaqueNodeOperation;      // one running operation
struct OpaqueNodeOperationEvent; // an event of an operation that awaits a reply
using NodeOperationRef = OpaqueNodeOperation*;
using NodeOperationEventRef = OpaqueNodeOperationEvent*;

// ---------------------------------------------------------------------------------------------
// Operation types, conflicts, resolutions

enum : uint32_t {
    kNodeOperationMove = 1,
    kNodeOperationCopy = 2,
    kNodeOperationMoveToTrash = 5,    // to the trash of its file system; a trashed item: put back
    kNodeOperationDuplicate = 6,      // a copy beside the source under a unique name
    kNodeOperationDeleteNow = 10,     // delete at once (not to the trash)
    kNodeOperationFileSystem = 11,    // the sub-operations below
    kNodeOperationSetProperties = 14, // the record's property list written to its source
    kNodeOperationStampTags = 15,     // tag stamping (NodeRequestTagStampingOperation)
};

enum : uint32_t {
    kNodeSuboperationRename = 20,    // each record's source renamed to its 'pnam' (then 'hext' set)
    kNodeSuboperationNewFolder = 21, // a folder of the string's name in the target node (else the
                                     // first record's destination)
    kNodeSuboperationAlias = 22,     // a symbolic link to each record's source in the target node;
                                     // a record without a source: to the target, in its destination
    kNodeSuboperationStampTags = 23, // each record's 'ftgl' written to its source
    kNodeSuboperationEnd = 0xFFFFFFFF,
};

// Conflict bits of a record (OperationRecord::fConflict).
enum : uint32_t {
    kNodeConflictNameExists = 0x1,      // an item of the name exists in the destination
    kNodeConflictExistingNewer = 0x400, // ... and it is the newer (modification time)
    kNodeConflictFolderMerge = 0x800,   // ... both are folders (NodeCopyMergeRecord describes them)
};

// Resolutions of a record (OperationRecord::fResolution) and of a reply.
enum : uint32_t {
    kNodeResolutionNone = 0,
    kNodeResolutionReplace = 2, // the existing item is exchanged with the new one, then deleted
    kNodeResolutionSkip = 3,
    kNodeResolutionKeepBoth = 4, // the new item under the monitor's name-conflict procedure's name
    kNodeResolutionStop = 5,     // the operation ends with kNodeUserCanceledErr
    kNodeResolutionSkipAll = 9,
};

// ---------------------------------------------------------------------------------------------
// Records

// One item of an operation (624 bytes). The caller fills the source, destination, property list,
// type and options; the operation fills the rest.
struct OperationRecord {
    NodeRef fSource = nullptr;                   // 0: the item operated on (borrowed)
    NodeRef fDestination = nullptr;              // 8: the folder that receives it (borrowed)
    NodePropertyListRef fPropertyList = nullptr; // 16: values to apply, or none (borrowed)
    uint32_t fType = 0;                          // 24
    uint32_t fOptions = 0;                       // 28
    uint8_t fReserved1[512] = {};                // 32
    NodeRef fOwned[3] = {};                      // 544: +1 each, the record's; [2] is the target
    uint32_t fCompletion = 0;                    // 568: non-zero once the item was done
    uint32_t fConflict = 0;                      // 572: kNodeConflict… bits
    uint32_t fResolution = 0;                    // 576: kNodeResolution…
    int32_t fStatus = 0;                         // 580: the item's outcome
    uint8_t fReserved2[40] = {};                 // 584
};

// A name as the status carries it: a length and up to 255 UTF-16 units.
struct OperationName {
    uint16_t length = 0;
    char16_t unicode[255] = {};
};

// How far an operation has come (576 bytes).
struct OperationStatus {
    uint32_t fStage = 0;           // 0: kNodeStage…
    OperationName fCurrentName;    // 4: the item being worked on
    int64_t fTimeEstimate = -1;    // 520: seconds remaining, -1 when not known
    int64_t fItemsTotal = 0;       // 528
    int64_t fItemsCompleted = 0;   // 536
    int64_t fBytesTotal = 0;       // 544
    int64_t fBytesCompleted = 0;   // 552
    int64_t fFSItemsTotal = 0;     // 560
    int64_t fFSItemsCompleted = 0; // 568
};

enum : uint32_t {
    kNodeStagePreflight = 1, // the records are read and their conflicts found
    kNodeStageRunning = 3,
    kNodeStageFinished = 8,
};

// The record of an error, a warning or a conflict handed to a callback. It lives as long as the
// operation does.
struct OperationErrorRecord {
    int32_t fStatus = 0;          // 0
    uint32_t fWord = 0;           // 4: the operation type
    uint32_t fResolution = 0;     // 8: the resolution the operation proposes
    char fPath[1024] = {};        // 12: the item concerned, as bytes, zero-terminated
    bool fFlag = false;           // 1036: the item is a folder
    const void* fError = nullptr; // 1040: none here
};

// The unique-name procedure of a file-system sub-operation: fills `*outName` (a new empty string
// the procedure makes; the operation takes it over) with a name in place of `name`, the name just
// refused; `suffix` is that name's extension with its dot ("" for none).
struct NodeClientContext {
    void* fInfo = nullptr;
    void (*fRetain)(void* info) = nullptr;
    void (*fRelease)(void* info) = nullptr;
};
using NodeUniqueNameProc = OSStatus (*)(KFStringRef name, KFStringRef suffix,
                                        const NodeClientContext* context, QOMutableString** outName);

// The name-conflict procedure of a monitor (keep both): writes a name for an item that meets
// `otherName` into `outName`; answers a status.
using NodeNameConflictProc = OSStatus (*)(const OperationName* name, const OperationName* otherName,
                                          const NodeNameSyntaxHint* hint, OperationName* outName);

// What the caller shares with the operation (80 bytes).
struct OperationMonitor {
    int64_t fReserved0 = -1;                          // 0
    uint64_t fStopWord = 0;                           // 8: non-zero: the caller stopped
    OperationStatus* fStatus = nullptr;               // 16: copied into by the operation
    uint32_t fReserved24 = 0;                         // 24
    uint32_t fStatusInterval = 30;                    // 28: in 1/60 s between status reports
    NodeOperationEventRef fPendingEvent = nullptr;    // 32: the event that awaits a reply
    NodeEventQueueRef fQueue = nullptr;               // 40: the progress queue
    uint64_t fReserved48 = 0;                         // 48
    NodeNameConflictProc fNameConflictProc = nullptr; // 56
    uint32_t fReserved64 = 1;                         // 64
    uint64_t fReserved72 = 0;                         // 72
};

// Where the records come from: both functions answer the next record (first: from the start) or
// null at the end. Called on the worker thread.
struct OperationIterator {
    void* fData = nullptr;
    OperationRecord* (*fFirst)(void* data) = nullptr;
    OperationRecord* (*fNext)(void* data) = nullptr;
};

struct OperationSource {
    OperationIterator fIterator;
    OperationMonitor* fMonitor = nullptr;
};

// The reply to a pending event: the resolution in the low 32 bits, a failure status in the high.
struct NodeEventReply {
    NodeOperationEventRef fEvent = nullptr;
    uint32_t fResolution = 0;
    int32_t fStatus = 0;
};

// The callbacks, all called on the operation's worker thread, none under a lock of the layer.
struct OperationCallbacks {
    uint32_t fVersion = 64;
    std::function<void(OperationStatus status)> fStatus;
    std::function<void()> fCompleted; // last
    std::function<void(OperationErrorRecord* record)> fWarning;
    // A name conflict: `iterator` walks the records that have one. The worker waits for the reply.
    std::function<void(OperationErrorRecord* record, const OperationIterator* iterator)> fConflict;
    std::function<void(OperationErrorRecord* record, const OperationIterator* iterator)> fError;
    std::function<void(uint32_t code)> fSuboperationStarted;
    // `node` is +1, the callee's.
    std::function<void(uint32_t code, NodeRef node)> fSuboperationCompleted;
};

// A description of two folders of a name conflict (80 bytes; NodeCopyMergeRecord).
struct OperationMergeRecord {
    uint32_t fSize = 80;           // 0
    uint32_t fReserved4 = 0;       // 4
    int32_t fSharedFiles = 0;      // 8: files of the source folder the destination also names
    int32_t fSharedFolders = 0;    // 12: folders of the source folder the destination also names
    uint8_t fReserved16[8] = {};   // 16
    int32_t fSourceOnly = 0;       // 24: items of the source folder alone
    int32_t fDestinationOnly = 0;  // 28: items of the existing folder alone
    int32_t fSourceItems = 0;      // 32: items of the source folder
    uint8_t fReserved36[12] = {};  // 36
    int32_t fDestinationItems = 0; // 48: items of the existing folder
    uint32_t fReserved52 = 0;      // 52
    KFURLRef fURL = nullptr;       // 56: the destination folder (+1)
    NodeRef fExisting = nullptr;   // 64: the existing folder (+1)
    bool fSourceIsNewer = false;   // 72
    uint8_t fReserved73[7] = {};   // 73
};

// ---------------------------------------------------------------------------------------------
// Calls

// Starts an operation: its worker pulls the records (for every type but 11 and 15 at once; for
// those when a sub-operation is requested) and carries them out. *outOperation is the caller's
// until NodeDisposeOperation. kNodeParamErr without a source, monitor or callbacks of version 64.
OSStatus NodeTLCreateOperation(const OperationSource* source, NodeOperationRef* outOperation,
                               const OperationCallbacks* callbacks, KFStringRef authorizationPrompt,
                               uint32_t reserved, uint32_t flags);
// Queues a sub-operation of a type-11 operation (codes 20, 21, 22, or the end). The context is
// retained while the operation uses it. kNodeNoSuchOperationErr once the operation ended.
OSStatus NodeRequestSuboperationWithStringAndNode(NodeOperationRef operation, uint32_t code,
                                                  KFStringRef string, NodeUniqueNameProc uniqueName,
                                                  const NodeClientContext* context, NodeRef target,
                                                  NodePropertyListRef properties);
// Queues tag stamping (23) or the end of a type-15 operation.
OSStatus NodeRequestTagStampingOperation(NodeOperationRef operation, uint32_t code);
// Answers the pending event of the reply; kNodeNoSuchOperationErr when it awaits no reply (it
// was answered, or its operation ended).
OSStatus NodeEventPostReply(const NodeEventReply* reply);
// The operation's status now; kNodeUserCanceledErr once it was cancelled.
OSStatus NodeGetStatus(NodeOperationRef operation, OperationStatus* outStatus);
// The merge record of a record whose conflict is a folder meeting a folder.
OSStatus NodeCopyMergeRecord(NodeOperationRef operation, const OperationRecord* record,
                             OperationMergeRecord* outRecord);
// Gives back what a merge record holds.
void NodeDisposeMergeRecord(OperationMergeRecord* record);
// Asks the operation to stop: it wakes a pending conflict, removes what it began, reports
// kNodeUserCanceledErr and completes.
OSStatus NodeCancelOperation(NodeOperationRef operation);
// Cancels and returns at once; the worker frees the operation once it ended. Null is accepted.
void NodeDisposeOperation(NodeOperationRef operation);

// Empties every trash the layer keeps: the home trash and the user's trash at the top of each
// mounted file system (`.Trash/$uid`, `.Trash-$uid`). Everything inside `files` and `info` is
// removed with unlinkat relative to its folder, no link followed and nothing on another file
// system entered, so nothing outside the trash is touched; `directorysizes` is emptied. Runs on
// the calling thread. Answers 0, or the first errno of an item that could not be removed (the
// others are still removed; each failure is logged).
int NodeEmptyTrashes();

// The process-wide progress event queue of the operations (the callbacks carry every report).
NodeEventQueueRef NodeNewEventQueue();

// The client-context functions of a sub-operation's context.
void NodeClientContextRetain(const NodeClientContext* context);
void NodeClientContextRelease(const NodeClientContext* context);

// ---------------------------------------------------------------------------------------------
// Tests

namespace ns {
// Called on the worker after a replacement's exchange, before the old item is deleted; a hook
// answering false stops the operation there (as if the process ended).
void SetAfterExchangeHookForTesting(bool (*hook)());
// Called on the worker after each chunk of a file's bytes.
void SetAfterChunkHookForTesting(void (*hook)(uint64_t bytesDone));
// Turns off FICLONE and copy_file_range, so the read/write copy runs.
void SetCopyAcceleratorsOffForTesting(bool off);
// How the last file was copied: 1 clone, 2 copy_file_range, 3 read/write.
int LastCopyMethodForTesting();
// The mount points whose trashes NodeEmptyTrashes empties beside the home trash, in place of the
// process's mounts (none: the mounts again).
void SetTrashMountPointsForTesting(std::optional<std::vector<std::string>> points);
} // namespace ns
