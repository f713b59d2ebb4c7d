// A table controller that keeps a column as wide as its widest content measures every row of the
// column for each refit. A burst of ten content changes is measured two ways at 1,000 and 10,000
// rows: as the controller does it (one refit 0.1 s after the last change, on a fake clock), and,
// as the peer, the same refit run once per change. "refits" counts the refits per burst.
#include "bench/BenchSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/Tavin/RV_TTableViewController.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts the refits. An eager controller refits at each content change instead of 0.1 s after
// the last one.
class RVBenchTableController : public RV_TTableViewController {
    QO_CLASS(RVBenchTableController, RV_TTableViewController)
public:
    long refits = 0;
    bool eager = false;
    void updateColumnWidthsToFitContents() override {
        ++refits;
        RV_TTableViewController::updateColumnWidthsToFitContents();
    }
    void arrangedObjectsChanged() override {
        if (eager)
            updateColumnWidthsToFitContents();
        else
            RV_TTableViewController::arrangedObjectsChanged();
    }
};
QO_DEFINE_CLASS(RVBenchTableController, RV_TTableViewController)
QO_END_CLASS

QOFakeClock& FakeClock() {
    static QOFakeClock* clock = [] {
        auto* c = new QOFakeClock;
        QOClock::SetCurrent(c);
        return c;
    }();
    return *clock;
}

// A table of one name column, run by the controller, with two contents of `rows` items to swap.
struct Scene {
    QOStrong<QOScrollView> scroll;
    QOStrong<RV_TTableView> table;
    QOStrong<RVBenchTableController> controller;
    QOStrong<QOTableColumn> column;
    QOStrong<QOArray> contents[2];

    explicit Scene(long rows) {
        scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {400, 600}}));
        table = QOStrong<RV_TTableView>::Adopt(
            static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame({{0, 0}, {400, 600}})));
        scroll->setDocumentView(table);
        controller = QOStrong<RVBenchTableController>::Adopt(
            static_cast<RVBenchTableController*>((new RVBenchTableController)->initWithNibName(nullptr)));
        controller->setView(table);
        column = QOStrong<QOTableColumn>::Adopt((new QOTableColumn)->initWithIdentifier(QOSTR("name")));
        controller->addColumn(column);
        for (int c = 0; c < 2; ++c) {
            QOMutableArray* items = QOMutableArray::newMutableArray();
            for (long i = 0; i < rows; ++i) {
                TAutoRef<RV_TTableViewItem*> item((new RV_TTableViewItem)->init());
                const std::string name = "Document " + std::to_string(i * (c + 1)) + ".txt";
                item->setObject_forKey(QOString::stringWithUTF8String(name.c_str()), QOSTR("name"));
                items->addObject(item.get());
            }
            contents[c] = QOStrong<QOArray>::Adopt(items);
        }
    }
};

Scene& SceneFor(long rows, bool eager) {
    static std::map<std::pair<long, bool>, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& scene = scenes[{rows, eager}];
    if (!scene) {
        FakeClock();
        scene = std::make_unique<Scene>(rows);
        scene->controller->eager = eager;
        scene->controller->setColumnIndexesToResizeToFitContents(QOIndexSet::indexSetWithIndex(0));
        // Let the first delivery's refit fall due.
        FakeClock().advance(0.2);
        QORunLoop::currentRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, FakeClock().now());
    }
    return *scene;
}

constexpr int kBurst = 10;

// Ten content changes 5 ms apart; answers the refits made meanwhile.
long Burst(Scene& scene) {
    const long before = scene.controller->refits;
    for (int i = 0; i < kBurst; ++i) {
        scene.controller->dataSource()->setContent(scene.contents[i % 2]);
        FakeClock().advance(0.005);
    }
    return scene.controller->refits - before;
}

// Ours: the controller observes the content and refits once, 0.1 s after the burst.
void BM_FitOnceAfterBurst(benchmark::State& state) {
    Scene& scene = SceneFor(state.range(0), false);
    long refits = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        const long before = scene.controller->refits;
        Burst(scene);
        FakeClock().advance(0.1);
        while (scene.controller->refits == before)
            QORunLoop::currentRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, FakeClock().now());
        refits += scene.controller->refits - before;
    }
    state.counters["refits"] = benchmark::Counter(double(refits) / double(state.iterations()));
}

// The peer: the same content changes, each refitted at once.
void BM_FitOncePerChange(benchmark::State& state) {
    Scene& scene = SceneFor(state.range(0), true);
    long refits = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        refits += Burst(scene);
    }
    state.counters["refits"] = benchmark::Counter(double(refits) / double(state.iterations()));
}

BENCHMARK(BM_FitOnceAfterBurst)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitOncePerChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_FitOnceAfterBurst/1000", "BM_FitOncePerChange/1000"},
                                      {"BM_FitOnceAfterBurst/10000", "BM_FitOncePerChange/10000"}});
}
