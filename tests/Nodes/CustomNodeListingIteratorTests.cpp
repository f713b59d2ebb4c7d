// The custom-node iterators over a library listing: the extras first and the library children
// after them (visible-only, empty lists), what "fully populated" means for the pair, and the
// plain wrapper's answers.
#include "Nodes/TNodeIterator.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace nodetest;

namespace {

std::vector<std::string> Walk(const ICustomNodeIterator& it) {
    std::vector<std::string> names;
    for (TRENode n = it.First(); n; n = it.Next())
        names.push_back(n.Name().c_str());
    return names;
}

class ListingIteratorTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        // Extras live in one folder, the listed children in another (with a hidden one).
        fDir.tree({"extras/", "extras/x1", "extras/.xhidden", "extras/x2", "listed/", "listed/a", "listed/.b",
                   "empty/"});
    }
    TRENode At(const std::string& relative) { return NodeAt(fDir / relative); }
    rovantest::TempDir fDir;
};

TEST_F(ListingIteratorTest, ExtrasComeFirstThenTheLibraryChildren) {
    struct Case {
        const char* what;
        std::vector<std::string> extras;
        const char* folder;
        IterateOver scope;
        std::vector<std::string> expectedExtras;   // in order, at the front
        std::vector<std::string> expectedChildren; // in any order, after them
    };
    const std::vector<Case> cases = {
        {"no extras: the listing alone", {}, "listed", 0, {}, {".b", "a"}},
        {"no extras, visible only", {}, "listed", 1, {}, {"a"}},
        {"two extras, then the children", {"extras/x1", "extras/x2"}, "listed", 0, {"x1", "x2"}, {".b", "a"}},
        {"visible only skips a hidden extra",
         {"extras/x1", "extras/.xhidden", "extras/x2"},
         "listed",
         1,
         {"x1", "x2"},
         {"a"}},
        {"only hidden extras, visible only", {"extras/.xhidden"}, "listed", 1, {}, {"a"}},
        {"extras over an empty folder", {"extras/x1"}, "empty", 0, {"x1"}, {}},
        {"nothing at all", {}, "empty", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRENodeVector extras;
        for (const std::string& e : c.extras)
            extras.push_back(At(e));
        std::atomic<bool> cancel{false};
        TNodeWithExtraChildrenIterator it(At(c.folder), extras, 0, c.scope, true, &cancel);
        std::vector<std::string> names = Walk(it);
        ASSERT_GE(names.size(), c.expectedExtras.size());
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + c.expectedExtras.size()),
                  c.expectedExtras);
        std::vector<std::string> rest(names.begin() + c.expectedExtras.size(), names.end());
        std::sort(rest.begin(), rest.end());
        EXPECT_EQ(rest, c.expectedChildren);
        // The estimate counts the extras only, hidden ones included.
        EXPECT_EQ(it.EstimatedSize(), c.extras.size());
        // A second walk starts again at the first extra.
        EXPECT_EQ(Walk(it), names);
        // Past the end it stays at the end.
        EXPECT_FALSE(it.Next());
    }
}

TEST_F(ListingIteratorTest, FullyPopulatedOnlyWhenBothPartsAre) {
    // A folder the library lists in parts is still loading for an observer's listing.
    for (int i = 0; i < 40; ++i) {
        const int fd = ::open((fDir / "listed" / ("f" + std::to_string(i))).c_str(),
                              O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ns::SetInlineListingLimitForTesting(5);
    auto observer = MakeShared<RecordingObserver>(fLabels);
    {
        TNodeWithExtraChildrenIterator loading(At("listed"), {At("extras/x1")}, 0, true, *observer);
        EXPECT_FALSE(loading.IsFullyPopulated()) << "the library children are still loading";
        TNodeIterator plain(At("listed"), 0, *observer);
        EXPECT_FALSE(plain.IsFullyPopulated());
        EXPECT_LT(plain.EstimatedSize(), 42u);
    }
    ns::SetInlineListingLimitForTesting(4096);
    Drain();
    {
        TNodeWithExtraChildrenIterator complete(At("empty"), {At("extras/x1")}, 0, true, *observer);
        EXPECT_TRUE(complete.IsFullyPopulated());
        TNodeWithExtraChildrenIterator extrasLoading(At("empty"), {At("extras/x1")}, 0, false, *observer);
        EXPECT_FALSE(extrasLoading.IsFullyPopulated()) << "the extras' own flag";
    }
    Drain();
}

TEST_F(ListingIteratorTest, ThePlainWrapperAnswersAsTheNodeIterator) {
    std::atomic<bool> cancel{false};
    TNodeIterator it(At("listed"), 0, 1, &cancel);
    TRENodeIterator bare(At("listed"), 0, 1, &cancel);
    EXPECT_EQ(Walk(it), std::vector<std::string>{"a"});
    EXPECT_EQ(it.EstimatedSize(), bare.EstimatedSize());
    EXPECT_EQ(it.IsFullyPopulated(), bare.IsFullyPopulated());
    TNodeIterator none(At("listed/a"), 0, 0, &cancel);
    EXPECT_FALSE(none.First()) << "a file has no children";
    EXPECT_FALSE(none.IsFullyPopulated());
}

} // namespace
