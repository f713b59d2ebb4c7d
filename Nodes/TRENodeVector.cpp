#include "Nodes/TRENodeVector.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Operations/UAlerts.h"
#include "Platform/Events/MEDesc.h"
#include "Platform/Object/QOArray.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Casts.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Items inside a backup snapshot.
constexpr NodeKindFlags kNodeIsInSnapshot = 0x20000000000;
// Search results and nodes without sizes carry their own tags; any other node's are those of its
// file-operation node.
constexpr NodeKindFlags kNodeHasOwnTags = kNodeHasNoSizes | kNodeIsSearchHit;

// The answer of the continue alert that cancels.
constexpr int kAlertCancel = 2;

// The parent of a node as the user sees it: the cloud drive for the items it holds logically.
TRENode CloudAwareParent(const TRENode& node, TRENode::TParent how) {
    if (LogicalParentIsNimbraDrive(node)) return TNimbraNode::LiveNimbraNode();
    return node.GetParent(how);
}

// The node and its ancestors up to, not including, the computer.
std::vector<TRENode> ChainFrom(TRENode node, TRENode::TParent how) {
    std::vector<TRENode> chain;
    while (node && !node.IsComputerNode()) {
        chain.push_back(node);
        node = CloudAwareParent(node, how);
    }
    return chain;
}

// The favourite tags of a node, as bit positions. The favourite positions come from the tag
// registry, which this library does not have: no tag is a favourite.
uint32_t FavoriteTagIndexes(const TRENode& node) {
    (void)node;
    return 0;
}

// What a node stands for: the target of an alias. No alias is resolved here: every node stands
// for itself.
TRENode ResolvedNode(const TRENode& node, bool interactive) {
    (void)interactive;
    return node;
}

// The continue alert (Continue, Cancel): the toolkit has no alerts, so the message is queued as
// the standard one and the answer is Continue.
int DisplayContinueAlert(const TString& mainText, const TString& subText) {
    UAlerts::DisplayStdError(mainText, subText);
    return 1;
}

bool IsValidNode(const TRENode& node) {
    return node && NodeValidate(node.GetNodeRef()) == kNodeNoErr;
}

template <class F> TRENodeVector Derived(const TRENodeVector& v, F&& each) {
    TRENodeVector out;
    out.reserve(v.size());
    for (const TRENode& node : v)
        if (TRENode derived = each(node)) out.push_back(std::move(derived));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and sequence operations

TRENodeVector::TRENodeVector(QOArray* nodes) {
    if (!nodes) return;
    const QOUInteger count = nodes->count();
    reserve(count);
    for (QOUInteger i = 0; i < count; ++i)
        if (RVNode* node = qo_cast<RVNode>(nodes->objectAtIndex(i))) emplace_back(node);
}

TRENodeVector::TRENodeVector(const TRENodeIterator& iterator) {
    reserve(iterator.EstimatedSize());
    for (TRENode node = iterator.First(); node; node = iterator.Next())
        push_back(std::move(node));
}

void TRENodeVector::pop_front(size_t n) {
    Base::erase(begin(), begin() + std::min(n, size()));
}

TRENodeVector::iterator TRENodeVector::erase(const TRENodeVector& other) {
    if (empty() || other.empty()) return end();
    const std::unordered_set<TRENode> drop(other.begin(), other.end());
    return Base::erase(std::remove_if(begin(), end(), [&](const TRENode& n) { return drop.count(n) != 0; }),
                       end());
}

void TRENodeVector::assign(const MEDesc& list) {
    clear();
    long count = 0;
    if (MECountItems(&list, &count) != kMENoErr || count < 1) return;
    reserve(static_cast<size_t>(count));
    for (long index = 1; index <= count; ++index) {
        MEDesc item;
        if (MEGetNthDesc(&list, index, kMETypeWildCard, &item) != kMENoErr) continue;
        emplace_back(item);
        MEDisposeDesc(&item);
    }
}

bool TRENodeVector::IncludesAll(const TRENodeVector& a, const TRENodeVector& b) {
    if (b.size() > a.size()) return false;
    return std::all_of(b.begin(), b.end(),
                       [&](const TRENode& n) { return std::find(a.begin(), a.end(), n) != a.end(); });
}

// ---------------------------------------------------------------------------------------------
// Questions about a selection

namespace {

// Whether each of the first `limit` nodes passes the test; false for no nodes, and true without
// looking for a limit of 0.
template <class Test> bool FirstNodesPass(const TRENodeVector& v, int limit, Test&& test) {
    if (v.empty()) return false;
    if (limit == 0) return true;
    const size_t examined = std::min(v.size(), static_cast<size_t>(std::max(limit, 0)));
    return std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(examined), test);
}

} // namespace

bool TRENodeVector::CanMoveToTrash(int limit) const {
    return FirstNodesPass(
        *this, limit, [](const TRENode& n) { return n.CanBeDeletedImmediately() || n.CanBeMovedToTrash(); });
}

bool TRENodeVector::CanChangeTags(int limit) const {
    return FirstNodesPass(*this, limit, [](const TRENode& n) { return n.CanChangeTag(); });
}

bool TRENodeVector::CanShare() const {
    return !empty() && std::all_of(begin(), end(), [](const TRENode& n) { return n.CanShare(); });
}

bool TRENodeVector::HasSnapshot() const {
    return std::any_of(begin(), end(), [](const TRENode& n) { return n.NodeIsAll(kNodeIsInSnapshot); });
}

bool TRENodeVector::ContainsPBF() const {
    return std::any_of(begin(), end(), [](const TRENode& n) { return n.IsPBF(); });
}

bool TRENodeVector::ContainsVolumes() const {
    return std::any_of(begin(), end(), [](const TRENode& n) { return n.IsVolume(); });
}

uint32_t TRENodeVector::ComputeColorIndexesUsed() const {
    uint32_t used = 0;
    for (const TRENode& node : *this)
        used |= 1u << (static_cast<uint32_t>(node.GetLabelIndex(true)) & 31);
    return used;
}

void TRENodeVector::ComputeFavoriteTagsUsed(unsigned count, unsigned& usedByAny, unsigned& usedByAll) const {
    if (size() != count) {
        usedByAny = 255;
        usedByAll = 0;
        return;
    }
    usedByAny = 0;
    usedByAll = empty() ? 0 : 0xFFFFFFFFu;
    for (const TRENode& node : *this) {
        const uint32_t bits =
            FavoriteTagIndexes(node.NodeIsAny(kNodeHasOwnTags) ? node : node.GetFileOpNode());
        usedByAny |= bits;
        usedByAll &= bits;
    }
}

// ---------------------------------------------------------------------------------------------
// Derived lists

TRENodeVector TRENodeVector::InfoNodes(const TRENodeVector& v) {
    return Derived(v, [](const TRENode& n) { return n.GetInfoNode(); });
}

TRENodeVector TRENodeVector::FileOpNodes(const TRENodeVector& v) {
    return Derived(v, [](const TRENode& n) { return n.GetFileOpNode(); });
}

TRENodeVector TRENodeVector::NodesToMoveOrDelete(const TRENodeVector& v) {
    return Derived(v, [](const TRENode& n) { return n.NodeToMoveOrDelete(); });
}

TRENodeVector TRENodeVector::PresentationNodes(const TRENodeVector& v) {
    return Derived(v, [](const TRENode& n) { return n.PresentationNode(); });
}

TQORef<QOMutableArray> TRENodeVector::ArrayOfURLs() const {
    TQORef<QOMutableArray> urls(QOMutableArray::arrayWithCapacity(size()));
    for (const TRENode& node : *this)
        if (const TQORef<QOURL> url = node.URL()) urls->addObject(url.get());
    return urls;
}

TQORef<QOMutableArray> TRENodeVector::ArrayOfRVNodes(const TRENodeVector& v) {
    TQORef<QOMutableArray> nodes(QOMutableArray::arrayWithCapacity(v.size()));
    for (const TRENode& node : v) {
        // A nil entry or one the library no longer accepts has no object to hand out.
        if (!IsValidNode(node)) continue;
        if (RVNode* object = node.GetRVNode()) nodes->addObject(object);
    }
    return nodes;
}

// ---------------------------------------------------------------------------------------------
// Selection algorithms

bool TRENodeVector::FindCommonParent(TRENode& out, TRENode::TParent how) const {
    TRENode common;
    std::vector<TRENode> chainA;
    bool result = true;
    for (const TRENode& node : *this) {
        const TRENode parent = CloudAwareParent(node, how);
        if (parent == common) continue;
        if (!common) {
            common = parent;
            continue;
        }
        result = false;
        std::vector<TRENode> chainB = ChainFrom(parent, how);
        if (chainA.empty()) chainA = ChainFrom(common, how);
        // Both chains end at the same depth (the top); drop the deeper entries of the longer.
        if (chainB.size() > chainA.size())
            chainB.erase(chainB.begin(),
                         chainB.begin() + static_cast<std::ptrdiff_t>(chainB.size() - chainA.size()));
        else if (chainA.size() > chainB.size())
            chainA.erase(chainA.begin(),
                         chainA.begin() + static_cast<std::ptrdiff_t>(chainA.size() - chainB.size()));
        size_t match = 0;
        while (match < chainA.size() && chainA[match] != chainB[match])
            ++match;
        if (match == chainA.size()) {
            // Nothing in common below the computer: the remaining nodes cannot change that.
            common = TRENodeFactory::Computer();
            break;
        }
        common = chainA[match];
        chainA.erase(chainA.begin(), chainA.begin() + static_cast<std::ptrdiff_t>(match));
    }
    if (common && common == TRENodeFactory::LiveMobileDocumentsFolder())
        common = TRENodeFactory::LiveVaultine();
    // An aggregate folder stands for its primary folder here; no aggregate node is made, so none
    // is found.
    out = common;
    return result;
}

void TRENodeVector::FilterAncestry(TRENodeVector& out) const {
    if (size() < 2) {
        if (&out != this) out = *this;
        return;
    }
    // The selected containers as a sorted array of references: a selection holds few of them,
    // and every parent of every node is looked up.
    std::vector<NodeRef> containers;
    bool sameParent = true;
    TRENode reference;
    for (const TRENode& node : *this) {
        if (node.IsContainer()) containers.push_back(node.GetNodeRef());
        if (!sameParent) continue;
        const TRENode parent = node.GetParent();
        if (!parent) continue;
        if (!reference)
            reference = parent;
        else if (parent != reference)
            sameParent = false;
    }
    if (sameParent || containers.empty()) {
        if (&out != this) out = *this;
        return;
    }
    std::sort(containers.begin(), containers.end());
    TRENodeVector kept;
    kept.reserve(size());
    for (const TRENode& node : *this) {
        bool inside = false;
        for (TRENode parent = node.GetParent(); parent && !inside; parent = parent.GetParent())
            inside = std::binary_search(containers.begin(), containers.end(), parent.GetNodeRef());
        if (!inside) kept.push_back(node);
    }
    out = std::move(kept);
}

void TRENodeVector::RemoveRedundantReplicaNodes() {
    if (size() < 2) return;
    std::unordered_set<TRENode> originals;
    originals.reserve(size());
    Base::erase(std::remove_if(begin(), end(),
                               [&](const TRENode& n) {
                                   return !originals.insert(n.GetOriginalNodeForReplica()).second;
                               }),
                end());
}

void TRENodeVector::Filter(bool resolveAliases, bool interactive, bool checkTrash, bool allowContainers,
                           bool allowApplications, bool (*predicate)(const TRENode&), TRENodeVector& resolved,
                           TRENodeVector& originals) const {
    resolved.clear();
    originals.clear();
    if (empty()) return;
    // Tells the user why an item is left out; answers false when the user cancels the whole
    // filter (only possible with more than one item).
    auto tell = [&](const TString& mainText, const TString& subText) {
        if (size() == 1) {
            UAlerts::DisplayStdError(mainText, subText);
            return true;
        }
        if (DisplayContinueAlert(mainText, subText) == kAlertCancel) {
            resolved.clear();
            originals.clear();
            return false;
        }
        return true;
    };
    for (const TRENode& orig : *this) {
        if (!IsValidNode(orig)) continue;
        TRENode n = orig;
        if (checkTrash && n.IsInsideTrash()) {
            if (!interactive) continue;
            TString mainText, subText;
            UAlerts::CannotOpenApplicationOrDocumentInTrash(n, mainText, subText);
            if (!tell(mainText, subText)) return;
            continue;
        }
        if (resolveAliases) n = ResolvedNode(n, interactive);
        if (!IsValidNode(n)) continue;
        if (!allowApplications && n.IsApplication()) continue;
        if (!allowContainers && n.IsContainer()) continue;
        if (checkTrash && !n.IsContainer() && n.IsInsideTrash()) {
            // An alias whose target is in the trash.
            if (!interactive) continue;
            TString mainText, subText;
            if (orig.IsAlias()) {
                mainText = TString::WithFormat(LocalizedStringOrKey(KFSTR("NE48"), LocalizationTable(30)),
                                               orig.Name(), TString(), TString(), TString(), TString());
                subText = LocalizedStringOrKey(KFSTR("NE49"), LocalizationTable(30));
            } else {
                UAlerts::CannotOpenApplicationOrDocumentInTrash(n, mainText, subText);
            }
            if (!tell(mainText, subText)) return;
            continue;
        }
        if (predicate && !predicate(n)) continue;
        originals.push_back(orig);
        resolved.push_back(std::move(n));
    }
}
