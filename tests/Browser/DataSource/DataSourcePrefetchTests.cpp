// A data source opening a folder whose children were read ahead (TChildrenPrefetch, as the host
// starts it before its window exists) lists what an open without it lists, whatever changed on
// disk between the reading and the open, and goes on following the folder once the prefetch has
// let it go.
#include "tests/Browser/DataSource/DataSourceTestSupport.h"

#include "Nodes/TChildrenPrefetch.h"
#include "Nodes/TRENodeIterator.h"

#include <filesystem>
#include <map>
#include <set>

using namespace dstest;

namespace {

class DataSourcePrefetch : public DataSourceTest {
protected:
    // The data source's children with their logical sizes, and the disk's.
    std::map<std::string, int64_t> Listed(RV_TBrowserViewDataSource* ds, const TRENode& folder) {
        QOAutoreleasePool pool;
        std::map<std::string, int64_t> out;
        StQOReadLock lock(ds);
        for (const TRENode& child : ds->sortedChildrenForContainerNode(folder)) {
            int64_t size = -1;
            child.GetPropertyAsInt64(kNodePropertyLogicalSize, size);
            out[NameOf(child)] = size;
        }
        return out;
    }
    std::map<std::string, int64_t> OnDisk() {
        std::map<std::string, int64_t> out;
        for (const auto& e : std::filesystem::directory_iterator(fDir.path()))
            out[e.path().filename().string()] = int64_t(e.file_size());
        return out;
    }
};

TEST_F(DataSourcePrefetch, TheOpenListsWhatIsOnDiskWhateverChangedAfterTheReading) {
    const struct {
        const char* what;
        void (*change)(const rovantest::TempDir&);
    } cases[] = {
        {"nothing", [](const rovantest::TempDir&) {}},
        {"a file added", [](const rovantest::TempDir& d) { d.file("b", "two"); }},
        {"a file removed", [](const rovantest::TempDir& d) { std::filesystem::remove(d / "c"); }},
        {"a file renamed", [](const rovantest::TempDir& d) { std::filesystem::rename(d / "c", d / "e"); }},
        {"a file grown", [](const rovantest::TempDir& d) { d.file("a", "longer than before"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : std::filesystem::directory_iterator(fDir.path()))
            std::filesystem::remove_all(e.path());
        fDir.file("a", "1");
        fDir.file("c", "333");
        fDir.file("d", "4444");
        const TRENode folder = nodetest::NodeAt(fDir.path());
        TChildrenPrefetch prefetch(folder);
        ASSERT_TRUE(prefetch.IsActive());
        {
            // A complete listing waits for the reading.
            TRENodeIterator read(folder, 0, 0);
        }
        c.change(fDir);
        RV_TBrowserViewDataSource* ds = Make();
        Open(ds, folder);
        // Let go once the folder is open, as the host does.
        prefetch.End();
        EXPECT_TRUE(SpinUntil([&] { return Listed(ds, folder) == OnDisk(); })) << "still " << Listed(ds, folder).size();
        // The data source's own observation follows the folder from now on.
        fDir.file("later", "");
        EXPECT_TRUE(SpinUntil([&] { return Listed(ds, folder) == OnDisk(); }));
        ds->closeContainerNodes({TCloseContainerOptions{folder, 0x3}});
        ASSERT_TRUE(WaitIdle(ds));
    }
}

TEST_F(DataSourcePrefetch, AnOpenDuringTheReadingOrWithoutAnyReadingListsTheWholeFolderTsan) {
    for (int i = 0; i < 5000; ++i)
        fDir.file("n" + std::to_string(i), "");
    const TRENode folder = nodetest::NodeAt(fDir.path());
    // The open joins a reading under way; a prefetch that could read nothing (a file) changes
    // nothing for the open of its folder.
    TChildrenPrefetch during(folder);
    TChildrenPrefetch ofAFile(nodetest::NodeAt(fDir / "n1"));
    RV_TBrowserViewDataSource* ds = Make();
    Open(ds, folder);
    EXPECT_EQ(Listed(ds, folder), OnDisk());
    during.End();
    ofAFile.End();
    EXPECT_FALSE(during.IsActive());
}

} // namespace
