// The bulk fills of sort records.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"

#include "Platform/RunLoop/QODispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace ns;

namespace {

// Records per thread: below this a thread costs more than it saves. A worker starts within tens
// of microseconds and a record costs a few (one statx), so a folder of a thousand items is
// already worth eight threads.
constexpr uint32_t kRecordsPerThread = 64;
constexpr unsigned kMostThreads = 8;
// The threads take the records in slices much smaller than a thread's share, so that a worker that
// starts late (or is preempted) leaves its part to the others instead of being waited for: slices
// of 32 records and up, about eight per thread, at most 1,024 records each.
constexpr uint32_t kFewestPerSlice = 32;
constexpr uint32_t kMostPerSlice = 1024;
constexpr uint32_t kSlicesPerThread = 8;

// The slices of one bulk fill, shared with the pool's workers that help with it. A worker takes
// the next slice not yet taken; one that arrives after the last was taken does nothing and never
// touches the fill, which lives on the caller's stack.
struct FillSlices {
    uint32_t count = 0;
    uint32_t per = 0;
    unsigned slices = 0;
    std::atomic<unsigned> next{0};
    std::mutex lock;
    std::condition_variable allDone;
    unsigned done = 0;

    // Runs slices until none is left to take, with one stat reader for all of them.
    template <typename Fill> void runSlices(const Fill& fill) {
        std::optional<StatReader> reader;
        unsigned i = next.fetch_add(1, std::memory_order_relaxed);
        while (i < slices) {
            if (!reader) reader.emplace();
            const uint32_t begin = std::min(count, i * per);
            {
                QOAutoreleasePool pool;
                fill(*reader, begin, std::min(count, begin + per));
            }
            const unsigned following = next.fetch_add(1, std::memory_order_relaxed);
            // The reader lets go of the folder it holds before this thread's last slice counts as
            // done: once every slice does, the caller returns and may let go of the nodes.
            if (following >= slices) reader.reset();
            {
                std::lock_guard<std::mutex> hold(lock);
                if (++done == slices) allDone.notify_all();
            }
            i = following;
        }
    }
};

// Runs fill(reader, begin, end) over [0, count) in slices, on the calling thread and workers of the
// dispatch pool, and returns when every slice is done. The caller takes slices too, so the fill
// finishes even when no worker is free; it waits only for slices a worker has already begun.
template <typename Fill> void FillInParallel(uint32_t count, const Fill& fill) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads =
        std::max(1u, std::min({cores, kMostThreads, static_cast<unsigned>(count / kRecordsPerThread)}));
    if (threads == 1) {
        QOAutoreleasePool pool;
        StatReader reader;
        fill(reader, 0, count);
        return;
    }
    auto shared = std::make_shared<FillSlices>();
    shared->count = count;
    shared->per = std::clamp(count / (threads * kSlicesPerThread), kFewestPerSlice, kMostPerSlice);
    shared->slices = (count + shared->per - 1) / shared->per;
    // The workers see the fill through a function object kept alive by the caller until every
    // slice is done; a late worker finds no slice and never calls it.
    auto run = std::make_shared<std::function<void(StatReader&, uint32_t, uint32_t)>>(
        [&fill](StatReader& reader, uint32_t begin, uint32_t end) { fill(reader, begin, end); });
    QODispatchQueue* queue = QODispatchQueue::globalQueue(kQOQoSClassUserInitiated);
    for (unsigned i = 1; i < threads; ++i) {
        queue->asyncForJoin([shared, run] { shared->runSlices(*run); });
    }
    shared->runSlices(fill);
    std::unique_lock<std::mutex> hold(shared->lock);
    shared->allDone.wait(hold, [&] { return shared->done == shared->slices; });
}

// The string of a value (+1), or null.
KFStringRef TakeString(OSStatus status, const Value& v) {
    if (status != kNodeNoErr || v.kind != Value::kString || !v.object) return nullptr;
    return static_cast<KFStringRef>(v.object.get()->retain());
}

// The two names (+1 each); false when the node has no display name.
bool CopyNames(NodeRef node, KFStringRef& rawName, KFStringRef& displayName) {
    displayName = CopyDisplayName(node);
    if (!displayName) return false;
    rawName = CopyName(node);
    return true;
}

// The node's stat data, read once for all of a record's values (a file node), else false with
// `isFile` false for a node that is read without them. False with `isFile` true: the reads fail.
bool ReadStat(StatReader& reader, NodeRef node, bool& isFile, StatData& data) {
    isFile = IsFileNode(node);
    return isFile && reader.Get(node, data) == kNodeNoErr;
}

// A property of the record's node (from `data` for a file node).
OSStatus ReadValue(NodeRef node, bool isFile, const StatData& data, OSType code, Value& v) {
    return isFile ? ReadPropertyWithStat(node, code, data, v) : ReadProperty(node, code, nullptr, 0, v);
}

// The string property's string and the number property's integer or date of a named record.
void ReadValues(NodePropertySortRecord& r, bool isFile, const StatData& data, OSType stringProperty,
                OSType numberProperty) {
    Value v;
    if (stringProperty) r.stringValue = TakeString(ReadValue(r.node, isFile, data, stringProperty, v), v);
    if (numberProperty && ReadValue(r.node, isFile, data, numberProperty, v) == kNodeNoErr) {
        if (v.kind == Value::kDate)
            r.dateValue = v.date;
        else if (v.kind == Value::kInt || v.kind == Value::kBool)
            r.numberValue = v.i;
    }
}

void FillPropertyRecord(StatReader& reader, NodePropertySortRecord& r, OSType stringProperty,
                        OSType numberProperty) {
    if (r.displayName || !r.node) return;
    r.rawName = nullptr;
    r.stringValue = nullptr;
    r.numberValue = 0;
    r.reserved1 = 0;
    r.dateValue = 0;
    bool isFile = false;
    StatData data;
    Value v;
    if (ReadStat(reader, r.node, isFile, data)) {
        if (!CopyNames(r.node, r.rawName, r.displayName)) return;
    } else {
        if (isFile) return;
        r.displayName = TakeString(ReadProperty(r.node, kNodePropertyDisplayName, nullptr, 0, v), v);
        if (!r.displayName) return;
        r.rawName = TakeString(ReadProperty(r.node, kNodePropertyName, nullptr, 0, v), v);
    }
    ReadValues(r, isFile, data, stringProperty, numberProperty);
}

// A property record of a file node whose cached stat data was trusted just now, with its two
// texts (handed over): the values read from that data.
void FillTrustedPropertyRecord(NodePropertySortRecord& r, QOString* const* texts, OSType stringProperty,
                               OSType numberProperty) {
    r.rawName = texts[0];
    r.displayName = texts[1];
    r.stringValue = nullptr;
    r.numberValue = 0;
    r.reserved1 = 0;
    r.dateValue = 0;
    if (!stringProperty && !numberProperty) return;
    StatData data;
    if (GetStat(r.node, data, true) != kNodeNoErr) {
        // Gone since: not filled, as a failed read leaves it.
        r.rawName->release();
        r.displayName->release();
        r.rawName = r.displayName = nullptr;
        return;
    }
    ReadValues(r, true, data, stringProperty, numberProperty);
}

void FillTrustedAttributeRecord(_NodeAttributeRecord& r, QOString* const* texts) {
    r.rawName = texts[0];
    r.displayName = texts[1];
    r.firstValue = nullptr;
    r.secondValue = nullptr;
    std::memset(r.reserved, 0, sizeof r.reserved);
}

void FillAttributeRecord(StatReader& reader, _NodeAttributeRecord& r) {
    if (r.displayName || !r.node) return;
    r.rawName = nullptr;
    r.firstValue = nullptr;
    r.secondValue = nullptr;
    std::memset(r.reserved, 0, sizeof r.reserved);
    bool isFile = false;
    StatData data;
    if (ReadStat(reader, r.node, isFile, data)) {
        CopyNames(r.node, r.rawName, r.displayName);
    } else if (!isFile) {
        Value v;
        r.displayName = TakeString(ReadProperty(r.node, kNodePropertyDisplayName, nullptr, 0, v), v);
        if (r.displayName) r.rawName = TakeString(ReadProperty(r.node, kNodePropertyName, nullptr, 0, v), v);
    }
}

// The records of [begin, end) that are still to fill, in runs: the file nodes whose stat data is
// cached and trusted are filled from it, with the trust test and the names still to read each
// taken under one hold of the tree lock for the whole run; `fill(reader, record, names)` fills one
// record, with the node's two texts (+1 each, handed over) or, without them, by reading the node
// through the reader.
template <typename Record, typename Fill>
void FillRecordsInRuns(StatReader& reader, Record* array, uint32_t begin, uint32_t end, const Fill& fill) {
    constexpr uint32_t kRun = 128;
    NodeRef nodes[kRun];
    Record* records[kRun];
    uint8_t trusted[kRun];
    QOString* names[kRun];
    QOString* displayNames[kRun];
    for (uint32_t from = begin; from < end; from += kRun) {
        const uint32_t to = std::min(end, from + kRun);
        size_t n = 0;
        for (uint32_t i = from; i < to; ++i) {
            Record& r = array[i];
            if (r.displayName || !r.node) continue;
            nodes[n] = r.node;
            records[n++] = &r;
        }
        CachedStatsTrusted(nodes, n, trusted);
        size_t m = 0;
        for (size_t k = 0; k < n; ++k)
            if (trusted[k]) nodes[m++] = records[k]->node;
        CopyNamesOfNodes(nodes, m, names, displayNames);
        for (size_t k = 0, t = 0; k < n; ++k) {
            if (trusted[k]) {
                QOString* texts[2] = {names[t], displayNames[t]};
                ++t;
                fill(reader, *records[k], texts);
            } else {
                fill(reader, *records[k], nullptr);
            }
        }
    }
}

} // namespace

OSStatus _NodeCopyValuesForSortRecordArray(uint32_t count, void* records, uint32_t recordSize,
                                           OSType stringProperty, OSType numberProperty) {
    if (recordSize != sizeof(NodePropertySortRecord)) return kNodeParamErr;
    if (!records && count) return kNodeParamErr;
    auto* array = static_cast<NodePropertySortRecord*>(records);
    FillInParallel(count, [&](StatReader& reader, uint32_t begin, uint32_t end) {
        FillRecordsInRuns(reader, array, begin, end,
                          [&](StatReader& reader, NodePropertySortRecord& r, QOString* const* texts) {
                              if (texts)
                                  FillTrustedPropertyRecord(r, texts, stringProperty, numberProperty);
                              else
                                  FillPropertyRecord(reader, r, stringProperty, numberProperty);
                          });
    });
    return kNodeNoErr;
}

OSStatus _NodeCopyAttributesValues(uint32_t count, void* records, uint32_t recordSize, KFStringRef,
                                   KFStringRef) {
    if (recordSize != sizeof(_NodeAttributeRecord)) return kNodeParamErr;
    if (!records && count) return kNodeParamErr;
    auto* array = static_cast<_NodeAttributeRecord*>(records);
    FillInParallel(count, [&](StatReader& reader, uint32_t begin, uint32_t end) {
        FillRecordsInRuns(reader, array, begin, end,
                          [](StatReader& reader, _NodeAttributeRecord& r, QOString* const* texts) {
                              if (texts)
                                  FillTrustedAttributeRecord(r, texts);
                              else
                                  FillAttributeRecord(reader, r);
                          });
    });
    return kNodeNoErr;
}
