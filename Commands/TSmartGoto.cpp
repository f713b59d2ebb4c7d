#include "Commands/TSmartGoto.h"

#include "Commands/TCompletionNodeAndNames.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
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

// How a child's name compares with the sought name.
enum class NameMatch : uint8_t { kNone, kLoose, kExact };

// The match of one decomposed name: exact when the case-sensitive step is asked for and matches,
// loose when only the case-insensitive step does. A name equal with case is equal without it, so
// the case-insensitive comparison comes first and rules out most names with one comparison.
NameMatch MatchName(std::u16string_view childName, std::u16string_view sought, bool prefix,
                    bool caseSensitiveStep, bool caseInsensitiveStep) {
    const auto same = [&](bool caseSensitive) {
        return prefix ? NameBeginsWith(childName, sought, caseSensitive)
                      : NamesEqual(childName, sought, caseSensitive);
    };
    if (!same(false)) return NameMatch::kNone;
    if (caseSensitiveStep && same(true)) return NameMatch::kExact;
    return caseInsensitiveStep ? NameMatch::kLoose : NameMatch::kNone;
}

// The children whose names matched, in listing order, and how.
using Matches = std::vector<std::pair<size_t, NameMatch>>;

// The answer of the match over the children from the children that matched by name: an exact
// match, else a loose one; nil when none is acceptable or two are and the first does not win.
TRENode Resolve(const TRENodeVector& children, const Matches& matches, TriStateBool comparison,
                bool mustBeBrowseable, bool firstMatchWins) {
    TRENode exact;
    TRENode loose;
    for (const auto& [at, match] : matches) {
        const TRENode& child = children[at];
        if (!AcceptableChild(child, mustBeBrowseable)) continue;
        if ((exact || loose) && !firstMatchWins) return TRENode(); // ambiguous
        if (match == NameMatch::kExact) {
            exact = child;
            if (firstMatchWins) break;
        } else {
            loose = child;
            if (firstMatchWins && comparison == kTriStateOff) break;
        }
    }
    return exact ? exact : loose;
}

bool CaseSensitiveStep(TriStateBool comparison) {
    return comparison == kTriStateOn || comparison == kTriStateNotSet;
}

bool CaseInsensitiveStep(TriStateBool comparison) {
    return comparison == kTriStateOff || comparison == kTriStateNotSet;
}

} // namespace

bool TSmartGoto::IsFolderLike(const TRENode& node) {
    return node.NodeIsAny(kNodeIsContainer | kNodeIsPackage);
}

TRENodeVector TSmartGoto::NodesInPath(const TRENode& relativeTo, const TString& typedPath,
                                      TRENodeVector& candidates) const {
    TChildNames names;
    return NodesInPath(relativeTo, typedPath, candidates, names);
}

TRENodeVector TSmartGoto::NodesInPath(const TRENode& relativeTo, const TString& typedPath,
                                      TRENodeVector& candidates, TChildNames& candidateNames) const {
    candidates.clear();
    candidateNames = TChildNames();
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
    TChildNames names;
    bool lastNotFound = false;
    for (size_t i = 0; i < missing.size(); ++i) {
        const bool isLast = i + 1 == missing.size();
        const TRENode parent = found.empty() ? TRENode() : found.back();
        TRENode child = FindChild(parent, missing[i], children, kTriStateNotSet, kTriStateNotSet, false,
                                  !isLast, true, false, &names);
        if (!child) {
            lastNotFound = isLast;
            break;
        }
        found.push_back(std::move(child));
    }
    if (lastNotFound) {
        candidates = std::move(children);
        candidateNames = std::move(names);
    }
    return found;
}

TRENode TSmartGoto::FindChild(const TRENode& parent, const TString& name, TRENodeVector& children,
                              TriStateBool whichNames, TriStateBool comparison, bool prefix, bool foldersOnly,
                              bool includeInvisible, bool firstMatchWins) const {
    return FindChild(parent, name, children, whichNames, comparison, prefix, foldersOnly, includeInvisible,
                     firstMatchWins, nullptr);
}

TRENode TSmartGoto::FindChild(const TRENode& parent, const TString& name, TRENodeVector& children,
                              TriStateBool whichNames, TriStateBool comparison, bool prefix, bool foldersOnly,
                              bool includeInvisible, bool firstMatchWins, TChildNames* names) const {
    children.clear();
    if (names) *names = TChildNames();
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

    // Display names, then file-system names, in one pass over the children: a child whose two
    // names are the same text matches under its file-system name as it did under its display name,
    // so its name is compared once.
    const TString sought = name.AsDecomposedUnicode();
    if (sought.Length() == 0 || children.empty()) return TRENode();
    const bool caseSensitiveStep = CaseSensitiveStep(comparison);
    const bool caseInsensitiveStep = CaseInsensitiveStep(comparison);
    Matches byDisplayName;
    Matches byFileName;
    if (names) {
        names->displayNames.reserve(children.size());
        names->decomposedDisplayNames.reserve(children.size());
        names->fileNames.reserve(children.size());
    }
    for (size_t i = 0; i < children.size(); ++i) {
        TString displayName = children[i].Name();
        TString fileName = children[i].RawName();
        TString decomposed = displayName.AsDecomposedUnicode();
        const NameMatch match = MatchName(decomposed.StringRef()->view(), sought.StringRef()->view(), prefix,
                                          caseSensitiveStep, caseInsensitiveStep);
        if (match != NameMatch::kNone) byDisplayName.emplace_back(i, match);
        const NameMatch fileNameMatch =
            displayName.StringRef()->view() == fileName.StringRef()->view()
                ? match
                : MatchName(fileName.AsDecomposedUnicode().StringRef()->view(), sought.StringRef()->view(),
                            prefix, caseSensitiveStep, caseInsensitiveStep);
        if (fileNameMatch != NameMatch::kNone) byFileName.emplace_back(i, fileNameMatch);
        if (names) {
            names->displayNames.push_back(std::move(displayName));
            names->decomposedDisplayNames.push_back(std::move(decomposed));
            names->fileNames.push_back(std::move(fileName));
        }
    }
    if (TRENode byDisplay = Resolve(children, byDisplayName, comparison, foldersOnly, firstMatchWins))
        return byDisplay;
    return Resolve(children, byFileName, comparison, foldersOnly, firstMatchWins);
}

TRENode TSmartGoto::FindChildCommon(const TRENodeVector& children, const TString& name, bool displayNames,
                                    TriStateBool comparison, bool prefix, bool mustBeBrowseable,
                                    bool firstMatchWins) const {
    const TString sought = name.AsDecomposedUnicode();
    if (sought.Length() == 0 || children.empty()) return TRENode();
    const bool caseSensitiveStep = CaseSensitiveStep(comparison);
    const bool caseInsensitiveStep = CaseInsensitiveStep(comparison);
    Matches matches;
    for (size_t i = 0; i < children.size(); ++i) {
        const TString childName =
            (displayNames ? children[i].Name() : children[i].RawName()).AsDecomposedUnicode();
        const NameMatch match = MatchName(childName.StringRef()->view(), sought.StringRef()->view(), prefix,
                                          caseSensitiveStep, caseInsensitiveStep);
        if (match != NameMatch::kNone) matches.emplace_back(i, match);
    }
    return Resolve(children, matches, comparison, mustBeBrowseable, firstMatchWins);
}
