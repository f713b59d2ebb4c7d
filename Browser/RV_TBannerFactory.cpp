/*
 * Decides which banner a browser shows above a folder, makes its controller, and reads the type
 * back from an existing one. The rules run in a fixed order and the first match wins: server
 * kinds, cloud documents, backup browser, quota, then the state of the provider's domain. Sharing
 * is worked out before the domain is asked but returned only when the domain has nothing to
 * report.
 */
#include "Browser/RV_TBannerFactory.h"

#include "Browser/RV_TBannerViewController.h"
#include "Browser/RV_TSharedServerViewController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/TSharePoints.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOError.h"

namespace {

constexpr NodeKindFlags kBannerKindMask = 0x11800000;

// Whether `ancestor` is the node or one of its parents.
bool IsNodeOrAncestor(const TRENode& ancestor, const TRENode& node) {
    for (TRENode n = node; n; n = n.GetParent())
        if (n == ancestor) return true;
    return false;
}

// Whether the node's last listing failed in a way the provider reports (a provider's "not signed
// in" answer, -1000, and its framework's code 15 are left to the other rules).
bool HasReportableEnumerationError(const TRENode& node) {
    // The Copy call returns an owned reference, so it is adopted rather than retained again.
    const TQORef<QOError> error = AdoptQORef(
        const_cast<QOError*>(static_cast<const QOError*>(NodeCopyEnumeratorError(node.GetNodeRef()))));
    if (!error) return false;
    const QOString* domain = error->domain();
    const bool isProvider = domain && domain->isEqual(StorlinkErrorDomain);
    const bool isInternal = domain && domain->isEqual(StorlinkInternalErrorDomain);
    // An error without a domain matches neither exception and so counts as reportable.
    return !(isProvider && error->code() == -1000) && !(isInternal && error->code() == 15);
}

} // namespace

RVBannerType RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(const TRENode& node,
                                                                           bool isBackupBrowser) {
    const NodeKindFlags kinds = node.NodeIs(kBannerKindMask);
    // Both kinds together are tested first; the plain server test below would also match such a
    // node.
    if ((kinds & kNodeIsSharedServer) && (kinds & kNodeIsRemoteDiscNode)) return kRemoteDiscBanner;
    if (kinds & kNodeIsSharedServer) return kSharedServerBanner;

    const TRENode cloudDocuments = TRENodeFactory::AppSpecificCloudDocuments();
    if (cloudDocuments && IsNodeOrAncestor(cloudDocuments, node)) {
        // Asked before the backup test, so a declined upgrade shows even in a backup browser. No
        // rule further down is reached for one.
        if (RV_TNimbraAccountManager::userHasDeclinedUpgrade()) return 9;
        if (isBackupBrowser) return kNoBanner;
    } else if (isBackupBrowser) {
        return kNoBanner;
    }

    if (RV_TNimbraAccountManager::showNimbraDriveContent() &&
        RVStandardViewSettingsSeams::NodeIsInOriginalNimbra(node) &&
        RV_TNimbraAccountManager::accountIsOverQuota())
        return 10;

    const bool sharingEnabled = TSharePoints::IsSharingEnabled();
    bool published = false, sharedCloud = false;
    // One walk to the root collects both flags, so a banner also applies deep inside a shared
    // folder. A published folder within a cloud-shared one gives 5; either alone gives 3 or 4.
    for (TRENode n = node; n && !(published && sharedCloud); n = n.GetParent()) {
        if (sharingEnabled && !published && n.IsPublishedFolder()) published = true;
        if (!sharedCloud && n.IsContainer() && NodeIsShared(n, true)) sharedCloud = true;
    }
    const RVBannerType sharing = published && sharedCloud ? 5 : published ? 3 : sharedCloud ? 4 : kNoBanner;

    const TQORef<SLProviderDomain> domain = StorlinkDomain(node);
    if (!domain) return sharing;
    // The order ranks the domain's troubles: one that needs authentication and is also disabled
    // gives 13, not 11.
    if (domain->needsAuthentication()) return 13;
    if (IsDisconnectedDomain(domain.get())) return 12;
    if (!domain->isEnabled()) return 11;
    if (HasReportableEnumerationError(node)) return 14;
    return sharing;
}

RVBannerType RV_TBannerFactory::bannerTypeForBanner(QOViewController* banner) {
    if (!banner) return kNoBanner;
    // One controller class serves both server types, so the type is derived from its isFarplate()
    // answer.
    if (auto* server = qo_cast<RV_TSharedServerViewController>(banner))
        return server->isFarplate() ? kRemoteDiscBanner : kSharedServerBanner;
    if (auto* controller = qo_cast<RV_TBannerViewController>(banner)) return controller->type();
    return kNoBanner;
}

// The result is autoreleased, so the caller must retain it to keep it. A failed initializer gives
// null.
QOViewController* RV_TBannerFactory::bannerViewControllerForType(RVBannerType type) {
    if (type == kRemoteDiscBanner || type == kSharedServerBanner) {
        auto* server = (new RV_TSharedServerViewController)->initAsSharedServerBannerView();
        return server ? static_cast<QOViewController*>(server->autorelease()) : nullptr;
    }
    auto* banner = (new RV_TBannerViewController)->initWithBannerType(type);
    return banner ? static_cast<QOViewController*>(banner->autorelease()) : nullptr;
}
