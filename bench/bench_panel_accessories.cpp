// The panel's accessories on flat folders of real files (made once, warm cache), on the offscreen
// backend.
//
// Enable state of items: `panelDisableNode:` and `nodeIsDimmed:` per drawn item, as the browser
// views ask them for each item they draw, over 1,000, 10,000 and 100,000 items of a folder. Each
// iteration asks about 1,000 items, taken at a stride through the whole folder, so that the
// figures are per 1,000 items at every folder size:
//
// - BM_PanelDisableNodeCached, BM_NodeIsDimmedCached: a host answering the asynchronous enable
//   query inside the view's panel service (the in-process flag false, preference 41 on); every
//   item's answer is in the cache before the timing starts (one lock, one lookup per item).
// - BM_PanelDisableNodeSyncHost, BM_NodeIsDimmedSyncHost: a host answering only the synchronous
//   seven-argument enable question, asked for every item.
// - BM_GLibFilterPeer: GLib's per-item filter work on the same names, what a chooser that filters
//   by type and pattern does per item: `g_content_type_guess` of the name and a `GPatternSpec`
//   match of it.
//
// Goals, printed as ratios: the cached answers within 2x of the peer, and flat from 1,000 to
// 100,000 items (each size over the 1,000 one).
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Public/RVRovanView.h"
#include "Public/RVRovanViewDelegate.h"
#include "Shared/TRef.h"
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// -- Enable state of items

// A host answering the asynchronous enable query inside the send: every item enabled.
class BenchEnablingAsyncHost : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(BenchEnablingAsyncHost, QOObject)
public:
    void rovanView_shouldEnableItems_completionHandler(RVRovanView* view, QOArray* items,
                                                       EnableItemsCompletionHandler handler) override {
        (void)view;
        QOMutableArray* answers = QOMutableArray::mutableArray();
        for (size_t i = 0; i < items->count(); ++i)
            answers->addObject(QONumber::numberWithBool(true));
        handler(answers);
    }

protected:
    ~BenchEnablingAsyncHost() override = default;
};

// A host answering only the seven-argument synchronous enable question: files with an
// extension enabled.
class BenchSynchronousHost : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(BenchSynchronousHost, QOObject)
public:
    bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension, uint32_t fileType,
        QOString* typeIdentifier) override {
        (void)view, (void)url, (void)isPackage, (void)fileType, (void)typeIdentifier;
        return isContainer || (pathExtension && pathExtension->length() > 0);
    }

protected:
    ~BenchSynchronousHost() override = default;
};

QO_DEFINE_CLASS(BenchEnablingAsyncHost, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_RESPONDS("rovanView:shouldEnableItems:completionHandler:")
QO_END_CLASS

QO_DEFINE_CLASS(BenchSynchronousHost, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_RESPONDS("rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:")
QO_END_CLASS

namespace {

constexpr size_t kAskedPerIteration = 1000;
constexpr const char* kBenchHostIdentifier = "org.rovankit.bench.panelaccessories";

rovanbench::BenchFolders& EnableFolders() {
    static auto* folders = new rovanbench::BenchFolders("panel-accessories");
    return *folders;
}

// The folder's children as nodes and their names, listed once per size.
struct ListedFolder {
    TRENodeVector nodes;
    std::vector<std::string> names;
};

const ListedFolder& Listed(size_t count) {
    static auto* listed = new std::map<size_t, ListedFolder>;
    auto found = listed->find(count);
    if (found != listed->end()) return found->second;
    const std::string& path = rovanbench::FlatFolder(EnableFolders(), count);
    ListedFolder& made = (*listed)[count];
    QOAutoreleasePool pool;
    const TRENode folder(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())));
    TRENodeIterator it(folder, 0, 1);
    for (const TRENode& child : it) {
        made.nodes.push_back(child);
        made.names.push_back(child.RawName().c_str());
    }
    return made;
}

// The indexes asked in one iteration: 1,000 at a stride through the whole folder.
std::vector<size_t> AskedIndexes(size_t count) {
    std::vector<size_t> indexes;
    const size_t stride = count > kAskedPerIteration ? count / kAskedPerIteration : 1;
    for (size_t i = 0; indexes.size() < kAskedPerIteration; i += stride)
        indexes.push_back(i % count);
    return indexes;
}

// One embeddable view per host, made once and kept to the end of the process; the library's
// set-up is held for the whole run.
RVRovanView* ViewWithHost(RVRovanViewDelegate* host) {
    QOAutoreleasePool pool;
    auto* view = new RVRovanView;
    view->initWithFrame_options(QOMakeRect(0, 0, 700, 450), nullptr);
    view->setDelegate(host);
    return view;
}

void PrepareProcessIdentity() {
    static bool prepared = [] {
        QOBundle::SetHostIdentity(QOString::stringWithUTF8String(kBenchHostIdentifier), nullptr, nullptr);
        // The view runs as if inside the panel service, so the asynchronous query is used.
        RVRovanViewGutsController::setPanelServiceBundleIdentifier(TString(kBenchHostIdentifier));
        RVRovanViewGutsController::ResetInProcessFlagForTesting();
        RVRovanViewGutsController::initializeCounted();
        return true;
    }();
    (void)prepared;
}

RVRovanViewGutsController* AsyncGuts() {
    static RVRovanViewGutsController* guts = [] {
        PrepareProcessIdentity();
        auto* host = new BenchEnablingAsyncHost; // kept: the view holds its delegate weakly
        return ViewWithHost(host)->controller();
    }();
    return guts;
}

RVRovanViewGutsController* SyncGuts() {
    static RVRovanViewGutsController* guts = [] {
        PrepareProcessIdentity();
        auto* host = new BenchSynchronousHost;
        return ViewWithHost(host)->controller();
    }();
    return guts;
}

// Every item of the folder answered in the cache, in prefetch batches of 100.
void WarmCache(RVRovanViewGutsController* guts, const ListedFolder& folder) {
    TRENodeVector batch;
    for (const TRENode& node : folder.nodes) {
        batch.push_back(node);
        if (batch.size() == 100) {
            guts->requestEnableStateForNodes(batch);
            batch.clear();
        }
    }
    if (!batch.empty()) guts->requestEnableStateForNodes(batch);
}

template <class Ask>
void RunAsked(benchmark::State& state, RVRovanViewGutsController* guts, bool cached, Ask ask) {
    const size_t count = static_cast<size_t>(state.range(0));
    const ListedFolder& folder = Listed(count);
    if (folder.nodes.size() != count) {
        state.SkipWithError("the folder did not list whole");
        return;
    }
    if (cached) {
        if (!guts->shouldRequestEnableStatesAsync()) {
            state.SkipWithError("the view does not ask the host asynchronously");
            return;
        }
        WarmCache(guts, folder);
    }
    const std::vector<size_t> indexes = AskedIndexes(count);
    size_t disabled = 0;
    for (auto _ : state) {
        for (size_t i : indexes)
            disabled += ask(guts, folder.nodes[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(disabled);
    if (cached && disabled != 0) state.SkipWithError("a cached item read disabled");
    state.SetItemsProcessed(state.iterations() * kAskedPerIteration);
}

void BM_PanelDisableNodeCached(benchmark::State& state) {
    RunAsked(state, AsyncGuts(), true,
             [](RVRovanViewGutsController* guts, const TRENode& node) { return guts->panelDisableNode(node); });
}

void BM_NodeIsDimmedCached(benchmark::State& state) {
    RunAsked(state, AsyncGuts(), true,
             [](RVRovanViewGutsController* guts, const TRENode& node) { return guts->nodeIsDimmed(node); });
}

void BM_PanelDisableNodeSyncHost(benchmark::State& state) {
    RunAsked(state, SyncGuts(), false,
             [](RVRovanViewGutsController* guts, const TRENode& node) { return guts->panelDisableNode(node); });
}

void BM_NodeIsDimmedSyncHost(benchmark::State& state) {
    RunAsked(state, SyncGuts(), false,
             [](RVRovanViewGutsController* guts, const TRENode& node) { return guts->nodeIsDimmed(node); });
}

void BM_GLibFilterPeer(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const ListedFolder& folder = Listed(count);
    const std::vector<size_t> indexes = AskedIndexes(count);
    GPatternSpec* spec = g_pattern_spec_new("*.*");
    size_t matched = 0;
    for (auto _ : state) {
        for (size_t i : indexes) {
            const std::string& name = folder.names[i];
            gboolean uncertain = FALSE;
            gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
            matched += g_pattern_spec_match_string(spec, name.c_str()) ? 1 : 0;
            g_free(type);
        }
    }
    benchmark::DoNotOptimize(matched);
    g_pattern_spec_free(spec);
    state.SetItemsProcessed(state.iterations() * kAskedPerIteration);
}

#define ROVAN_ENABLE_SIZES Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_PanelDisableNodeCached)->ROVAN_ENABLE_SIZES;
BENCHMARK(BM_NodeIsDimmedCached)->ROVAN_ENABLE_SIZES;
BENCHMARK(BM_PanelDisableNodeSyncHost)->ROVAN_ENABLE_SIZES;
BENCHMARK(BM_NodeIsDimmedSyncHost)->ROVAN_ENABLE_SIZES;
BENCHMARK(BM_GLibFilterPeer)->ROVAN_ENABLE_SIZES;

std::vector<rovanbench::RatioPair> EnableStatePairs() {
    std::vector<rovanbench::RatioPair> pairs;
    const char* ours[] = {"BM_PanelDisableNodeCached", "BM_NodeIsDimmedCached", "BM_PanelDisableNodeSyncHost",
                          "BM_NodeIsDimmedSyncHost"};
    for (const char* name : ours)
        for (const char* size : {"1000", "10000", "100000"})
            pairs.push_back({std::string(name) + "/" + size, std::string("BM_GLibFilterPeer/") + size});
    // Flatness: each size over the 1,000-item folder.
    for (const char* name : {"BM_PanelDisableNodeCached", "BM_NodeIsDimmedCached"})
        for (const char* size : {"10000", "100000"})
            pairs.push_back({std::string(name) + "/" + size, std::string(name) + "/1000"});
    return pairs;
}

} // namespace

// -- Sections of the other accessories follow here.

int main(int argc, char** argv) {
    std::vector<rovanbench::RatioPair> pairs = EnableStatePairs();
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
