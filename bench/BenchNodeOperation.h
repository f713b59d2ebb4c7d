// The node layer's operation engine as the benchmarks drive it: a node for a path, and one
// operation over a list of records, run to its completion.
#pragma once

#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace rovanbench {

inline NodeRef NodeOfPath(const std::string& path) {
    QOAutoreleasePool pool;
    return NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())), nullptr, 0);
}

// Runs one operation over the records and waits for its completion.
struct Operation {
    std::vector<OperationRecord> records;
    size_t next = 0;
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    bool failed = false;

    static OperationRecord* First(void* data) {
        static_cast<Operation*>(data)->next = 0;
        return Next(data);
    }
    static OperationRecord* Next(void* data) {
        auto* op = static_cast<Operation*>(data);
        return op->next < op->records.size() ? &op->records[op->next++] : nullptr;
    }

    bool run() {
        OperationStatus status;
        OperationMonitor monitor;
        monitor.fStatus = &status;
        OperationCallbacks callbacks;
        callbacks.fCompleted = [this] {
            std::lock_guard guard(lock);
            completed = true;
            done.notify_all();
        };
        callbacks.fError = [this](OperationErrorRecord*, const OperationIterator*) { failed = true; };
        OperationSource source{{this, First, Next}, &monitor};
        NodeOperationRef op = nullptr;
        if (NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0) != 0) return false;
        {
            std::unique_lock guard(lock);
            done.wait(guard, [&] { return completed; });
        }
        NodeDisposeOperation(op);
        for (auto& r : records)
            DisposeNode(r.fOwned[2]);
        return !failed;
    }
};

} // namespace rovanbench
