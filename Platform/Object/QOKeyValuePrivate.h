// Internal state of key-value observing and bindings, shared by QOKeyValueObserving.cpp and
// QOBindings.cpp. Each observed (or bound) object carries one ObservationInfo in its
// observation slot, created on first use and destroyed when the object is deallocated.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qo_kvo {

class QOKeyPathForwarder;
class QODependencyForwarder;
struct BindingRecord;

// One registration of an observer for a key path of an object.
struct Observance {
    const QOObject* observerId = nullptr; // identity, for removal
    QOWeak<QOObject> observer;            // locked for each delivery
    QOStrong<QOString> keyPath;           // as registered (an immutable copy)
    std::string key;                      // its first key
    QOStrong<QOString> firstKey;          // the same as a string object
    QOStrong<QOString> rest;              // the keys after the first; null for a single key
    QOKeyValueObservingOptions options = 0;
    void* context = nullptr;
    const QOObject* object = nullptr; // the observed object (not retained)
    std::atomic<bool> removed{false};

    // A key path: the object now at the first key, observed for the rest through the forwarder.
    std::mutex chainLock;
    QOStrong<QOObject> next;
    QOStrong<QOKeyPathForwarder> forwarder;
};

// The internal observations that turn changes of a key's dependent key paths into changes of
// the key. Made while the key has observers.
struct DependentRecord {
    size_t count = 0;        // observances of the key
    unsigned generation = 0; // moves on each time the count leaves or reaches zero
    std::vector<std::pair<QOStrong<QODependencyForwarder>, QOStrong<QOString>>>
        forwarders; // with their paths
};

struct ObservationInfo {
    std::mutex lock;
    std::vector<std::shared_ptr<Observance>> observances;
    std::unordered_map<std::string, DependentRecord> dependents;
    std::vector<std::shared_ptr<BindingRecord>> bindings; // this object's bindings (as the bound object)
};

// The object's info, or null when nothing ever observed or bound it.
inline ObservationInfo* InfoOf(const QOObject* o) {
    return static_cast<ObservationInfo*>(o->observationInfo());
}
// The object's info, created on first use.
ObservationInfo& InfoFor(const QOObject* o);

// Ends the registrations of bindings whose bound object is going away or unbinding
// (QOBindings.cpp). With `receiverGone`, the write-back registrations on the bound object are
// not removed one by one: its whole info is being destroyed.
void ReleaseBindings(std::vector<std::shared_ptr<BindingRecord>>& bindings, bool receiverGone);

} // namespace qo_kvo
