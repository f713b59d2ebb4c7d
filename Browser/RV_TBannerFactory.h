// RV_TBannerFactory: which banner a browser shows above a container's contents, and the
// controller that shows it. Stateless; class operations only.
//
// Banner types: 0 none, 1 remote disc, 2 shared server, 3 inside a published folder, 4 inside a
// shared cloud folder, 5 both, 9 the application's cloud documents after the upgrade was
// declined, 10 over quota, 11 to 14 the provider domain switched off, disconnected, waiting for
// sign-in, failing to list. 6, 7 and 8 are never produced.
//
// The decision walks once from the node to the root and reads the enumeration error only for a
// node with a provider domain. Main thread only.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdint>

class QOViewController;

using RVBannerType = int32_t;

inline constexpr RVBannerType kNoBanner = 0;
inline constexpr RVBannerType kRemoteDiscBanner = 1;
inline constexpr RVBannerType kSharedServerBanner = 2;

class RV_TBannerFactory {
public:
    // The banner the container node needs.
    static RVBannerType bannerTypeForContainerNode_isBackupBrowser(const TRENode& node, bool isBackupBrowser);
    // The type a banner controller shows: 0 for null; for a shared-server controller 1 when it
    // shows a remote disc, else 2; otherwise the controller's type (0 for any other controller).
    static RVBannerType bannerTypeForBanner(QOViewController* banner);
    // A new banner controller of the type (autoreleased): the shared-server controller for 1 and
    // 2, the banner controller for every other type.
    static QOViewController* bannerViewControllerForType(RVBannerType type);
};
