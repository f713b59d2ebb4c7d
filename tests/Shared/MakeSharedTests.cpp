/*
 * Checks that MakeShared passes the constructor a list to fill with steps and runs them, in the
 * order appended, once a shared_ptr owns the object. A step can therefore use shared_from_this,
 * which a constructor cannot. The classes below log their steps in gLog and count live objects in
 * gLive, so the tests can tell which steps ran and whether a failure left an object behind. Both
 * are shared by the tests, which clear the log and sample the count before they start.
 */
#include "Shared/MakeShared.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLog;
int gLive = 0;

// A shared object whose constructor appends steps; a base and a derived class both append.
class TTestBase : public std::enable_shared_from_this<TTestBase> {
public:
    // Also runs when a derived constructor throws, because the base part is complete by then; the
    // count stays balanced in that case too.
    ~TTestBase() { --gLive; }

protected:
    TTestBase(TMakeSharedSteps& steps, int tag) {
        ++gLive;
        // Capturing this is enough, as the step runs while a shared_ptr owns the object. Inside
        // the constructor the same lock() would give null, so the flag proves that the step ran
        // later.
        steps.push_back([this, tag] {
            gLog.push_back("base " + std::to_string(tag));
            fSelfSeenInStep = weak_from_this().lock() != nullptr;
        });
    }

public:
    bool fSelfSeenInStep = false;
};

class TTestDerived : public TTestBase {
protected:
    // The parameters test forwarding: name must arrive as the caller's own string for the
    // assignment to be seen outside, and owned can arrive only by a move.
    TTestDerived(TMakeSharedSteps& steps, int tag, std::string& name, std::unique_ptr<int> owned)
        : TTestBase(steps, tag), fOwned(std::move(owned)) {
        name = "seen by reference";
        steps.push_back([this] {
            gLog.push_back("derived");
            fSharedInStep = shared_from_this();
        });
    }

public:
    std::unique_ptr<int> fOwned;
    // Weak on purpose: a strong reference to itself would keep the object alive for good and make
    // the use count 2 instead of 1.
    std::weak_ptr<TTestBase> fSharedInStep;
};

class TTestNoSteps {
protected:
    // Records the size on entry, so 0 shows that the list arrives empty.
    explicit TTestNoSteps(TMakeSharedSteps& steps) : fStepCount(steps.size()) {}

public:
    size_t fStepCount;
};

// Appends a step that keeps the object elsewhere (optional), then one that throws or an empty one.
std::shared_ptr<TTestBase> gKept;
class TTestFailing : public TTestBase {
protected:
    // Step order is the base's log entry, the optional keeper, the failing step, then a log entry
    // that shows up only if the run went on past the failure.
    TTestFailing(TMakeSharedSteps& steps, bool keepFirst, bool emptyStep) : TTestBase(steps, 0) {
        if (keepFirst) steps.push_back([this] { gKept = shared_from_this(); });
        if (emptyStep)
            steps.push_back(std::function<void()>());
        else
            steps.push_back([] { throw std::runtime_error("step"); });
        steps.push_back([] { gLog.push_back("after the failing step"); });
    }
};

class TTestThrowingConstructor : public TTestBase {
protected:
    // The base has already counted the object and appended a step when the body throws, so the
    // test sees both the count undone and the step dropped.
    explicit TTestThrowingConstructor(TMakeSharedSteps& steps) : TTestBase(steps, 9) {
        throw std::runtime_error("constructor");
    }
};

TEST(MakeShared, RunsBaseStepsFirstWithTheSelfReferenceWired) {
    gLog.clear();
    std::string name;
    std::shared_ptr<TTestDerived> object = MakeShared<TTestDerived>(7, name, std::make_unique<int>(3));
    EXPECT_EQ(gLog, (std::vector<std::string>{"base 7", "derived"}));
    EXPECT_TRUE(object->fSelfSeenInStep);
    EXPECT_EQ(object->fSharedInStep.lock(), object);
    EXPECT_EQ(name, "seen by reference");
    ASSERT_NE(object->fOwned, nullptr);
    EXPECT_EQ(*object->fOwned, 3);
    // Neither MakeShared nor the finished steps may hold on to a strong reference.
    EXPECT_EQ(object.use_count(), 1);

    EXPECT_EQ(MakeShared<TTestNoSteps>()->fStepCount, 0u);
}

TEST(MakeShared, AFailingStepLeavesNoLiveObjectUnlessAnEarlierStepKeptOne) {
    struct Case {
        const char* what;
        bool keepFirst;
        bool emptyStep;
    };
    for (const Case c : {Case{"throwing step", false, false}, Case{"empty step", false, true},
                         Case{"throwing step after a step kept it", true, false}}) {
        SCOPED_TRACE(c.what);
        gLog.clear();
        gKept.reset();
        int live = gLive;
        if (c.emptyStep) {
            EXPECT_THROW(MakeShared<TTestFailing>(c.keepFirst, c.emptyStep), std::bad_function_call);
        }
        else
            EXPECT_THROW(MakeShared<TTestFailing>(c.keepFirst, c.emptyStep), std::runtime_error);
        // The steps after the failing one never ran.
        EXPECT_EQ(gLog, std::vector<std::string>{"base 0"});
        // With keepFirst, gKept still owns the object after the exception, so one more is alive;
        // resetting gKept then brings the count back to the sampled value.
        EXPECT_EQ(gLive, c.keepFirst ? live + 1 : live);
        gKept.reset();
        EXPECT_EQ(gLive, live);
    }
}

TEST(MakeShared, AThrowingConstructorRunsNoStep) {
    gLog.clear();
    int live = gLive;
    EXPECT_THROW(MakeShared<TTestThrowingConstructor>(), std::runtime_error);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(gLive, live);
}

} // namespace
