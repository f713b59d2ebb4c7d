// The layer's own arrivals (a new folder, a rename through the layer) against the records of their
// names: orders that lost an outside arrival's addition.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace nstest;

namespace {

// Each making of a name through the layer is its own, and ends as its own call ends: the name's
// records are the layer's for as many makings as reached the disk, and the next record of the name
// is an outside arrival (reported added).
TEST(NodeOwnArrivals, EachMakingOfANameIsAnsweredOnceAndAFailedOneNotAtAll) {
    rovantest::TempDir dir;
    Node folder = FromPath(dir.path());
    const NodeRef f = folder.get();
    const struct {
        const char* what;
        std::function<void()> make;
        int ownRecords;
    } cases[] = {
        {"made, then made again (renamed away and back) before a record was read",
         [f] {
             ns::EndOwnArrival(f, "b", ns::BeginOwnArrival(f, "b"), true);
             ns::EndOwnArrival(f, "b", ns::BeginOwnArrival(f, "b"), true);
         },
         2},
        {"two makings under way at once, ended in the other order",
         [f] {
             const uint64_t first = ns::BeginOwnArrival(f, "b");
             const uint64_t second = ns::BeginOwnArrival(f, "b");
             ns::EndOwnArrival(f, "b", second, true);
             ns::EndOwnArrival(f, "b", first, true);
         },
         2},
        {"a making whose call failed", [f] { ns::EndOwnArrival(f, "b", ns::BeginOwnArrival(f, "b"), false); },
         0},
        {"a failed making after one that succeeded",
         [f] {
             ns::EndOwnArrival(f, "b", ns::BeginOwnArrival(f, "b"), true);
             ns::EndOwnArrival(f, "b", ns::BeginOwnArrival(f, "b"), false);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        for (int i = 0; i < c.ownRecords; ++i)
            EXPECT_TRUE(ns::IsOwnArrival(f, "b")) << "record " << i;
        EXPECT_FALSE(ns::IsOwnArrival(f, "b"));
        EXPECT_FALSE(ns::IsOwnArrival(f, "b"));
    }
    // A record read while the name is being made is the layer's; the making ends with nothing left.
    const uint64_t making = ns::BeginOwnArrival(f, "c");
    EXPECT_TRUE(ns::IsOwnArrival(f, "c"));
    ns::EndOwnArrival(f, "c", making, true);
    EXPECT_FALSE(ns::IsOwnArrival(f, "c"));
}

} // namespace
