// A folder that another thread changes while the data source opens it: once the changes stop and
// the events settle, the model's children are the folder's entries, each once, each a valid node
// with a name. The storm is seeded (the seed is printed; ROVAN_STORM_SEED replays it). Also the
// changes that editors and downloads make one at a time: atomic saves (a hidden file renamed over
// the document) and names that start or stop being hidden.
#include "tests/Browser/DataSource/DataSourceTestSupport.h"
#include "tests/Browser/DataSource/FolderStormSupport.h"

#include "Nodes/TChildrenPrefetch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

using namespace dstest;

namespace {

class DataSourceStorm : public DataSourceTest {
protected:
    // What is wrong with the model of the folder, against the folder's visible entries: names
    // missing or extra, rows listed twice, rows whose node no longer validates or has no name.
    // Empty when the model is the folder.
    std::string Faults(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
        QOAutoreleasePool pool;
        std::vector<std::string> disk = stormtest::VisibleNames(fDir.path());
        std::sort(disk.begin(), disk.end());
        std::multiset<std::string> model;
        std::string faults;
        size_t invalid = 0, nameless = 0;
        {
            StQOReadLock lock(ds);
            for (const TRENode& child : ds->sortedChildrenForContainerNode(folder)) {
                if (NodeValidate(child.GetNodeRef()) != kNodeNoErr) ++invalid;
                const std::string name = NameOf(child);
                if (name.empty()) ++nameless;
                model.insert(name);
            }
        }
        if (invalid) faults += std::to_string(invalid) + " rows whose item is gone; ";
        if (nameless) faults += std::to_string(nameless) + " rows without a name; ";
        std::vector<std::string> missing, extra;
        const std::set<std::string> listed(model.begin(), model.end());
        if (listed.size() != model.size())
            faults += std::to_string(model.size() - listed.size()) + " rows twice; ";
        std::set_difference(disk.begin(), disk.end(), listed.begin(), listed.end(),
                            std::back_inserter(missing));
        std::set_difference(listed.begin(), listed.end(), disk.begin(), disk.end(),
                            std::back_inserter(extra));
        if (!missing.empty())
            faults += std::to_string(missing.size()) + " on disk, not listed (" + missing[0] + "…); ";
        if (!extra.empty())
            faults += std::to_string(extra.size()) + " listed, not on disk (" + extra[0] + "…); ";
        return faults;
    }
};

TEST_F(DataSourceStorm, AFolderChangedWhileItOpensEndsListingExactlyItsEntriesTsan) {
    const uint64_t seed = stormtest::StormSeed();
    std::printf("storm seed %llu (ROVAN_STORM_SEED replays it)\n", static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    SCOPED_TRACE("ROVAN_STORM_SEED=" + std::to_string(seed));
    // Opened as a view opens it, and opened while the host's read-ahead of the folder is under way
    // (whose end hands the listing over with the open-sync completion).
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "opened directly");
        for (const auto& e : std::filesystem::directory_iterator(fDir.path()))
            std::filesystem::remove_all(e.path());
        const std::vector<std::string> names = stormtest::MakeFiles(fDir.path(), 20000);
        const TRENode folder = nodetest::NodeAt(fDir.path());
        std::optional<TChildrenPrefetch> prefetch;
        if (readAhead) prefetch.emplace(folder);
        RV_TBrowserViewDataSource* ds = Make();
        std::atomic<bool> go{false}, done{false};
        std::thread storm([&] {
            while (!go.load())
                std::this_thread::yield();
            stormtest::RunStorm(fDir.path(), names, 20000, seed);
            done = true;
        });
        ds->openContainerNodes({OpenRequest(folder)});
        go = true;
        ASSERT_TRUE(SpinUntil([&] { return done.load(); }, 120));
        storm.join();
        if (prefetch) prefetch->End();
        std::string faults;
        EXPECT_TRUE(SpinUntil([&] { return (faults = Faults(ds, folder)).empty(); }, 120)) << faults;
        // Settled: nothing that comes later changes it.
        ASSERT_TRUE(WaitIdle(ds));
        EXPECT_EQ(Faults(ds, folder), "");
        ds->closeContainerNodes({{folder, 0x3}});
        ASSERT_TRUE(WaitIdle(ds));
    }
}

TEST_F(DataSourceStorm, AtomicSavesReplaceTheDocumentsRowWithoutLeavingItsFormerOne) {
    fDir.file("doc.txt", "first");
    fDir.file("other.txt");
    RV_TBrowserViewDataSource* ds = Make();
    const TRENode folder = nodetest::NodeAt(fDir.path());
    Open(ds, folder);
    Recorder recorder(ds);
    const TRENode first = nodetest::NodeAt(fDir / "doc.txt");
    // As editors save: the new contents in a hidden file beside it, renamed over the document.
    for (const char* contents : {"second", "third", "fourth"}) {
        fDir.file(".doc.txt.tmp", contents);
        std::filesystem::rename(fDir / ".doc.txt.tmp", fDir / "doc.txt");
        std::string faults;
        EXPECT_TRUE(SpinUntil([&] {
            faults = Faults(ds, folder);
            StQOReadLock lock(ds);
            return faults.empty() &&
                   ds->isNode_childOfContainerNode(nodetest::NodeAt(fDir / "doc.txt"), folder);
        })) << contents
            << ": " << faults;
    }
    ASSERT_TRUE(WaitIdle(ds));
    EXPECT_EQ(Children(ds, folder), (std::vector<std::string>{"doc.txt", "other.txt"}));
    EXPECT_EQ(Faults(ds, folder), "");
    // The document's first node was announced gone.
    const TRENodeVector removed = recorder.CollectedNodes(folder, &TBVDSChangedPayload::removedNodes);
    EXPECT_NE(std::find(removed.begin(), removed.end(), first), removed.end());
}

TEST_F(DataSourceStorm, NamesThatStartOrStopBeingHiddenShowOrHideTheirRows) {
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::function<void(const rovantest::TempDir&)> change;
        std::vector<std::string> after;
    } cases[] = {
        {"a file renamed to a dot name",
         {"a", "b"},
         [](const rovantest::TempDir& d) { std::filesystem::rename(d / "a", d / ".a"); },
         {"b"}},
        {"a download's hidden file renamed to its name",
         {"b"},
         [](const rovantest::TempDir& d) {
             d.file(".new.tmp", "downloaded");
             std::filesystem::rename(d / ".new.tmp", d / "new.txt");
         },
         {"b", "new.txt"}},
        {"the folder's .hidden changed",
         {"a", "b", "c"},
         [](const rovantest::TempDir& d) {
             std::ofstream(d / ".hidden") << "a\n";
             std::ofstream(d / ".hidden") << "b\n";
         },
         {"a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : std::filesystem::directory_iterator(fDir.path()))
            std::filesystem::remove_all(e.path());
        for (const std::string& name : c.before)
            fDir.file(name);
        RV_TBrowserViewDataSource* ds = Make();
        const TRENode folder = nodetest::NodeAt(fDir.path());
        Open(ds, folder);
        // The previous case's removals and this one's files may still be on their way as events
        // when the folder opens: its rows follow them.
        ASSERT_TRUE(SpinUntil([&] { return Children(ds, folder) == c.before; }))
            << ::testing::PrintToString(Children(ds, folder));
        c.change(fDir);
        EXPECT_TRUE(SpinUntil([&] { return Children(ds, folder) == c.after; }))
            << ::testing::PrintToString(Children(ds, folder));
        ASSERT_TRUE(WaitIdle(ds));
        EXPECT_EQ(Children(ds, folder), c.after);
        ds->closeContainerNodes({{folder, 0x3}});
        ASSERT_TRUE(WaitIdle(ds));
    }
}

} // namespace
