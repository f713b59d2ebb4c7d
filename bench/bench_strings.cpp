// The string hot paths of large folders: making names from UTF-8, copying, hashing, comparing
// and decomposing them, over a folder's worth (10,000) of file names.
#include "Platform/Object/QOString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(size_t n) {
    std::vector<std::string> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back((i % 3 ? "Document " : "R\xC3\xA9sum\xC3\xA9 ") + std::to_string(i) +
                        (i % 2 ? ".txt" : ".pdf"));
    return names;
}

std::vector<QOString*> Strings(const std::vector<std::string>& names) {
    std::vector<QOString*> out;
    for (const auto& n : names)
        out.push_back(QOString::newWithUTF8(n.data(), n.size()));
    return out;
}

void ReleaseAll(std::vector<QOString*>& v) {
    for (QOString* s : v)
        s->release();
}

void BM_CreateFromUTF8(benchmark::State& state) {
    auto names = Names(10000);
    for (auto _ : state) {
        for (const auto& n : names) {
            QOString* s = QOString::newWithUTF8(n.data(), n.size());
            benchmark::DoNotOptimize(s);
            s->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_CreateFromUTF8);

void BM_ImmutableCopy(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        for (QOString* s : strings) {
            QOString* c = s->copyString();
            benchmark::DoNotOptimize(c);
            c->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_ImmutableCopy);

void BM_Hash(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->hash());
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_Hash);

void BM_CompareLiteral(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 1; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->compare(strings[i - 1]));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_CompareLiteral);

void BM_CompareCaseInsensitive(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 1; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->compare_options(strings[i - 1], QOCaseInsensitiveSearch));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_CompareCaseInsensitive);

void BM_IsEqual(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    auto same = Strings(Names(10000));
    for (auto _ : state)
        for (size_t i = 0; i < strings.size(); ++i)
            benchmark::DoNotOptimize(strings[i]->isEqual(same[i]));
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
    ReleaseAll(same);
}
BENCHMARK(BM_IsEqual);

void BM_Decompose(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->decomposedStringWithCanonicalMapping());
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_Decompose);

void BM_UTF8String(benchmark::State& state) {
    auto strings = Strings(Names(10000));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* s : strings)
            benchmark::DoNotOptimize(s->UTF8String());
    }
    state.SetItemsProcessed(state.iterations() * strings.size());
    ReleaseAll(strings);
}
BENCHMARK(BM_UTF8String);

} // namespace

BENCHMARK_MAIN();
