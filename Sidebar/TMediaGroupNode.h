// The media browser's nodes in the sidebar: one TMediaGroupNode, the section's root, whose
// children are TMediaNodes, one per media browser type (0 music, 1 photos, 2 movies). Both are
// program-made custom nodes without a source.
//
// Both identify themselves as "TMediaGroupNode" and "TMediaNode" in diagnostics.
//
// Main thread.
#pragma once

#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeVector.h"

#include <cstdint>

class TMediaGroupNode : public TCustomNode {
public:
    // A new group node (attached to a fresh client node), and the group of a node (null for any
    // node that carries none).
    static TRENode Make();
    static TMediaGroupNode* ForNode(const TRENode& node);

    TRENode GetSource() const override { return TRENode(); }
    uint32_t GetPermissions(uint32_t requested) const override;
    // The first child whose display name is `name`, else the nil node.
    TRENode FindChild(const TString& name) const override;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override;
    // The named image "QOMediaBrowserIcon" drawn into a square of the size.
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;

    // Appends a media node of the type (callers ask FindChild first).
    void AddChildNodeForMediaBrowserType(uint64_t type);
    // The first child of the type, else the nil node.
    TRENode FindChild(uint64_t type) const;
    const TRENodeVector& Children() const { return fChildren; }
    // Empties the children of the node's group; a node without one is left alone.
    static void AboutToTearDown(const TRENode& node);

    // The kind bits a media node answers under the mask: visible, container and 0x2.
    static constexpr NodeKindFlags kMediaNodeKinds = 0x20000A;

protected:
    TMediaGroupNode() = default;

private:
    TRENodeVector fChildren;
};

class TMediaNode : public TCustomNode {
public:
    TRENode GetSource() const override { return TRENode(); }
    TRENode FindChild(const TString& name) const override {
        (void)name;
        return TRENode();
    }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        return mask & TMediaGroupNode::kMediaNodeKinds;
    }
    TRENode GetParent() const override { return fParent; }
    TRENode GetVolume() const override { return fParent.GetVolume(); }
    // "RV3" music, "RV4" photos, "RV5" movies, "<Unnamed>" for any other type.
    TString Name() const override;
    // The platform icon of the type's icon code ('sbMs', 'sbPc', 'sbMv'; none for other types).
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    // The sidebar image of the type's sidebar item ('SD24', 'SD26', 'SD25'; 'SDB0' for others).
    TQORef<QOImage> SidebarImage(uint32_t size, bool selected) const override;
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;

    uint64_t BrowserType() const { return fType; }
    // The sidebar item of a type.
    static uint32_t SidebarItemForBrowserType(uint64_t type);

protected:
    TMediaNode(uint64_t type, const TRENode& parent) : fType(type), fParent(parent) {}

private:
    uint64_t fType = 0;
    TRENode fParent;
};
