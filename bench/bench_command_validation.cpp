// Menu validation, which runs for every item of a menu that opens and for the item a key
// equivalent names: a menu of 100 "cmd…" items against a responder chain of five, the last of
// which performs every command (with a validator for each). ValidateMenuItem walks the chain for
// the responder that decides; RV_TCommandValidation finds the target the same way and asks its
// validator and the managed policy. The peer is the bare walk: respondsToSelector along the same
// chain for each item's action. The last pairs show what a validator's name costs, from the
// table and built each time.
#include "BenchSupport.h"

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TMenuItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("command-validation");

constexpr int kItems = 100;
constexpr int kChain = 5;

// The last responder of the chain: every command and its validator are added to its class at run
// time (both answer at once), and its validateMenuItem: is the platform's.
class BenchPerformer : public QOResponder {
    QO_CLASS(BenchPerformer, QOResponder)
};
QO_DEFINE_CLASS(BenchPerformer, QOResponder)
QO_END_CLASS

QOArg AnswerTrue(QOObject*, const QOArg*, size_t) {
    return QOArg(true);
}
QOArg DoNothing(QOObject*, const QOArg*, size_t) {
    return QOArg();
}

struct MenuAndChain {
    std::vector<QOMenuItem*> items;
    std::vector<QOResponder*> chain; // chain[0] is the first responder

    MenuAndChain() {
        static const bool sRegistered = [] {
            for (int i = 0; i < kItems; ++i) {
                const std::string verb = "Command" + std::to_string(i) + ":";
                BenchPerformer::Class()->addMethod(QOSel("cmd" + verb), &DoNothing, 1);
                BenchPerformer::Class()->addMethod(QOSel("validate" + verb), &AnswerTrue, 1);
            }
            return true;
        }();
        (void)sRegistered;
        for (int i = 0; i < kItems; ++i) {
            const std::string action = "cmdCommand" + std::to_string(i) + ":";
            QOString* title = QOString::newWithUTF8String(action.c_str());
            items.push_back(
                (new QOMenuItem)->initWithTitle_action_keyEquivalent(title, QOSel(action), nullptr));
            title->release();
        }
        for (int i = 0; i < kChain - 1; ++i)
            chain.push_back((new QOResponder)->init());
        chain.push_back((new BenchPerformer)->init());
        for (int i = 0; i + 1 < kChain; ++i)
            chain[i]->setNextResponder(chain[i + 1]);
        TUIPolicyManager::GetPolicyManager().Synchronize();
    }
    ~MenuAndChain() {
        for (QOMenuItem* item : items)
            item->release();
        for (QOResponder* r : chain)
            r->release();
    }
    MenuAndChain(const MenuAndChain&) = delete;
    MenuAndChain& operator=(const MenuAndChain&) = delete;

    // The first responder of the chain that answers the action.
    QOResponder* TargetFor(QOSel action) const {
        for (QOResponder* r = chain.front(); r; r = r->nextResponder())
            if (r->respondsToSelector(action)) return r;
        return nullptr;
    }
};

// One iteration validates the whole menu.
void BM_ValidateMenuItem(benchmark::State& state) {
    QOAutoreleasePool pool;
    MenuAndChain m;
    for (auto _ : state) {
        int enabled = 0;
        for (QOMenuItem* item : m.items)
            enabled += ValidateMenuItem(item, m.chain.front());
        if (enabled != kItems) state.SkipWithError("an item was not enabled");
        benchmark::DoNotOptimize(enabled);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ValidateMenuItem);

void BM_CommandValidationMenu(benchmark::State& state) {
    QOAutoreleasePool pool;
    MenuAndChain m;
    for (auto _ : state) {
        int enabled = 0;
        for (QOMenuItem* item : m.items)
            enabled += RV_TCommandValidation::validateMenuItem_forTarget(item, m.TargetFor(item->action()));
        if (enabled != kItems) state.SkipWithError("an item was not enabled");
        benchmark::DoNotOptimize(enabled);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_CommandValidationMenu);

// The peer: the bare respondsToSelector walk over the same chain for each item.
void BM_RespondsToSelectorWalk(benchmark::State& state) {
    QOAutoreleasePool pool;
    MenuAndChain m;
    for (auto _ : state) {
        int found = 0;
        for (QOMenuItem* item : m.items)
            found += m.TargetFor(item->action()) != nullptr;
        if (found != kItems) state.SkipWithError("an action was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_RespondsToSelectorWalk);

// The validator names of the menu's 100 actions (answered from the table after the first time),
// against the same walk.
void BM_ValidatorForCommand(benchmark::State& state) {
    QOAutoreleasePool pool;
    MenuAndChain m;
    for (auto _ : state) {
        for (QOMenuItem* item : m.items)
            benchmark::DoNotOptimize(ValidatorForCommand(item->action()));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ValidatorForCommand);

// What building each name at run time costs: the text put together and interned every time.
void BM_ValidatorNameBuiltEachTime(benchmark::State& state) {
    QOAutoreleasePool pool;
    MenuAndChain m;
    for (auto _ : state) {
        for (QOMenuItem* item : m.items) {
            const std::string_view name = item->action().name();
            std::string validator = "validate";
            validator.append(name.substr(3));
            benchmark::DoNotOptimize(QOSel(validator));
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ValidatorNameBuiltEachTime);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_ValidateMenuItem", "BM_RespondsToSelectorWalk"},
                                      {"BM_CommandValidationMenu", "BM_RespondsToSelectorWalk"},
                                      {"BM_ValidatorForCommand", "BM_RespondsToSelectorWalk"},
                                      {"BM_ValidatorNameBuiltEachTime", "BM_RespondsToSelectorWalk"}});
}
