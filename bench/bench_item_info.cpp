// Item information over large selections.
//
// - BM_MetadataAttributesCold / BM_MetadataAttributesWarm: the metadata attributes an image shows
//   (its content type's display names) read for 1,000 JPEGs with EXIF through the metadata items,
//   the values kept per file forgotten before each pass (cold) or kept from the pass before (warm),
//   beside BM_PixbufInfoAndExif, gdk-pixbuf's file info and libexif asked directly of the same
//   files. Cold is to stay within 1.2 times the peer, warm ten times faster than it.
#include "BenchSupport.h"

#include "Platform/Metadata/MDItem.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libexif/exif-data.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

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
    }
    ~JPEGFolder() { std::filesystem::remove_all(folder); }
    std::string folder;
    std::vector<std::string> paths;
};

JPEGFolder& Folder() {
    static JPEGFolder folder;
    return folder;
}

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

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_MetadataAttributesCold", "BM_PixbufInfoAndExif"},
                                      {"BM_MetadataAttributesWarm", "BM_PixbufInfoAndExif"}});
}
