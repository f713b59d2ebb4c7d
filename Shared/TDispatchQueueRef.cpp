/*
 * Gives back the holder's queue reference; an empty holder releases nothing.
 */
#include "Shared/TDispatchQueueRef.h"

#include "Platform/RunLoop/QODispatch.h"

void TRetainReleasePolicy<QODispatchQueue*>::Release(QODispatchQueue* queue) {
    if (queue) queue->release();
}
