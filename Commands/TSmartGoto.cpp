#include "Commands/TSmartGoto.h"

#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"

#include <algorithm>
#include <vector>

namespace {

// A child may be matched when browsability is not asked for, or when it can be browsed (packages
// as folders).
bool AcceptableChild(const TRENode& child, bool mustBeBrowseable) {
    if (!mustBeBrowseable) return true;
    bool noAccess = false;
    return child.IsBrowseableAllowingPackages(false, noAccess, true);
}

// Looks a path up as a plain POSIX path (no "~" expansion); the Applications and Utilities
// folders of the device become their merged folders.
TRENode PlainPathNode(const TString& path) {
    TRENode node(path, kKFURLPOSIXPathStyle, 0);
    if (!node) return node;
    if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(node, 3, 2)) return *aggregate;
    return node;
}

} // namespace

bool TSmartGoto::IsFolderLike(const TRENode& node) {
    return node.NodeIsAny(kNodeIsContainer | kNodeIsPackage);
}

TRENodeVector TSmartGoto::NodesInPath(const TRENode& relativeTo, const TString& typedPath,
                                      TRENodeVector& candidates) const {
    candidates.clear();
    TString path = typedPath;
    path.StripLeadingAndTrailingWhiteSpace();
    if (path.Length() == 0) return {};

    QOAutoreleasePool pool;
    TRENode startNode;
    TString fullPath;
    bool startIsStandIn = false;
    if (path.GetUniChar(0) == u'/') {
        startNode = TRENodeFactory::StartupDisk();
        fullPath = path;
    } else if (path.GetUniChar(0) == u'~') {
        QOArray* components = path.StringRef()->pathComponents();
        const TString first(static_cast<KFStringRef>(components->objectAtIndex(0)));
        startNode = TRENode(first, TRENode::kNilNode);
        if (!startNode) return {};
        QOMutableArray* rest = QOMutableArray::arrayWithCapacity(components->count());
        for (QOUInteger i = 1; i < components->count(); ++i)
            rest->addObject(components->objectAtIndex(i));
        fullPath = StringByAppendingPathComponent(startNode.GetPOSIXPath(true), PathWithComponents(rest));
    } else {
        startNode = relativeTo;
        if (startNode.IsComputerNode())
            startNode = TRENodeFactory::Volumes();
        else if (startNode.GetPOSIXPath(true).Length() == 0)
            startNode = TRENodeFactory::StartupDisk();
        startIsStandIn = startNode != relativeTo;
        fullPath = StringByAppendingPathComponent(startNode.GetPOSIXPath(true), path);
    }

    // Up from the full path to the start node: the nodes that exist and, below the deepest of
    // them, the names that do not.
    const TRENode startSource = startNode.GetSource();
    TRENodeVector found;
    std::vector<TString> missing;
    TString current = fullPath;
    while (current.Length() > 0) {
        if (TRENode node = PlainPathNode(current)) {
            const bool reachedStart = node == startNode || node == startSource;
            found.push_back(std::move(node));
            if (reachedStart) break;
        } else {
            missing.emplace_back(current.StringRef()->lastPathComponent());
        }
        if (current == "/") {
            // Past the root without meeting the start node.
            found.clear();
            break;
        }
        current = TString(current.StringRef()->stringByDeletingLastPathComponent());
    }
    std::reverse(found.begin(), found.end());
    std::reverse(missing.begin(), missing.end());
    if (startIsStandIn && !found.empty()) found.front() = relativeTo;

    // The missing names by the tolerant match, from the deepest node found downwards.
    TRENodeVector children;
    bool lastNotFound = false;
    for (size_t i = 0; i < missing.size(); ++i) {
        const bool isLast = i + 1 == missing.size();
        const TRENode parent = found.empty() ? TRENode() : found.back();
        TRENode child = FindChild(parent, missing[i], children, kTriStateNotSet, kTriStateNotSet, false,
                                  !isLast, true, false);
        if (!child) {
            lastNotFound = isLast;
            break;
        }
        found.push_back(std::move(child));
    }
    if (lastNotFound) candidates = std::move(children);
    return found;
}

TRENode TSmartGoto::FindChild(const TRENode& parent, const TString& name, TRENodeVector& children,
                              TriStateBool whichNames, TriStateBool comparison, bool prefix, bool foldersOnly,
                              bool includeInvisible, bool firstMatchWins) const {
    children.clear();
    if (!parent || name.Length() == 0) return TRENode();
    const TRENode container = parent.GetContainerNodeForBrowsingAllowingPackages(false, true);
    if (!IsFolderLike(container)) return TRENode();
    if (whichNames == kTriStateOff && comparison == kTriStateOn && !prefix) return container.FindChild(name);

    container.BlockingSync(false);
    const TRENodeIterator iterator(container, 1, includeInvisible ? 0 : kIterateOverVisible);
    children.reserve(iterator.EstimatedSize());
    for (TRENode child = includeInvisible ? iterator.UnFilteredFirst() : iterator.First(); child;
         child = includeInvisible ? iterator.UnFilteredNext() : iterator.Next()) {
        if (!foldersOnly || IsFolderLike(child)) children.push_back(std::move(child));
    }

    if (whichNames == kTriStateOn)
        return FindChildCommon(children, name, true, comparison, prefix, foldersOnly, firstMatchWins);
    if (whichNames == kTriStateOff)
        return FindChildCommon(children, name, false, comparison, prefix, foldersOnly, firstMatchWins);
    if (TRENode byDisplayName =
            FindChildCommon(children, name, true, comparison, prefix, foldersOnly, firstMatchWins))
        return byDisplayName;
    return FindChildCommon(children, name, false, comparison, prefix, foldersOnly, firstMatchWins);
}

TRENode TSmartGoto::FindChildCommon(const TRENodeVector& children, const TString& name, bool displayNames,
                                    TriStateBool comparison, bool prefix, bool mustBeBrowseable,
                                    bool firstMatchWins) const {
    const TString sought = name.AsDecomposedUnicode();
    if (sought.Length() == 0 || children.empty()) return TRENode();
    const bool caseSensitiveStep = comparison == kTriStateOn || comparison == kTriStateNotSet;
    const bool caseInsensitiveStep = comparison == kTriStateOff || comparison == kTriStateNotSet;
    const auto matches = [&](const TString& childName, const ICollator& collator) {
        return prefix ? childName.BeginsWith(sought, collator) : childName.IsEqual(sought, collator);
    };

    TRENode exact;
    TRENode loose;
    for (const TRENode& child : children) {
        const TString childName = (displayNames ? child.Name() : child.RawName()).AsDecomposedUnicode();
        bool matchedExactly = false;
        if (caseSensitiveStep && matches(childName, GCaseSensitiveSystemLocaleCompare()) &&
            AcceptableChild(child, mustBeBrowseable)) {
            if ((exact || loose) && !firstMatchWins) return TRENode(); // ambiguous
            exact = child;
            if (firstMatchWins) break;
            matchedExactly = true;
        }
        if (!matchedExactly && caseInsensitiveStep && matches(childName, GSystemLocaleCompare()) &&
            AcceptableChild(child, mustBeBrowseable)) {
            if ((exact || loose) && !firstMatchWins) return TRENode(); // ambiguous
            loose = child;
            if (firstMatchWins && comparison == kTriStateOff) break;
        }
    }
    return exact ? exact : loose;
}
