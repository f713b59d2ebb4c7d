// The bulk fills of sort records.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

using namespace ns;

namespace {

// Records per thread: below this a thread costs more than it saves.
constexpr uint32_t kRecordsPerThread = 256;
constexpr unsigned kMostThreads = 8;

// Runs fill(begin, end) over [0, count) in slices, on the calling thread and a few more, and
// returns when every slice is done.
template <typename Fill> void FillInParallel(uint32_t count, const Fill& fill) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned slices =
        std::max(1u, std::min({cores, kMostThreads, static_cast<unsigned>(count / kRecordsPerThread)}));
    const uint32_t per = (count + slices - 1) / slices;
    std::vector<std::thread> threads;
    threads.reserve(slices - 1);
    for (unsigned i = 1; i < slices; ++i) {
        const uint32_t begin = std::min(count, i * per);
        const uint32_t end = std::min(count, begin + per);
        threads.emplace_back([&fill, begin, end] {
            QOAutoreleasePool pool;
            fill(begin, end);
        });
    }
    {
        QOAutoreleasePool pool;
        fill(0, std::min(count, per));
    }
    for (std::thread& t : threads)
        t.join();
}

// The string of a read (+1), or null.
KFStringRef CopyString(NodeRef node, OSType code) {
    Value v;
    if (ReadProperty(node, code, nullptr, 0, v) != kNodeNoErr || v.kind != Value::kString || !v.object)
        return nullptr;
    return static_cast<KFStringRef>(v.object.get()->retain());
}

// The two names (+1 each); false when the node has no display name.
bool CopyNames(NodeRef node, KFStringRef& rawName, KFStringRef& displayName) {
    displayName = CopyString(node, kNodePropertyDisplayName);
    if (!displayName) return false;
    rawName = CopyString(node, kNodePropertyName);
    return true;
}

void FillPropertyRecord(NodePropertySortRecord& r, OSType stringProperty, OSType numberProperty) {
    if (r.displayName || !r.node) return;
    r.rawName = nullptr;
    r.stringValue = nullptr;
    r.numberValue = 0;
    r.reserved1 = 0;
    r.dateValue = 0;
    if (!CopyNames(r.node, r.rawName, r.displayName)) return;
    if (stringProperty) r.stringValue = CopyString(r.node, stringProperty);
    if (numberProperty) {
        Value v;
        if (ReadProperty(r.node, numberProperty, nullptr, 0, v) == kNodeNoErr) {
            if (v.kind == Value::kDate)
                r.dateValue = v.date;
            else if (v.kind == Value::kInt || v.kind == Value::kBool)
                r.numberValue = v.i;
        }
    }
}

void FillAttributeRecord(_NodeAttributeRecord& r) {
    if (r.displayName || !r.node) return;
    r.rawName = nullptr;
    r.firstValue = nullptr;
    r.secondValue = nullptr;
    std::memset(r.reserved, 0, sizeof r.reserved);
    CopyNames(r.node, r.rawName, r.displayName);
}

} // namespace

OSStatus _NodeCopyValuesForSortRecordArray(uint32_t count, void* records, uint32_t recordSize,
                                           OSType stringProperty, OSType numberProperty) {
    if (recordSize != sizeof(NodePropertySortRecord)) return kNodeParamErr;
    if (!records && count) return kNodeParamErr;
    auto* array = static_cast<NodePropertySortRecord*>(records);
    FillInParallel(count, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            FillPropertyRecord(array[i], stringProperty, numberProperty);
    });
    return kNodeNoErr;
}

OSStatus _NodeCopyAttributesValues(uint32_t count, void* records, uint32_t recordSize, KFStringRef,
                                   KFStringRef) {
    if (recordSize != sizeof(_NodeAttributeRecord)) return kNodeParamErr;
    if (!records && count) return kNodeParamErr;
    auto* array = static_cast<_NodeAttributeRecord*>(records);
    FillInParallel(count, [&](uint32_t begin, uint32_t end) {
        for (uint32_t i = begin; i < end; ++i)
            FillAttributeRecord(array[i]);
    });
    return kNodeNoErr;
}
