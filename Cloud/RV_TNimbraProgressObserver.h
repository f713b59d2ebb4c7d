// The cloud drive's transfer progress and free space, as observable properties of two
// process-wide objects, each held weakly by the process so that it lives while some view holds it.
//
// - RV_TNimbraProgressObserver follows the file progresses published under the cloud containers
//   folder (the user's library folder plus the cloud-documents library's containers root folder
//   name) that carry no file-operation kind (transfers of the cloud service, not copies made by an
//   application), one at a time through its RV_TInternalCloudProgressObserver:
//   "percentageComplete" is the tracked progress's fraction clamped to 0.0..1.0, -1.0 while
//   nothing is tracked. Without the cloud-documents library it stays idle at -1.0.
// - RV_TNimbraDriveSpaceObserver fetches the account's free space with the library's quota-fetch
//   operation at once and then every 600 s, on a background operation queue, and sets
//   "freeSpace" on the main thread (-1 until known and after a failed fetch).
//
// Threads: `singleton`, `startObserving` and `stopObserving` run on the main thread. The
// percentage is set on the thread the progress changes on, so a main-thread observer of it hops to
// the main thread itself; the free space is set on the main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOProgress.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TKeyValueObserver.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class QOArray;
class QOString;
class RV_TInternalCloudProgressObserver;

class RV_TNimbraProgressObserver : public QOObject {
    QO_CLASS(RV_TNimbraProgressObserver, QOObject)
public:
    // The live instance, or a new one (made with _init) when none lives; autoreleased.
    static RV_TNimbraProgressObserver* singleton();
    RV_TNimbraProgressObserver* _init();

    void startObserving();
    void stopObserving();

    // Observable: empty once a tracked progress ended; null at first and when going away.
    QOString* NimbraDriveStatus() const;
    void setNimbraDriveStatus(QOString* status);
    // Observable: 0.0..1.0 while a progress is tracked, else -1.0.
    double percentageComplete() const { return fPercentageComplete.load(std::memory_order_acquire); }
    void setPercentageComplete(double value);
    // The tracked progress in a one-element array, or null (autoreleased).
    QOArray* progresses() const;

protected:
    void dealloc() override;

private:
    TQORef<QOObject> _subscriber;
    // The RV_TInternalCloudProgressObserver (declared below, which holds this class weakly).
    TQORef<QOObject> _internalObserver;
    mutable std::mutex fStatusLock;
    TQORef<QOString> fNimbraDriveStatus;
    std::atomic<double> fPercentageComplete{-1.0};
};

class RV_TInternalCloudProgressObserver : public QOObject {
    QO_CLASS(RV_TInternalCloudProgressObserver, QOObject)
public:
    RV_TInternalCloudProgressObserver* initWithObserver(RV_TNimbraProgressObserver* observer);

    // Tracks the progress unless another one is still tracked.
    void progressStarting(QOProgress* progress);
    // Only for the tracked progress: stops tracking it; the percentage goes back to -1.0 and the
    // status to the empty string.
    void progressEnded(QOProgress* progress);
    // The progress's fraction, clamped to 0.0..1.0, becomes the observer's percentage.
    void fractionCompletedChanged(QOProgress* progress);
    // Lets the observer go and ends the observation of the fraction.
    void aboutToTearDown();

    RV_TNimbraProgressObserver* observer() const;
    QOArray* progresses() const;

private:
    // Ends the observation of the fraction (the progress may be gone already).
    void StopObservingFraction();

    TQOWeakPtr<RV_TNimbraProgressObserver> _observer;
    std::mutex fObservationLock; // guards _fractionCompletedObserver; taken before fLock
    TKeyValueObserver _fractionCompletedObserver;
    mutable std::mutex fLock; // guards _observer and _progress
    TQOWeakPtr<QOProgress> _progress;
};

class RV_TNimbraDriveSpaceObserver : public QOObject {
    QO_CLASS(RV_TNimbraDriveSpaceObserver, QOObject)
public:
    // The live instance, or a new one (made with _init) when none lives; autoreleased.
    static RV_TNimbraDriveSpaceObserver* singleton();
    // A fetch on the live instance; nothing (and no instance made) when none lives.
    static void fetchFreeSpaceNow();
    RV_TNimbraDriveSpaceObserver* _init();

    void fetchFreeSpace();
    void startObserving();
    void stopObserving();

    // Observable: free bytes of the account, -1 until known or after a failed fetch.
    int64_t freeSpace() const { return fFreeSpace.load(std::memory_order_acquire); }
    void setFreeSpace(int64_t value);

protected:
    void dealloc() override;

private:
    std::atomic<int64_t> fFreeSpace{-1};
    TQORef<QOOperationQueue> _operationQueue;
    TQORef<QOTimer> _pollingTimer;
};
