/*
 * Listing has two independent steps: filtering decides child by child what is visible, and
 * substitution then swaps at most one well-known folder for the node it is shown as. Neither step
 * calls the other, so a caller that needs both runs both. The factory's folders may be nil, and
 * the substitution code checks for that before comparing or replacing.
 */
#include "Browser/DataSource/TBVDSChildListing.h"

#include "Nodes/TRENodeFactory.h"
#include "Shared/RV_TUserDefaults.h"

#include <algorithm>
#include <utility>

namespace {
// The aggregate kinds and option bits asked of the factory for the applications folders.
constexpr uint32_t kApplicationsAggregateKinds = 3;
constexpr uint32_t kApplicationsAggregateOptions = 2;
} // namespace

TRENodeVector FilteredNodesFromIterator(const TRENode& container, TRENodeIterator& iterator,
                                        const TAlwaysVisibleNodeSet& alwaysVisible) {
    const bool inComputer = container.IsComputerNode();
    TRENodeVector children;
    // The estimate only sizes the buffer; a wrong one costs memory or a regrowth, not children.
    children.reserve(iterator.EstimatedSize());
    for (const TRENode& child : iterator) {
        if (IsNodeVisibleInContainer(child, inComputer, alwaysVisible)) children.push_back(child);
    }
    return children;
}

bool IsNodeVisibleInContainer(const TRENode& node, bool inComputerContainer,
                              const TAlwaysVisibleNodeSet& alwaysVisible) {
    if (!node) return false;
    // Tested before any flag, so membership overrides hidden state, but after the nil test, so a
    // nil member is still not listed.
    if (alwaysVisible.find(node) != alwaysVisible.end()) return true;
    const NodeKindFlags flags = node.NodeIs(kNodeIsVolume | kNodeIsVisible);
    const bool visibleFlag = (flags & kNodeIsVisible) != 0;
    // A volume shown in the interface but lacking the visible flag is listed here only while show
    // all files is on; outside the computer container it follows the ordinary rule below.
    if (inComputerContainer && (flags & kNodeIsVolume) != 0)
        return node.IsVolumeUIVisible() && (visibleFlag || RV_TUserDefaults::showAllFiles());
    return node.IsVisible(visibleFlag);
}

std::optional<TRENode> ChildrenNeedingTransformationForContainer(const TRENode& container) {
    if (!container) return std::nullopt;
    TRENode child;
    if (container == TRENodeFactory::Home())
        child = TRENodeFactory::ExistingDocuments();
    else if (container == TRENodeFactory::StartupDisk())
        child = TRENodeFactory::DeviceApplications();
    else if (TRENodeFactory::IsVirtualApplicationsNode(container))
        child = TRENodeFactory::DeviceUtilities();
    // A folder this system has none of names nothing.
    if (!child) return std::nullopt;
    return child;
}

TRENode TransformNode(const TRENode& node) {
    // The nil test matters when there is no documents folder: nil would otherwise equal nil and be
    // asked for its presentation node.
    if (node && node == TRENodeFactory::ExistingDocuments()) return node.PresentationNode();
    if (std::optional<TRENode> aggregate = TRENodeFactory::MapToVirtualAggNode(
            node, kApplicationsAggregateKinds, kApplicationsAggregateOptions))
        return *aggregate;
    return node;
}

TRENodeVector TransformNodes(const TRENode& container, TRENodeVector&& children) {
    TRENodeVector result(std::move(children));
    const std::optional<TRENode> special = ChildrenNeedingTransformationForContainer(container);
    if (!special) return result;
    auto found = std::find(result.begin(), result.end(), *special);
    // Replaced in place, so count and order stay: A, documents, B becomes A, presentation node, B.
    if (found != result.end()) *found = TransformNode(*found);
    return result;
}
