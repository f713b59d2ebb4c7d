// Holder policy for work queues: a holder adopts the queue its create call answered
// (QODispatchQueue::Create) and gives it back once; a queue is never retained by a holder, so its
// holders can only adopt, move and destroy. So `TAutoRef<QODispatchQueue*> queue(
// QODispatchQueue::Create(...));` ends the queue's reference with the holder.
//
// Shared/TRef.h includes this header at its end, so every holder of a queue sees this policy.
#pragma once

#include "Shared/TRef.h"

class QODispatchQueue;

template <> struct TRetainReleasePolicy<QODispatchQueue*> { static void Release(QODispatchQueue* queue); };
