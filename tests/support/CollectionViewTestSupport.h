// The collection browser's test harness: a fixture controller over the collection browser base
// with a plain item class, shown in a fixture container over the real data source of a real
// folder, offscreen.
//
//     collectiontest::CollectionHost host(folder, {.groupBy = 'kind', .keepArranged = true});
//     ASSERT_TRUE(host.OpenAndWait());
//     EXPECT_EQ(host.ViewSections(), host.ExpectedSections());
//
// - RecordingCollectionView: an RV_TIconCollectionView that counts its batches and records the
//   calls made inside them.
// - FixtureCollectionController: the base controller with a plain item ("Fixture Item", an
//   RV_TIconViewController), keep-arranged as the test says, leading placeholder items, and a
//   record of the hooks it was called through.
// - CollectionHost: window, layout manager, browser box, container, data source and controller,
//   built and torn down as the window container does.
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/CollectionHostBase.h"
#include "support/ListViewTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QOMenu;

namespace collectiontest {

class RecordingCollectionView : public RV_TIconCollectionView {
    QO_CLASS(RecordingCollectionView, RV_TIconCollectionView)
public:
    enum class Kind { DeleteItems, DeleteSections, InsertSections, InsertItems, SetSectionObjects, MoveSection, MoveItem };
    struct Op {
        Kind kind;
        // Index paths as (section, item); sections as (section, -1).
        std::vector<std::pair<int64_t, int64_t>> paths;
        // The nodes of represented objects handed over, and the section object's node.
        TRENodeVector nodes;
        TRENode sectionNode;
    };
    int batches = 0;
    // Batches that ended in a reload (their changes contradicted the view or the data source).
    int reloads = 0;
    // The context menus asked of the view (none is shown).
    int menuRequests = 0;
    std::vector<Op> ops;
    QOMenu* menuForEvent(QOEvent* event) override;
    std::vector<Op> OpsOf(Kind kind) const;

    void performBatchUpdates_completionHandler(const std::function<void()>& updates,
                                               std::function<void(bool)> completion) override;
    void deleteItemsAtIndexPaths(QOSet* indexPaths) override;
    void deleteSections(QOIndexSet* sections) override;
    void _insertSections_representedObjects(QOIndexSet* sections, QOArray* objects) override;
    void insertItemsAtIndexes_inSectionObject(QOIndexSet* indexes, QOObject* sectionObject) override;
    void _setRepresentedObjects_forInsertedSection(QOArray* objects, QOObject* sectionObject) override;
    void moveSection_toSection(QOInteger from, QOInteger to) override;
    void moveItemAtIndexPath_toIndexPath(QOIndexPath* from, QOIndexPath* to) override;
    // Each move of the run is recorded as a MoveItem of its own.
    void _moveItemsInSection(QOUInteger section, const std::vector<std::pair<QOUInteger, QOUInteger>>& moves) override;

protected:
    ~RecordingCollectionView() override = default;
};

// A section header that fills itself with kHeaderColour (sRGB 51, 102, 204).
class FixtureHeaderView : public QOView, public QOCollectionViewSectionHeaderView {
    QO_CLASS(FixtureHeaderView, QOView)
public:
    static const QOString* identifier();
    void drawRect(QORect dirtyRect) override;
    bool floating = false;
    void setFloating(bool flag) override { floating = flag; }

protected:
    ~FixtureHeaderView() override = default;
};

class FixtureCollectionController : public RV_TBaseCollectionViewController,
                                    public TIconOrGalleryCollectionViewDelegateProtocol {
    QO_CLASS(FixtureCollectionController, RV_TBaseCollectionViewController)
public:
    // -- What the view sent (each then goes to the base controller).
    int mouseDowns = 0, mouseDraggeds = 0, mouseUps = 0, keyDowns = 0;
    // The click count of each mouse-down the delegate heard.
    std::vector<long> mouseDownClickCounts;
    // Spans begun and ended, the depth now, and the depth at each selection change of the view.
    int spansStarted = 0, spansEnded = 0, spanDepth = 0;
    std::vector<int> spanDepthAtSelectionChanges;
    bool handleMouseDown(QOEvent* event) override;
    bool handleMouseDragged(QOEvent* event) override;
    bool handleMouseUp(QOEvent* event) override;
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    void startSelectionCoalescing(QOEvent* event) override;
    void endSelectionCoalescing(QOEvent* event) override;
    void selectionIndexPathsChanged(QOSet* previousSelection) override;

    // When set, the answer of the drop destination and of the drop validation (else the base's).
    QODragOperation dropAnswer = QODragOperationNone;
    QODragOperation draggingEntered_dropTargetView(QODraggingInfo* info, QOView* view) override;
    QODragOperation draggingUpdated_dropTargetView(QODraggingInfo* info, QOView* view) override;
    // While dropAnswer is set: records the formation the view showed the delegate.
    void updateDraggingItemsForDrag_dropTargetView(QODraggingInfo* info, QOView* view) override;
    std::vector<QODraggingFormation> formationsAtItemUpdates;
    QODragOperation collectionView_validateDrop_proposedIndexPath_dropOperation(
        QOCollectionView* view, QODraggingInfo* info, QOIndexPath** proposedIndexPath,
        QOCollectionViewDropOperation* proposedDropOperation) override;

    // The types the view registers: one, the file URL type.
    QOArray* draggedTypesForDropTargetView(QOView* view) override;

    // -- The inline editor's decisions: the answer to about-to-open, and what was heard.
    bool mayOpenEditor = true;
    TRENodeVector editorOpened, editorClosed;
    std::vector<std::string> namesCommitted;
    bool shrinkToFitTextViewAboutToOpenForNode(const TRENode& node) override;
    void shrinkToFitTextViewEditingComplete_forNode_renameOp(QOString* name, const TRENode& node,
                                                             RV_TRenameOperation* renameOp) override;
    void shrinkToFitTextViewAboutToCloseForNode(const TRENode& node) override;

    static const QOString* fixtureItemIdentifier();

    bool keepArranged = true;
    QOInteger leadingItems = 0;
    // While holding, change lists are kept (in `held`) instead of applied.
    bool holdChanges = false;
    std::vector<TDataSourceChangeList> held;
    int appliedChangeLists = 0;
    std::function<void()> afterChange;
    // The time the change applications took so far, and the longest one, in seconds.
    double applySeconds = 0;
    double longestApplySeconds = 0;

    // What the hooks heard.
    std::vector<TChangedPropertiesMap> itemsDidChange;
    std::vector<TRENodeVector> aboutToRemove;
    struct Completion {
        std::vector<TRENode> insertedNodes;
        bool inserted = false;
        bool targetChanged = false;
        bool selectionHit = false;
        uint64_t itemCountBefore = 0;
    };
    std::vector<Completion> completions;
    std::vector<TRENodeVector> revealed;

    void loadView() override;
    RecordingCollectionView* recordingView() const;

    // The target's section shows `leadingItems` placeholder objects before its children, as a
    // subclass's leading items.
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view, QOObject* object) override;
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView* view, QOInteger index,
                                                       QOObject* object) override;
    std::vector<TQORef<QOObject>> leadingObjects;
    // Section headers (FixtureHeaderView) once the layout has a header size.
    QOView* collectionView_viewForSupplementaryElementOfKind_atIndexPath(QOCollectionView* view, const QOString* kind,
                                                                        QOIndexPath* indexPath) override;

    const QOString* itemIdentifier() const override { return fixtureItemIdentifier(); }
    void registerCollectionViewItemClassOrNib() override;
    bool isKeepArranged() const override { return keepArranged; }
    QOInteger insertOrResortIndexOffset() const override { return leadingItems; }
    void aboutToRemoveNodes(const TRENodeVector& nodes) override { aboutToRemove.push_back(nodes); }
    void dataSourceItemsDidChange(const TChangedPropertiesMap& changes) override { itemsDidChange.push_back(changes); }
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    void performBatchUpdatesCompletionHandler(const std::unordered_set<TRENode>& insertedNodes, bool inserted,
                                              const TInsertedNodesByContainer& insertedByContainer,
                                              bool targetChanged, bool selectionHit,
                                              uint64_t itemCountBefore) override;

    // Records each reveal, then the base's.
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;

protected:
    ~FixtureCollectionController() override = default;
};

// Loads the controller's view before it sets the data source; the view settings are not bound,
// and WaitPopulated waits for the listing only (a test may hold the change lists back).
class CollectionHost : public rovantest::CollectionHostBase {
public:
    struct Options {
        TSortBy sortBy = 'dnam';
        bool ascending = true;
        TGroupBy groupBy = 0;
        bool keepArranged = true;
        QOInteger leadingItems = 0;
        QORect content = QORect{{100, 100}, {640, 400}};
    };

    explicit CollectionHost(const TRENode& folder) : CollectionHost(folder, Options{}) {}
    CollectionHost(const TRENode& folder, const Options& options);
    bool WaitIdle(double seconds = 30.0);

    // The nodes the view shows, per section: the section's node first, then its items.
    std::vector<TRENodeVector> ViewSections() const;
    // What the data source's state calls for, in the same form (leading items read as nil nodes).
    std::vector<TRENodeVector> ExpectedSections() const;
    // The same with every section's items sorted by node (for free arrangement, where the items
    // keep their places).
    static std::vector<TRENodeVector> Unordered(std::vector<TRENodeVector> sections);
    // The node of the first item with the name (nil when none).
    TRENode NodeOf(const std::string& name) const;

    rovantest::ListFixtureContainer* container() const {
        return static_cast<rovantest::ListFixtureContainer*>(baseContainer());
    }
    FixtureCollectionController* controller() const {
        return static_cast<FixtureCollectionController*>(baseController());
    }
    RecordingCollectionView* view() const;
};

// A node's name as UTF-8 ("" for the nil node).
std::string NameOf(const TRENode& node);

} // namespace collectiontest
