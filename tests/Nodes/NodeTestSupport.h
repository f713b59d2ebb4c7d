// Helpers for the node model's tests: nodes of real paths, and a virtual node whose last
// reference the library reports, so a test sees whether handles keep the count balanced.
#pragma once

#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOURL.h"
#include "support/RunLoopSupport.h"

#include <atomic>
#include <filesystem>

namespace nodetest {

// The node of a file-system path (through a file URL).
inline TRENode NodeAt(const std::filesystem::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// A virtual node of the library with the kind flags, adopted by the handle.
inline TRENode VirtualNode(const char* name, NodeKindFlags flags = 0) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name, flags, 0, &made);
    return TRENode(made, false);
}

// A virtual node that carries a marker as its custom-node pointer, with a release callback that
// counts how often the library let go of it. Only one exists at a time.
class CountedNode {
public:
    CountedNode() {
        sReleases = 0;
        NodeSetCustomNodesCallBacks(&Released, 1);
        NodeRef made = nullptr;
        NodeCreateNewVirtualNode(nullptr, "counted", 0, 0, &made);
        NodeSetCustomNode(made, &sMarker);
        fRef = made;
    }
    ~CountedNode() { NodeSetCustomNodesCallBacks(nullptr, 1); }
    CountedNode(const CountedNode&) = delete;
    CountedNode& operator=(const CountedNode&) = delete;

    // The creation's reference: hand it to exactly one handle, which adopts it.
    NodeRef TakeCreatedReference() { return std::exchange(fRef, nullptr); }
    static int Releases() { return sReleases.load(); }

private:
    static void Released(NodeRef, void* custom) {
        if (custom == &sMarker) ++sReleases;
    }
    static inline std::atomic<int> sReleases{0};
    static inline int sMarker = 0;
    NodeRef fRef = nullptr;
};

// For a test that makes custom nodes without starting the node layer (whose start installs the
// release callback): installs the callback, and at the end serves the main run loop, where a
// released custom node is destroyed. Declare it before the nodes it outlives.
class CustomNodeReleases {
public:
    CustomNodeReleases() { NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1); }
    ~CustomNodeReleases() { rovantest::DrainMainRunLoop(); }
    CustomNodeReleases(const CustomNodeReleases&) = delete;
    CustomNodeReleases& operator=(const CustomNodeReleases&) = delete;
};

// A proxy of the recent items (kind 0x4000000000000) that resolves to a node of the test's
// choosing.
class RecentsProxy : public TEmptyCustomNode {
public:
    TRENode target;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return (TEmptyCustomNode::NodeIs(mask) | 0x4000000000000) & mask;
    }
    OSStatus GetResolvedNode(TRENode& out, bool, TAliasResolutionCallback&&) const override {
        out = target;
        return 0;
    }
};

} // namespace nodetest
