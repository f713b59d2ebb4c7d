// The host's answers to the asynchronous enable query, as any host may give them: any values
// (booleans, numbers, texts, nested lists, nothing), any lengths, for queries of any generation,
// on the main thread or another. Whatever comes, every cache entry stays 0, 1 or 2 (or absent); an
// answer of the current generation decides each of its items (0 or 1, a missing or non-number
// entry refused); an answer of an older generation changes nothing; panelDisableNode: disables
// every item whose entry is not 1.
//
// Input, byte by byte, a little program: 'q' then a mask byte asks about the items the mask names;
// 'r' refreshes (a new generation); 'a' then a query index byte, a length byte and one byte per
// value answers that query on the main thread; 't' does the same from another thread; 'p' then
// an item byte asks panelDisableNode:; anything else is skipped.
#include "support/FuzzSupport.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Public/RVRovanView.h"
#include "Public/RVRovanViewDelegate.h"
#include "Shared/TRef.h"

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

class FuzzEnableAnswersHost : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(FuzzEnableAnswersHost, QOObject)
public:
    struct Query {
        EnableItemsCompletionHandler handler;
        std::vector<std::string> names;
        int64_t generation = 0;
    };
    std::vector<Query> queries;
    int64_t generation = 0;

    void rovanView_shouldEnableItems_completionHandler(RVRovanView* view, QOArray* items,
                                                       EnableItemsCompletionHandler handler) override {
        (void)view;
        Query query;
        query.handler = std::move(handler);
        query.generation = generation;
        for (size_t i = 0; i < items->count(); ++i) {
            auto* record = static_cast<QODictionary*>(items->objectAtIndex(i));
            auto* url = static_cast<QOURL*>(record->objectForKey(QOSTR("url")));
            query.names.push_back(url && url->lastPathComponent() ? url->lastPathComponent()->utf8() : "");
        }
        queries.push_back(std::move(query));
    }

protected:
    ~FuzzEnableAnswersHost() override = default;
};

QO_DEFINE_CLASS(FuzzEnableAnswersHost, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_RESPONDS("rovanView:shouldEnableItems:completionHandler:")
QO_END_CLASS

namespace {

constexpr const char* kFuzzServiceIdentifier = "org.rovankit.fuzz.enableanswers";
constexpr int kItemCount = 6;

TQORef<RVRovanView>* gView = nullptr;
FuzzEnableAnswersHost* gHost = nullptr;
std::vector<TRENode>* gNodes = nullptr;

// One value of an answer, by a byte: booleans, numbers of any size, texts, lists, nulls.
QOObject* ValueOf(uint8_t byte) {
    switch (byte % 6) {
    case 0: return QONumber::numberWithBool(false);
    case 1: return QONumber::numberWithBool(true);
    case 2: return QONumber::numberWithInteger(static_cast<int8_t>(byte) * 1000003L);
    case 3: return QOString::stringWithUTF8String(byte & 0x40 ? "YES" : "1");
    case 4: return QOArray::array();
    default: return QONumber::numberWithDouble(byte & 0x40 ? 0.0 : 0.5);
    }
}

void CheckEntries(RVRovanViewGutsController* guts, const std::string& what) {
    for (const TRENode& node : *gNodes) {
        const int entry = guts->enableStateEntryForTesting(node);
        QO_FATAL_CHECK(entry >= -1 && entry <= 2, what + ": an entry outside 0, 1, 2");
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    const std::string folder = home + "/enable";
    mkdir(folder.c_str(), 0700);
    QOAutoreleasePool pool;
    // The process plays the panel service, so the asynchronous query is used.
    QOBundle::SetHostIdentity(QOString::stringWithUTF8String(kFuzzServiceIdentifier), nullptr, nullptr);
    RVRovanViewGutsController::setPanelServiceBundleIdentifier(TString(kFuzzServiceIdentifier));
    RVRovanViewGutsController::ResetInProcessFlagForTesting();
    gNodes = new std::vector<TRENode>;
    for (int i = 0; i < kItemCount; ++i) {
        const std::string path = folder + "/item" + std::to_string(i) + (i % 2 ? ".txt" : "");
        rovanfuzz::WriteFile(path, "x");
        gNodes->push_back(TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()))));
    }
    auto* view = new RVRovanView;
    gView = new TQORef<RVRovanView>(view->initWithFrame_options(QOMakeRect(0, 0, 400, 300), nullptr));
    view->release();
    gHost = new FuzzEnableAnswersHost; // kept: the view holds its delegate weakly
    (*gView)->setDelegate(gHost);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOAutoreleasePool pool;
    RVRovanViewGutsController* guts = (*gView)->controller();
    QO_FATAL_CHECK(guts->shouldRequestEnableStatesAsync(), "the view does not use the asynchronous query");
    guts->refreshContents();
    gHost->queries.clear();
    gHost->generation = guts->enableStatesGenerationForTesting();

    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        if (op == 'q') {
            const uint8_t mask = next();
            TRENodeVector asked;
            for (int i = 0; i < kItemCount; ++i)
                if (mask & (1 << i)) asked.push_back((*gNodes)[i]);
            guts->requestEnableStateForNodes(asked);
        } else if (op == 'r') {
            guts->refreshContents();
            gHost->generation = guts->enableStatesGenerationForTesting();
            QO_FATAL_CHECK(guts->enableStatesCacheSizeForTesting() == 0, "a refresh kept an entry");
        } else if (op == 'a' || op == 't') {
            if (gHost->queries.empty()) continue;
            const FuzzEnableAnswersHost::Query& query = gHost->queries[next() % gHost->queries.size()];
            const size_t length = next();
            QOMutableArray* answer = QOMutableArray::mutableArray();
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < length; ++i) bytes.push_back(next());
            for (uint8_t byte : bytes) answer->addObject(ValueOf(byte));
            std::vector<int> before;
            for (const TRENode& node : *gNodes) before.push_back(guts->enableStateEntryForTesting(node));
            if (op == 't') {
                TQORef<QOMutableArray> held(answer);
                auto handler = query.handler;
                std::thread([handler, held] {
                    QOAutoreleasePool threadPool;
                    handler(held.get());
                }).join();
            } else {
                query.handler(answer);
            }
            const bool current = query.generation == guts->enableStatesGenerationForTesting();
            for (int i = 0; i < kItemCount; ++i) {
                const TRENode& node = (*gNodes)[i];
                const int entry = guts->enableStateEntryForTesting(node);
                if (!current) {
                    QO_FATAL_CHECK(entry == before[i], "a stale answer changed an entry");
                    continue;
                }
                const std::string name = node.RawName().c_str();
                for (const std::string& asked : query.names)
                    if (asked == name)
                        QO_FATAL_CHECK(entry == 0 || entry == 1, "an answered item is not decided");
            }
        } else if (op == 'p') {
            const TRENode& node = (*gNodes)[next() % kItemCount];
            const bool disabled = guts->panelDisableNode(node);
            const int entry = guts->enableStateEntryForTesting(node);
            QO_FATAL_CHECK(disabled == (entry != 1), "panelDisableNode: disagrees with the cache");
        } else {
            continue;
        }
        CheckEntries(guts, std::string("after '") + char(op) + "'");
    }
    // The posted redraws run; the guts stay on the main thread.
    QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.0, true);
}
