// TCustomNode: the base of the nodes the program makes itself (proxies, virtual nodes, the
// computer, saved searches, ...). A custom node attaches itself to a client node of the library,
// and every TRENode query asks TCustomNode::Find first and lets the attached object answer.
//
// Only the part the node handle and the node observers rely on is here: finding the object of a
// node, the release callback the library calls when it lets go of a client node, the operations
// the handle routes to a custom node, and the observation and forwarding hooks. No subclass exists
// yet, so Find answers null and every query goes to the library (Nodes/README.md).
#pragma once

#include "Nodes/TRENode.h"

#include <atomic>

class TNodeEvent;
class TNodeObserver;

class TCustomNode {
public:
    // The object attached to the node; null for a plain node and for the nil node.
    static TCustomNode* Find(const TRENode& node);
    // Find, then a checked downcast; null when nothing is attached or the object is not a T.
    template <class T> static T* FindWithType(const TRENode& node) { return dynamic_cast<T*>(Find(node)); }

    // Installed in the library by TRENode::Initialize: called, on the disposing thread, when the
    // library lets go of a client node that carries a custom node. The object is told at once
    // and destroyed on the main thread, unless the host application is exiting.
    static void ReleaseCustomNodeCallback(NodeRef node, void* customNode);
    // Called by TRENode::Finalize; does nothing.
    static void Finalize();

    // Set once when the host application terminates; never cleared.
    static std::atomic<bool> sApplicationIsExiting;

    virtual ~TCustomNode();

    // Called on the disposing thread when the library lets go of the client node.
    virtual void NodeAboutToBeDeleted() {}

    // -- What the node handle asks. The base answers are the neutral ones.
    virtual TRENode GetSource() const = 0;
    virtual TRENode FileOpNode() const;
    virtual TRENode NodeToMoveOrDelete() const { return FileOpNode(); }
    virtual TRENode GetParent() const = 0;
    virtual TRENode GetVolume() const = 0;
    virtual TString Name() const = 0;
    // The kind flags and volume attributes of GetSource() under the mask; 0 for a nil source.
    virtual NodeKindFlags NodeIs(NodeKindFlags mask) const;
    virtual VolumeAttributes VolumeIs(VolumeAttributes mask) const;
    virtual TQORef<QOURL> URL() const { return {}; }
    virtual OSStatus GetAsMEDesc(MEDesc& out, uint32_t type) const;
    virtual OSStatus GetAsFSRef(FSRef& out) const;

    // Typed properties: the codes a custom node keeps itself. The neutral answers are -8051 with
    // a zero value.
    virtual rstd::optional_err<TString> PropertyAsString(OSType code) const;
    virtual OSStatus SetPropertyAsString(OSType code, const TString& value);
    virtual rstd::optional_err<bool> PropertyAsBool(OSType code) const;
    virtual OSStatus SetPropertyAsBool(OSType code, bool value);
    virtual OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const;
    virtual OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const;
    virtual OSStatus GetPropertyAsOSType(OSType code, uint32_t& out) const;
    virtual OSStatus GetPropertyAsData(OSType code, Blob& blob) const;
    virtual OSStatus GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const;
    virtual OSStatus SetPropertyAsArray(OSType code, KFArrayRef array);
    virtual void RemovePropertyValue(OSType code);

    // -- Observation and forwarding, as the node observers and the event layer call them. The base
    // answers as a node without a custom node: the observation is the observer's own of
    // GetSource() in the library, and nothing is forwarded.
    virtual OSStatus StartObserving(TNodeObserver& observer, NodeNotificationOptions options);
    virtual void StopObserving(TNodeObserver& observer, NodeNotificationOptions options);
    virtual bool IsObservedBy(const TNodeObserver& observer) const;
    virtual NodeNotificationOptions NotificationOptionsForObserver(const TNodeObserver& observer) const;
    // An event addressed to this node's client node, dispatched by an observer.
    virtual void ForwardDispatchNodeEvent(const TNodeEvent& event);
    // A program-made event for this node's client node.
    virtual void ForwardNodeEvent(const TNodeEvent& event);
    virtual void ForwardGroupDefinitionChanged();

protected:
    TCustomNode() = default;
    TCustomNode(const TCustomNode&) = delete;
    TCustomNode& operator=(const TCustomNode&) = delete;
};
