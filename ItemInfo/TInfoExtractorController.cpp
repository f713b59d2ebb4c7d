/*
 * Works out the facts behind items' info lines (pixel size, duration, volume space, item count,
 * archive size) in the background and keeps them in the item-information cache. GetOrCreateInfo
 * answers from the cache and queues a request when the record is missing or stale. The worker's
 * main loop sorts requests into one queue per file type; each of these extracts, caches and
 * batches records, and a posted batch tells the delegate which nodes to invalidate, so that it can
 * ask again. The main queue's mutex guards the worker's flags, class queues and pending results,
 * and is taken before a class queue's own mutex.
 */
#include "ItemInfo/TInfoExtractorController.h"

#include "ItemInfo/TInfoExtractorCache.h"
#include "Nodes/TRENodeIdentifier.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/TRunSoon.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

QO_DEFINE_PROTOCOL(TInfoExtractorDelegate, {"invalidateInfoTextForKeyNodes:"})

namespace {

// How long the main loop waits for requests before it ends.
constexpr int64_t kIdleWaitMicroseconds = 250000;
// Permission bit of listing a folder's items.
constexpr uint32_t kListPermission = 2048;
// A volume whose capacity and free space can be read.
constexpr VolumeAttributes kVolumeSpaceAttribute = 0x80000;

// A number readable as a double (not a boolean); NaN otherwise.
double NumberValue(QOObject* value) {
    // NaN fails the `>= 0` tests of both callers, so a value of the wrong type is refused there
    // without a separate error result.
    auto* number = qo_cast<QONumber>(value);
    return number && !number->isBoolean() ? number->doubleValue() : NAN;
}

} // namespace

// -- The worker

std::shared_ptr<TInfoExtractorThread> TInfoExtractorThread::MakeInstance(const TResultFunction& function) {
    // The worker must be owned by a shared_ptr before its first Enqueue: weak_from_this would
    // otherwise give an empty pointer and the queued blocks would do nothing.
    return std::shared_ptr<TInfoExtractorThread>(new TInfoExtractorThread(function));
}

TInfoExtractorThread::TInfoExtractorThread(const TResultFunction& function)
    : fWorkerQueue(QODispatchQueue::Create("TInfoExtractorThread",
                                           QODispatchQueueAttr::Concurrent(kQOQoSClassUserInitiated, -1))),
      fResultFunction(function) {}

// This can run on one of the worker's own queues: a block holds the worker strongly while its loop
// runs and may drop the last reference.
TInfoExtractorThread::~TInfoExtractorThread() {
    Quit();
}

// A test that holds this mutex stops the main loop before its next pass. The loop takes it while
// holding no other lock, so Enqueue and Cancel still work meanwhile. The mutex is never destroyed,
// so a block still running at process exit can use it.
std::mutex& TInfoExtractorThread::MainPassGateForTesting() {
    static auto* const sGate = new std::mutex;
    return *sGate;
}

// The same kind of gate for the class queues: while a test holds it, no class queue takes its next
// request, so filed requests stay countable.
std::mutex& TInfoExtractorThread::ClassStepGateForTesting() {
    static auto* const sGate = new std::mutex;
    return *sGate;
}

TString TInfoExtractorThread::DispatchQueueName(ValidFileTypes type) {
    static const char* const kSuffixes[] = {"kImage",  "kAudio",   "kVideo",  "kVolume",
                                            "kFolder", "kArchive", "kUnknown"};
    // The table is indexed by the enum value, so its order has to follow ValidFileTypes; a value
    // outside the range gives "ERROR" instead of a read past the table.
    const char* suffix = type >= kImage && type <= kUnknown ? kSuffixes[type] : "ERROR";
    return TString((std::string("ExtractInfoAsync: ") + suffix).c_str());
}

// A request still waiting in a class queue answers for a new one of the same node. One already
// taken out for extraction no longer counts, so the node can then be queued again.
void TInfoExtractorThread::Enqueue(const TRENode& node, const TRENode& container) {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    if (fQuit) return;
    for (auto& [type, queues] : fClassQueues) {
        std::lock_guard<std::mutex> classLock(queues.fPayloads->Mutex());
        if (queues.fPayloads->AnyOf([&](const TInfoQueuePayload& waiting) { return waiting.fNode == node; }))
            return;
    }
    TInfoQueuePayload payload{node, container, TInfoExtractorData()};
    fMainQueue.Enqueue(std::move(payload));
    // The flag is cleared under the mutex before the block is queued, so ten requests made before
    // the loop goes idle again start one loop, not ten.
    if (fIdle) {
        fIdle = false;
        std::weak_ptr<TInfoExtractorThread> weak = weak_from_this();
        fWorkerQueue.get()->async([weak] {
            if (auto worker = weak.lock()) worker->Main();
        });
    }
}

// Each pass takes the waiting requests under the mutex, prepares and classifies them without it,
// then files each under its type. The loop ends on Quit or after a quarter of a second without
// requests.
void TInfoExtractorThread::Main() {
    for (;;) {
        { std::lock_guard<std::mutex> gate(MainPassGateForTesting()); }
        std::vector<TInfoQueuePayload> taken;
        {
            std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
            if (fQuit) return;
            if (fMainQueue.Empty()) {
                // The burst lasts while its class queues work: results stay held about 1 ms per
                // request of it (the loop finds the main queue empty right after each take).
                if (fClassQueues.empty()) fDeepestDequeue = 0;
                const bool timedOut = fMainQueue.WaitForChange(kIdleWaitMicroseconds);
                // A request that came in as the wait timed out keeps the loop going: the next
                // Enqueue would not start one while the flag was still clear.
                fIdle = timedOut && fMainQueue.Empty();
                // The wait lets other threads take the mutex, so Quit may have run during it.
                if (fQuit) return;
            }
            if (!fIdle && !fMainQueue.Empty()) {
                // Zero marks the start of a burst, whose first batch is timed from here. The size
                // is read before Dequeue empties the queue, and the largest take counts: takes of
                // 40 and then 10 leave 40.
                if (fDeepestDequeue == 0) fBatchTimer.Start();
                fDeepestDequeue = std::max<uint64_t>(fDeepestDequeue, fMainQueue.Size());
                fMainQueue.Dequeue(taken);
                if (fQuit) return;
            }
            // fIdle was set under this same lock, so an Enqueue that gets the mutex next sees it
            // and starts a new loop; no request is left without one.
            if (fIdle) return;
        }
        // A wake-up without requests, such as the signal of a class queue that has ended, only
        // goes round again, which lets the next pass reset fDeepestDequeue.
        if (taken.empty()) continue;

        // Types whose class queue is made in this pass. Their blocks start only after everything
        // taken is filed; a type already in fClassQueues has its block started and needs no second
        // one.
        std::vector<ValidFileTypes> started;
        for (TInfoQueuePayload& payload : taken) {
            // This swaps the payload's node for its info node, so the classification and the
            // extraction look at the item whose information is shown.
            if (!PreProcessNodeAndData(payload.fNode, payload.fData)) continue;
            const ValidFileTypes type = Classify(payload.fNode);
            std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
            if (fQuit) return;
            auto found = fClassQueues.find(type);
            if (found == fClassQueues.end()) {
                const TString label = DispatchQueueName(type);
                TExtractInfoAsyncQueues made{
                    TAutoRef<QODispatchQueue*>(QODispatchQueue::Create(
                        static_cast<KFStringRef>(label)->utf8().c_str(), QODispatchQueueAttr())),
                    std::make_shared<TThreadSafeQueue<TInfoQueuePayload>>(kFILOQueueStyle)};
                found = fClassQueues.emplace(type, std::move(made)).first;
                started.push_back(type);
            }
            // Main mutex first, class mutex second, as in Enqueue, Cancel and RunClassQueue; the
            // opposite order in one place could deadlock.
            std::lock_guard<std::mutex> classLock(found->second.fPayloads->Mutex());
            found->second.fPayloads->Enqueue(std::move(payload));
        }
        std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
        if (fQuit) return;
        for (ValidFileTypes type : started)
            if (auto found = fClassQueues.find(type); found != fClassQueues.end())
                ExtractInfoAsync(found->second.fQueue.get(), type);
    }
}

// The block carries the type, not the map entry, because Quit may have cleared the map before it
// runs; RunClassQueue looks the entry up anew on each step.
void TInfoExtractorThread::ExtractInfoAsync(QODispatchQueue* queue, ValidFileTypes type) {
    std::weak_ptr<TInfoExtractorThread> weak = weak_from_this();
    queue->async([weak, type] {
        if (auto worker = weak.lock()) worker->RunClassQueue(type);
    });
}

// Empties one type's queue, one request a step. The extraction runs without the mutex, so a slow
// item holds up neither Enqueue nor the other types.
void TInfoExtractorThread::RunClassQueue(ValidFileTypes type) {
    for (;;) {
        { std::lock_guard<std::mutex> gate(ClassStepGateForTesting()); }
        TInfoQueuePayload payload;
        {
            std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
            if (fQuit) return;
            auto found = fClassQueues.find(type);
            if (found == fClassQueues.end()) return;
            bool taken;
            {
                std::lock_guard<std::mutex> classLock(found->second.fPayloads->Mutex());
                taken = found->second.fPayloads->Dequeue(payload);
            }
            // Finding the queue empty and erasing its entry happen under one hold of the main
            // mutex. Main therefore either files a request before this check, and it is taken, or
            // finds no entry and makes a new queue with a new block.
            if (!taken) {
                // Forced, because this block takes no further step that could send what is still
                // held back. The pending results are shared, so those of other types go out too.
                SendDataToClient(true);
                fClassQueues.erase(found);
                // Wakes the main loop, which can end the burst once no class queue is left.
                fMainQueue.Signal();
                return;
            }
        }
        // A failed extraction leaves nothing in the cache and reports nothing.
        if (!Extract(type, payload.fNode, payload.fData)) continue;
        payload.fData.BuildInfoString();
        if (payload.fData.BuildStatus() != TInfoExtractorData::kBuilt) continue;

        std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
        if (fQuit) return;
        // Stored under the record's own node, the key node of the node asked for, which is where
        // the controller looks it up; the node whose information is shown may have another key
        // (a proxy), and every redraw would then ask again.
        if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache())
            cache->Add(payload.fData.Node(), payload.fContainer, payload.fData);
        // A record without strings is still cached, but it causes no invalidation.
        if (!payload.fData.InfoStrings().empty()) fPendingResults.push_back(payload.fData);
        SendDataToClient(false);
    }
}

// The caller holds the main mutex. Results gather until the burst's time has passed, so many quick
// extractions lead to few invalidations.
void TInfoExtractorThread::SendDataToClient(bool force) {
    if (fQuit || fPendingResults.empty()) return;
    // With a deepest take of 40, a batch is held at 39,999 µs and sent from 40,000 µs on.
    if (!force && fDeepestDequeue > fBatchTimer.ElapsedTime() / 1000) return;
    std::vector<TInfoExtractorData> results = std::move(fPendingResults);
    fPendingResults.clear();
    // Posted, not called: the receiver may enqueue again, which would deadlock on the mutex held
    // here. The function is copied because Quit clears the member; a batch already posted is still
    // delivered.
    TRunSoon::PostDetails(
        [function = fResultFunction, results = std::move(results)] {
            if (function) function(results);
        },
        0, false);
    // The next batch has to wait its full time again.
    fBatchTimer.Start();
}

// The record keeps the node asked for, while `node` becomes the one to read, so SetNode has to
// come before the replacement. Search hits are read as they are. False means the request is
// dropped.
bool TInfoExtractorThread::PreProcessNodeAndData(TRENode& node, TInfoExtractorData& record) {
    record.Clear();
    record.SetNode(node);
    if (!node.NodeIsAll(kNodeIsSearchHit)) node = node.GetInfoNode();
    if (!node.IsFullyFormed()) {
        record.Clear();
        return false;
    }
    return true;
}

// The first match wins. Volume is tested before folder, so a node that answers yes to both gets
// its space, not an item count.
TInfoExtractorThread::ValidFileTypes TInfoExtractorThread::Classify(const TRENode& node) {
    const TRENodeIdentifier identifier(node);
    if (identifier.IsImage()) return kImage;
    if (identifier.IsAudio()) return kAudio;
    if (identifier.IsMovie()) return kVideo;
    if (identifier.IsVolume()) return kVolume;
    if (identifier.IsFolder()) return kFolder;
    if (identifier.IsArchive()) return kArchive;
    return kUnknown;
}

bool TInfoExtractorThread::Extract(ValidFileTypes type, const TRENode& node, TInfoExtractorData& record) {
    switch (type) {
    case kImage:
        return ExtractImageInfo(node, record);
    case kAudio:
        return ExtractAudioInfo(node, record);
    case kVideo:
        return ExtractVideoInfo(node, record);
    case kVolume:
        return ExtractVolumeInfo(node, record);
    case kFolder:
        return ExtractFolderInfo(node, record);
    case kArchive:
        return ExtractArchiveInfo(node, record);
    default:
        return ExtractUnknownInfo(node, record);
    }
}

// Reaches waiting requests and unsent results. A request already taken out of its queue is in
// neither place and runs on.
void TInfoExtractorThread::Cancel(const TRENodeVector& nodes) {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    if (fQuit) return;
    const std::unordered_set<TRENode> cancelled(nodes.begin(), nodes.end());
    auto isCancelled = [&](const TInfoQueuePayload& payload) {
        if (cancelled.count(payload.fNode)) return true;
        // In a class queue fNode is already the info node, so the node first asked for has to be
        // compared through the record as well.
        const TRENode& key = payload.fData.Node();
        return key && key != payload.fNode && cancelled.count(key);
    };
    fMainQueue.EraseIf(isCancelled);
    for (auto& [type, queues] : fClassQueues) {
        std::lock_guard<std::mutex> classLock(queues.fPayloads->Mutex());
        queues.fPayloads->EraseIf(isCancelled);
    }
    std::erase_if(fPendingResults,
                  [&](const TInfoExtractorData& record) { return cancelled.count(record.Node()) != 0; });
}

void TInfoExtractorThread::Quit() {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    QuitWhileLocked();
}

// The caller holds the main mutex. Quitting is final, as nothing clears fQuit; running loops end
// at their next check of it, and TInfoExtractor makes a new worker when one is needed.
void TInfoExtractorThread::QuitWhileLocked() {
    if (fQuit) return;
    fQuit = true;
    fClassQueues.clear();
    fResultFunction = nullptr;
    fMainQueue.Clear();
    // Wakes the main loop from its idle wait, so it ends now and not up to 250 ms later.
    fMainQueue.Signal();
}

size_t TInfoExtractorThread::MainQueueCountForTesting() {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    return fMainQueue.Size();
}

size_t TInfoExtractorThread::ClassQueueCountForTesting() {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    size_t count = 0;
    for (auto& [type, queues] : fClassQueues) {
        std::lock_guard<std::mutex> classLock(queues.fPayloads->Mutex());
        count += queues.fPayloads->Size();
    }
    return count;
}

bool TInfoExtractorThread::IsIdleForTesting() {
    std::lock_guard<std::mutex> lock(fMainQueue.Mutex());
    return fIdle;
}

// -- The extractions

bool TInfoExtractorThread::ExtractWidthHeightInfo(KFTypeRef item, TInfoExtractorData& record) {
    if (!item) return false;
    // Frees this item's autoreleased objects here, since one queued block can serve many items
    // before it ends.
    QOAutoreleasePool pool;
    const TQORef<QOMutableArray> names = AdoptQORef(QOMutableArray::newMutableArray());
    names->addObject(kMDItemPixelWidth);
    names->addObject(kMDItemPixelHeight);
    const TQORef<QODictionary> values = AdoptQORef(
        const_cast<QODictionary*>(MDItemCopyAttributes(static_cast<MDItemRef>(item), names.get())));
    auto read = [&](KFStringRef name) -> int64_t {
        const double value = values ? NumberValue(values->objectForKey(name)) : NAN;
        // -1 stands for missing, not a number, negative or too large for 32 bits: 1920.0 gives
        // 1920, while 3e9 gives -1. Zero is accepted.
        return std::isfinite(value) && value >= 0 && value <= double(INT32_MAX) ? int64_t(value) : -1;
    };
    const int64_t width = read(kMDItemPixelWidth);
    const int64_t height = read(kMDItemPixelHeight);
    // Both sides are checked before either is stored, so the record never gets a width without a
    // height.
    if (width < 0 || height < 0) return false;
    record.SetSInt32ForKey(TInfoExtractorData::kPixelWidth, int32_t(width));
    record.SetSInt32ForKey(TInfoExtractorData::kPixelHeight, int32_t(height));
    return true;
}

bool TInfoExtractorThread::ExtractDurationInfo(KFTypeRef item, TInfoExtractorData& record) {
    if (!item) return false;
    const TQORef<QOObject> value = AdoptQORef(
        const_cast<QOObject*>(MDItemCopyAttribute(static_cast<MDItemRef>(item), kMDItemDurationSeconds)));
    // The test below is written as `!(seconds >= 0)` so that NaN is refused too; `seconds < 0`
    // would let it through.
    const double seconds = NumberValue(value.get());
    // A length from a file may be anything: only what a 32-bit count of seconds holds is kept.
    if (!(seconds >= 0) || seconds > double(INT32_MAX)) return false;
    // Rounds to the nearest second, halves up: 61.5 is stored as 62 and 0.4 as 0. The limit is a
    // whole number, so rounding cannot pass it.
    record.SetSInt32ForKey(TInfoExtractorData::kDuration, int32_t(std::round(seconds)));
    return true;
}

bool TInfoExtractorThread::ExtractImageInfo(const TRENode& node, TInfoExtractorData& record) {
    record.SetFileType(TInfoExtractorData::kFileTypeImage);
    return ExtractWidthHeightInfo(node.CopyMDItemRef().get(), record);
}

bool TInfoExtractorThread::ExtractAudioInfo(const TRENode& node, TInfoExtractorData& record) {
    record.SetFileType(TInfoExtractorData::kFileTypeAudio);
    return ExtractDurationInfo(node.CopyMDItemRef().get(), record);
}

bool TInfoExtractorThread::ExtractVideoInfo(const TRENode& node, TInfoExtractorData& record) {
    record.SetFileType(TInfoExtractorData::kFileTypeMovie);
    const TRef<KFTypeRef> item = node.CopyMDItemRef();
    // A movie without a usable duration gets no record, even if its pixel size is known.
    if (!ExtractDurationInfo(item.get(), record)) return false;
    return ExtractWidthHeightInfo(item.get(), record);
}

bool TInfoExtractorThread::ExtractVolumeInfo(const TRENode& node, TInfoExtractorData& record) {
    record.SetFileType(TInfoExtractorData::kFileTypeFolderOrVolume);
    record.SetFileSubtype(TInfoExtractorData::kSubtypeVolume);
    if (!node.VolumeIsAll(kVolumeSpaceAttribute)) return false;
    const TRENode::VolumeSpace capacity = node.GetCapacity(true);
    if (capacity.status != 0) return false;
    record.SetSInt64ForKey(TInfoExtractorData::kVolumeCapacity, capacity.bytes);
    // On a read-only volume the capacity alone makes a complete record and the free space stays
    // unset. The system volume of a group is the exception and goes on to the free-space read.
    if (node.IsOnReadOnlyVolume() && !node.IsSystemVolumeOfGroup()) return true;
    const TRENode::VolumeSpace free = node.GetFreeSpace(true);
    if (free.status != 0) return false;
    record.SetSInt64ForKey(TInfoExtractorData::kVolumeFreeSpace, free.bytes);
    return true;
}

bool TInfoExtractorThread::ExtractFolderInfo(const TRENode& node, TInfoExtractorData& record) {
    if (!node.IsContainer() || node.GetPermissions(kListPermission) != kListPermission) return false;
    const int64_t count = node.ChildrenCount(1);
    // These two values mean no count and end the extraction; 0, an empty folder, is a valid
    // result.
    if (count == -1 || count == -2) return false;
    record.SetFileType(TInfoExtractorData::kFileTypeFolderOrVolume);
    record.SetFileSubtype(TInfoExtractorData::kSubtypeFolder);
    record.SetSInt32ForKey(TInfoExtractorData::kItemCount, int32_t(count));
    return true;
}

bool TInfoExtractorThread::ExtractArchiveInfo(const TRENode& node, TInfoExtractorData& record) {
    const int64_t size = node.GetLogicalSizeAsync();
    // Without a size nothing is cached, so the next GetOrCreateInfo that may queue asks again.
    if (size < 0) return false;
    record.SetFileType(TInfoExtractorData::kFileTypeArchive);
    record.SetSInt64ForKey(TInfoExtractorData::kSize, size);
    return true;
}

bool TInfoExtractorThread::ExtractUnknownInfo(const TRENode&, TInfoExtractorData& record) {
    record.SetFileType(TInfoExtractorData::kFileTypeOther);
    record.SetFileSubtype(TInfoExtractorData::kSubtypeOther);
    return true;
}

// -- The extractor

TInfoExtractor::~TInfoExtractor() {
    Quit();
}

// A worker copies the function when it is made, so a change reaches only the next worker.
// MakeInstance sets it before the first request can come.
void TInfoExtractor::SetCallback(const TResultFunction& function) {
    std::lock_guard<std::mutex> lock(fMutex);
    fResultFunction = function;
}

void TInfoExtractor::Enqueue(const TRENode& node, const TRENode& container) {
    std::lock_guard<std::mutex> lock(fMutex);
    // Made on the first request, and again on the first one after Quit.
    if (!fWorker) fWorker = TInfoExtractorThread::MakeInstance(fResultFunction);
    fWorker->Enqueue(node, container);
}

void TInfoExtractor::Cancel(const TRENodeVector& nodes) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fWorker) fWorker->Cancel(nodes);
}

void TInfoExtractor::Quit() {
    std::shared_ptr<TInfoExtractorThread> released; // destroyed after the lock
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fWorker) return;
    // Dropping the pointer would not be enough: a running loop holds the worker strongly and has
    // to be told to stop.
    fWorker->Quit();
    released = std::move(fWorker);
}

std::shared_ptr<TInfoExtractorThread> TInfoExtractor::WorkerForTesting() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fWorker;
}

// -- The controller

std::shared_ptr<TInfoExtractorController>
TInfoExtractorController::MakeInstance(TInfoExtractorDelegate* delegate) {
    std::shared_ptr<TInfoExtractorController> controller(new TInfoExtractorController(delegate));
    std::weak_ptr<TInfoExtractorController> weak = controller;
    // Held weakly: the controller owns the worker that keeps this function, so a strong pointer
    // would be a cycle and the controller would never be destroyed.
    controller->SetCallback([weak](const std::vector<TInfoExtractorData>& records) {
        if (auto living = weak.lock()) living->UpdateInfoCallback(records);
    });
    if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache())
        cache->HandleClientRegistration(
            controller.get(),
            [weak](const TRENodeVector& nodes) {
                // A change reported by the cache goes the same way to the delegate as newly
                // extracted records.
                if (auto living = weak.lock()) living->InvalidateInfo(nodes);
            },
            true);
    return controller;
}

// The delegate is let go first, so nothing that happens during the teardown reaches it. The cache
// knows this client by its address, so the entry has to go before the address is reused.
TInfoExtractorController::~TInfoExtractorController() {
    fDelegate = TQOWeakPtr<TInfoExtractorDelegate>();
    Quit();
    if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache())
        cache->UnregisterClient(this);
}

// The result says whether a record was found, not whether it is fresh. Missing gives false and a
// request; stale gives true, the old record to show meanwhile, and a request; fresh gives true
// alone. With noQueue it only looks. A node without a key node gives false and is never queued.
bool TInfoExtractorController::GetOrCreateInfo(const TRENode& node, const TRENode& container,
                                               TInfoExtractorData& record, bool noQueue) {
    record.Clear();
    if (!node || !node.GetNodeKeyNode()) return false;
    bool found = false;
    if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache()) {
        TInfoExtractorData retrieved;
        found = cache->Retrieve(node.GetNodeKeyNode(), container, retrieved);
        if (found) record = retrieved;
    }
    if (!(found && !record.IsStale()) && !noQueue) Enqueue(node, container);
    return found;
}

void TInfoExtractorController::RegisterContainerWithInfoCache(const TRENode& container) {
    if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache())
        cache->HandleContainerRegistration(this, container, true);
}

void TInfoExtractorController::UnregisterContainerWithInfoCache(const TRENode& container) {
    if (std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache())
        cache->HandleContainerRegistration(this, container, false);
    // Drops all of this controller's waiting requests and unsent results, not just those of the
    // container; a later request starts a new worker.
    Quit();
}

// The worker caches records before it sends them, so a delegate that asks again on this call can
// find them there.
void TInfoExtractorController::UpdateInfoCallback(const std::vector<TInfoExtractorData>& records) {
    TRENodeVector nodes;
    for (const TInfoExtractorData& record : records)
        if (record.Verify()) nodes.push_back(record.Node());
    if (!nodes.empty()) InvalidateInfo(nodes);
}

void TInfoExtractorController::InvalidateInfo(const TRENodeVector& nodes) {
    // The delegate is held weakly; once it is gone the invalidation is dropped.
    if (TInfoExtractorDelegate* delegate = fDelegate.Lock()) delegate->invalidateInfoTextForKeyNodes(nodes);
}
