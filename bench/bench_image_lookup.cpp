// Images by name: a bundle's image resource and a symbol image, each the first time (decoded or
// looked up in the theme and made) and later (answered from the cache as a copy), against what a
// cached icon of the graphics layer costs (its peer: the icon services' cached image). And what a
// process pays for its first symbol: the sort triangle's icon found through the theme's index
// files and its files' paths (BM_SymbolLookupThroughIndex) beside the whole theme read and asked
// (BM_SymbolLookupInWholeTheme), each read anew per iteration from the environment's folders.
#include "BenchIconPeer.h"
#include "BenchSupport.h"

#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

QOBundle* LibraryBundle() {
    return QOBundle::libraryBundle();
}

// First lookups: a fresh bundle folder per iteration holding the light eject glyph's document.
void BM_BundleResourceFirst(benchmark::State& state) {
    QOImage* probe = QOImage::imageForResource_inBundle("EjectMedia-dark", LibraryBundle());
    if (!probe) state.SkipWithError("the library bundle has no EjectMedia-dark");
    const std::string source =
        std::string(LibraryBundle()->resourcePath()->utf8()) + "/images/EjectMedia-dark.svg";
    char dir[] = "/tmp/rovan-bench-images-XXXXXX";
    const std::filesystem::path root = mkdtemp(dir) ? dir : "/tmp";
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path folder = root / std::to_string(n++);
        std::filesystem::create_directories(folder / "images");
        std::filesystem::copy_file(source, folder / "images" / "EjectMedia-dark.svg");
        QOAutoreleasePool pool;
        QOBundle* bundle = QOBundle::bundleWithPath(QOString::stringWithUTF8String(folder.c_str()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(QOImage::imageForResource_inBundle("EjectMedia-dark", bundle));
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_BundleResourceFirst); // in ns like the others, so the ratios compare like with like

void BM_BundleResourceLater(benchmark::State& state) {
    QOImage::imageForResource_inBundle("EjectMedia-dark", LibraryBundle());
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(QOImage::imageForResource_inBundle("EjectMedia-dark", LibraryBundle()));
    }
}
BENCHMARK(BM_BundleResourceLater);

void BM_BundleResourceMissLater(benchmark::State& state) {
    QOImage::imageForResource_inBundle("NoSuchImage", LibraryBundle());
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(QOImage::imageForResource_inBundle("NoSuchImage", LibraryBundle()));
    }
}
BENCHMARK(BM_BundleResourceMissLater);

void BM_SymbolImageLater(benchmark::State& state) {
    QOImage::imageWithSymbolName("folder");
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(QOImage::imageWithSymbolName("folder"));
    }
}
BENCHMARK(BM_SymbolImageLater);

void BM_SymbolLookupThroughIndex(benchmark::State& state) {
    const std::vector<std::string> names = PVThemeIconNamesForSymbol("chevron.up");
    for (auto _ : state) {
        auto index = PVIconTheme::ReadIndexFrom(PVIconTheme::EnvironmentIconFolders(),
                                                PVIconTheme::EnvironmentThemeName());
        if (!index->lookupDirect(names, 16)) state.SkipWithError("the theme has no sort triangle");
    }
}
BENCHMARK(BM_SymbolLookupThroughIndex)->Unit(benchmark::kMillisecond);

void BM_SymbolLookupInWholeTheme(benchmark::State& state) {
    const std::vector<std::string> names = PVThemeIconNamesForSymbol("chevron.up");
    for (auto _ : state) {
        auto theme =
            PVIconTheme::ReadFrom(PVIconTheme::EnvironmentIconFolders(), PVIconTheme::EnvironmentThemeName());
        if (!theme->lookup(names, 16)) state.SkipWithError("the theme has no sort triangle");
    }
}
BENCHMARK(BM_SymbolLookupInWholeTheme)->Unit(benchmark::kMillisecond);

void BM_PeerCachedIcon(benchmark::State& state) {
    rovanbench::CachedIconPeer(state);
}
BENCHMARK(BM_PeerCachedIcon);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_BundleResourceLater", "BM_PeerCachedIcon"},
                                      {"BM_BundleResourceMissLater", "BM_PeerCachedIcon"},
                                      {"BM_SymbolImageLater", "BM_PeerCachedIcon"},
                                      {"BM_BundleResourceFirst", "BM_BundleResourceLater"},
                                      {"BM_SymbolLookupThroughIndex", "BM_SymbolLookupInWholeTheme"}});
}
