// RV_TBrowserViewController: the containers a view shows, counted per use, and the node
// notification options each is observed with. A container is opened with the shared services
// and the data source at its first use and closed at its last; the data source and the
// open-container manager see one open and one close however many users it has in the view.
#include "Browser/RV_TBrowserViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSourceInternal.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Shared/TOpenContainerManager.h"
#include "Shared/TThread.h"

#include <optional>

namespace {

// The option bits this class decides; the node-services library gives them their meaning.
constexpr uint32_t kAlwaysObservedOptions = 0x1 | 0x2;
constexpr uint32_t kFolderSizesOption = 0x4;
constexpr uint32_t kGlimraAttributesOption = 0x8;
constexpr uint32_t kNimbraFolderOption = 0x10;
constexpr uint32_t kNonFileSystemSortOption = 0x20;

bool IsSearchNode(const TRENode& node) {
    return node.NodeIsAll(kNodeIsQuery);
}

} // namespace

void RV_TBrowserViewController::openTarget() {
    const TRENode node = target();
    openContainer(node);
}

void RV_TBrowserViewController::closeTarget() {
    _closingTarget = true;
    closeContainer(target());
}

bool RV_TBrowserViewController::openContainer(const TRENode& node) {
    return !openContainers({node}).empty();
}

bool RV_TBrowserViewController::closeContainer(const TRENode& node) {
    return !closeContainers({node}).empty();
}

TRENodeVector RV_TBrowserViewController::openContainers(const TRENodeVector& nodes) {
    // Events held back by a delay are handled before new containers start.
    cancelDelayedNodeEventHandling();
    TRENodeVector opened;
    for (const TRENode& node : nodes) {
        ContainerObservingOptions& record = _openContainerMap[node];
        if (record.useCount++ != 0) continue;
        registerContainerWithNodeKeyCache(node);
        TOpenContainerManager::Instance()->OpenContainer(node);
        opened.push_back(node);
    }
    if (opened.empty()) return opened;

    TOpenContainerOptionsVector requests;
    requests.reserve(opened.size());
    {
        // The option questions below never take this lock themselves.
        std::optional<StQOWriteLock> lock;
        if (_dataSource) lock.emplace(_dataSource.get());
        for (const TRENode& node : opened) {
            const uint32_t options = nodeObserverOptionsForContainer(node);
            _openContainerMap[node].notificationOptions = options;
            requests.push_back(TOpenContainerOptions{node, options, shouldOpenTLStoreForContainer(node),
                                                     shouldCalculateFolderSizesForContainer(node)});
        }
        if (_dataSource) _dataSource->openContainerNodes(requests);
    }
    return opened;
}

TRENodeVector RV_TBrowserViewController::closeContainers(const TRENodeVector& nodes) {
    TRENodeVector closed;
    TCloseContainerOptionsVector requests;
    for (const TRENode& node : nodes) {
        auto found = _openContainerMap.find(node);
        if (found == _openContainerMap.end()) continue;
        if (--found->second.useCount != 0) continue;
        TOpenContainerManager::Instance()->CloseContainer(node);
        unregisterContainerWithNodeKeyCache(node);
        closed.push_back(node);
        requests.emplace_back(node, found->second.notificationOptions);
        _openContainerMap.erase(found);
    }
    if (!requests.empty() && _dataSource) {
        StQOWriteLock lock(_dataSource.get());
        _dataSource->closeContainerNodes(requests);
    }
    return closed;
}

TRENodeVector RV_TBrowserViewController::openedContainers() const {
    TRENodeVector containers;
    containers.reserve(_openContainerMap.size());
    for (const auto& [node, record] : _openContainerMap)
        containers.push_back(node);
    return containers;
}

bool RV_TBrowserViewController::isContainerOpen(const TRENode& node) const {
    return _openContainerMap.find(node) != _openContainerMap.end();
}

bool RV_TBrowserViewController::isKnownContainer(const TRENode& node) {
    return isContainerOpen(node) || (bvds_internal::IsGroupNode(node) && node.GetParent() == target());
}

// ---------------------------------------------------------------------------------------------
// Observer options (asked under the data source's lock: none of these may take it)

uint32_t RV_TBrowserViewController::nodeObserverOptionsForContainer(const TRENode& node) {
    uint32_t options = kAlwaysObservedOptions;
    if (shouldCalculateFolderSizesForContainer(node)) options |= kFolderSizesOption;
    if (shouldObserveGlimraAttributesForContainer(node)) options |= kGlimraAttributesOption;
    if (TQORef<RV_TBrowserContainerController> container = containerController()) {
        // A cloud-drive folder other than the cloud documents root.
        if (container->nodeIsInNimbra_allowQueryHits(node, false) &&
            node != container->mobileDocumentsFolderForNode(node))
            options |= kNimbraFolderOption;
    }
    // The library's virtual nodes (0x1) are the ones that are not file-system items.
    if (node.NodeIsAll(kNodeIsVirtual) && sortBy() != 'dnam') options |= kNonFileSystemSortOption;
    return options;
}

bool RV_TBrowserViewController::shouldCalculateFolderSizesForContainer(const TRENode& node) {
    if (IsSearchNode(node)) return false;
    switch (viewStyle()) {
    case 'icnv':
        return sortBy() == 'logs';
    case 'Nlsv': {
        RV_TNodeViewSettings* settings = viewSettings();
        return settings && settings->listViewCalculateAllSizes();
    }
    default:
        return false;
    }
}

bool RV_TBrowserViewController::shouldObserveGlimraAttributesForContainer(const TRENode& node) {
    if (IsSearchNode(node)) return false;
    // The data source's setting is an atomic read: no lock is taken.
    if (isGrouping() && _dataSource && _dataSource->groupBy() == 'ludt') return true;
    if (sortBy() == 'ludt') return true;
    if (viewStyle() == 'Nlsv') {
        RV_TNodeViewSettings* settings = viewSettings();
        return settings && settings->listViewShowDateLastOpened();
    }
    return false;
}

bool RV_TBrowserViewController::shouldOpenTLStoreForContainer(const TRENode& /*node*/) {
    return viewStyle() != 'clmv';
}

void RV_TBrowserViewController::adjustObserverOptions() {
    if (!_dataSource) return;
    StQOReadLock lock(_dataSource.get());
    TAdjustContainerOptionsVector requests;
    requests.reserve(_openContainerMap.size());
    for (auto& [node, record] : _openContainerMap) {
        record.notificationOptions = nodeObserverOptionsForContainer(node);
        requests.push_back(TAdjustContainerOptions{node, record.notificationOptions,
                                                   shouldCalculateFolderSizesForContainer(node)});
    }
    _dataSource->adjustContainerNodeObserverOptions(requests);
}

void RV_TBrowserViewController::resetNimbraMode(bool nimbraMode) {
    if (nimbraMode == _NimbraMode) return;
    _NimbraMode = nimbraMode;
    adjustObserverOptions();
}

// ---------------------------------------------------------------------------------------------
// Synchronisation

void RV_TBrowserViewController::syncAllContainers() {
    for (const TRENode& node : openedContainers())
        node.Sync();
}

void RV_TBrowserViewController::syncOnActivateIfRemoteTarget() {
    for (const TRENode& node : openedContainers())
        if (node.RequiresForcedSynching()) node.Sync();
}

void RV_TBrowserViewController::windowDidBecomeMain(QONotification* notification) {
    RV_TBaseBrowserViewController::windowDidBecomeMain(notification);
    if (!IsSearchNode(target())) syncOnActivateIfRemoteTarget();
}
