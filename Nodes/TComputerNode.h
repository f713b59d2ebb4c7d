// TComputerNode: the computer, the top of the browsing tree. Its children are the volumes of the
// library's root, its name the root's (the host name). Only what the factory and the node handle
// need is here: the computer has no settings, icon or sidebar behaviour of its own.
#pragma once

#include "Nodes/TCustomNode.h"

class TComputerNode : public TCustomNode {
public:
    TRENode GetSource() const override { return ClientNode(); }
    // The volume of that name.
    TRENode FindChild(const TString& name) const override;
    // A visible, fully formed container that is the computer (0x200000205b0b under the mask).
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    TRENode GetParent() const override { return TRENode(); }
    TRENode GetVolume() const override { return TRENode(); }
    TString Name() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override { return true; }
    // The volumes, as the library lists the root's children.
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;

    // The one instance, from its construction until Finalize (or its destruction); null outside.
    static TComputerNode* Singleton();
    // Forgets the instance without destroying it: the library releases it with its client node.
    static void Finalize();

    static constexpr NodeKindFlags kComputerNodeKinds = kNodeIsVirtual | kNodeIsFolder | kNodeIsVisible |
                                                        kNodeIsFullyFormed | kNodeIsComputer |
                                                        kNodeIsContainer | kNodeHasNoSizes;

protected:
    TComputerNode();
    ~TComputerNode() override;

private:
    TIconRef fIcon;
};
