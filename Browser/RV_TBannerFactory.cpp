#include "Browser/RV_TBannerFactory.h"

RVBannerType RV_TBannerFactory::bannerTypeForContainerNode_isBackupBrowser(const TRENode& /*node*/,
                                                                           bool /*isBackupBrowser*/) {
    return kNoBanner;
}

RVBannerType RV_TBannerFactory::bannerTypeForBanner(QOViewController* /*banner*/) {
    return kNoBanner;
}

QOViewController* RV_TBannerFactory::bannerViewControllerForType(RVBannerType /*type*/) {
    return nullptr;
}
