// TEmptyCustomNode: the smallest concrete custom node, a childless folder with a name that can be
// set, used for placeholders. Made with TCustomNode::MakeInstance<TEmptyCustomNode>().
#pragma once

#include "Nodes/TCustomNode.h"

class TEmptyCustomNode : public TCustomNode {
public:
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FindChild(const TString& name) const override;
    // The bits of a visible, fully formed placeholder folder: 0x820100b under the mask.
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override { return fName; }
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override { return true; }
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;

    void SetEmptyName(const TString& name);

    static constexpr NodeKindFlags kEmptyNodeKinds = 0x820100b;

protected:
    TEmptyCustomNode();

private:
    TIconRef fIcon;
    TString fName;
};
