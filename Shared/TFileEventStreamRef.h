// Holder policy for file-system event streams: a holder retains and releases a stream with the
// stream's own KFFileEventStreamRetain and KFFileEventStreamRelease. So
// `TAutoRef<KFFileEventStreamRef> stream(KFFileEventStreamCreate(...));` adopts the reference
// Create handed over, and a copy of the holder counts one more.
#pragma once

#include "Platform/NodeServices/KFFileEventStream.h"
#include "Shared/TRef.h"

template <> struct TRetainReleasePolicy<KFFileEventStreamRef> {
    static void Retain(KFFileEventStreamRef stream) {
        if (stream) KFFileEventStreamRetain(stream);
    }
    static void Release(KFFileEventStreamRef stream) {
        if (stream) KFFileEventStreamRelease(stream);
    }
};
