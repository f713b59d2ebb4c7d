#include "Platform/RunLoop/QORunLoop.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A perform that throws ends the pass with its exception; the performs queued after it are not
// lost: they run, in order, at the next pass.
TEST(RunLoopThrowingPerform, LaterPerformsStayQueued) {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    std::string order;
    loop->performBlock([&order] { order += "a"; });
    loop->performBlock([&order] {
        order += "b";
        throw std::runtime_error("perform failed");
    });
    loop->performBlock([&order] { order += "c"; });
    loop->performBlock([&order] { order += "d"; });
    EXPECT_THROW(rovantest::DrainMainRunLoop(), std::runtime_error);
    EXPECT_EQ(order, "ab");
    loop->performBlock([&order] { order += "e"; });
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, "abcde");
}

} // namespace
