// File-system event streams: a stream reports, in batches, the paths that changed at or below a set
// of locations, with flags saying what happened to each. It runs on the node-services layer's
// event source (one inotify descriptor and its thread); README.md says what it covers.
//
// - A stream is made stopped; KFFileEventStreamStart starts it (a delivery queue must be set).
//   Changes are collected for `latency` seconds after the first one of a batch, then the callback
//   runs with the batch on the delivery queue (never on the event source's thread). Batches of one
//   stream never overlap.
// - KFFileEventStreamStop ends the stream's watching. It waits for a callback of the stream that
//   is running on another thread; called from inside the stream's own callback it does not wait.
//   Once it has returned no callback starts, and the events not yet delivered are dropped.
// - KFFileEventStreamInvalidate stops the stream and lets go of its queue: it cannot start again.
// - Ownership: Create hands over one reference; KFFileEventStreamRetain and
//   KFFileEventStreamRelease count them. The context's info is handed to the callback unchanged;
//   it is retained and released through the context's functions only when they are given.
#pragma once

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFTypes.h"

#include <cstddef>
#include <cstdint>

class QODispatchQueue;

struct OpaqueKFFileEventStream;
using KFFileEventStreamRef = OpaqueKFFileEventStream*;
using KFFileEventStreamEventFlags = uint32_t;
using KFFileEventStreamEventId = uint64_t;
using KFFileEventStreamCreateFlags = uint32_t;

// Creation flags.
enum : KFFileEventStreamCreateFlags {
    kKFFileEventStreamCreateFlagNone = 0,
    // One event per changed item (this stream always reports items, so the flag is accepted).
    kKFFileEventStreamCreateFlagFileEvents = 0x10,
    // Mark the events of changes this process made through the node-services layer.
    kKFFileEventStreamCreateFlagMarkSelf = 0x20,
};

// Event flags (several may be set on one event).
enum : KFFileEventStreamEventFlags {
    kKFFileEventStreamEventFlagNone = 0,
    kKFFileEventStreamEventFlagItemCreated = 0x100,
    kKFFileEventStreamEventFlagItemRemoved = 0x200,
    kKFFileEventStreamEventFlagItemRenamed = 0x800, // set on both the old and the new path
    kKFFileEventStreamEventFlagItemModified = 0x1000,
    kKFFileEventStreamEventFlagItemIsFile = 0x10000,
    kKFFileEventStreamEventFlagItemIsDir = 0x20000,
    kKFFileEventStreamEventFlagItemIsSymlink = 0x40000,
    kKFFileEventStreamEventFlagOwnEvent = 0x80000, // with kKFFileEventStreamCreateFlagMarkSelf
};

// Events from now on (the only starting point this stream offers; any other value counts as now).
inline constexpr KFFileEventStreamEventId kKFFileEventStreamEventIdSinceNow = 0xFFFFFFFFFFFFFFFFull;

struct KFFileEventStreamContext {
    long version = 0;
    void* info = nullptr;
    const void* (*retain)(const void* info) = nullptr;
    void (*release)(const void* info) = nullptr;
    KFStringRef (*copyDescription)(const void* info) = nullptr;
};

// The callback: `count` events, each a zero-terminated path (the names' bytes as the file system
// has them: UTF-8 where they are valid), its flags and its id, in the order the changes were seen.
// The arrays live for the call only.
using KFFileEventStreamCallback = void (*)(KFFileEventStreamRef stream, void* info, size_t count,
                                           const char* const* paths, const KFFileEventStreamEventFlags* flags,
                                           const KFFileEventStreamEventId* ids);

// A new stream over the paths (absolute POSIX paths of folders or files, as strings or as file
// URLs, whose bytes name an item a string cannot: a name that is not valid UTF-8; a folder is
// watched with everything below it). Null when the callback is null, no path is given, or the
// array holds something else.
KFFileEventStreamRef KFFileEventStreamCreate(KFFileEventStreamCallback callback,
                                             const KFFileEventStreamContext* context, KFArrayRef pathsToWatch,
                                             KFFileEventStreamEventId sinceWhen, KFTimeInterval latency,
                                             KFFileEventStreamCreateFlags flags);
// Paths whose changes (and everything below them) are not reported. Before starting; false for a
// started stream or an array that holds something other than strings and file URLs.
bool KFFileEventStreamSetExclusionPaths(KFFileEventStreamRef stream, KFArrayRef pathsToExclude);
// The queue the callback runs on (retained by the stream).
void KFFileEventStreamSetDispatchQueue(KFFileEventStreamRef stream, QODispatchQueue* queue);
// False when the stream has no queue, is invalidated or already started.
bool KFFileEventStreamStart(KFFileEventStreamRef stream);
// Hands the events collected so far to the queue now, without waiting for the latency; answers
// the id of the last event seen.
KFFileEventStreamEventId KFFileEventStreamFlushAsync(KFFileEventStreamRef stream);
void KFFileEventStreamStop(KFFileEventStreamRef stream);
void KFFileEventStreamInvalidate(KFFileEventStreamRef stream);
void KFFileEventStreamRetain(KFFileEventStreamRef stream);
void KFFileEventStreamRelease(KFFileEventStreamRef stream);
