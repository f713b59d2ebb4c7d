// The sidebar's view controller at 1,000 and 10,000 favourites (real folders, on a scripted
// favourites container), in a 220 x 600 window:
// - repopulating the favourites zone (the local copy of the zone, the outline's reload of the
//   zone's header and children, the visible rows made), beside the peer: a GTK 4 list box filled
//   with the same rows (an icon and a label in a box per row), as the desktop's own places sidebar
//   is. The list box makes a widget for every row; the outline only for the rows it shows.
// - one changed item ("sidebarItemsChanged" for a favourite in the middle): one row's cell made
//   again, which should cost the same at 10,000 as at 1,000 (within 1.5x).
// - the optimal width of the sidebar (`optimalWidthNoScrollbar`, measured anew: every row's cell
//   made and its name measured), beside the peer: a pango loop measuring the same names in one
//   layout, the widest kept. The goal is within 2x of the peer.
// The ratios of the medians are printed last. GTK needs a display: scripts/run-bench runs this
// binary on a private X server.
#include "bench/BenchSupport.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

rovanbench::BenchFolders gFolders("sidebar-views");

// The folders of a favourites list of `count` items (made once).
const std::vector<TRENode>& Folders(size_t count) {
    static auto* sFolders = new std::map<size_t, std::vector<TRENode>>();
    std::vector<TRENode>& folders = (*sFolders)[count];
    if (folders.empty()) {
        const std::string root = gFolders.root() + "/favourites-" + std::to_string(count);
        for (size_t i = 0; i < count; ++i) {
            const std::string path = root + "/Folder " + std::to_string(i);
            std::filesystem::create_directories(path);
            folders.emplace_back(TString(path.c_str()), kKFURLPOSIXPathStyle, 0);
        }
    }
    return folders;
}

// The names the rows show, for the peer.
std::vector<std::string> Names(size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back("Folder " + std::to_string(i));
    return names;
}

// The process's model over a favourites container holding the folders of `count`, and the one
// sidebar showing it in a window of its own (a second sidebar would hear every change too).
// Immortal: the benchmarks share it.
struct SidebarFixture {
    TQORef<QOWindow> window;
    TQORef<RV_TSidebarViewController> controller;
};

SidebarFixture& SidebarWithFavorites(size_t count) {
    static bool sSetUp = false;
    if (!sSetUp) {
        TMainEventHandler::SetUpNodeEventHandling();
        NodeSetCustomNodesCallBacks(TCustomNode::ReleaseCustomNodeCallback, 1);
        TRENodeFactory::Initialize();
        for (OSType code : {'favs', 'vols', 'proj', 'dtag', 'cldd'})
            ns::UseScriptedSidebarContainerForTesting(code, true);
        sSetUp = true;
    }
    static auto* sFixture = new SidebarFixture();
    std::vector<ns::SidebarItemSpec> items;
    for (const TRENode& folder : Folders(count)) {
        ns::SidebarItemSpec spec;
        spec.target = folder.GetNodeRef();
        items.push_back(spec);
    }
    ns::ReplaceSidebarItems(ns::SidebarContainer('favs'), items);
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(true);
    TNodeEventHandler::HandleNodeEvents();
    model->ForceFullyPopulated();
    model->UpdateSidebarLists();
    SidebarFixture& fixture = *sFixture;
    if (!fixture.controller) {
        fixture.window = AdoptQORef(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(0, 0, 220, 600), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        fixture.controller = AdoptQORef((new RV_TSidebarViewController)
                                            ->init_frame_containerLayoutManager(
                                                nullptr, fixture.window->contentView()->bounds(), nullptr));
        fixture.window->contentView()->addSubview(fixture.controller->view());
        fixture.window->orderFront(nullptr);
        fixture.controller->initialSidebarPopulation();
    }
    fixture.controller->repopulateReadZoneOrderFromPrefs(true);
    return fixture;
}

void BM_SidebarRepopulateZone(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    SidebarFixture& fixture = SidebarWithFavorites(count);
    RV_TSidebarViewController* controller = fixture.controller.get();
    if (controller->zoneList(2).size() != count) state.SkipWithError("the favourites were not shown");
    for (auto _ : state) {
        QOAutoreleasePool pool;
        controller->repopulateReadZoneOrderFromPrefs_zone(false, 2);
        controller->sidebar()->_tileIfNeeded();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_SidebarRepopulateZone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GtkListBoxFill(benchmark::State& state) {
    static bool sInitialised = gtk_init_check();
    if (!sInitialised) {
        state.SkipWithError("GTK has no display");
        return;
    }
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    GtkWidget* list = gtk_list_box_new();
    g_object_ref_sink(list);
    for (auto _ : state) {
        while (GtkWidget* child = gtk_widget_get_first_child(list))
            gtk_list_box_remove(GTK_LIST_BOX(list), child);
        for (const std::string& name : names) {
            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
            gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name("folder"));
            gtk_box_append(GTK_BOX(row), gtk_label_new(name.c_str()));
            gtk_list_box_append(GTK_LIST_BOX(list), row);
        }
    }
    g_object_unref(list);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GtkListBoxFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SidebarItemChanged(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    SidebarFixture& fixture = SidebarWithFavorites(count);
    RV_TSidebarViewController* controller = fixture.controller.get();
    if (controller->zoneList(2).size() != count) state.SkipWithError("the favourites were not shown");
    // The middle favourite, scrolled into view so that its row is made.
    const TRENode item = controller->zoneList(2)[count / 2];
    controller->sidebar()->scrollRowToVisible(controller->rowForNode(item));
    RVNode* object = item.GetRVNode();
    for (auto _ : state) {
        QOAutoreleasePool pool;
        QONotificationCenter::defaultCenter()->postNotificationName_object(kSidebarItemsChangedNotification,
                                                                           object);
        controller->sidebar()->_tileIfNeeded();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SidebarItemChanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SidebarOptimalWidth(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    SidebarFixture& fixture = SidebarWithFavorites(count);
    RV_TSidebarViewController* controller = fixture.controller.get();
    if (controller->zoneList(2).size() != count) state.SkipWithError("the favourites were not shown");
    double width = 0;
    for (auto _ : state) {
        QOAutoreleasePool pool;
        controller->invalidateOptimalWidthCache();
        width = controller->optimalWidthNoScrollbar();
    }
    benchmark::DoNotOptimize(width);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_SidebarOptimalWidth)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PangoMeasureNames(benchmark::State& state) {
    const std::vector<std::string> names = Names(static_cast<size_t>(state.range(0)));
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("Sans 13");
    pango_layout_set_font_description(layout, font);
    int widest = 0;
    for (auto _ : state) {
        widest = 0;
        for (const std::string& name : names) {
            pango_layout_set_text(layout, name.c_str(), -1);
            int width = 0, height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            widest = std::max(widest, width);
        }
    }
    benchmark::DoNotOptimize(widest);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PangoMeasureNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_SidebarRepopulateZone/1000", "BM_GtkListBoxFill/1000"},
                                      {"BM_SidebarRepopulateZone/10000", "BM_GtkListBoxFill/10000"},
                                      {"BM_SidebarItemChanged/10000", "BM_SidebarItemChanged/1000"},
                                      {"BM_SidebarOptimalWidth/1000", "BM_PangoMeasureNames/1000"},
                                      {"BM_SidebarOptimalWidth/10000", "BM_PangoMeasureNames/10000"}});
}
