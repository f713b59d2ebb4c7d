// Item information over large selections.
//
// - BM_MetadataAttributesCold / BM_MetadataAttributesWarm: the metadata attributes an image shows
//   (its content type's display names) read for 1,000 JPEGs with EXIF through the metadata items,
//   the values kept per file forgotten before each pass (cold) or kept from the pass before (warm),
//   beside BM_PixbufInfoAndExif, gdk-pixbuf's file info and libexif asked directly of the same
//   files. Cold is to stay within 1.2 times the peer, warm ten times faster than it.
// - BM_KindExtractor / BM_ModificationDateExtractor over 1,000, 10,000 and 100,000 files, beside
//   BM_BareStatxDates, a statx loop reading the same modification dates.
// - BM_LogicalSizeOfTree: the first total of a 100,000-file tree through the size extractor (the
//   node layer walks its folders in the background), beside BM_DuS, `du -s` of the same tree.
// - BM_InfoRecordPerDrawnRow: a drawn row's item information through the view's extraction
//   controller (a cached record, copied out) with 10,000 and 100,000 records in the cache; the
//   ratio of the two is to stay flat (about 1).
#include "BenchSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "ItemInfo/RV_TPropertySizeExtractors.h"
#include "ItemInfo/TInfoExtractorCache.h"
#include "ItemInfo/TInfoExtractorController.h"
#include "ItemInfo/RV_TPropertyValueExtractors.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libexif/exif-data.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

QOArray* ImageNames() {
    static QOArray* names = [] {
        const QODictionary* attributes = MDSchemaCopyAttributesForContentType(KFSTR("public.jpeg"));
        auto* display = static_cast<QOArray*>(attributes->objectForKey(kMDAttributeDisplayValues));
        display->retain();
        attributes->release();
        return display;
    }();
    return names;
}

// A small JPEG with a camera's EXIF block, written 1,000 times under different names.
struct JPEGFolder {
    JPEGFolder() {
        char pattern[] = "/tmp/rovan-bench-md-XXXXXX";
        folder = mkdtemp(pattern);
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, 64, 48);
        gdk_pixbuf_fill(pixbuf, 0x336699ff);
        gchar* buffer = nullptr;
        gsize size = 0;
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
        g_object_unref(pixbuf);
        ExifData* data = exif_data_new();
        exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
        exif_data_fix(data); // the mandatory entries, as a camera writes them
        unsigned char* exif = nullptr;
        unsigned int exifSize = 0;
        exif_data_save_data(data, &exif, &exifSize);
        exif_data_unref(data);
        std::string jpeg(buffer, size);
        g_free(buffer);
        const size_t length = exifSize + 2;
        const std::string segment = std::string("\xFF\xE1") + char(length >> 8) + char(length & 0xFF) +
                                    std::string(reinterpret_cast<char*>(exif), exifSize);
        free(exif);
        jpeg = jpeg.substr(0, 2) + segment + jpeg.substr(2);
        for (int i = 0; i < 1000; ++i) {
            const std::string path = folder + "/photo-" + std::to_string(i) + ".jpg";
            std::ofstream(path, std::ios::binary)
                .write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
            paths.push_back(path);
        }
        // The process a chooser runs has its type registry started (every listed file asks it);
        // the peer is measured in that process too, so both ask the same shared MIME database.
        QOAutoreleasePool pool;
        MDItemRef item = MDItemCreate(QOString::stringWithUTF8String(paths.front().c_str()));
        KFRelease(MDItemCopyAttributes(item, ImageNames()));
        item->release();
        MDItemResetForTesting();
    }
    ~JPEGFolder() { std::filesystem::remove_all(folder); }
    std::string folder;
    std::vector<std::string> paths;
};

JPEGFolder& Folder() {
    static JPEGFolder folder;
    return folder;
}

void ReadAll() {
    for (const std::string& path : Folder().paths) {
        QOAutoreleasePool pool;
        MDItemRef item = MDItemCreate(QOString::stringWithUTF8String(path.c_str()));
        KFDictionaryRef values = MDItemCopyAttributes(item, ImageNames());
        benchmark::DoNotOptimize(values);
        KFRelease(values);
        item->release();
    }
}

void BM_MetadataAttributesCold(benchmark::State& state) {
    Folder();
    for (auto _ : state) {
        state.PauseTiming();
        MDItemResetForTesting();
        state.ResumeTiming();
        ReadAll();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MetadataAttributesCold)->Unit(benchmark::kMillisecond);

void BM_MetadataAttributesWarm(benchmark::State& state) {
    Folder();
    ReadAll();
    for (auto _ : state)
        ReadAll();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MetadataAttributesWarm)->Unit(benchmark::kMillisecond);

void BM_PixbufInfoAndExif(benchmark::State& state) {
    Folder();
    for (auto _ : state) {
        for (const std::string& path : Folder().paths) {
            int width = 0, height = 0;
            benchmark::DoNotOptimize(gdk_pixbuf_get_file_info(path.c_str(), &width, &height));
            ExifData* data = exif_data_new_from_file(path.c_str());
            benchmark::DoNotOptimize(exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_X_RESOLUTION));
            exif_data_unref(data);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PixbufInfoAndExif)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

constexpr int kMostFiles = 100000;

TRENode NodeOf(const fs::path& path) {
    QOAutoreleasePool pool;
    return TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
}

// One flat folder of 100,000 files (the selections are its first N), and a tree of 100 folders of
// 1,000 files each for the size. Removed at exit.
struct Files {
    fs::path root, flat, tree;
    std::vector<std::string> names;
    TRENodeVector nodes;

    Files() {
        std::string pattern = (fs::temp_directory_path() / "rovan-bench-extractors-XXXXXX").string();
        root = mkdtemp(pattern.data());
        flat = root / "flat";
        tree = root / "tree";
        fs::create_directory(flat);
        for (int i = 0; i < kMostFiles; ++i) {
            names.push_back("item-" + std::to_string(i) + (i % 3 ? ".txt" : ".png"));
            std::ofstream(flat / names.back()) << std::string(size_t(i % 512), 'y');
            nodes.push_back(NodeOf(flat / names.back()));
        }
        for (int f = 0; f < 100; ++f) {
            const fs::path folder = tree / ("folder-" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < 1000; ++i)
                std::ofstream(folder / ("file-" + std::to_string(i)))
                    << std::string(size_t((f + i) % 700), 'z');
        }
    }
    ~Files() {
        nodes.clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TRENodeVector First(int64_t count) const { return TRENodeVector(nodes.begin(), nodes.begin() + count); }
};

Files& TheFiles() {
    static Files sFiles;
    return sFiles;
}

void BM_KindExtractor(benchmark::State& state) {
    const TRENodeVector nodes = TheFiles().First(state.range(0));
    auto extractor = RV_IPropertyValueExtractor::extractor<RV_TPropertyKindExtractor>();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(extractor->extractValueFromNodes(nodes).get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KindExtractor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ModificationDateExtractor(benchmark::State& state) {
    const TRENodeVector nodes = TheFiles().First(state.range(0));
    auto extractor = RV_IPropertyValueExtractor::extractor<RV_TPropertyModificationDateExtractor>();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(extractor->extractValueFromNodes(nodes).get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ModificationDateExtractor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Peer of both: statx of each name, asking for the modification date, the earliest and latest
// kept.
void BM_BareStatxDates(benchmark::State& state) {
    const Files& files = TheFiles();
    const int fd = open(files.flat.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        int64_t earliest = INT64_MAX, latest = INT64_MIN;
        for (int64_t i = 0; i < state.range(0); ++i) {
            struct statx sx {};
            if (statx(fd, files.names[size_t(i)].c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME, &sx) != 0)
                continue;
            earliest = std::min<int64_t>(earliest, sx.stx_mtime.tv_sec);
            latest = std::max<int64_t>(latest, sx.stx_mtime.tv_sec);
        }
        benchmark::DoNotOptimize(earliest + latest);
    }
    close(fd);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareStatxDates)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first measurement of the tree, from the first extraction until the total is known (the
// node layer walks the folders in the background). Once: later runs would read its cache.
void BM_LogicalSizeOfTree(benchmark::State& state) {
    const TRENode tree = NodeOf(TheFiles().tree);
    int64_t total = -1;
    for (auto _ : state) {
        auto extractor = RV_IPropertyValueExtractor::extractor<RV_TPropertyLogicalSizeExtractor>();
        for (;;) {
            QOAutoreleasePool pool;
            auto* number = qo_cast<QONumber>(extractor->extractValueFromNodes({tree}).get());
            total = number ? number->longLongValue() : -2;
            if (total != -1) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    state.counters["bytes"] = double(total);
}
BENCHMARK(BM_LogicalSizeOfTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: `du -s` of the same tree, in bytes of the files' logical sizes.
void BM_DuS(benchmark::State& state) {
    const std::string command = "du -s -b " + TheFiles().tree.string() + " >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_DuS)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// -- Item information per drawn row

class NoInfoDelegate : public QOObject, public TInfoExtractorDelegate {
    QO_CLASS(NoInfoDelegate, QOObject)
public:
    void invalidateInfoTextForKeyNodes(const TRENodeVector&) override {}
};

} // namespace

QO_DEFINE_CLASS(NoInfoDelegate, QOObject)
QO_METHOD(invalidateInfoTextForKeyNodes, "invalidateInfoTextForKeyNodes:")
QO_ADOPTS(TInfoExtractorDelegate)
QO_END_CLASS

namespace {

// The rows of a view drawn as it scrolls.
void BM_InfoRecordPerDrawnRow(benchmark::State& state) {
    RVRovanViewGutsController::initializeCounted();
    const TRENodeVector nodes = TheFiles().First(state.range(0));
    const TRENode folder = NodeOf(TheFiles().flat);
    std::shared_ptr<TInfoExtractorCache> cache = TInfoExtractorCache::GlobalInfoExtractorCache();
    cache->Clear();
    TQORef<NoInfoDelegate> delegate = AdoptQORef(new NoInfoDelegate);
    std::shared_ptr<TInfoExtractorController> controller =
        TInfoExtractorController::MakeInstance(delegate.get());
    controller->RegisterContainerWithInfoCache(folder);
    for (const TRENode& node : nodes) {
        TInfoExtractorData record;
        record.SetNode(node);
        record.SetFileType(TInfoExtractorData::kFileTypeImage);
        record.SetSInt32ForKey(TInfoExtractorData::kPixelWidth, 4000);
        record.SetSInt32ForKey(TInfoExtractorData::kPixelHeight, 3000);
        record.BuildInfoString();
        cache->Add(node, folder, record);
    }
    // The 40 rows of a window scrolled one row a pass, from the middle of the list on.
    size_t top = nodes.size() / 2, found = 0;
    for (auto _ : state) {
        for (size_t drawn = 0; drawn < 40; ++drawn) {
            TInfoExtractorData record;
            found += controller->GetOrCreateInfo(nodes[(top + drawn) % nodes.size()], folder, record, false);
            benchmark::DoNotOptimize(record);
        }
        top = (top + 1) % nodes.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 40);
    if (found != size_t(state.iterations()) * 40) state.SkipWithError("a record was not found");
    controller->UnregisterContainerWithInfoCache(folder);
    controller.reset();
    cache->Clear();
}
BENCHMARK(BM_InfoRecordPerDrawnRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    TheFiles();
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_MetadataAttributesCold", "BM_PixbufInfoAndExif"},
         {"BM_MetadataAttributesWarm", "BM_PixbufInfoAndExif"},
         {"BM_KindExtractor/1000", "BM_BareStatxDates/1000"},
         {"BM_KindExtractor/10000", "BM_BareStatxDates/10000"},
         {"BM_KindExtractor/100000", "BM_BareStatxDates/100000"},
         {"BM_ModificationDateExtractor/1000", "BM_BareStatxDates/1000"},
         {"BM_ModificationDateExtractor/10000", "BM_BareStatxDates/10000"},
         {"BM_ModificationDateExtractor/100000", "BM_BareStatxDates/100000"},
         {"BM_LogicalSizeOfTree/iterations:1/real_time", "BM_DuS/iterations:1/real_time"},
         {"BM_InfoRecordPerDrawnRow/100000", "BM_InfoRecordPerDrawnRow/10000"}});
}
