// The collection browser base over a real folder and the real data source, under any sequence of
// changes of the folder and of the view's arrangement. Each change list of the data source must
// become exactly one batch of the collection view, and once the data source is idle the view shows
// what it has: the same sections, each with the same items (in the data source's order when the
// view keeps its items arranged, as the same set otherwise).
//
// Input: a first line "grouped" shows a folder grouped by kind (else another folder, flat); then
// one change a line: "a name" adds a file, "d n" deletes the n-th file, "r n name" renames the n-th
// file (another extension is another kind, so another group), "s" turns the sort direction round,
// "k" turns keep-arranged on or off. Names are reduced to letters, digits and ".", at most 24
// bytes; at most 16 changes an input.
#include "support/FuzzSupport.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The collection view, counting its batches.
class FZCountingCollectionView : public RV_TIconCollectionView {
    QO_CLASS(FZCountingCollectionView, RV_TIconCollectionView)
public:
    int batches = 0;
    // The count goes up before the base call, so a batch is counted once it is asked for, whether
    // or not its completion has run.
    void performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                               std::function<void(bool)> completion) override {
        ++batches;
        RV_TIconCollectionView::performBatchUpdates_completionHandler(updates, std::move(completion));
    }

protected:
    ~FZCountingCollectionView() override = default;
};

QO_DEFINE_CLASS(FZCountingCollectionView, RV_TIconCollectionView)
QO_END_CLASS

// The base controller with a plain item, keep-arranged as the input says, counting its deliveries.
class FZCollectionController : public RV_TBaseCollectionViewController {
    QO_CLASS(FZCollectionController, RV_TBaseCollectionViewController)
public:
    // Turned by the "k" change and never reset between inputs, because the controller lives on in
    // its cached scene.
    bool keepArranged = true;
    int deliveries = 0;
    int batchesBefore = 0;

    // Builds the scroll view, the counting collection view and a flow layout of 100 × 100 items in
    // a 400 × 300 frame. The document view has to be the counting subclass, since countingView()
    // casts to it and dataSourceChanged() uses the result without a null check.
    void loadView() override {
        const QORect frame{{0, 0}, {400, 300}};
        TQORef<QOScrollView> scroll =
            AdoptQORef(static_cast<QOScrollView*>((new QOScrollView)->initWithFrame(frame)));
        TQORef<FZCountingCollectionView> view =
            AdoptQORef(static_cast<FZCountingCollectionView*>((new FZCountingCollectionView)->initWithFrame(frame)));
        TQORef<QOCollectionViewFlowLayout> layout =
            AdoptQORef(static_cast<QOCollectionViewFlowLayout*>((new QOCollectionViewFlowLayout)->init()));
        layout->setItemSize(QOSize{100, 100});
        view->setCollectionViewLayout(layout.get());
        view->setDataSource(this);
        view->setDelegate(this);
        view->setCollectionViewDelegate(this);
        scroll->setDocumentView(view.get());
        setBrowserView(view.get());
        setView(scroll.get());
    }
    const QOString* itemIdentifier() const override { return QOSTR("Fuzz Item"); }
    void registerCollectionViewItemClassOrNib() override {
        // The identifier must be the same text that itemIdentifier() returns, as that is the name
        // the item class is registered under.
        collectionView()->registerClass_forItemWithIdentifier(RV_TIconViewController::Class(), QOSTR("Fuzz Item"));
    }
    bool isKeepArranged() const override { return keepArranged; }
    void dataSourceChanged(const TDataSourceChangeList& changes) override;

    FZCountingCollectionView* countingView() const { return qo_cast<FZCountingCollectionView>(collectionView()); }

protected:
    ~FZCollectionController() override = default;
};

QO_DEFINE_CLASS(FZCollectionController, RV_TBaseCollectionViewController)
QO_END_CLASS

void FZCollectionController::dataSourceChanged(const TDataSourceChangeList& changes) {
    ++deliveries;
    // The count is compared right after the base call returns, so the batch has to be started
    // inside that call. With 5 batches before, only 6 passes: a delivery that starts none (5) or
    // splits in two (7) stops the run.
    const int before = countingView()->batches;
    RV_TBaseCollectionViewController::dataSourceChanged(changes);
    QO_FATAL_CHECK(countingView()->batches == before + 1, "a delivery did not become exactly one batch");
}

namespace {

struct FZCollectionScene {
    fs::path folder;
    TRENode node;
    TQORef<QOWindow> window;
    TQORef<RV_TBrowserViewDataSource> dataSource;
    TQORef<FZCollectionController> controller;
    // Zero for the flat scene, 'kind' for the grouped one; set once, when the scene is made.
    TGroupBy groupBy = 0;
    // Mirrors the data source's sort direction, which also starts as increasing. It carries over
    // from input to input, so "s" turns round whatever the last input left.
    bool ascending = true;
};
// The scene in use. The section helpers, FZViewMatches() and FZFiles() read it rather than take a
// parameter, so it must be set before any of them runs.
FZCollectionScene* gCollection = nullptr;
// The flat scene and the grouped one, made on first use.
FZCollectionScene* gCollectionScenes[2] = {nullptr, nullptr};
std::string gCollectionHome;

// Tests the condition first, so one that already holds returns true without running any events.
// Otherwise each pass handles the waiting node events and runs the main run loop for up to 5 ms,
// then tests again before looking at the deadline.
bool FZCollectionSpinUntil(const std::function<bool()>& condition, double seconds) {
    const double until = QOClockNow() + seconds;
    while (!condition()) {
        if (QOClockNow() >= until) return false;
        TNodeEventHandler::HandleNodeEvents();
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.005);
    }
    return true;
}

// Each vector begins with the section's own node, followed by its items. An empty section is thus
// a vector of one, and comparing two lists compares which sections there are as well as what they
// hold.
std::vector<TRENodeVector> FZViewSections() {
    std::vector<TRENodeVector> sections;
    RV_TCollectionView* view = gCollection->controller->collectionView();
    for (QOInteger s = 0; s < view->numberOfSections(); ++s) {
        TRENodeVector nodes{view->nodeForSectionIndex(s)};
        for (QOInteger i = 0; i < view->numberOfItemsInSection(s); ++i)
            nodes.push_back(view->nodeForIndexPath(QOIndexPath::indexPathForItem_inSection(i, s)));
        sections.push_back(std::move(nodes));
    }
    return sections;
}

std::vector<TRENodeVector> FZExpectedSections() {
    std::vector<TRENodeVector> sections;
    RV_TBrowserViewDataSource* source = gCollection->dataSource.get();
    // Held until the function returns, so the groups and the children of each group are read under
    // one lock.
    StQOReadLock lock(source);
    auto section = [&](const TRENode& node) {
        TRENodeVector nodes{node};
        for (const TRENode& child : source->sortedChildrenForContainerNode(node)) nodes.push_back(child);
        sections.push_back(std::move(nodes));
    };
    // Grouped, the folder's children are the groups and each becomes a section; flat, the folder
    // itself heads the single section. The result has the same shape as that of FZViewSections().
    if (gCollection->controller->isGrouping())
        for (const TRENode& group : source->sortedChildrenForContainerNode(gCollection->node)) section(group);
    else
        section(gCollection->node);
    return sections;
}

bool FZViewMatches() {
    // A busy data source never counts as a match, so the two lists are compared only when it is
    // idle.
    if (gCollection->dataSource->isBusy()) return false;
    std::vector<TRENodeVector> shown = FZViewSections(), expected = FZExpectedSections();
    // In free arrangement only the items are sorted, on both sides. Starting at begin() + 1 leaves
    // the section's node at the front, so {folder, b, a} equals {folder, a, b}, while the order of
    // the sections still counts.
    if (!gCollection->controller->keepArranged)
        for (auto* sections : {&shown, &expected})
            for (TRENodeVector& nodes : *sections)
                if (nodes.size() > 1) std::sort(nodes.begin() + 1, nodes.end());
    return shown == expected;
}

// Dropping "/" keeps the name a single component of the folder: "../a" becomes "..a". The limit
// counts kept bytes, not bytes read, and what would be empty, "." or ".." becomes "x".
std::string FZName(std::string_view field) {
    std::string name;
    for (char c : field) {
        if (name.size() >= 24) break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') name += c;
    }
    if (name.empty() || name == "." || name == "..") name = "x";
    return name;
}

// Every space ends a field, so there is always at least one and fields[0] is valid even for an
// empty line. Two spaces in a row give an empty field: "a  b.txt" splits into "a", "" and "b.txt",
// and the file added is then "x".
std::vector<std::string> FZFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string current;
    for (char c : line) {
        if (c == ' ') {
            fields.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    fields.push_back(current);
    return fields;
}

std::vector<fs::path> FZFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(gCollection->folder)) files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the n-th file the same one whenever the folder
    // holds the same names.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

FZCollectionScene* FZMakeCollectionScene(bool grouped) {
    auto* scene = new FZCollectionScene;
    // Set before the first wait below, because FZViewMatches() reads the scene through this
    // pointer.
    gCollection = scene;
    scene->groupBy = grouped ? 'kind' : 0;
    scene->folder = fs::path(gCollectionHome) / (grouped ? "grouped" : "flat");
    fs::create_directories(scene->folder);
    for (const char* name : {"a.txt", "b.png", "c.txt"}) std::ofstream(scene->folder / name) << "x";
    scene->node = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(scene->folder.c_str())));
    scene->dataSource = AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags('dnam', true, false,
                                                                                               scene->groupBy, false));
    scene->controller = AdoptQORef(static_cast<FZCollectionController*>(
        (new FZCollectionController)
            ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{scene->node}, nullptr,
                                                                            nullptr)));
    scene->controller->setGrouping(grouped);
    scene->controller->view();
    scene->controller->setDataSource(scene->dataSource.get());
    scene->controller->openTarget();
    // Changes start only from a view that already shows the three initial files, so a later
    // mismatch belongs to a change and not to the first listing.
    QO_FATAL_CHECK(FZCollectionSpinUntil([] { return FZViewMatches(); }, 30), "the first listing never showed");
    return scene;
}

void rovanfuzz::SetUpTarget(const std::string& home) {
    RVRovanViewGutsController::initializeCounted();
    gCollectionHome = home;
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    rovanfuzz::Lines lines(data, size);
    const bool grouped = lines.count() > 0 && lines[0] == "grouped";
    // A reference, so the scene made below is stored in its slot. Later inputs reuse it with the
    // files, sort direction and arrangement it was left with.
    FZCollectionScene*& slot = gCollectionScenes[grouped ? 1 : 0];
    if (!slot) slot = FZMakeCollectionScene(grouped);
    gCollection = slot;
    FZCollectionScene& scene = *gCollection;
    for (size_t i = grouped ? 1 : 0; i < lines.count() && i < 17; ++i) {
        const std::vector<std::string> fields = FZFields(lines[i]);
        const std::string& op = fields[0];
        std::error_code error;
        // Listed again for every change, so an index refers to the folder as the previous change
        // left it.
        const std::vector<fs::path> files = FZFiles();
        auto nth = [&](size_t field) -> fs::path {
            if (files.empty() || fields.size() <= field) return {};
            const long n = rovanfuzz::Number(fields[field]);
            // Maps any number to a file. Negating n + 1 rather than n avoids overflow at the
            // lowest long: -1 gives 0, and -5 gives 4, which among 3 files is index 1.
            return files[static_cast<size_t>(n < 0 ? -(n + 1) : n) % files.size()];
        };
        if (op == "a" && fields.size() > 1) {
            // At 40 files an add does nothing, which bounds a folder that is kept across inputs.
            // Adding a name that exists rewrites that file and makes no new entry.
            if (files.size() < 40) std::ofstream(scene.folder / FZName(fields[1])) << "x";
        } else if (op == "d") {
            if (const fs::path victim = nth(1); !victim.empty()) fs::remove(victim, error);
        } else if (op == "r" && fields.size() > 2) {
            // The new name may belong to another file, which the rename then replaces, so one
            // change can take an item away as well as rename one. Errors go to the error code and
            // do not throw.
            if (const fs::path from = nth(1); !from.empty()) fs::rename(from, scene.folder / FZName(fields[2]), error);
        } else if (op == "s") {
            scene.ascending = !scene.ascending;
            scene.dataSource->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler('dnam', scene.ascending,
                                                                                             false, {});
        } else if (op == "k") {
            // Only between deliveries, and the view is brought back to the data source's order
            // first: a view in free arrangement keeps its own order.
            scene.controller->keepArranged = !scene.controller->keepArranged;
            if (scene.controller->keepArranged) scene.controller->collectionView()->reloadData();
        } else {
            // An unknown letter or a missing field changes nothing, so there is nothing to wait
            // for.
            continue;
        }
        // Waits after each change, so the next one starts from a view that agrees with the data
        // source.
        if (!FZCollectionSpinUntil([] { return FZViewMatches(); }, 30)) {
            std::string text;
            // The sizes include the section's own node: "4 / 3" means three items shown where two
            // were expected.
            for (const TRENodeVector& section : FZViewSections()) text += std::to_string(section.size()) + " ";
            text += "/ ";
            for (const TRENodeVector& section : FZExpectedSections()) text += std::to_string(section.size()) + " ";
            QO_FATAL_CHECK(false, ("the view does not show what the data source has: " + text).c_str());
        }
    }
}
