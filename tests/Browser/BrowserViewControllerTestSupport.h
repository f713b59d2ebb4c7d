// What the browser view controller's tests share: a small controller subclass whose view is a
// scroll view around a plain document view (the browser view), which records what reaches its
// hooks; a container that answers what each case sets; and a real data source over a temporary
// folder.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/RunLoopSupport.h"
#include "support/TestBrowserContainerController.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <cstdint>
#include <vector>

namespace bvctest {

// The controller under test: a scroll view around a document view that stands for the browser
// view (one that announces its moves between windows). The view style is the test's; the selection is what
// the test says the view shows.
class TestBrowserViewController : public RV_TBrowserViewController {
    QO_CLASS(TestBrowserViewController, RV_TBrowserViewController)
public:
    TViewStyle viewStyle() const override { return fStyle; }

    void loadView() override {
        TQORef<QOView> root = rvtabletest::MakeView(QORect{{0, 0}, {400, 300}});
        TQORef<QOScrollView> scroller = rvtabletest::MakeView<QOScrollView>(QORect{{0, 0}, {400, 300}});
        TQORef<RV_TView> document = rvtabletest::MakeView<RV_TView>(QORect{{0, 0}, {400, 600}});
        scroller->setDocumentView(document.get());
        root->addSubview(scroller.get());
        fDocument = document;
        setBrowserView(document.get());
        setView(root.get());
    }

    void dataSourceChanged(const TDataSourceChangeList& changes) override {
        ++fChanges;
        fBatches += changes.size();
    }
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& nodes, uint64_t limit) override {
        nodes.assign(fSelection.begin(), fSelection.begin() + std::min<uint64_t>(limit, fSelection.size()));
        return nodes.size();
    }
    void revealNodes_select(const TRENodeVector& nodes, bool select) override {
        fRevealed.push_back(nodes);
        fRevealSelects.push_back(select);
    }
    uint32_t nodeObserverOptionsForContainer(const TRENode& node) override {
        ++fOptionQueries;
        return RV_TBrowserViewController::nodeObserverOptionsForContainer(node);
    }

    // The record of an open container (count 0 and options 0 when it has none).
    ContainerObservingOptions RecordOf(const TRENode& node) const {
        auto found = _openContainerMap.find(node);
        return found == _openContainerMap.end() ? ContainerObservingOptions{} : found->second;
    }
    bool HasThumbnailController() const { return _thumbnailController != nullptr; }
    QOView* Document() const { return fDocument.get(); }

    TViewStyle fStyle = 'icnv';
    int fChanges = 0;
    size_t fBatches = 0;
    int fOptionQueries = 0;
    TRENodeVector fSelection;
    std::vector<TRENodeVector> fRevealed;
    std::vector<bool> fRevealSelects;
    TQORef<QOView> fDocument;
};

using TestContainer = rovantest::TestBrowserContainerController;

// A test container with view settings of its own (for `settingsNode`) that group as given, and
// sorts in increasing order without folders first.
inline TQORef<TestContainer> MakeContainer(const TRENode& settingsNode, TGroupBy groupBy = 0) {
    TQORef<TestContainer> container = rovantest::MakeTestContainer();
    TQORef<RV_TNodeViewSettings> settings =
        AdoptQORef((new RV_TNodeViewSettings)->initWithNode(settingsNode));
    settings->setGroupBy(groupBy);
    container->answers.viewSettings = settings;
    container->answers.groupBy = groupBy;
    container->answers.sortInIncreasingOrder = [](TSortBy) { return true; };
    container->answers.sortFoldersFirst = [](TSortBy, TGroupBy) { return false; };
    return container;
}

// A controller made by the container for the path, its view loaded.
inline TQORef<TestBrowserViewController> MakeController(const TRENodeVector& path, TestContainer* container,
                                                        TViewStyle style = 'icnv', bool loadView = true) {
    auto* made = new TestBrowserViewController;
    made->fStyle = style;
    TQORef<TestBrowserViewController> controller = AdoptQORef(static_cast<TestBrowserViewController*>(
        made->initWithTargetPath_containerLayoutManager_containerController(path, nullptr, container)));
    if (loadView) (void)controller->view();
    return controller;
}

inline TQORef<RV_TBrowserViewDataSource> MakeDataSource(TSortBy sortBy = 'dnam', TGroupBy groupBy = 0) {
    return AdoptQORef(
        (new RV_TBrowserViewDataSource)
            ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                sortBy, true, false, groupBy, false));
}

// Tears the controller down as its container does, then the data source.
inline void TearDown(TestBrowserViewController* controller, RV_TBrowserViewDataSource* dataSource) {
    if (controller) {
        controller->unbindViewSettings();
        controller->closeTarget();
        controller->aboutToTearDown();
    }
    if (dataSource) dataSource->aboutToTearDown();
}

} // namespace bvctest
