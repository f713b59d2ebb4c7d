// The views' image lookups, cached: ImageWithName (a platform name, a bundle resource, a miss),
// ImageWithGSSymbolID and IconImageForType (a named type and an icon-services type), each the
// first time and later, against what a cached icon of the graphics layer costs (its peer: the
// icon services' cached image of an icon already rendered).
#include "BenchIconPeer.h"
#include "BenchSupport.h"

#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Platform/Graphics/PVIcon.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <string>

namespace {

void BM_ImageWithNamePlatform(benchmark::State& state) {
    const TString name(QOImageNameFolder);
    ImageWithName(name);
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(ImageWithName(name));
    }
}
BENCHMARK(BM_ImageWithNamePlatform);

void BM_ImageWithNameResource(benchmark::State& state) {
    const TString name("EjectMedia-dark");
    if (!ImageWithName(name)) state.SkipWithError("no EjectMedia-dark resource");
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(ImageWithName(name));
    }
}
BENCHMARK(BM_ImageWithNameResource);

void BM_ImageWithNameMiss(benchmark::State& state) {
    const TString name("NoSuchImageAnywhere");
    ImageWithName(name);
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(ImageWithName(name));
    }
}
BENCHMARK(BM_ImageWithNameMiss);

void BM_ImageWithGSSymbolID(benchmark::State& state) {
    ImageWithGSSymbolID(kGSSymbolFolder);
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(ImageWithGSSymbolID(kGSSymbolFolder));
    }
}
BENCHMARK(BM_ImageWithGSSymbolID);

void BM_IconImageForTypeNamed(benchmark::State& state) {
    const IconImageSpec spec{16, 2, 0, 0};
    IconImageForType('fldr', spec, {});
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(IconImageForType('fldr', spec, {}));
    }
}
BENCHMARK(BM_IconImageForTypeNamed);

void BM_IconImageForTypeServicesLater(benchmark::State& state) {
    const IconImageSpec spec{16, 2, 0, 0};
    StPVIconFetcherHelper allow; // the first call renders at once, so later ones hit the cache
    IconImageForType('APPL', spec, {});
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(IconImageForType('APPL', spec, {}));
    }
}
BENCHMARK(BM_IconImageForTypeServicesLater);

// A cold lookup and render: a size no other run asks for, each iteration.
void BM_IconImageForTypeServicesFirst(benchmark::State& state) {
    StPVIconFetcherHelper allow;
    double size = 200;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(IconImageForType('APPL', IconImageSpec{size, 2, 0, 0}, {}));
        size += 1;
    }
}
BENCHMARK(BM_IconImageForTypeServicesFirst)->Iterations(50);

void BM_PeerCachedIcon(benchmark::State& state) {
    rovanbench::CachedIconPeer(state);
}
BENCHMARK(BM_PeerCachedIcon);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_ImageWithNamePlatform", "BM_PeerCachedIcon"},
         {"BM_ImageWithNameResource", "BM_PeerCachedIcon"},
         {"BM_ImageWithNameMiss", "BM_PeerCachedIcon"},
         {"BM_ImageWithGSSymbolID", "BM_PeerCachedIcon"},
         {"BM_IconImageForTypeNamed", "BM_PeerCachedIcon"},
         {"BM_IconImageForTypeServicesLater", "BM_PeerCachedIcon"},
         {"BM_IconImageForTypeServicesFirst/iterations:50", "BM_IconImageForTypeServicesLater"}});
}
