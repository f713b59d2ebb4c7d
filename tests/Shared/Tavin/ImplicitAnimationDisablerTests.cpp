#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"

#include "Platform/Toolkit/QOAnimationContext.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"

#include <gtest/gtest.h>

namespace {

// The guard sets the permission of the innermost group and puts back what it was, nested or not.
TEST(TavinImplicitAnimationDisabler, SetsAndRestoresThePermission) {
    StCoreAnimationGrouper group(0.3, {}, true);
    QOAnimationContext* context = QOAnimationContext::currentContext();
    ASSERT_TRUE(context->allowsImplicitAnimation());
    {
        StQOImplicitAnimationDisabler off(false);
        EXPECT_FALSE(context->allowsImplicitAnimation());
        {
            StQOImplicitAnimationDisabler on(true);
            EXPECT_TRUE(context->allowsImplicitAnimation());
        }
        EXPECT_FALSE(context->allowsImplicitAnimation());
    }
    EXPECT_TRUE(context->allowsImplicitAnimation());
}

} // namespace
