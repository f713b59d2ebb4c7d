// Collections and property lists on folder-sized inputs: building and probing dictionaries (a
// lookup of 100,000 shuffled name keys against GLib's hash table), walking arrays, and reading and
// writing XML property lists of many entries.
//
// The compared pairs run five repetitions each and their medians are compared; on a busy machine
// add --benchmark_enable_random_interleaving=true, so that both sides of a pair see the same load.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "BenchSupport.h"
#include "RealisticFileNames.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

QOString* NewName(size_t i) {
    return QOString::newWithUTF8String(("Item name " + std::to_string(i) + ".txt").c_str());
}

// A dictionary of N names to numbers (owned).
QOMutableDictionary* NewNameTable(size_t count) {
    QOMutableDictionary* d = QOMutableDictionary::newMutableDictionary(count);
    for (size_t i = 0; i < count; ++i) {
        QOStrong<QOString> name = QOStrong<QOString>::Adopt(NewName(i));
        QOStrong<QONumber> n =
            QOStrong<QONumber>::Adopt((new QONumber)->initWithLongLong(static_cast<int64_t>(i)));
        d->setObject_forKey(n.get(), name.get());
    }
    return d;
}

// Lookup with the constant key objects that code passes (the stored key itself: identity hit).
void BM_DictionaryLookupConstantKey(benchmark::State& state) {
    QOMutableDictionary* d = NewNameTable(static_cast<size_t>(state.range(0)));
    d->setObject_forKey(QOSTR("value"), QOSTR("ShowPathbar"));
    for (auto _ : state)
        benchmark::DoNotOptimize(d->objectForKey(QOSTR("ShowPathbar")));
    d->release();
}
BENCHMARK(BM_DictionaryLookupConstantKey)->Arg(8)->Arg(10000);

// Lookup with a mutable string (hashed afresh on every probe) and a key that is absent.
void BM_DictionaryLookupMutableAndMissingKey(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    QOMutableDictionary* d = NewNameTable(count);
    QOMutableString* probe = QOMutableString::newMutableString();
    QOStrong<QOString> name = QOStrong<QOString>::Adopt(NewName(count / 2));
    probe->setString(name.get());
    QOStrong<QOString> missing = QOStrong<QOString>::Adopt(NewName(count + 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->objectForKey(probe));
        benchmark::DoNotOptimize(d->objectForKey(missing.get()));
    }
    probe->release();
    d->release();
}
BENCHMARK(BM_DictionaryLookupMutableAndMissingKey)->Arg(8)->Arg(10000);

// 100,000 distinct names, and the order in which they are looked up (shuffled).
const std::vector<std::string>& LookupNames() {
    static const std::vector<std::string> sNames = strings_bench::RealisticNames(100000, true);
    return sNames;
}

std::vector<size_t> ShuffledOrder(size_t n) {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937_64(42));
    return order;
}

// Every name looked up once, in shuffled order, with probe strings that are other objects than the
// stored keys (as names read again from the file system are).
void BM_DictionaryLookupShuffled(benchmark::State& state) {
    const auto& names = LookupNames();
    QOMutableDictionary* d = QOMutableDictionary::newMutableDictionary(names.size());
    std::vector<QOString*> probes;
    for (size_t i = 0; i < names.size(); ++i) {
        QOStrong<QOString> key =
            QOStrong<QOString>::Adopt(QOString::newWithUTF8(names[i].data(), names[i].size()));
        QOStrong<QONumber> n =
            QOStrong<QONumber>::Adopt((new QONumber)->initWithLongLong(static_cast<int64_t>(i)));
        d->setObject_forKey(n.get(), key.get());
    }
    for (size_t i : ShuffledOrder(names.size()))
        probes.push_back(QOString::newWithUTF8(names[i].data(), names[i].size()));
    for (auto _ : state)
        for (QOString* p : probes)
            benchmark::DoNotOptimize(d->objectForKey(p));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    for (QOString* p : probes)
        p->release();
    d->release();
}
BENCHMARK(BM_DictionaryLookupShuffled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

// The peer: GLib's hash table of UTF-8 keys (g_str_hash, g_str_equal), probed the same way.
void BM_GHashTableLookupShuffled(benchmark::State& state) {
    const auto& names = LookupNames();
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
    std::vector<char*> probes;
    for (size_t i = 0; i < names.size(); ++i)
        g_hash_table_insert(table, g_strdup(names[i].c_str()), GSIZE_TO_POINTER(i + 1));
    for (size_t i : ShuffledOrder(names.size()))
        probes.push_back(g_strdup(names[i].c_str()));
    for (auto _ : state)
        for (char* p : probes)
            benchmark::DoNotOptimize(g_hash_table_lookup(table, p));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
    for (char* p : probes)
        g_free(p);
    g_hash_table_destroy(table);
}
BENCHMARK(BM_GHashTableLookupShuffled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_DictionaryBuild(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        QOMutableDictionary* d = NewNameTable(count);
        benchmark::DoNotOptimize(d);
        d->release();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_DictionaryBuild)->Arg(10000);

void BM_ArrayWalk(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    QOMutableArray* a = QOMutableArray::newMutableArray(count);
    for (size_t i = 0; i < count; ++i) {
        QOStrong<QOString> name = QOStrong<QOString>::Adopt(NewName(i));
        a->addObject(name.get());
    }
    for (auto _ : state) {
        size_t n = 0;
        for (QOObject* o : *a)
            n += o != nullptr;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    a->release();
}
BENCHMARK(BM_ArrayWalk)->Arg(10000);

void BM_PropertyListWrite(benchmark::State& state) {
    QOMutableDictionary* d = NewNameTable(static_cast<size_t>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        QOPropertyList::WriteXML(d, out, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    d->release();
}
BENCHMARK(BM_PropertyListWrite)->Arg(10000);

void BM_PropertyListRead(benchmark::State& state) {
    QOMutableDictionary* d = NewNameTable(static_cast<size_t>(state.range(0)));
    std::string text;
    QOPropertyList::WriteXML(d, text, nullptr);
    d->release();
    for (auto _ : state) {
        int32_t status = 0;
        QOObject* plist =
            QOPropertyList::newFromBytes(text.data(), text.size(), QOPropertyListImmutable, &status, nullptr);
        benchmark::DoNotOptimize(plist);
        plist->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PropertyListRead)->Arg(10000);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv, {{"BM_DictionaryLookupShuffled/repeats:5", "BM_GHashTableLookupShuffled/repeats:5"}});
}
