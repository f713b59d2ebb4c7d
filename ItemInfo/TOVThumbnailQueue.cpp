#include "ItemInfo/TOVThumbnailQueue.h"

#include "ItemInfo/TPreviewUtils.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "ItemInfo/TThumbnailExtractorData.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/ISignpostInterval.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr const char* kFetchThumbnailName = "FetchThumbnail";
// How often RunUntilDone looks again.
constexpr auto kRunUntilDonePoll = std::chrono::microseconds(1000000);

std::string Format(const char* format, auto... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return std::string();
    std::string text(size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(size_t(length));
    return text;
}

std::string Text(QOString* string) {
    return string ? string->utf8() : std::string("(null)");
}

std::string UUIDText(OVThumbnailGenerationRequest* request) {
    return request && request->UUID() ? Text(request->UUID()->UUIDString()) : std::string();
}

// The process's "FetchThumbnail" intervals, one per request in flight.
class TFetchThumbnailSignpost final : public ISignpostInterval {
public:
    TFetchThumbnailSignpost()
        : ISignpostInterval(QOLogCreate("com.meridane.Rovan", "TOVThumbnailQueue"), kFetchThumbnailName) {}

    void FetchThumbnailSignpostBegin(const IOVThumbnailData& data, OVThumbnailGenerationRequest* request,
                                     const void* queue) {
        std::lock_guard<std::mutex> lock(fMutex);
        const QOSignpostID id = MakeSignpostID(request);
        BeginPriv(id, [&](QOLogRef log) {
            const std::string text =
                Format("%s - Request: %p, UUID: %s, Queue: %p, Size: %lu, Scale: %f, %s Qual, %sIconified, "
                       "Interpolation Qual: %lu",
                       QuotedNodeNameForLog(data.Node()).c_str(), static_cast<const void*>(request),
                       UUIDText(request).c_str(), queue, static_cast<unsigned long>(data.Size()),
                       data.Scale(), data.LowQuality() ? "Low" : "High", data.IconMode() ? "" : "Not ",
                       static_cast<unsigned long>(data.InterpolationQuality()));
            QOSignpostIntervalBegin(log, id, kFetchThumbnailName, text);
        });
    }

    void FetchThumbnailSignpostEnd(OVThumbnailGenerationRequest* request, OVThumbnailRepresentation* rep,
                                   QOError* error) {
        std::lock_guard<std::mutex> lock(fMutex);
        const QOSignpostID id = MakeSignpostID(request);
        EndPriv(id, [&](QOLogRef log) {
            const char* received = "Nil";
            if (rep) {
                switch (rep->type()) {
                case kOVThumbnailRepresentationKindIcon:
                    received = "Icon";
                    break;
                case kOVThumbnailRepresentationKindLowQualityThumbnail:
                    received = "Low Quality Thumbnail";
                    break;
                case kOVThumbnailRepresentationKindThumbnail:
                    received = "Thumbnail";
                    break;
                default:
                    received = "ERROR";
                }
            }
            std::string text = Format("Done -- Request: %p, UUID: %s, Received: %s, Image: %s",
                                      static_cast<const void*>(request), UUIDText(request).c_str(), received,
                                      rep && rep->GXImage() ? "Yes" : "No");
            if (error)
                text = Format("%s -- Error Domain: %s, Code: %ld, Reason: '%s'", text.c_str(),
                              Text(error->domain()).c_str(), error->code(),
                              Text(error->localizedFailureReason()).c_str());
            QOSignpostIntervalEnd(log, id, kFetchThumbnailName, text);
        });
    }

    void EndDeleted(OVThumbnailGenerationRequest* request) {
        std::lock_guard<std::mutex> lock(fMutex);
        const QOSignpostID id = MakeSignpostID(request);
        EndPriv(id,
                [&](QOLogRef log) { QOSignpostIntervalEnd(log, id, kFetchThumbnailName, "Queue Deleted"); });
    }
};

TFetchThumbnailSignpost& gFetchThumbnailSignpost() {
    static auto* const sSignpost = new TFetchThumbnailSignpost;
    return *sSignpost;
}

[[maybe_unused]] const bool kSignpostMade = (gFetchThumbnailSignpost(), true);

OVThumbnailGenerator* Generator() {
    return OVThumbnailGenerator::sharedGenerator();
}

// Records each matching entry's request once, and cancels them in one batch when it goes.
class TOVThumbnailDataCancelMatchingPredWrapper {
public:
    explicit TOVThumbnailDataCancelMatchingPredWrapper(const TOVThumbnailQueue::TPredicate& predicate)
        : fPredicate(predicate) {}
    ~TOVThumbnailDataCancelMatchingPredWrapper() {
        if (fRecorded.empty()) return;
        std::vector<TQORef<OVThumbnailGenerationRequest>> requests = std::move(fRecorded);
        Generator()->performInBatch([&requests] {
            for (const auto& request : requests)
                Generator()->cancelRequest(request.get());
        });
    }
    TOVThumbnailDataCancelMatchingPredWrapper(const TOVThumbnailDataCancelMatchingPredWrapper&) = delete;
    TOVThumbnailDataCancelMatchingPredWrapper&
    operator=(const TOVThumbnailDataCancelMatchingPredWrapper&) = delete;

    bool operator()(const std::unique_ptr<IOVThumbnailData>& data) {
        if (!fPredicate || !fPredicate(*data)) return false;
        OVThumbnailGenerationRequest* request = data->OVThumbnailRequest();
        if (request && std::none_of(fRecorded.begin(), fRecorded.end(),
                                    [&](const auto& recorded) { return recorded.get() == request; }))
            fRecorded.emplace_back(request);
        return true;
    }

private:
    const TOVThumbnailQueue::TPredicate& fPredicate;
    std::vector<TQORef<OVThumbnailGenerationRequest>> fRecorded;
};

} // namespace

// -- Records

IOVThumbnailData::IOVThumbnailData(const TRENode& node, uint32_t size, double scale,
                                   uint32_t interpolationQuality, bool lowQuality, bool iconMode)
    : fNode(node), fSize(TThumbnailExtractor::NormalizeThumbnailSize(size)), fScale(scale),
      fInterpolationQuality(interpolationQuality), fLowQuality(lowQuality), fIconMode(iconMode) {}

// -- The queue

std::shared_ptr<TOVThumbnailQueue> TOVThumbnailQueue::MakeInstance() {
    return std::shared_ptr<TOVThumbnailQueue>(new TOVThumbnailQueue);
}

TOVThumbnailQueue::~TOVThumbnailQueue() {
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (const auto& data : fInFlight)
            gFetchThumbnailSignpost().EndDeleted(data->OVThumbnailRequest());
    }
    Quit();
}

void TOVThumbnailQueue::SetThumbnailCompletionCallback(const TCompletion& function, QODispatchQueue* queue) {
    std::lock_guard<std::mutex> lock(fLock);
    if (!function) {
        fCompletion = nullptr;
        return;
    }
    std::weak_ptr<TOVThumbnailQueue> weakSelf = weak_from_this();
    TQOWeakPtr<QODispatchQueue> weakQueue(queue);
    const bool hasQueue = queue != nullptr;
    fCompletion = [weakSelf, weakQueue, hasQueue, function](const IOVThumbnailData& data) {
        std::shared_ptr<TOVThumbnailQueue> self = weakSelf.lock();
        if (!self) return;
        if (!hasQueue) {
            function(data);
            return;
        }
        TQORef<QODispatchQueue> target = weakQueue.LockRef();
        if (!target) return;
        target->sync([&] { function(data); });
    };
}

bool TOVThumbnailQueue::IsPendingPriv(const TRENode& node, uint32_t size, double scale,
                                      uint32_t interpolationQuality) const {
    return std::any_of(fInFlight.begin(), fInFlight.end(),
                       [&](const std::unique_ptr<IOVThumbnailData>& data) {
                           return data->Node() == node && data->Size() == size && data->Scale() == scale &&
                                  data->InterpolationQuality() == interpolationQuality;
                       });
}

OVThumbnailGenerationRequest* TOVThumbnailQueue::AddPriv(const IOVThumbnailData& data) {
    if (fQuit || IsPendingPriv(data.Node(), data.Size(), data.Scale(), data.InterpolationQuality()))
        return nullptr;
    TQORef<OVThumbnailGenerationRequest> request = TPreviewUtils::OVThumbnailRequestForNode(
        data.Node(), data.Size(), data.Scale(), data.InterpolationQuality(), data.LowQuality(),
        data.IconMode());
    if (!request) return nullptr;
    gFetchThumbnailSignpost().FetchThumbnailSignpostBegin(data, request.get(), this);
    std::unique_ptr<IOVThumbnailData> clone = data.Clone();
    clone->SetOVThumbnailRequest(request.get());
    fInFlight.push_back(std::move(clone));
    return request.get(); // held by the entry
}

OVThumbnailGenerator::Completion TOVThumbnailQueue::MakeCompletion(OVThumbnailGenerationRequest* request) {
    std::weak_ptr<TOVThumbnailQueue> weak = weak_from_this();
    TQORef<OVThumbnailGenerationRequest> held(request);
    return [weak, held](OVThumbnailRepresentation* rep, QOError* error) {
        gFetchThumbnailSignpost().FetchThumbnailSignpostEnd(held.get(), rep, error);
        if (std::shared_ptr<TOVThumbnailQueue> queue = weak.lock())
            queue->CompletionHandler(held.get(), rep, error);
    };
}

void TOVThumbnailQueue::Enqueue(const IOVThumbnailData& data) {
    std::lock_guard<std::mutex> lock(fLock);
    OVThumbnailGenerationRequest* request = AddPriv(data);
    if (!request) return;
    Generator()->generateBestRepresentationForRequest_completionHandler(request, MakeCompletion(request));
}

void TOVThumbnailQueue::Enqueue(std::vector<std::unique_ptr<IOVThumbnailData>> batch) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fQuit) return;
    std::vector<TQORef<OVThumbnailGenerationRequest>> requests;
    for (const std::unique_ptr<IOVThumbnailData>& data : batch)
        if (data)
            if (OVThumbnailGenerationRequest* request = AddPriv(*data)) requests.emplace_back(request);
    if (requests.empty()) return;
    Generator()->performInBatch([&] {
        for (const auto& request : requests)
            Generator()->generateBestRepresentationForRequest_completionHandler(
                request.get(), MakeCompletion(request.get()));
    });
}

void TOVThumbnailQueue::CompletionHandler(OVThumbnailGenerationRequest* request,
                                          OVThumbnailRepresentation* rep, QOError*) {
    std::unique_ptr<IOVThumbnailData> answered;
    TCompletion completion;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fQuit) return;
        auto found = std::find_if(fInFlight.begin(), fInFlight.end(), [&](const auto& data) {
            OVThumbnailGenerationRequest* sent = data->OVThumbnailRequest();
            return sent == request || (sent && request && sent->isEqual(request));
        });
        if (found == fInFlight.end()) return;
        answered = (*found)->Clone();
        answered->SetOVThumbnailRep(rep);
        fInFlight.erase(found);
        completion = fCompletion;
    }
    if (completion) completion(*answered);
}

bool TOVThumbnailQueue::IsPending(const TRENode& node, uint32_t size, double scale,
                                  uint32_t interpolationQuality) {
    std::lock_guard<std::mutex> lock(fLock);
    return !fQuit && IsPendingPriv(node, size, scale, interpolationQuality);
}

bool TOVThumbnailQueue::IsPendingMatching(const TPredicate& predicate) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fQuit || !predicate) return false;
    return std::any_of(fInFlight.begin(), fInFlight.end(),
                       [&](const auto& data) { return predicate(*data); });
}

void TOVThumbnailQueue::CancelMatching(const TPredicate& predicate) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fQuit) return;
    TOVThumbnailDataCancelMatchingPredWrapper wrapper(predicate);
    std::erase_if(fInFlight, std::ref(wrapper));
}

size_t TOVThumbnailQueue::Size() {
    std::lock_guard<std::mutex> lock(fLock);
    return fInFlight.size();
}

void TOVThumbnailQueue::RunUntilDone() {
    while (Size() != 0)
        std::this_thread::sleep_for(kRunUntilDonePoll);
}

void TOVThumbnailQueue::Quit() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fQuit) return;
    fQuit = true;
    ClearPriv();
}

void TOVThumbnailQueue::ClearPriv() {
    if (fInFlight.empty()) return;
    auto holder = std::make_shared<std::vector<std::unique_ptr<IOVThumbnailData>>>(std::move(fInFlight));
    fInFlight.clear();
    Generator()->performInBatch([holder] {
        for (const auto& data : *holder)
            Generator()->cancelRequest(data->OVThumbnailRequest());
    });
}
