// The toolkit's collection view showing a folder of 1,000, 10,000 and 100,000 files (realistic
// names) in a grid of 100 x 100 items (an icon and a label each), in an 800 x 600 window, fed by
// the browser's data source (its sorted children as represented objects):
// - the first population: a new data source lists the folder, the view reads the sorted children
//   and the window's first display draws the complete sorted grid;
// - a page scroll: the clip view moves by a page and the window displays the items arriving;
// - a re-sort: the data source sorts the other way and the view, reloaded, displays the new first
//   page.
// Beside each, the peer: GTK 4's GtkGridView over a GtkSortListModel of a GtkDirectoryList of the
// same folder (a small C peer on the GTK library only, an icon and a label per item), each step up
// to the frame after it. Counters: items made and the main thread's longest turn. The ratios of
// the medians are printed last. GTK needs a display: scripts/run-bench runs this binary on a
// private X server.
#include "bench/BenchDataSourceSupport.h"
#include "bench/BenchGridPeer.h"

#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

using rovanbench::NodeOf;
using rovanbench::Populated;
using rovanbench::SpinUntil;
using rovanbench::StallMeter;

// Both sides take their folder paths from here through Folder(), so each ratio compares work over
// the same files.
rovanbench::BenchFolders gFolders("collection-view");

const std::string& Folder(size_t count) {
    return rovanbench::FlatFolder(gFolders, count);
}

// OurGrid opens the folder with these options in populate() and closes it with the same ones in
// its destructor. Change them here so that the two calls keep matching.
constexpr NodeNotificationOptions kObserve = kNodeNotifyNode | kNodeNotifyChildren;

// -- Ours.

class TBenchGridItem : public QOCollectionViewItem {
    QO_CLASS(TBenchGridItem, QOCollectionViewItem)
public:
    // Counts loadView() runs over the items of every grid in the process. BM_GridFirstPopulation
    // sets it to zero for each grid, while BM_GridPageScroll takes a difference, because the grids
    // kept by ShownGrid() add to the same count.
    static inline size_t sMade = 0;
    // The frames fill the 100 x 100 cell that the flow layout is given: the icon is centred, (100
    // - 64) / 2 = 18, and spans y 36 to 100, which leaves 4 points above the label at 0 to 32. The
    // label must also be set as the text field, since the data source reaches it through
    // textField() to write the file name.
    void loadView() override {
        sMade++;
        auto view = QOStrong<QOView>::Adopt((new QOView)->initWithFrame({{0, 0}, {100, 100}}));
        auto icon = QOStrong<QOImageView>::Adopt(
            static_cast<QOImageView*>((new QOImageView)->initWithFrame({{18, 36}, {64, 64}})));
        QOTextField* label = QOTextField::labelWithString(QOSTR(""));
        label->setFrame({{0, 0}, {100, 32}});
        view->addSubview(icon.get());
        view->addSubview(label);
        setImageView(icon.get());
        setTextField(label);
        setView(view.get());
    }
};
QO_DEFINE_CLASS(TBenchGridItem, QOCollectionViewItem)
QO_END_CLASS

// The data source's sorted children of one folder as the view's represented objects.
class TBenchGridSource : public QOObject, public QOCollectionViewDataSource {
    QO_CLASS(TBenchGridSource, QOObject)
public:
    // Not owned. OurGrid holds the reference, and detaches this source from the view before it
    // closes the data source.
    RV_TBrowserViewDataSource* ds = nullptr;
    TRENode folder;
    TQORef<RVNode> folderObject;
    // A null object is the level above the folder and has one child, the folder itself. Any other
    // object is answered as the folder, so for a folder of 1,000 files the answers are 1 and then
    // 1,000.
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*,
                                                                 QOObject* object) override {
        if (!object) return 1;
        StQOReadLock lock(ds);
        return static_cast<QOInteger>(ds->numberOfSortedChildrenForContainerNode(folder));
    }
    // Mirrors the two levels of the count method: null gives the folder object, anything else
    // gives the child at `index` in the current sort order, read under the read lock.
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                       QOObject* object) override {
        if (!object) return folderObject.get();
        StQOReadLock lock(ds);
        TQORef<RVNode> node =
            ds->childOfContainerNode_atIndex(folder, static_cast<size_t>(index)).CopyRVNode();
        QOObject* o = node.get();
        // `node` drops its reference on return, so the object is retained and autoreleased to stay
        // valid for the caller until the pool drains. An index without a node returns null.
        if (o) o->retain()->autorelease();
        return o;
    }
    // `object` is one that the child method handed out, which is why the cast to RVNode holds. The
    // label is written on every call, so an item that already carries another file's name shows
    // the right one.
    QOCollectionViewItem* collectionView_itemForRepresentedObject_atIndexPath(QOCollectionView* view,
                                                                              QOObject* object,
                                                                              QOIndexPath* path) override {
        // The identifier has to equal the one registered in OurGrid's constructor.
        QOCollectionViewItem* item = view->makeItemWithIdentifier_forIndexPath(QOSTR("item"), path);
        if (item && item->textField()) {
            const TString name = TRENode(static_cast<RVNode*>(object)).Name();
            item->textField()->setStringValue(const_cast<QOString*>(static_cast<KFStringRef>(name)));
        }
        return item;
    }
};
QO_DEFINE_CLASS(TBenchGridSource, QOObject)
QO_ADOPTS(QOCollectionViewDataSource)
QO_METHOD(collectionView_numberOfChildrenOfRepresentedObject,
          "collectionView:numberOfChildrenOfRepresentedObject:")
QO_METHOD(collectionView_child_ofRepresentedObject, "collectionView:child:ofRepresentedObject:")
QO_METHOD(collectionView_itemForRepresentedObject_atIndexPath,
          "collectionView:itemForRepresentedObject:atIndexPath:")
QO_END_CLASS

struct OurGrid {
    // Declared first so that it is destroyed last: `source` keeps a plain pointer to it.
    TQORef<RV_TBrowserViewDataSource> ds;
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOCollectionView> view;
    QOStrong<TBenchGridSource> source;
    TRENode folder;

    // Builds the window and an empty view only. The folder is not opened and the view gets no data
    // source until populate(), which lets a benchmark leave this set-up out of its time.
    explicit OurGrid(const TRENode& f) : folder(f) {
        ds = rovanbench::NewDataSource();
        window = QOStrong<QOWindow>::Adopt(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer({{0, 0}, {800, 600}}, QOWindowStyleMaskTitled,
                                                              QOBackingStoreBuffered, false));
        scroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, {800, 600}}));
        window->contentView()->addSubview(scroll.get());
        view = QOStrong<QOCollectionView>::Adopt((new QOCollectionView)->initWithFrame({{0, 0}, {800, 600}}));
        // Has to come before populate() sets the data source, because from then on items are asked
        // for by this identifier.
        view->registerClass_forItemWithIdentifier(TBenchGridItem::Class(), QOSTR("item"));
        auto* flow = static_cast<QOCollectionViewFlowLayout*>(view->collectionViewLayout());
        // With 4 points between items, seven fit a row of 800 points: 7 * 100 + 6 * 4 = 724, while
        // eight would need 828. Rows start every 104 points, so a height of 600 meets six of them,
        // about 42 items on a page.
        flow->setItemSize({100, 100});
        flow->setMinimumInteritemSpacing(4);
        flow->setMinimumLineSpacing(4);
        scroll->setDocumentView(view.get());
        source = QOStrong<TBenchGridSource>::Adopt(new TBenchGridSource);
        source->QOObject::init();
        source->ds = ds.get();
        source->folder = folder;
        source->folderObject = folder.CopyRVNode();
        window->orderFront(nullptr);
    }
    // Opens the folder and waits until its children are there, and only then gives the view its
    // source. Set earlier, the view could read a partial list, and nothing here would reload it
    // afterwards. Returns false, with the view still empty, when the wait fails.
    bool populate() {
        ds->openContainerNodes({TOpenContainerOptions{folder, kObserve, false, false}});
        if (!SpinUntil(ds.get(), [&] { return Populated(ds.get(), folder); })) return false;
        view->setDataSource(source.get());
        show();
        return true;
    }
    // Tiles first, so that the items of the current visible area are in place when the window
    // draws. Both steps run before it returns, so a caller's timing includes the drawing.
    void show() {
        view->_tileIfNeeded();
        window->displayIfNeeded();
    }
    // The order matters. The view lets go of the source first, so it asks nothing more of a data
    // source that is closing. The folder is then closed, the teardown announced, and the loop
    // served while the data source is still busy, all before the members release their references.
    ~OurGrid() {
        view->setDataSource(nullptr);
        window->orderOut(nullptr);
        ds->closeContainerNodes({TCloseContainerOptions{folder, kObserve}});
        ds->aboutToTearDown();
        SpinUntil(ds.get(), [this] { return !ds->isBusy(); });
    }
};

// Times populate() alone: listing, sorting, reading the children and the first display. Each
// iteration builds a new grid and destroys it with the clock paused. "items_made" is the last
// iteration's count, "longest_turn_ms" the maximum over all of them.
void BM_GridFirstPopulation(benchmark::State& state) {
    const TRENode folder = NodeOf(Folder(static_cast<size_t>(state.range(0))));
    double longest = 0;
    size_t made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QOAutoreleasePool pool;
        auto grid = std::make_unique<OurGrid>(folder);
        TBenchGridItem::sMade = 0;
        // Started after the grid is built, so the set-up does not count as a stall.
        StallMeter stalls;
        state.ResumeTiming();
        const bool ok = grid->populate();
        state.PauseTiming();
        longest = std::max(longest, stalls.longestStallMs());
        made = TBenchGridItem::sMade;
        grid.reset();
        // Resumed before `ok` is looked at, so the clock is running however the body ends; the
        // next iteration's PauseTiming needs that.
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the folder did not populate");
            break;
        }
    }
    state.counters["items_made"] = static_cast<double>(made);
    state.counters["longest_turn_ms"] = longest;
}

// One populated grid per folder size, built on first use and shared by the scroll and re-sort
// benchmarks. They call this before their loops, so building it is not timed. The map is never
// deleted, so no grid is torn down during static destruction at exit, and the returned reference
// stays valid as other sizes are added.
OurGrid& ShownGrid(size_t count) {
    static auto* grids = new std::map<size_t, std::unique_ptr<OurGrid>>();
    auto& g = (*grids)[count];
    if (!g) {
        g = std::make_unique<OurGrid>(NodeOf(Folder(count)));
        g->populate();
    }
    return *g;
}

void BM_GridPageScroll(benchmark::State& state) {
    OurGrid& grid = ShownGrid(static_cast<size_t>(state.range(0)));
    QOClipView* clip = grid.scroll->contentView();
    const double page = clip->bounds().size.height;
    // The last offset that still shows a full page. For a view 14,868 points tall and a page of
    // 600 it is 14,268: y climbs by 600 to 13,800, and as 14,400 would pass the end, the next step
    // returns to 0. A view shorter than a page gives a negative end, and y stays 0.
    const double end = grid.view->frame().size.height - page;
    StallMeter stalls;
    const size_t madeBefore = TBenchGridItem::sMade;
    double y = 0;
    for (auto _ : state) {
        y = y + page > end ? 0 : y + page;
        clip->scrollToPoint({0, y});
        grid.scroll->reflectScrolledClipView(clip);
        grid.show();
    }
    state.counters["items_made"] = static_cast<double>(TBenchGridItem::sMade - madeBefore);
    state.counters["realised"] = static_cast<double>(grid.view->_realisedItemCount());
    state.counters["longest_turn_ms"] = stalls.longestStallMs();
}

// Each iteration flips the direction, waits until the data source is no longer busy, then reloads
// and draws. The reload is needed because nothing in this file tells the view that the order
// changed.
void BM_GridResort(benchmark::State& state) {
    OurGrid& grid = ShownGrid(static_cast<size_t>(state.range(0)));
    bool increasing = true;
    long completions = 0;
    StallMeter stalls;
    for (auto _ : state) {
        increasing = !increasing;
        bool done = false;
        grid.ds->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', increasing, false,
                                                                                [&] { done = true; });
        if (!SpinUntil(grid.ds.get(), [&] { return !grid.ds->isBusy(); })) {
            state.SkipWithError("the re-sort did not finish");
            break;
        }
        grid.view->reloadData();
        grid.show();
        // Adds one only if the completion handler had run by the end of the wait, so the counter
        // equals the iterations when each handler ran in time.
        completions += done;
    }
    state.counters["completions"] = static_cast<double>(completions);
    state.counters["longest_turn_ms"] = stalls.longestStallMs();
}

// -- The peer: GTK's grid view (bench/BenchGridPeer.h).

using rovanbench::PeerCompare;
using rovanbench::PeerGrid;

// The counterpart of BM_GridFirstPopulation, with only present() timed. `made` belongs to the peer
// instance, so it is read before the peer is destroyed.
void BM_GtkGridFirstPopulation(benchmark::State& state) {
    const std::string& path = Folder(static_cast<size_t>(state.range(0)));
    size_t made = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StallMeter stalls;
        auto peer = std::make_unique<PeerGrid>(path);
        state.ResumeTiming();
        const bool ok = peer->present();
        state.PauseTiming();
        made = peer->made;
        longest = std::max(longest, stalls.longestStallMs());
        peer.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the peer did not show the folder");
            break;
        }
    }
    state.counters["items_made"] = static_cast<double>(made);
    state.counters["longest_turn_ms"] = longest;
}

// Keeps one presented peer per size, as ShownGrid() does for our grid, so that both sides scroll
// and re-sort a grid that is already shown.
PeerGrid& ShownPeer(size_t count) {
    static auto* peers = new std::map<size_t, std::unique_ptr<PeerGrid>>();
    auto& p = (*peers)[count];
    if (!p) {
        p = std::make_unique<PeerGrid>(Folder(count));
        p->present();
    }
    return *p;
}

void BM_GtkGridPageScroll(benchmark::State& state) {
    PeerGrid& peer = ShownPeer(static_cast<size_t>(state.range(0)));
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(peer.scrolled));
    const size_t madeBefore = peer.made;
    StallMeter stalls;
    for (auto _ : state) {
        // Read afresh on each pass, since the adjustment belongs to the scrolled window and its
        // range can change as the list is laid out.
        const double page = gtk_adjustment_get_page_size(adj);
        const double end = gtk_adjustment_get_upper(adj) - page;
        const double value = gtk_adjustment_get_value(adj);
        gtk_adjustment_set_value(adj, value + page > end ? 0 : value + page);
        // Setting the adjustment only asks for a redraw, which the frame clock does later. Waiting
        // for the frame brings the drawing into the time, as show() does on our side.
        if (!peer.nextFrame()) {
            state.SkipWithError("the peer did not draw");
            break;
        }
    }
    state.counters["items_made"] = static_cast<double>(peer.made - madeBefore);
    state.counters["longest_turn_ms"] = stalls.longestStallMs();
}

void BM_GtkGridResort(benchmark::State& state) {
    PeerGrid& peer = ShownPeer(static_cast<size_t>(state.range(0)));
    bool reversed = false;
    StallMeter stalls;
    for (auto _ : state) {
        reversed = !reversed;
        // Setting the function again, even the same one, tells the sort model that the order
        // changed and makes it sort anew. The direction travels inside the user data pointer
        // itself, so there is nothing to free and the destroy notify is null.
        gtk_custom_sorter_set_sort_func(peer.sorter, PeerCompare, GINT_TO_POINTER(reversed ? 1 : 0), nullptr);
        if (!peer.nextFrame()) {
            state.SkipWithError("the peer did not draw");
            break;
        }
    }
    state.counters["longest_turn_ms"] = stalls.longestStallMs();
}

// Wall time is used in all of these because the steps wait for work and frames that the main
// thread's CPU time would miss. It also adds "/real_time" to the benchmark names, which the pairs
// in main() rely on.
BENCHMARK(BM_GridFirstPopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GtkGridFirstPopulation)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GridPageScroll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_GtkGridPageScroll)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_GridResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GtkGridResort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Must precede the benchmarks, as the peers create widgets. It ends the program when no
    // display can be opened.
    gtk_init();
    std::vector<rovanbench::RatioPair> pairs;
    // Makes nine pairs, three steps by three sizes. The strings have to equal the registered names
    // exactly, for example "BM_GridPageScroll/1000/real_time", so renaming a benchmark or changing
    // its sizes means changing these too.
    for (const char* what : {"FirstPopulation", "PageScroll", "Resort"})
        for (const char* n : {"1000", "10000", "100000"})
            pairs.push_back({std::string("BM_Grid") + what + "/" + n + "/real_time",
                             std::string("BM_GtkGrid") + what + "/" + n + "/real_time"});
    // Compares our scroll with itself: a ratio near 1 means that a page costs the same in a folder
    // a hundred times larger.
    pairs.push_back({"BM_GridPageScroll/100000/real_time", "BM_GridPageScroll/1000/real_time"});
    return rovanbench::RunWithRatios(argc, argv, pairs);
}
