/*
 * Turns counted start and stop requests into one running event stream. StartObserving,
 * StopObserving and StopAll edit the count map and go through ConfigureFSEventStream when its keys
 * change; that call builds a stream for the whole set and then retires the old one. Batches come
 * back through the static HandleFileChanged, which reaches the observer by the raw `info` pointer,
 * so the stream must end before the object does.
 */
#include "Shared/TPathObserver.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"

#include <cstdlib>
#include <string>

namespace {

// Appends the UTF-8 path to the array as a platform string.
void AppendPath(KFMutableArrayRef array, const char* utf8) {
    QOAutoreleasePool pool;
    KFArrayAppendValue(array, QOString::stringWithUTF8String(utf8));
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string path = home ? home : "";
    // Drops trailing slashes so that the caller can append "/Library/": "/Users/a//" becomes
    // "/Users/a". The size test keeps a lone "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

TPathObserver::TPathObserver(bool excludeSystemPaths, bool wholeUserLibrary)
    : fExcludeSystemPaths(excludeSystemPaths), fWholeUserLibrary(wholeUserLibrary) {}

TPathObserver::~TPathObserver() {
    StopAll();
}

void TPathObserver::StopAll() {
    if (fNodes.empty() && !fStream.get()) return;
    // Clearing first makes the rebuild skip its creation branch: it just ends the old stream and
    // does not call the virtual ObserverQueue, which matters when the destructor is the caller.
    fNodes.clear();
    ConfigureFSEventStream();
}

void TPathObserver::StartObserving(const TRENodeVector& nodes) {
    bool grew = false;
    for (const TRENode& node : nodes) {
        if (!node) continue;
        // A new key starts at 0, so its first use reads 1. A node listed twice in one call counts
        // twice and needs two stops.
        if (++fNodes[node] == 1) grew = true;
    }
    if (grew) ConfigureFSEventStream();
}

void TPathObserver::StopObserving(const TRENodeVector& nodes) {
    bool shrank = false;
    for (const TRENode& node : nodes) {
        if (!node) continue;
        auto it = fNodes.find(node);
        if (it == fNodes.end()) continue;
        // Entries leave at zero, so the keys are exactly the watched nodes: from a count of 2, one
        // stop leaves the stream alone and the second erases the node.
        if (--it->second == 0) {
            fNodes.erase(it);
            shrank = true;
        }
    }
    if (shrank) ConfigureFSEventStream();
}

void TPathObserver::SetCallback(const Callback& callback) {
    fCallback = callback;
}

void TPathObserver::ConfigureFSEventStream() {
    TRef<KFFileEventStreamRef> made;
    if (!fNodes.empty()) {
        TAutoRef<KFMutableArrayRef> paths(KFArrayCreateMutable(KFIndex(fNodes.size())));
        // Each node's location as the bytes of its path: its file URL carries them, where the
        // POSIX path text of a name that is not valid UTF-8 is its escaped form, which names
        // nothing on disk.
        for (const auto& entry : fNodes) {
            if (const TQORef<QOURL> url = entry.first.FilePathURL())
                KFArrayAppendValue(paths.get(), url.get());
            else
                AppendPath(paths.get(), entry.first.GetPOSIXPath(true).c_str());
        }
        KFFileEventStreamContext context;
        context.version = 0;
        context.info = this;
        made = TAutoRef<KFFileEventStreamRef>(KFFileEventStreamCreate(
            &HandleFileChanged, &context, paths.get(), kKFFileEventStreamEventIdSinceNow, fLatency,
            kKFFileEventStreamCreateFlagFileEvents | kKFFileEventStreamCreateFlagMarkSelf));
        if (made.get()) {
            if (fExcludeSystemPaths) {
                const std::string library =
                    HomeFolder() + (fWholeUserLibrary ? "/Library/" : "/Library/Preferences/");
                TAutoRef<KFMutableArrayRef> excluded(KFArrayCreateMutable(4));
                for (const char* p : {"/dev/", "/private/", "/Library/", library.c_str()})
                    AppendPath(excluded.get(), p);
                KFFileEventStreamSetExclusionPaths(made.get(), excluded.get());
            }
            // Exclusions and queue are set before the start, so the first batch already obeys
            // them.
            KFFileEventStreamSetDispatchQueue(made.get(), ObserverQueue());
            KFFileEventStreamStart(made.get());
        }
    }
    // The new stream runs before the previous one ends.
    if (KFFileEventStreamRef previous = fStream.get()) {
        // Flushing asks for changes still waiting out the latency, so it comes before the stop. A
        // change during the overlap may be reported by both streams; receivers must bear
        // duplicates.
        KFFileEventStreamFlushAsync(previous);
        KFFileEventStreamStop(previous);
        KFFileEventStreamInvalidate(previous);
    }
    fStream = std::move(made);
}

void TPathObserver::HandleFileChanged(KFFileEventStreamRef, void* info, size_t count,
                                      const char* const* paths, const KFFileEventStreamEventFlags* flags,
                                      const KFFileEventStreamEventId*) {
    auto* self = static_cast<TPathObserver*>(info);
    if (self->fCallback) {
        std::vector<Event> events;
        events.reserve(count);
        for (size_t i = 0; i < count; ++i)
            events.emplace_back(TString(paths[i]), flags[i]);
        self->fCallback(events);
    }
    self->FilesChanged(count, flags, paths);
}

void TPathObserver::FilesChanged(size_t, const KFFileEventStreamEventFlags*, const char* const*) {}

QODispatchQueue* TPathObserver::ObserverQueue() const {
    return QODispatchQueue::globalQueue(kQOQoSClassDefault);
}
