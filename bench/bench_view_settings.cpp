// Reading a folder's view settings, done on every folder open before the first row is drawn:
// each record's settingsForNode of a folder with stored settings (a list record of 16 columns,
// an icon record), beside the peer, a plain read of the same stored dictionary. Also a live
// column resize (a width set, the save and the comparison with the standard settings, against a
// plain in-memory preference write: no save waits for the file; and the same step through the
// folder's view settings, which save what changed on top of the stored record), and the positions of 10,000
// items in one bulk read and one bulk write against 10,000 single reads. Compare the open with
// the 16.7 ms of one frame. And the refresh fan-out: N node view settings objects of one folder,
// each watched by an observer as a bound view watches it, all refreshed (as when the folder's
// settings change under several windows), against one direct notification per object.
#include "BenchSupport.h"

#include "Browser/RV_TIconSpatialDataController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/RV_TUserDefaults.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("view-settings");

using RegistryID = UDefaults::RegistryID;
constexpr RegistryID kListRecord = RegistryID(325); // 'lsvC' of ordinary folders
constexpr RegistryID kIconRecord = RegistryID(326); // 'icvp' of ordinary folders

TRENode NodeAt(const std::filesystem::path& path) {
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

const TRENode& Folder() {
    static const TRENode folder = [] {
        QOAutoreleasePool pool;
        const std::filesystem::path path = std::filesystem::path(gFolders.root()) / "folder";
        std::filesystem::create_directories(path);
        TRENode node = NodeAt(path);
        // 16 columns: the nine base ones, date added, the cloud status and share columns, two
        // metadata attributes.
        RV_TListViewSettings* list = RV_TListViewSettings::defaultSettingsForNewUser();
        list->addDateAddedSettingsIfNeeded();
        list->addQuillfaneStatusSettingsIfNeeded(node);
        list->addGlimraListViewColumn('athr');
        list->addGlimraListViewColumn('albm');
        RV_TListViewSettings::saveSettings_forNode(list, node);
        RV_TIconViewSettings* icon = RV_TIconViewSettings::defaultSettingsForNewUser();
        icon->setIconSize(96);
        (void)node.SetPropertyAsDictionary('icvp', icon->settings());
        RV_TUserDefaults::setInteger_forRegID(1, RegistryID(246));
        RV_TUserDefaults::synchronize(QOClassMsg{});
        return node;
    }();
    return folder;
}

void BM_ListSettingsForNode(benchmark::State& state) {
    const TRENode& folder = Folder();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(RV_TListViewSettings::settingsForNode(folder));
    }
}
BENCHMARK(BM_ListSettingsForNode);

void BM_IconSettingsForNode(benchmark::State& state) {
    const TRENode& folder = Folder();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(RV_TIconViewSettings::settingsForNode(folder));
    }
}
BENCHMARK(BM_IconSettingsForNode);

// Both records, as a window opening a folder reads them.
void BM_FolderOpenSettings(benchmark::State& state) {
    const TRENode& folder = Folder();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(RV_TListViewSettings::settingsForNode(folder));
        benchmark::DoNotOptimize(RV_TIconViewSettings::settingsForNode(folder));
    }
}
BENCHMARK(BM_FolderOpenSettings);

// The peer: the same two stored dictionaries read as they are, each key looked at once.
void BM_PeerPlainDictionaryRead(benchmark::State& state) {
    (void)Folder();
    for (auto _ : state) {
        for (RegistryID id : {kListRecord, kIconRecord}) {
            KFDictionaryRef d = RV_TUserDefaults::dictionaryForRegID(id);
            for (auto [key, value] : d->entries())
                benchmark::DoNotOptimize(d->objectForKey(key));
        }
    }
}
BENCHMARK(BM_PeerPlainDictionaryRead);

// One step of a live column resize: the width, the save of the folder's class record and the
// comparison with the standard settings.
void BM_ColumnResizeSave(benchmark::State& state) {
    const TRENode& folder = Folder();
    QOAutoreleasePool outer;
    RV_TListViewSettings* list = RV_TListViewSettings::settingsForNode(folder);
    RV_TListViewSettings* standard = RV_TStandardViewSettings::listViewSettingsFromDefaults();
    unsigned long width = 100;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        list->setWidthForColumn_width('kipl', width = width == 300 ? 100 : width + 1);
        RV_TListViewSettings::saveSettings_forNode(list, folder);
        benchmark::DoNotOptimize(list->isEquivalentTo(standard));
    }
}
BENCHMARK(BM_ColumnResizeSave);

// The same step as a pane makes it, through the folder's view settings: the width set, the save
// of what changed on top of the class record as stored, and the comparison with the standard
// settings (BM_ColumnResizeSave is its peer).
void BM_ViewSettingsColumnResizeSave(benchmark::State& state) {
    const TRENode& folder = Folder();
    QOAutoreleasePool outer;
    RV_TNodeViewSettings* settings = RV_TNodeViewSettings::settingsForNode(folder);
    settings->setViewStyle('Nlsv');
    double width = 100;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        settings->setColumnWidth_forColumnByProp('kipl', width = width == 300 ? 100 : width + 1);
        benchmark::DoNotOptimize(settings->settingsChanged());
    }
}
BENCHMARK(BM_ViewSettingsColumnResizeSave);

// The peer: the same dictionary written to the preference store in memory.
void BM_PeerPreferenceWrite(benchmark::State& state) {
    const TRENode& folder = Folder();
    QOAutoreleasePool outer;
    RV_TListViewSettings* list = RV_TListViewSettings::settingsForNode(folder);
    for (auto _ : state)
        RV_TUserDefaults::setDictionary_forRegID(list->settings(), RegistryID(324));
}
BENCHMARK(BM_PeerPreferenceWrite);

struct Items {
    TRENode folder;
    TRENodeVector nodes;
    std::vector<IconSpatialData> records;
};

const Items& TenThousand() {
    static const Items items = [] {
        QOAutoreleasePool pool;
        Items made;
        const std::filesystem::path path = std::filesystem::path(gFolders.root()) / "items";
        std::filesystem::create_directories(path);
        made.folder = NodeAt(path);
        for (int i = 0; i < 10000; ++i) {
            const std::filesystem::path file = path / ("item-" + std::to_string(i));
            std::ofstream(file) << "x";
            made.nodes.push_back(NodeAt(file));
            IconSpatialData r;
            r.x = i % 100 * 80, r.y = i / 100 * 90;
            made.records.push_back(r);
        }
        return made;
    }();
    return items;
}

void BM_PositionsBulkWriteAndRead(benchmark::State& state) {
    const Items& items = TenThousand();
    QOStrong<RV_TIconSpatialDataController> c =
        QOStrong<RV_TIconSpatialDataController>::Adopt(new RV_TIconSpatialDataController);
    std::vector<IconSpatialData> out;
    for (auto _ : state) {
        c->writeSpatialDataInBulk_nodes_spatialData(items.folder, items.nodes, items.records);
        c->loadSpatialDataBulk_forNodes_inContainer(out, items.nodes, items.folder);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PositionsBulkWriteAndRead)->Unit(benchmark::kMillisecond);

// The peer: the same positions read one item at a time.
void BM_PeerPositionsSingleReads(benchmark::State& state) {
    const Items& items = TenThousand();
    QOStrong<RV_TIconSpatialDataController> c =
        QOStrong<RV_TIconSpatialDataController>::Adopt(new RV_TIconSpatialDataController);
    c->writeSpatialDataInBulk_nodes_spatialData(items.folder, items.nodes, items.records);
    IconSpatialData r;
    for (auto _ : state)
        for (const TRENode& node : items.nodes)
            benchmark::DoNotOptimize(c->loadSpatialData_forNode(r, node));
}
BENCHMARK(BM_PeerPositionsSingleReads)->Unit(benchmark::kMillisecond);

// An observer standing for a bound view: it counts what it hears.
class TBenchObserver : public QOObject {
    QO_CLASS(TBenchObserver, QOObject)
public:
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*, QODictionary*,
                                                        void*) override {
        ++heard;
    }
    long heard = 0;
};
QO_DEFINE_CLASS(TBenchObserver, QOObject)
QO_END_CLASS

const char* const kWatchedKeys[] = {"iconViewIconSize", "listViewTextSize", "listViewSortColumn",
                                    "listViewColumnSettings"};

void BM_RefreshFanOut(benchmark::State& state) {
    const TRENode& folder = Folder();
    QOAutoreleasePool pool;
    QOStrong<TBenchObserver> observer = QOStrong<TBenchObserver>::Adopt(new TBenchObserver);
    std::vector<QOStrong<RV_TNodeViewSettings>> objects;
    for (int64_t i = 0; i < state.range(0); ++i) {
        objects.push_back(
            QOStrong<RV_TNodeViewSettings>::Adopt((new RV_TNodeViewSettings)->initWithNode(folder)));
        for (const char* key : kWatchedKeys)
            objects.back()->addObserver_forKeyPath_options_context(
                observer.get(), QOString::stringWithUTF8String(key), 0x3, nullptr);
    }
    for (auto _ : state) {
        QOAutoreleasePool inner;
        for (auto& s : objects)
            s->refreshSettings(false);
    }
    for (auto& s : objects)
        for (const char* key : kWatchedKeys)
            s->removeObserver_forKeyPath(observer.get(), QOString::stringWithUTF8String(key));
    benchmark::DoNotOptimize(observer->heard);
}
BENCHMARK(BM_RefreshFanOut)->Arg(4)->Arg(32);

// The peer: one direct notification per object, each heard by one observer.
void BM_PeerNotificationPerObject(benchmark::State& state) {
    QOAutoreleasePool pool;
    QONotificationCenter* center = QONotificationCenter::defaultCenter();
    QOString* name = QOString::stringWithUTF8String("BenchFolderSettingsChanged");
    std::vector<QOStrong<QOObject>> objects;
    std::vector<QOStrong<QOObject>> tokens;
    long heard = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        objects.push_back(QOStrong<QOObject>::Adopt(new QOObject));
        tokens.push_back(QOStrong<QOObject>(center->addObserverForName_object_usingBlock(
            name, objects.back().get(), [&heard](QONotification*) { ++heard; })));
    }
    for (auto _ : state) {
        QOAutoreleasePool inner;
        for (auto& o : objects)
            center->postNotificationName_object(name, o.get());
    }
    for (auto& t : tokens)
        center->removeObserver(t.get());
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_PeerNotificationPerObject)->Arg(4)->Arg(32);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_ListSettingsForNode", "BM_PeerPlainDictionaryRead"},
                                      {"BM_IconSettingsForNode", "BM_PeerPlainDictionaryRead"},
                                      {"BM_FolderOpenSettings", "BM_PeerPlainDictionaryRead"},
                                      {"BM_ColumnResizeSave", "BM_PeerPreferenceWrite"},
                                      {"BM_PositionsBulkWriteAndRead", "BM_PeerPositionsSingleReads"},
                                      {"BM_RefreshFanOut/4", "BM_PeerNotificationPerObject/4"},
                                      {"BM_RefreshFanOut/32", "BM_PeerNotificationPerObject/32"}});
}
