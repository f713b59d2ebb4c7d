// A data source over a real folder of names in many scripts, in a locale whose names all go to the
// locale comparison (the name keys are made, on several threads for a folder this large) and in
// one where the fast ASCII order takes part: the folder's order is the locale comparison's, also
// after another program adds names while it is listed (their keys meet the listed ones').
#include "tests/Browser/DataSource/DataSourceTestSupport.h"
#include "tests/Browser/ScopedComparatorLocale.h"

#include "Browser/DataSource/TOptimizedComparator.h"
#include "Platform/Object/QOLocale.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace dstest;

namespace {

using rovantest::ScopedDefaultLocale;

// File names of many scripts, none with an extension (so the display names are the names).
std::string ScriptName(size_t i) {
    static const char* const kWords[] = {"Report",
                                         "report",
                                         "R\xC3\xA9sum\xC3\xA9",
                                         "\xC3\x84pfel",
                                         "apfel",
                                         "\xC3\x85sa",
                                         "\xC4\xB1rmak",
                                         "\xC4\xB0stanbul",
                                         "\xCE\xA9mega",
                                         "\xD0\x96\xD1\x83\xD0\xBA",
                                         "\xE3\x82\xAB\xE3\x82\xBF",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "\xED\x95\x9C\xEA\xB5\xAD",
                                         "z",
                                         "Z-"};
    const size_t n = std::size(kWords);
    // Unique by the last number; leading zeros and a long run now and then.
    return std::string(kWords[i % n]) + " " + kWords[(i / n) % n] + " " + std::to_string(i % 97) +
           (i % 3 == 0 ? " #00" : " #") + std::to_string(i) + (i % 11 == 0 ? "123456789012345678901" : "");
}

class DataSourceNameKeys : public DataSourceTest {
protected:
    rovantest::TempDir fDir;
};

TEST_F(DataSourceNameKeys, AFolderOfManyScriptsIsInTheLocaleOrderAlsoAfterNamesAreAddedTsan) {
    constexpr size_t kListed = 5000, kAdded = 60;
    size_t onDisk = 0;
    for (; onDisk < kListed; ++onDisk)
        fDir.file(ScriptName(onDisk), "");
    for (const char* locale : {"de_DE", "en_US_POSIX"}) {
        SCOPED_TRACE(locale);
        const ScopedDefaultLocale current(locale);
        PrepareOptimizedComparator();
        const TRENode folder = nodetest::NodeAt(fDir.path());
        RV_TBrowserViewDataSource* ds = Make();
        Open(ds, folder);
        ASSERT_TRUE(SpinUntil([&] { return Children(ds, folder).size() == onDisk; }))
            << Children(ds, folder).size();
        // Another program adds names while the folder is listed.
        std::thread writer([&] {
            for (size_t i = onDisk; i < onDisk + kAdded; ++i)
                fDir.file(ScriptName(i), "");
        });
        writer.join();
        onDisk += kAdded;
        ASSERT_TRUE(SpinUntil([&] { return Children(ds, folder).size() == onDisk; }))
            << Children(ds, folder).size();

        QOAutoreleasePool pool;
        TRENodeVector listed;
        {
            StQOReadLock lock(ds);
            listed = ds->sortedChildrenForContainerNode(folder);
        }
        QOLocale* qoLocale = QOLocale::currentLocale();
        size_t misplaced = 0;
        for (size_t i = 1; i < listed.size(); ++i) {
            const TString a = listed[i - 1].Name(), b = listed[i].Name();
            const int order = KFStringCompareWithOptionsAndLocale(
                a.StringRef(), b.StringRef(), KFRangeMake(0, KFStringGetLength(a.StringRef())), 0x371,
                qoLocale);
            if (order >= 0 && misplaced++ < 5)
                ADD_FAILURE() << "at " << i << ": \"" << a.c_str() << "\" before \"" << b.c_str() << "\"";
        }
        EXPECT_EQ(misplaced, 0u);
        ds->closeContainerNodes({TCloseContainerOptions{folder, 0x3}});
        ASSERT_TRUE(WaitIdle(ds));
    }
}

} // namespace
