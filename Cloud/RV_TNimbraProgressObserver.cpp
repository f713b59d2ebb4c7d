/*
 * Publishes the fraction of one running cloud transfer and the cloud's free space as observable
 * properties, with -1 for unknown. For transfers, a subscription on the containers folder hands
 * each published progress to a companion object, which follows one at a time and passes its
 * fraction to the observer that owns it. For space, a quota operation runs on a background queue,
 * at creation and then from a timer, and its result is set on the main thread. Both singletons are
 * held weakly, so they last while some caller keeps them. In the companion, fObservationLock is
 * taken before fLock.
 */
#include "Cloud/RV_TNimbraProgressObserver.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TTimer.h"

#include <algorithm>

// The names registered here must match the keys the setters pass to QOChangeValueForKey, or
// observers of a key would not hear of its changes.
QO_DEFINE_CLASS(RV_TNimbraProgressObserver, QOObject)
QO_PROPERTY("NimbraDriveStatus", NimbraDriveStatus, setNimbraDriveStatus)
QO_PROPERTY("percentageComplete", percentageComplete, setPercentageComplete)
QO_READONLY_PROPERTY("progresses", progresses)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TInternalCloudProgressObserver, QOObject)
QO_READONLY_PROPERTY("observer", observer)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TNimbraDriveSpaceObserver, QOObject)
QO_PROPERTY("freeSpace", freeSpace, setFreeSpace)
QO_END_CLASS

namespace {

// The process's instances, held weakly (main thread).
TQOWeakPtr<RV_TNimbraProgressObserver>& WeakProgressSingleton() {
    // The holder is allocated once and never deleted, so it stays valid while other statics are
    // destroyed at exit.
    static auto* const sWeak = new TQOWeakPtr<RV_TNimbraProgressObserver>;
    return *sWeak;
}

TQOWeakPtr<RV_TNimbraDriveSpaceObserver>& gWeakFreeSpaceSingleton() {
    static auto* const sWeak = new TQOWeakPtr<RV_TNimbraDriveSpaceObserver>;
    return *sWeak;
}

// The folder whose published file progresses are the cloud's: the user's library folder with the
// containers root folder name appended; null when either is missing.
TQORef<QOURL> CloudContainersFolderURL() {
    const KFStringRef rootName = VTContainersRootFolderName();
    if (!rootName) return {};
    const TRENode library = TRENodeFactory::NodeForSearchPathDirectory(5, 0x10000, false, true);
    const TQORef<QOURL> libraryURL = library ? library.FilePathURL() : TQORef<QOURL>();
    if (!libraryURL) return {};
    return TQORef<QOURL>(libraryURL->URLByAppendingPathComponent_isDirectory(rootName, true));
}

// The progress observer's companion, which only it makes.
RV_TInternalCloudProgressObserver* Internal(const TQORef<QOObject>& object) {
    return static_cast<RV_TInternalCloudProgressObserver*>(object.get());
}

} // namespace

// -- The progress observer

RV_TNimbraProgressObserver* RV_TNimbraProgressObserver::singleton() {
    // The check and the creation are not guarded by a lock, which is why this belongs on the main
    // thread. Once the last owner lets go, the weak pointer is empty and the next call makes a new
    // observer.
    if (RV_TNimbraProgressObserver* live = WeakProgressSingleton().Lock()) return live;
    TQORef<RV_TNimbraProgressObserver> made = AdoptQORef((new RV_TNimbraProgressObserver)->_init());
    WeakProgressSingleton().ConfigureWeakObject(made.get());
    // The weak holder does not own the object, so without this retain and autorelease it would die
    // with `made` on return. A caller that wants it longer must retain it.
    made->retain();
    made->autorelease();
    return made.get();
}

RV_TNimbraProgressObserver* RV_TNimbraProgressObserver::_init() {
    QOObject::init();
    // Set before observing starts, so that it cannot overwrite a fraction reported by a transfer
    // already running.
    setPercentageComplete(-1.0);
    startObserving();
    return this;
}

void RV_TNimbraProgressObserver::dealloc() {
    stopObserving();
    setNimbraDriveStatus(nullptr);
    QOObject::dealloc();
}

void RV_TNimbraProgressObserver::startObserving() {
    // Without the container class or the folder nothing is subscribed: the percentage stays -1 and
    // progresses() returns null.
    if (!VTContainerClass()) return;
    const TQORef<QOURL> folder = CloudContainersFolderURL();
    if (!folder) return;
    TQORef<RV_TInternalCloudProgressObserver> internal =
        AdoptQORef((new RV_TInternalCloudProgressObserver)->initWithObserver(this));
    // The handlers below hold the companion and the progress weakly. The subscription therefore
    // keeps neither alive, and a handler that runs after one of them is gone does nothing.
    const TQOWeakPtr<RV_TInternalCloudProgressObserver> weakInternal(internal.get());
    _internalObserver = TQORef<QOObject>(internal.get());
    QOObject* token = QOProgress::addSubscriberForFileURL_withPublishingHandler(
        folder.get(), [weakInternal](QOProgress* progress) -> QOProgress::UnpublishingHandler {
            // A copy or move made by some application names its kind: not a cloud transfer.
            const QODictionary* info = progress->userInfo();
            if (info && info->objectForKey(QOProgressFileOperationKindKey)) return {};
            if (TQORef<RV_TInternalCloudProgressObserver> internal = weakInternal.LockRef())
                internal->progressStarting(progress);
            const TQOWeakPtr<QOProgress> weakProgress(progress);
            return [weakInternal, weakProgress] {
                TQORef<RV_TInternalCloudProgressObserver> internal = weakInternal.LockRef();
                TQORef<QOProgress> ended = weakProgress.LockRef();
                if (internal && ended) internal->progressEnded(ended.get());
            };
        });
    _subscriber = TQORef<QOObject>(token);
}

void RV_TNimbraProgressObserver::stopObserving() {
    if (_subscriber) {
        // The companion drops its back pointer first, so a fraction change arriving during the
        // teardown finds no observer to write to. Both references are cleared afterwards, so a
        // second call does nothing.
        if (_internalObserver) Internal(_internalObserver)->aboutToTearDown();
        QOProgress::removeSubscriber(_subscriber.get());
        _subscriber = TQORef<QOObject>();
    }
    _internalObserver = TQORef<QOObject>();
}

QOString* RV_TNimbraProgressObserver::NimbraDriveStatus() const {
    std::lock_guard guard(fStatusLock);
    // Retained and autoreleased under the lock, so the returned string survives a setter on
    // another thread replacing it.
    return fNimbraDriveStatus ? static_cast<QOString*>(fNimbraDriveStatus->retain()->autorelease()) : nullptr;
}

void RV_TNimbraProgressObserver::setNimbraDriveStatus(QOString* status) {
    // Copied: a mutable string handed in does not change the property afterwards.
    TQORef<QOString> copied =
        status ? AdoptQORef(static_cast<QOString*>(status->copy())) : TQORef<QOString>();
    // The lock is taken inside the change block and covers just the assignment. Holding it around
    // the whole call would block an observer that reads the property when notified.
    QOChangeValueForKey(this, QOSTR("NimbraDriveStatus"), [&] {
        std::lock_guard guard(fStatusLock);
        fNimbraDriveStatus = copied;
    });
}

void RV_TNimbraProgressObserver::setPercentageComplete(double value) {
    QOChangeValueForKey(this, QOSTR("percentageComplete"),
                        [&] { fPercentageComplete.store(value, std::memory_order_release); });
}

QOArray* RV_TNimbraProgressObserver::progresses() const {
    // The local reference keeps the companion alive through the call even if stopObserving drops
    // it meanwhile.
    TQORef<QOObject> internal = _internalObserver;
    return internal ? Internal(internal)->progresses() : nullptr;
}

// -- The one tracked progress

RV_TInternalCloudProgressObserver*
RV_TInternalCloudProgressObserver::initWithObserver(RV_TNimbraProgressObserver* observer) {
    QOObject::init();
    std::lock_guard guard(fLock);
    // Weak because the observer owns this object: a strong reference would form a cycle, and the
    // observer's dealloc, which ends the observation, would never run.
    _observer.ConfigureWeakObject(observer);
    return this;
}

void RV_TInternalCloudProgressObserver::progressStarting(QOProgress* progress) {
    if (!progress) return;
    // Held to the end, so starting and stopping the observation cannot overlap. fLock is released
    // before observing starts, because the initial value calls fractionCompletedChanged at once
    // and that takes fLock.
    std::lock_guard observation(fObservationLock);
    {
        std::lock_guard guard(fLock);
        // A tracked progress that has been destroyed locks to null, so it frees the slot even if
        // its end was never reported.
        if (_progress.LockRef()) return; // one at a time: a second transfer is not followed
        _progress.ConfigureWeakObject(progress);
    }
    const TQOWeakPtr<RV_TInternalCloudProgressObserver> weakSelf(this);
    const TQOWeakPtr<QOProgress> weakProgress(progress);
    _fractionCompletedObserver.StopObserving();
    // New value and initial value: the percentage is set at once.
    _fractionCompletedObserver.StartObservingPriv(
        TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([weakSelf, weakProgress] {
                                              TQORef<RV_TInternalCloudProgressObserver> self =
                                                  weakSelf.LockRef();
                                              TQORef<QOProgress> changed = weakProgress.LockRef();
                                              if (self && changed)
                                                  self->fractionCompletedChanged(changed.get());
                                          }),
                                          {progress}, TString("fractionCompleted"))
            .get(),
        progress, TString("fractionCompleted"), 5);
}

void RV_TInternalCloudProgressObserver::fractionCompletedChanged(QOProgress* progress) {
    TQORef<RV_TNimbraProgressObserver> observer;
    {
        std::lock_guard guard(fLock);
        // Drops a late notification from a progress that has ended or been replaced.
        if (_progress.LockRef().get() != progress) return;
        observer = _observer.LockRef();
    }
    // Keeps the value within 0 to 1, so 1.2 is published as 1.0 and a negative fraction cannot be
    // mistaken for the -1 that means no transfer.
    const double fraction = std::clamp(progress->fractionCompleted(), 0.0, 1.0);
    if (observer) observer->setPercentageComplete(fraction);
}

void RV_TInternalCloudProgressObserver::progressEnded(QOProgress* progress) {
    TQORef<RV_TNimbraProgressObserver> observer;
    {
        std::lock_guard observation(fObservationLock);
        {
            std::lock_guard guard(fLock);
            // The end of a transfer that was not followed is ignored: if B was turned away while A
            // was tracked, B ending leaves A's percentage alone.
            if (!progress || _progress.LockRef().get() != progress) return;
            // Cleared before the observation stops, so a fraction change that comes in between
            // fails the identity check.
            _progress = nullptr;
            observer = _observer.LockRef();
        }
        _fractionCompletedObserver.StopObserving();
    }
    // Both locks are released by now, because the setters notify observers, and one of those may
    // call back into progresses(), which needs fLock.
    if (observer) {
        observer->setPercentageComplete(-1.0);
        observer->setNimbraDriveStatus(QOSTR(""));
    }
}

RV_TNimbraProgressObserver* RV_TInternalCloudProgressObserver::observer() const {
    std::lock_guard guard(fLock);
    return _observer.Lock();
}

void RV_TInternalCloudProgressObserver::aboutToTearDown() {
    {
        // This scope ends before the next call, which takes fObservationLock and then fLock;
        // keeping fLock here would reverse the order used elsewhere.
        std::lock_guard guard(fLock);
        _observer = nullptr;
    }
    StopObservingFraction();
}

void RV_TInternalCloudProgressObserver::StopObservingFraction() {
    // Held across the check and the stop, so progressStarting cannot set up a new observation
    // between them.
    std::lock_guard observation(fObservationLock);
    bool alive = false;
    {
        std::lock_guard guard(fLock);
        alive = static_cast<bool>(_progress.LockRef());
    }
    // A progress that is gone took its observations with it.
    if (alive)
        _fractionCompletedObserver.StopObserving();
    else
        _fractionCompletedObserver.AbandonObservation();
}

QOArray* RV_TInternalCloudProgressObserver::progresses() const {
    TQORef<QOProgress> tracked;
    {
        std::lock_guard guard(fLock);
        tracked = _progress.LockRef();
    }
    // Null, not an empty array, when nothing is tracked; otherwise an array of one. The strong
    // reference keeps the progress alive until the array is made.
    return tracked ? QOArray::arrayWithObject(tracked.get()) : nullptr;
}

// -- The free-space observer

RV_TNimbraDriveSpaceObserver* RV_TNimbraDriveSpaceObserver::singleton() {
    if (RV_TNimbraDriveSpaceObserver* live = gWeakFreeSpaceSingleton().Lock()) return live;
    TQORef<RV_TNimbraDriveSpaceObserver> made = AdoptQORef((new RV_TNimbraDriveSpaceObserver)->_init());
    gWeakFreeSpaceSingleton().ConfigureWeakObject(made.get());
    made->retain();
    made->autorelease();
    return made.get();
}

void RV_TNimbraDriveSpaceObserver::fetchFreeSpaceNow() {
    // Refreshes an existing observer and does not create one, so the call does nothing while
    // nobody uses the free space.
    if (TQORef<RV_TNimbraDriveSpaceObserver> live = gWeakFreeSpaceSingleton().LockRef())
        live->fetchFreeSpace();
}

RV_TNimbraDriveSpaceObserver* RV_TNimbraDriveSpaceObserver::_init() {
    QOObject::init();
    setFreeSpace(-1);
    // The queue must exist before startObserving: fetchFreeSpace returns early without one, and
    // the first value would then wait for the timer.
    _operationQueue = AdoptQORef((new QOOperationQueue)->initWithQualityOfService(kQOQoSClassBackground));
    startObserving();
    return this;
}

void RV_TNimbraDriveSpaceObserver::dealloc() {
    stopObserving();
    QOObject::dealloc();
}

void RV_TNimbraDriveSpaceObserver::setFreeSpace(int64_t value) {
    QOChangeValueForKey(this, QOSTR("freeSpace"),
                        [&] { fFreeSpace.store(value, std::memory_order_release); });
}

void RV_TNimbraDriveSpaceObserver::fetchFreeSpace() {
    QOClass* operationClass = VTFetchQuotaOperationClass();
    // Without the quota operation class no fetch is made and the free space stays at -1.
    if (!operationClass || !_operationQueue) return;
    TQORef<QOObject> made = AdoptQORef(operationClass->createInstance());
    auto* operation = qo_cast<RV_VTFetchQuotaOperation>(made.get());
    if (!operation) return;
    const TQOWeakPtr<RV_TNimbraDriveSpaceObserver> weakSelf(this);
    operation->setFetchQuotaCompletionBlock([weakSelf](QONumber* quota, QOError* error) {
        // A failed fetch replaces an earlier value: after 5000, an error or a missing quota
        // publishes -1.
        const int64_t value = error || !quota ? -1 : quota->longLongValue();
        // The completion may run off the main thread, so the property is set from the main one.
        // The weak reference is locked there, and a result that arrives after the observer is gone
        // is discarded.
        CallOnMainThreadHelper(rstd::unique_function<void()>([weakSelf, value] {
                                   if (TQORef<RV_TNimbraDriveSpaceObserver> self = weakSelf.LockRef())
                                       self->setFreeSpace(value);
                               }),
                               true);
    });
    _operationQueue->addOperation(operation);
}

void RV_TNimbraDriveSpaceObserver::startObserving() {
    fetchFreeSpace();
    // The run loop keeps a scheduled timer and its block alive. A strong reference in the block
    // would keep the observer alive too, and dealloc, which stops the timer, would never come.
    const TQOWeakPtr<RV_TNimbraDriveSpaceObserver> weakSelf(this);
    _pollingTimer = TQORef<QOTimer>(TTimer::ScheduledTimer(600.0, rstd::unique_function<void()>([weakSelf] {
                                                               if (TQORef<RV_TNimbraDriveSpaceObserver> self =
                                                                       weakSelf.LockRef())
                                                                   self->fetchFreeSpace();
                                                           }),
                                                           true, nullptr));
}

void RV_TNimbraDriveSpaceObserver::stopObserving() {
    // Dropping the reference is not enough, since the run loop would go on firing the timer.
    // Fetches already queued are not cancelled; their results find the weak reference empty once
    // the observer is gone.
    if (_pollingTimer) _pollingTimer->invalidate();
    _pollingTimer = TQORef<QOTimer>();
}
