// The type registry's hot paths against the shared database asked directly: the identifier of an
// extension (every listed file asks it) against a bare g_content_type_guess, and a conformance test
// (kind groups and item kinds ask many) against a bare g_content_type_is_a. Ours answer from their
// caches after the first round; the peers ask the database each time.
#include "BenchSupport.h"

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string>& Extensions() {
    static const std::vector<std::string> extensions = {"txt", "png",  "jpg", "pdf",     "html", "c",   "h",
                                                        "cpp", "py",   "mp3", "mp4",     "zip",  "tar", "gz",
                                                        "md",  "json", "xml", "desktop", "odt",  "zzqq"};
    return extensions;
}

void BM_IdentifierForExtension(benchmark::State& state) {
    std::vector<QOString*> extensions;
    for (const auto& e : Extensions())
        extensions.push_back(QOString::newWithUTF8String(e.c_str()));
    for (auto _ : state) {
        QOAutoreleasePool pool;
        for (QOString* e : extensions)
            benchmark::DoNotOptimize(QOTypeIdentifierForFilenameExtension(e));
    }
    for (QOString* e : extensions)
        e->release();
    state.SetItemsProcessed(state.iterations() * int64_t(extensions.size()));
}
BENCHMARK(BM_IdentifierForExtension);

void BM_GContentTypeGuess(benchmark::State& state) {
    std::vector<std::string> names;
    for (const auto& e : Extensions())
        names.push_back("file." + e);
    for (auto _ : state) {
        for (const auto& name : names) {
            gboolean uncertain = FALSE;
            gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
            benchmark::DoNotOptimize(type);
            g_free(type);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_GContentTypeGuess);

// Pairs of a type and one it may conform to, as both sides name them.
struct Pair {
    const char* ours;
    const char* oursTo;
    const char* mime;
    const char* mimeTo;
};
const std::vector<Pair>& Pairs() {
    static const std::vector<Pair> pairs = {
        {"public.png", "public.image", "image/png", "image/*"},
        {"public.plain-text", "public.text", "text/plain", "text/plain"},
        {"public.html", "public.plain-text", "text/html", "text/plain"},
        {"com.adobe.pdf", "public.data", "application/pdf", "application/octet-stream"},
        {"public.mp3", "public.audio", "audio/mpeg", "audio/*"},
        {"public.zip-archive", "public.archive", "application/zip", "application/x-archive"},
        {"public.folder", "public.directory", "inode/directory", "inode/directory"},
        {"com.meridane.application-file", "com.meridane.application", "application/x-desktop",
         "application/x-executable"},
    };
    return pairs;
}

void BM_ConformsTo(benchmark::State& state) {
    std::vector<std::pair<QOString*, QOString*>> pairs;
    for (const Pair& p : Pairs())
        pairs.emplace_back(QOString::newWithUTF8String(p.ours), QOString::newWithUTF8String(p.oursTo));
    for (auto _ : state)
        for (const auto& p : pairs)
            benchmark::DoNotOptimize(QOTypeConformsTo(p.first, p.second));
    for (auto& p : pairs) {
        p.first->release();
        p.second->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
}
BENCHMARK(BM_ConformsTo);

void BM_GContentTypeIsA(benchmark::State& state) {
    for (auto _ : state)
        for (const Pair& p : Pairs())
            benchmark::DoNotOptimize(g_content_type_is_a(p.mime, p.mimeTo));
    state.SetItemsProcessed(state.iterations() * int64_t(Pairs().size()));
}
BENCHMARK(BM_GContentTypeIsA);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(
        argc, argv,
        {{"BM_IdentifierForExtension", "BM_GContentTypeGuess"}, {"BM_ConformsTo", "BM_GContentTypeIsA"}});
}
