// RV_TBannerFactory: which banner a browser shows above a container's contents, and the
// controller that shows it. Stateless; class operations only.
//
// Banner types: 0 none, 1 remote disc, 2 shared server, 3 to 5 shared-folder states, 9 cloud
// documents upgrade, 10 over quota, 11 to 14 storage-provider domain states.
//
// Every container needs no banner (0) and no banner controller is made, so no banner is ever
// shown. Main thread only.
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
    // The banner the container node needs: none, for every node.
    static RVBannerType bannerTypeForContainerNode_isBackupBrowser(const TRENode& node, bool isBackupBrowser);
    // The type of a banner controller this factory made (none for any other controller).
    static RVBannerType bannerTypeForBanner(QOViewController* banner);
    // A new banner controller of the type (autoreleased), or null: null for every type.
    static QOViewController* bannerViewControllerForType(RVBannerType type);
};
