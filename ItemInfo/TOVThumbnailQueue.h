// TOVThumbnailQueue: where thumbnail requests leave for the preview service's generator, which
// renders them on its own threads. The queue turns request records into generator requests, sends
// them one by one or in one batch, keeps the requests in flight (never the same node, size, scale
// and quality twice), matches every answer to its request and hands it to one completion
// function, directly or synchronously on a dispatch queue of the caller's. It cancels requests by
// predicate, and records each request's life as a "FetchThumbnail" signpost interval.
//
// Locks: one mutex guards everything. Requests are handed to the generator under it (the
// generator never answers inside the call), and the completion function is always called
// without it, so callers may hold their own lock while calling in.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QODispatchQueue;

// One request record.
class IOVThumbnailData {
public:
    IOVThumbnailData(const TRENode& node, uint32_t size, double scale, uint32_t interpolationQuality,
                     bool lowQuality, bool iconMode);
    virtual ~IOVThumbnailData() = default;
    // A copy of the same kind, every field copied (request and representation shared).
    virtual std::unique_ptr<IOVThumbnailData> Clone() const = 0;

    const TRENode& Node() const { return fNode; }
    uint32_t Size() const { return fSize; }
    double Scale() const { return fScale; }
    uint32_t InterpolationQuality() const { return fInterpolationQuality; }
    bool LowQuality() const { return fLowQuality; }
    bool IconMode() const { return fIconMode; }
    OVThumbnailGenerationRequest* OVThumbnailRequest() const { return fRequest.get(); }
    OVThumbnailRepresentation* OVThumbnailRep() const { return fRepresentation.get(); }
    void SetOVThumbnailRequest(OVThumbnailGenerationRequest* request) {
        fRequest = TQORef<OVThumbnailGenerationRequest>(request);
    }
    void SetOVThumbnailRep(OVThumbnailRepresentation* rep) {
        fRepresentation = TQORef<OVThumbnailRepresentation>(rep);
    }

protected:
    IOVThumbnailData(const IOVThumbnailData&) = default;

private:
    TRENode fNode;
    uint32_t fSize;
    double fScale;
    uint32_t fInterpolationQuality;
    bool fLowQuality;
    bool fIconMode;
    TQORef<OVThumbnailGenerationRequest> fRequest;
    TQORef<OVThumbnailRepresentation> fRepresentation;
};

// A request record with a value of the caller's, which the queue never reads.
template <class T> class TOVThumbnailData final : public IOVThumbnailData {
public:
    TOVThumbnailData(const TRENode& node, uint32_t size, double scale, uint32_t interpolationQuality,
                     bool lowQuality, bool iconMode, T userValue)
        : IOVThumbnailData(node, size, scale, interpolationQuality, lowQuality, iconMode),
          fUserValue(std::move(userValue)) {}
    std::unique_ptr<IOVThumbnailData> Clone() const override {
        return std::unique_ptr<IOVThumbnailData>(new TOVThumbnailData(*this));
    }
    const T& UserValue() const { return fUserValue; }

private:
    TOVThumbnailData(const TOVThumbnailData&) = default;
    T fUserValue;
};

class TOVThumbnailQueue : public std::enable_shared_from_this<TOVThumbnailQueue> {
public:
    using TCompletion = std::function<void(const IOVThumbnailData&)>;
    using TPredicate = std::function<bool(const IOVThumbnailData&)>;

    static std::shared_ptr<TOVThumbnailQueue> MakeInstance();
    ~TOVThumbnailQueue();
    TOVThumbnailQueue(const TOVThumbnailQueue&) = delete;
    TOVThumbnailQueue& operator=(const TOVThumbnailQueue&) = delete;

    // The function every answer goes to: directly on the answering thread without a dispatch
    // queue, else synchronously on it (an answer is dropped once the dispatch queue is gone). An
    // empty function drops answers.
    void SetThumbnailCompletionCallback(const TCompletion& function, QODispatchQueue* queue);

    void Enqueue(const IOVThumbnailData& data);
    // One batch to the generator.
    void Enqueue(std::vector<std::unique_ptr<IOVThumbnailData>> batch);

    bool IsPending(const TRENode& node, uint32_t size, double scale, uint32_t interpolationQuality);
    bool IsPendingMatching(const TPredicate& predicate);
    // Drops every request in flight the predicate holds for and cancels them in one batch.
    void CancelMatching(const TPredicate& predicate);
    size_t Size();
    // Waits, checking every second, until nothing is in flight.
    void RunUntilDone();
    // For good: everything in flight is cancelled, later answers are dropped.
    void Quit();

private:
    TOVThumbnailQueue() = default;

    // The caller holds the lock. Answers the request sent, or null.
    OVThumbnailGenerationRequest* AddPriv(const IOVThumbnailData& data);
    bool IsPendingPriv(const TRENode& node, uint32_t size, double scale, uint32_t interpolationQuality) const;
    OVThumbnailGenerator::Completion MakeCompletion(OVThumbnailGenerationRequest* request);
    void CompletionHandler(OVThumbnailGenerationRequest* request, OVThumbnailRepresentation* rep,
                           QOError* error);
    void ClearPriv();

    std::vector<std::unique_ptr<IOVThumbnailData>> fInFlight;
    bool fQuit = false;
    std::mutex fLock;
    TCompletion fCompletion;
};
