// TPathObserver: watches the file-system locations of a counted set of nodes through one
// file-system event stream, and hands each batch of changed paths, with the stream's event flags
// of each path (Platform/NodeServices/KFFileEventStream.h: created 0x100, removed 0x200, renamed
// 0x800, modified 0x1000, file 0x10000, folder 0x20000, link 0x40000, and 0x80000 on the paths
// this process changed through the node-services layer), to a function object and then to
// FilesChanged.
//
// - The set is counted: several users may start the same node, and it stays watched until each
//   has stopped it. The stream is rebuilt whenever the set of distinct nodes grows or shrinks; a
//   change of counts alone leaves it as it is. A stream that cannot be made is not reported: the
//   observer watches nothing until the next change of the set.
// - Events arrive on ObserverQueue() (by default the global concurrent queue, never the main
//   thread), each batch `latency` seconds after its first change (1 s unless SetLatency says
//   otherwise). The callback and FilesChanged run there and move any view work to the main
//   thread themselves.
// - Replacing or ending a stream waits for a batch of it that is being delivered on another
//   thread; made from inside a delivery it does not wait. Once it has returned, no batch of the
//   old stream starts. The destructor ends the stream the same way. A derived class that
//   overrides FilesChanged or ObserverQueue stops observing in its own destructor (StopAll), so
//   that no batch reaches a half-destroyed object.
// - The set, the stream, the latency and the callback belong to the owner's thread; no lock guards
//   them. Set the callback before the first StartObserving: deliveries read it without a lock.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Shared/TFileEventStreamRef.h"
#include "Shared/TString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QODispatchQueue;

class TPathObserver {
public:
    using Event = std::pair<TString, uint32_t>;
    using Callback = std::function<void(const std::vector<Event>&)>;

    // `excludeSystemPaths`: the stream leaves out "/dev/", "/private/", "/Library/" and the
    // user's library ("~/Library/" with `wholeUserLibrary`, else "~/Library/Preferences/").
    TPathObserver(bool excludeSystemPaths, bool wholeUserLibrary);
    virtual ~TPathObserver();
    TPathObserver(const TPathObserver&) = delete;
    TPathObserver& operator=(const TPathObserver&) = delete;

    // One more use of every non-null node; rebuilds the stream once when a node was new.
    void StartObserving(const TRENodeVector& nodes);
    // One use less of every non-null node in the set; rebuilds the stream once when a node left
    // the set. Nodes not in the set are ignored.
    void StopObserving(const TRENodeVector& nodes);
    void SetCallback(const Callback& callback);
    // The batch latency of the streams made from now on, in seconds (1.0 by default).
    void SetLatency(double seconds) { fLatency = seconds; }
    // Rebuilds the stream from the current set (none for an empty set).
    void ConfigureFSEventStream();

    // The stream's callback: `info` is the observer; the ids are not used.
    static void HandleFileChanged(KFFileEventStreamRef stream, void* info, size_t count,
                                  const char* const* paths, const KFFileEventStreamEventFlags* flags,
                                  const KFFileEventStreamEventId* ids);

    // The watched nodes and their use counts; the stream held (null when none).
    const std::map<TRENode, uint64_t>& ObservedNodes() const { return fNodes; }
    KFFileEventStreamRef Stream() const { return fStream.get(); }

protected:
    // Each batch, after the callback, with the stream's arrays. Does nothing here.
    virtual void FilesChanged(size_t count, const KFFileEventStreamEventFlags* flags,
                              const char* const* paths);
    // The queue the stream delivers on: here the global concurrent queue of the default class.
    virtual QODispatchQueue* ObserverQueue() const;
    // Empties the set and ends the stream (what the destructor does).
    void StopAll();

private:
    TRef<KFFileEventStreamRef> fStream;
    std::map<TRENode, uint64_t> fNodes;
    bool fExcludeSystemPaths;
    bool fWholeUserLibrary;
    Callback fCallback;
    double fLatency = 1.0;
};
