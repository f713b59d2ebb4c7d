// The peer of the image lookups: the icon services' cached image of an icon already rendered
// (16 points at scale 2).
#pragma once

#include "Platform/Graphics/PVIcon.h"
#include "Platform/Object/QOObject.h"

#include <benchmark/benchmark.h>

namespace rovanbench {

inline void CachedIconPeer(benchmark::State& state) {
    PVIcon* icon = (new PVIcon)->initWithContentType("text/plain");
    {
        QOAutoreleasePool pool;
        icon->preparedImageForImageDescriptor(PVImageDescriptor::descriptorWithSize_scale({16, 16}, 2));
    }
    for (auto _ : state) {
        QOAutoreleasePool pool;
        benchmark::DoNotOptimize(
            icon->imageForImageDescriptor(PVImageDescriptor::descriptorWithSize_scale({16, 16}, 2)));
    }
    icon->release();
}

} // namespace rovanbench
