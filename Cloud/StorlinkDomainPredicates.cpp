/*
 * Answers questions about a node's file-provider domain. StorlinkDomain fetches the domain that
 * CanDownloadFromDomain and IsMainNimbraDrive then test, while StorlinkRoot climbs the parents
 * asking IsStorlinkDomainRoot at each step. Outside file-provider mode the fetch gives nil and the
 * root test false, so the others fall back to their no-domain answers.
 */
#include "Cloud/StorlinkDomainPredicates.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TRENode.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Shared/Casts.h"

TQORef<SLProviderDomain> StorlinkDomain(const TRENode& node) {
    if (!UseStorlinkFramework() || !node) return {};
    // AdoptQORef takes over the reference the copy call returns, so no extra retain is left
    // behind; an object of another class ends as nil through the checked cast below.
    const TQORef<QOObject> domain = AdoptQORef(const_cast<QOObject*>(NodeCopyFPDomain(node.GetNodeRef())));
    return TQORef<SLProviderDomain>(qo_cast<SLProviderDomain>(domain.get()));
}

bool IsStorlinkDomainRoot(const TRENode& node) {
    if (!UseStorlinkFramework()) return false;
    const TRef<KFTypeRef> item = node.GetSLItem(true);
    const SLItem* slItem = qo_cast<SLItem>(const_cast<QOObject*>(item.get()));
    // A missing item and a missing identifier both count as not being a root.
    const QOString* identifier = slItem ? slItem->itemIdentifier() : nullptr;
    return identifier && identifier->isEqual(QO_StorlinkRootContainerItemIdentifier);
}

TRENode StorlinkRoot(const TRENode& node) {
    for (TRENode current = node; current; current = current.GetFileParent())
        if (IsStorlinkDomainRoot(current)) return current;
    return TRENode();
}

bool IsDisconnectedDomain(SLProviderDomain* domain) {
    return domain && domain->disconnectionState() != 0;
}

bool CanDownloadFromDomain(const TRENode& node) {
    return !IsDisconnectedDomain(StorlinkDomain(node).get());
}

bool IsMainNimbraDrive(const TRENode& node) {
    const TQORef<SLProviderDomain> domain = StorlinkDomain(node);
    return domain && domain->isMainNimbraDriveDomain();
}

bool IsStorlinkDesktop(const TRENode& node) {
    // Only a file-provider item can be the provider's Desktop, and no node has one.
    (void)node;
    return false;
}

bool IsStorlinkDocuments(const TRENode& node) {
    (void)node;
    return false;
}
