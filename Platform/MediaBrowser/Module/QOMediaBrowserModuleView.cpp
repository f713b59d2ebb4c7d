// The media browser view of the module: a group list on the left (the folder and its
// subfolders), a grid of the objects on the right (a collection view that realises only the cells
// it shows), a control bar under the grid.
#include "Platform/MediaBrowser/QOMediaBrowserView.h"

#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Preview/OVThumbnailCache.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <map>
#include <memory>

namespace {

constexpr double kMediaGroupListWidth = 160;
constexpr double kMediaControlBarHeight = 28;
constexpr double kMediaLabelHeight = 16;
constexpr double kMediaGroupRowHeight = 20;
// Passed to walkFolder as its batch size. kMediaObjectsPerTurn is twice this, so one main-thread
// turn can take two batches of 256 entries.
constexpr size_t kMediaWalkBatch = 256;
constexpr size_t kMediaObjectsPerTurn = 512;

// The text passes through c_str(), so it ends at the first NUL byte. addBatch and addGroup test
// the result for null and show nothing for such a name.
QOString* MediaStr(const std::string& s) {
    return QOString::stringWithUTF8String(s.c_str());
}

} // namespace

class QOMediaBrowserModuleView;

// The group list's rows run from the top; a click on a row chooses its folder.
class QOMediaBrowserGroupList : public QOView {
    QO_CLASS(QOMediaBrowserGroupList, QOView)
public:
    // Flipped, so y grows downwards and row n covers n * kMediaGroupRowHeight up to the next
    // multiple. addGroup places rows by this rule and mouseDown divides by the same height to find
    // them again.
    bool isFlipped() const override { return true; }
    void mouseDown(QOEvent* event) override;
    // Not owned. initWithFrame of the browser sets it and the browser's destructor clears it, so a
    // list that outlives the browser ignores clicks.
    QOMediaBrowserModuleView* fBrowser = nullptr; // back-pointer
};

QO_DEFINE_CLASS(QOMediaBrowserGroupList, QOView)
QO_END_CLASS

// One cell of the grid: the thumbnail (or the type's icon) above the name.
class QOMediaBrowserCell : public QOCollectionViewItem {
    QO_CLASS(QOMediaBrowserCell, QOCollectionViewItem)
public:
    // The plain view is not flipped, so the label at y 0 is at the bottom and the image starts
    // above it: 16 + 72 fills the 88 points. The starting size equals the default of fCellSize.
    void loadView() override {
        auto view = QOStrong<QOView>::Adopt((new QOView)->initWithFrame({{0, 0}, {90, 88}}));
        auto image = QOStrong<QOImageView>::Adopt(
            (new QOImageView)->initWithFrame({{0, kMediaLabelHeight}, {90, 72}}));
        image->setImageScaling(QOImageScaleProportionallyUpOrDown);
        auto label = QOStrong<QOTextField>(QOTextField::labelWithString(QOSTR("")));
        label->setFrame({{0, 0}, {90, kMediaLabelHeight}});
        label->setAlignment(kQOTextAlignmentCenter);
        view->addSubview(image);
        view->addSubview(label);
        setView(view);
        setImageView(image);
        setTextField(label);
    }
    // The base runs first, so that the subviews are fitted to whatever frame it leaves on the
    // view. A cell of 120 by 100 gets an image of 120 by 84 above the 16-point label; a cell lower
    // than the label gets an image of height 0, not a negative one.
    void applyLayoutAttributes(QOCollectionViewLayoutAttributes* attributes) override {
        QOCollectionViewItem::applyLayoutAttributes(attributes);
        const QOSize size = view()->frame().size;
        imageView()->setFrame(
            {{0, kMediaLabelHeight}, {size.width, std::max(0.0, size.height - kMediaLabelHeight)}});
        textField()->setFrame({{0, 0}, {size.width, kMediaLabelHeight}});
    }
};

QO_DEFINE_CLASS(QOMediaBrowserCell, QOCollectionViewItem)
QO_END_CLASS

// The grid: a double click on an object goes to the browser view.
class QOMediaBrowserGrid : public QOCollectionView {
    QO_CLASS(QOMediaBrowserGrid, QOCollectionView)
public:
    void mouseDown(QOEvent* event) override;
    QOMediaBrowserModuleView* fBrowser = nullptr; // back-pointer
};

QO_DEFINE_CLASS(QOMediaBrowserGrid, QOCollectionView)
QO_END_CLASS

class QOMediaBrowserModuleView : public QOMediaBrowserView,
                                 public QOCollectionViewDataSource,
                                 public QOCollectionViewDelegate {
    QO_CLASS(QOMediaBrowserModuleView, QOMediaBrowserView)
public:
    QOView* initWithFrame(QORect frame) override;

    QOObject* delegate() const override { return fDelegate.lock().get(); }
    void setDelegate(QOObject* delegate) override { fDelegate.set(delegate); }
    bool controlBarHidden() const override { return fControlBar->isHidden(); }
    // The grid takes over the bar's strip when the bar is hidden, so the subviews must be laid out
    // again each time.
    void setControlBarHidden(bool hidden) override {
        fControlBar->setHidden(hidden);
        layoutMediaSubviews();
    }
    QOSize thumbnailCellSize() const override { return fCellSize; }
    // The cast is unchecked: the grid's layout must be a flow layout, as initWithFrame also
    // assumes.
    void setThumbnailCellSize(QOSize size) override {
        fCellSize = size;
        if (auto* flow = static_cast<QOCollectionViewFlowLayout*>(fGrid->collectionViewLayout()))
            flow->setItemSize(size);
    }
    uint64_t browserType() const override { return fType; }
    void setBrowserType(uint64_t type) override;
    std::string folderPath() const override { return fFolder; }
    bool isLoading() const override { return fLoading; }
    QOArray* displayedMediaObjects() const override;
    QOIndexSet* selectionIndexes() const override;
    void setSelectionIndexes(QOIndexSet* indexes) override;
    QOArray* selectedMediaObjects() const override;
    QOString* filterString() const override { return fFilter.get(); }
    void setFilterString(QOString* filter) override;
    QOScrollView* groupListScrollView() const override { return fGroupScroll.get(); }
    std::vector<std::string> groupFolderPaths() const override { return fGroups; }
    // An empty fChosenGroup is reported as the type's folder, so callers get a path they can
    // compare with the entries of fGroups.
    std::string chosenGroupFolderPath() const override { return fChosenGroup.empty() ? fFolder : fChosenGroup; }
    void setChosenGroupFolderPath(const std::string& path) override;
    void groupRowClicked(size_t row);
    QOScrollView* gridScrollView() const override { return fGridScroll.get(); }
    QORect frameForMediaObjectAtIndex(uint64_t index) const override;

    void resizeSubviewsWithOldSize(QOSize oldSize) override {
        (void)oldSize;
        layoutMediaSubviews();
    }

    // -- The grid's data source and delegate.
    QOInteger collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger section) override {
        // The grid has one section, and an item's number is its index in fShown. Code that changes
        // fShown must therefore do so before it tells the grid to reload or insert.
        return section == 0 ? static_cast<QOInteger>(fShown.size()) : 0;
    }
    QOCollectionViewItem* collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                             QOIndexPath* path) override;
    QOSet* collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                        QOCollectionViewItem* item,
                                                                        QOIndexPath* path) override;

    void doubleClickedAtIndex(QOInteger index);

protected:
    ~QOMediaBrowserModuleView() override;

private:
    // What the walk hands to the main thread.
    struct Shared {
        // Atomic because the walk gets a pointer to it and may read it while the main thread sets
        // it, without taking the lock.
        std::atomic<bool> cancel{false};
        // Guards all the fields below, which the walk's thread fills and drainWalk empties on the
        // main thread.
        std::mutex lock;
        std::deque<QOMediaWalkEntry> entries;
        std::vector<std::string> groups;
        // Set once walkFolder has returned, while entries may still be waiting, so it does not by
        // itself mean that loading is over.
        bool finished = false;
        // True from the moment a drain is queued until drainWalk clears it.
        bool drainScheduled = false;
    };
    static void ScheduleMediaDrain(const std::shared_ptr<Shared>& shared, const QOWeak<QOMediaBrowserModuleView>& weak);
    void drainWalk();
    void layoutMediaSubviews();
    void startWalk();
    void addBatch(std::vector<QOMediaWalkEntry>&& batch);
    void addGroup(const std::string& path);
    void markChosenGroupRow();
    void refilter();
    bool passesFilter(QOMediaObject* object) const;
    void configureCell(QOCollectionViewItem* item, QOMediaObject* object);
    QOImage* iconForObject(QOMediaObject* object);
    QOMediaBrowserViewDelegate* delegateAnswering(const char* selector) const;
    void selectionChangedByUser();

    // Weak, so the browser does not keep its delegate alive, and delegate() gives null once the
    // delegate is gone.
    QOWeak<QOObject> fDelegate;
    QOStrong<QOScrollView> fGroupScroll;
    QOStrong<QOView> fGroupList;
    QOStrong<QOScrollView> fGridScroll;
    QOStrong<QOMediaBrowserGrid> fGrid;
    QOStrong<QOView> fControlBar;
    QOSize fCellSize{90, 88};
    // Stands for no type chosen yet, so the first call of setBrowserType with any other value gets
    // past its equality test and starts a walk.
    uint64_t fType = UINT64_MAX;
    std::string fFolder;
    bool fLoading = false;
    // The current walk, shared with its background block. Its identity also tells a queued drain
    // whether it still belongs to the current walk.
    std::shared_ptr<Shared> fWalk;
    // Every object the walk has delivered, in order of arrival. fShown is the part that passes the
    // chosen group and the filter, in the same order.
    std::vector<QOStrong<QOMediaObject>> fAll;
    std::vector<QOStrong<QOMediaObject>> fShown;
    // The selected objects in the order they were chosen. Objects are kept here and not indexes,
    // because indexes into fShown change with each new filter.
    std::vector<QOStrong<QOMediaObject>> fSelectedOrder;
    // The position of a path here serves as its row number in the group list, both for clicks and
    // for marking.
    std::vector<std::string> fGroups;
    std::string fChosenGroup; // empty: the type's folder
    QOStrong<QOString> fFilter;
    // An entry with a null image means the thumbnail was asked for but has not arrived or was not
    // found; configureCell then shows the icon.
    std::map<const QOMediaObject*, QOStrong<QOImage>> fThumbnails;
    // Keyed by the extension as spelled, without the dot, so "jpg" and "JPG" have an entry each. A
    // new walk keeps these, as they do not depend on the folder.
    std::map<std::string, QOStrong<QOImage>> fIcons;
};

QO_DEFINE_CLASS(QOMediaBrowserModuleView, QOMediaBrowserView)
QO_ADOPTS(QOCollectionViewDataSource)
QO_ADOPTS(QOCollectionViewDelegate)
QO_METHOD(collectionView_numberOfItemsInSection, "collectionView:numberOfItemsInSection:")
QO_METHOD(collectionView_itemForRepresentedObjectAtIndexPath,
          "collectionView:itemForRepresentedObjectAtIndexPath:")
QO_METHOD(collectionView_shouldSelectItemsAtIndexPaths, "collectionView:shouldSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didSelectItemsAtIndexPaths, "collectionView:didSelectItemsAtIndexPaths:")
QO_METHOD(collectionView_didDeselectItemsAtIndexPaths, "collectionView:didDeselectItemsAtIndexPaths:")
QO_METHOD(collectionView_willDisplayItem_forRepresentedObjectAtIndexPath,
          "collectionView:willDisplayItem:forRepresentedObjectAtIndexPath:")
QO_END_CLASS

void QOMediaBrowserGrid::mouseDown(QOEvent* event) {
    // The base handles the click first, so its own work is done before the double click is
    // reported.
    QOCollectionView::mouseDown(event);
    // Exactly two, so the third click of a triple click does not report the object again.
    if (!fBrowser || !event || event->clickCount() != 2) return;
    // The null view stands for window coordinates, which are turned into the grid's own for the
    // lookup. A double click that hits no item finds no path and does nothing.
    const QOPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
    if (QOIndexPath* path = indexPathForItemAtPoint(point))
        fBrowser->doubleClickedAtIndex(static_cast<QOInteger>(path->item()));
}

void QOMediaBrowserGroupList::mouseDown(QOEvent* event) {
    if (!fBrowser || !event) return;
    const QOPoint point = convertPoint_fromView(event->locationInWindow(), nullptr);
    // A negative value must not reach the cast to size_t below, where its result would be
    // undefined.
    if (point.y < 0) return;
    // Truncation picks the row: y 45 gives 45 / 20 = 2, the third row. A click below the last row
    // gives a number that groupRowClicked rejects.
    fBrowser->groupRowClicked(static_cast<size_t>(point.y / kMediaGroupRowHeight));
}

QOView* QOMediaBrowserModuleView::initWithFrame(QORect frame) {
    QOMediaBrowserView::initWithFrame(frame);
    fGroupScroll = QOStrong<QOScrollView>::Adopt(
        (new QOScrollView)->initWithFrame({{0, 0}, {kMediaGroupListWidth, frame.size.height}}));
    // The list starts with no height and grows by one row in addGroup.
    fGroupList = QOStrong<QOView>::Adopt(
        (new QOMediaBrowserGroupList)->initWithFrame({{0, 0}, {kMediaGroupListWidth, 0}}));
    static_cast<QOMediaBrowserGroupList*>(fGroupList.get())->fBrowser = this;
    fGroupScroll->setDocumentView(fGroupList);
    fGridScroll = QOStrong<QOScrollView>::Adopt((new QOScrollView)->initWithFrame({{0, 0}, frame.size}));
    fGridScroll->setHasVerticalScroller(true);
    fGrid = QOStrong<QOMediaBrowserGrid>::Adopt(
        static_cast<QOMediaBrowserGrid*>((new QOMediaBrowserGrid)->initWithFrame({{0, 0}, frame.size})));
    fGrid->fBrowser = this;
    // The identifier must match the one passed to makeItemWithIdentifier_forIndexPath, or the grid
    // could not find the cell class.
    fGrid->registerClass_forItemWithIdentifier(QOMediaBrowserCell::Class(), QOSTR("media"));
    if (auto* flow = static_cast<QOCollectionViewFlowLayout*>(fGrid->collectionViewLayout())) {
        flow->setItemSize(fCellSize);
        flow->setMinimumInteritemSpacing(4);
        flow->setMinimumLineSpacing(4);
    }
    fGrid->setSelectable(true);
    fGrid->setAllowsMultipleSelection(true);
    fGrid->setDelegate(this);
    fGrid->setDataSource(this);
    fGridScroll->setDocumentView(fGrid);
    fControlBar = QOStrong<QOView>::Adopt(
        (new QOView)->initWithFrame({{0, 0}, {frame.size.width, kMediaControlBarHeight}}));
    addSubview(fGroupScroll);
    addSubview(fGridScroll);
    addSubview(fControlBar);
    // Set here so that filterString() has a string to return before any call of setFilterString.
    fFilter = QOStrong<QOString>(QOSTR(""));
    layoutMediaSubviews();
    return this;
}

// The background block shares ownership of the walk's state, so that state outlives the view and
// the flag can still stop the walk. The list and the grid may be held elsewhere too, so their
// plain pointers back to this view are cleared.
QOMediaBrowserModuleView::~QOMediaBrowserModuleView() {
    if (fWalk) fWalk->cancel.store(true);
    if (fGroupList) static_cast<QOMediaBrowserGroupList*>(fGroupList.get())->fBrowser = nullptr;
    if (fGrid) {
        fGrid->fBrowser = nullptr;
        fGrid->setDelegate(nullptr);
        fGrid->setDataSource(nullptr);
    }
}

void QOMediaBrowserModuleView::layoutMediaSubviews() {
    // Covers a resize that arrives before initWithFrame has made the subviews.
    if (!fGridScroll) return;
    const QOSize size = bounds().size;
    const double bar = fControlBar->isHidden() ? 0 : kMediaControlBarHeight;
    // The list gives way in a narrow view: 300 points wide leaves it 100, while 900 leaves it the
    // full 160.
    const double groupWidth = std::min(kMediaGroupListWidth, size.width / 3);
    fGroupScroll->setFrame({{0, 0}, {groupWidth, size.height}});
    // y runs upwards here, so the grid starts above the bar. In a view of 900 by 600 the grid is
    // 740 by 572 at (160, 28) and the bar 740 by 28 at (160, 0); with the bar hidden the grid is
    // 600 high.
    fGridScroll->setFrame(
        {{groupWidth, bar}, {std::max(0.0, size.width - groupWidth), std::max(0.0, size.height - bar)}});
    fControlBar->setFrame(
        {{groupWidth, 0}, {std::max(0.0, size.width - groupWidth), kMediaControlBarHeight}});
    // Read after the scroll view has its new frame, so that the grid follows the new width. The
    // grid's height is left as it was.
    const QOSize clip = fGridScroll->contentSize();
    QORect gridFrame = fGrid->frame();
    gridFrame.size.width = clip.width;
    fGrid->setFrame(gridFrame);
}

void QOMediaBrowserModuleView::setBrowserType(uint64_t type) {
    if (type == fType) return;
    fType = type;
    startWalk();
}

void QOMediaBrowserModuleView::startWalk() {
    // The old walk's block holds its own reference to the state, so dropping ours does not end it;
    // the flag asks it to stop. Resetting fWalk also makes a drain already queued for the old walk
    // fail its identity test.
    if (fWalk) fWalk->cancel.store(true);
    fWalk.reset();
    fAll.clear();
    fShown.clear();
    fSelectedOrder.clear();
    fThumbnails.clear();
    fGroups.clear();
    fChosenGroup.clear();
    fGroupList->setSubviews(QOArray::array());
    fGroupList->setFrameSize({fGroupList->frame().size.width, 0});
    // The lists are already empty at this point, so the grid reloads with no items before the new
    // walk delivers any.
    fGrid->reloadData();
    const QOMediaWalkFunctions* walk = QOMediaBrowserWalkFunctions();
    // Without walk functions, or without a folder for the type, the path is empty: the browser
    // stays empty and is not loading.
    fFolder = walk ? walk->userFolderForType(fType) : std::string();
    fLoading = !fFolder.empty();
    if (!fLoading) return;
    auto shared = std::make_shared<Shared>();
    fWalk = shared;
    // The walk must not keep the view alive, and it must not read members that the main thread can
    // change. It therefore gets a weak reference and its own copies of the folder and the type.
    QOWeak<QOMediaBrowserModuleView> weak(this);
    const std::string folder = fFolder;
    const uint64_t type = fType;
    QODispatchQueue::globalQueue(kQOQoSClassUserInitiated)->async([shared, weak, folder, type, walk] {
        // Both callbacks capture by reference from the enclosing block, so walkFolder has to make
        // its calls before it returns.
        walk->walkFolder(
            folder, type, kMediaWalkBatch,
            [&](std::vector<QOMediaWalkEntry>&& batch) {
                std::lock_guard<std::mutex> guard(shared->lock);
                for (QOMediaWalkEntry& entry : batch) shared->entries.push_back(std::move(entry));
                ScheduleMediaDrain(shared, weak);
            },
            [&](const std::string& path) {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->groups.push_back(path);
                ScheduleMediaDrain(shared, weak);
            },
            &shared->cancel);
        // A last drain is asked for even when nothing was found, because a drain is what turns
        // fLoading off; without it an empty folder would seem to load for ever.
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->finished = true;
        ScheduleMediaDrain(shared, weak);
    });
}

void QOMediaBrowserModuleView::ScheduleMediaDrain(const std::shared_ptr<Shared>& shared,
                                                  const QOWeak<QOMediaBrowserModuleView>& weak) {
    // Under the walk's lock. One drain at a time is queued on the main thread; it takes what has
    // arrived by then.
    if (shared->drainScheduled) return;
    // Many batches can arrive before the main thread gets its turn; they all share the one queued
    // drain.
    shared->drainScheduled = true;
    QODispatchQueue::mainQueue()->async([shared, weak] {
        QOStrong<QOMediaBrowserModuleView> view = weak.lock();
        // The view may be gone or may have started another walk by now. The flag then stays set,
        // so an abandoned walk queues no further drains.
        if (view && view->fWalk == shared) view->drainWalk();
    });
}

// Takes a share of the results under the lock and adds it to the views after releasing it, so the
// walk is not held up while rows and cells are made.
void QOMediaBrowserModuleView::drainWalk() {
    std::shared_ptr<Shared> shared = fWalk;
    std::vector<std::string> groups;
    std::vector<QOMediaWalkEntry> entries;
    bool done = false;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        groups.swap(shared->groups);
        // A bounded share each turn, so that the main thread never stalls on a large folder.
        const size_t take = std::min(shared->entries.size(), kMediaObjectsPerTurn);
        // The entries are moved out first and the emptied ones then erased. With 1000 waiting,
        // this turn takes 512 and the next takes 488, if no more arrive.
        entries.assign(std::make_move_iterator(shared->entries.begin()),
                       std::make_move_iterator(shared->entries.begin() + static_cast<std::ptrdiff_t>(take)));
        shared->entries.erase(shared->entries.begin(), shared->entries.begin() + static_cast<std::ptrdiff_t>(take));
        // Must be cleared before the call below, which would otherwise return at once and leave
        // the remaining entries waiting. The lock is still held, as that call requires.
        shared->drainScheduled = false;
        if (!shared->entries.empty())
            ScheduleMediaDrain(shared, QOWeak<QOMediaBrowserModuleView>(this));
        else
            done = shared->finished;
    }
    for (const std::string& group : groups) addGroup(group);
    if (!entries.empty()) addBatch(std::move(entries));
    // done is set only when the walk has finished and no entry remains, and it is acted on after
    // the last batch is added, so isLoading() turns false with the objects in place.
    if (done) fLoading = false;
}

void QOMediaBrowserModuleView::addGroup(const std::string& path) {
    fGroups.push_back(path);
    // The folder itself is titled by its last component, any other by its path below the folder:
    // with "/a/Pictures", the group "/a/Pictures/Trip/Day" becomes "Trip/Day". The + 1 skips the
    // slash, so a path other than the folder must lie beneath it.
    std::string title = path == fFolder ? path.substr(path.rfind('/') + 1) : path.substr(fFolder.size() + 1);
    QOString* text = MediaStr(title);
    if (!text) return;
    QOTextField* row = QOTextField::labelWithString(text);
    const double width = fGroupList->frame().size.width;
    // The new row goes below those present: with three rows it starts at 60, and the list grows to
    // 80.
    const double y = static_cast<double>(fGroupList->subviews()->count()) * kMediaGroupRowHeight;
    fGroupList->setFrameSize({width, y + kMediaGroupRowHeight});
    row->setFrame({{4, y}, {width - 8, kMediaGroupRowHeight}});
    // Without this the background colour that markChosenGroupRow sets would not be painted.
    row->setDrawsBackground(true);
    fGroupList->addSubview(row);
    markChosenGroupRow();
}

void QOMediaBrowserModuleView::markChosenGroupRow() {
    // Falls back to the type's folder, so that folder's own row is marked while no subfolder is
    // chosen.
    const std::string chosen = chosenGroupFolderPath();
    QOArray* rows = fGroupList->subviews();
    for (QOUInteger i = 0; i < rows->count() && i < fGroups.size(); ++i) {
        auto* row = static_cast<QOTextField*>(rows->objectAtIndex(i));
        const bool marked = fGroups[i] == chosen;
        row->setBackgroundColor(marked ? QOColor::selectedContentBackgroundColor() : QOColor::clearColor());
        row->setTextColor(marked ? QOColor::alternateSelectedControlTextColor() : QOColor::labelColor());
    }
}

void QOMediaBrowserModuleView::groupRowClicked(size_t row) {
    if (row < fGroups.size()) setChosenGroupFolderPath(fGroups[row]);
}

void QOMediaBrowserModuleView::setChosenGroupFolderPath(const std::string& path) {
    // The type's folder and an empty path both mean no group restriction, and both are stored as
    // empty so that the test below sees them as equal.
    const std::string chosen = path.empty() || path == fFolder ? std::string() : path;
    if (chosen == fChosenGroup) return;
    // Only a group the walk has already reported can be chosen; any other path leaves the choice
    // as it was.
    if (!chosen.empty() && std::find(fGroups.begin(), fGroups.end(), chosen) == fGroups.end()) return;
    fChosenGroup = chosen;
    markChosenGroupRow();
    refilter();
}

// Adds the entries to fAll, and those that pass the filter to fShown, then tells the grid about
// all new items in one call. With 40 objects shown and three that pass, the items inserted are 40,
// 41 and 42.
void QOMediaBrowserModuleView::addBatch(std::vector<QOMediaWalkEntry>&& batch) {
    // Releases the temporary strings, URLs and index paths of this batch on return; the objects
    // live on through the strong references in fAll.
    QOAutoreleasePool pool;
    QOMutableSet* inserted = QOMutableSet::set();
    for (QOMediaWalkEntry& entry : batch) {
        QOString* name = MediaStr(entry.name);
        QOString* path = MediaStr(entry.path);
        if (!name || !path) continue; // names that are no text are not shown
        QOURL* url = QOURL::fileURLWithPath_isDirectory(path, false);
        auto object = QOStrong<QOMediaObject>::Adopt((new QOMediaObject)->initWithName_URL(name, url));
        fAll.push_back(object);
        if (passesFilter(object)) {
            inserted->addObject(QOIndexPath::indexPathWithIndexes({0, fShown.size()}));
            fShown.push_back(object);
        }
    }
    // fShown already holds the new objects here, so the grid's question about the number of items
    // gets the count after the insertion.
    if (inserted->count()) fGrid->insertItemsAtIndexPaths(inserted);
}

bool QOMediaBrowserModuleView::passesFilter(QOMediaObject* object) const {
    // An object belongs to the group when its path continues the group's path with a slash, at any
    // depth. "/p/Trip" takes in "/p/Trip/a.jpg" and "/p/Trip/Day/b.jpg" but not "/p/Trip2/c.jpg".
    // The length test comes first, so that the character after the prefix exists. An object
    // without a path fails.
    if (!fChosenGroup.empty()) {
        QOString* path = object->URL()->path();
        const std::string text = path ? path->utf8() : std::string();
        if (text.size() <= fChosenGroup.size() || text.compare(0, fChosenGroup.size(), fChosenGroup) != 0 ||
            text[fChosenGroup.size()] != '/')
            return false;
    }
    if (!fFilter || fFilter->length() == 0) return true;
    // Matches the filter anywhere in the name, whatever its case.
    return object->name()->rangeOfString_options(fFilter, QOCaseInsensitiveSearch).location != kQONotFound;
}

// Rebuilds fShown from fAll, then drops selected objects that no longer show. They are not
// selected again when a later filter brings them back.
void QOMediaBrowserModuleView::refilter() {
    fShown.clear();
    for (const auto& object : fAll)
        if (passesFilter(object)) fShown.push_back(object);
    std::vector<QOStrong<QOMediaObject>> kept;
    for (const auto& object : fSelectedOrder)
        if (std::find(fShown.begin(), fShown.end(), object) != fShown.end()) kept.push_back(object);
    fSelectedOrder = std::move(kept);
    fGrid->reloadData();
    // The selection is given to the grid again after the reload, by new positions: an object that
    // was item 7 may now be item 2.
    QOMutableSet* paths = QOMutableSet::set();
    for (const auto& object : fSelectedOrder) {
        const size_t index = std::find(fShown.begin(), fShown.end(), object) - fShown.begin();
        paths->addObject(QOIndexPath::indexPathWithIndexes({0, index}));
    }
    fGrid->setSelectionIndexPaths(paths);
}

void QOMediaBrowserModuleView::setFilterString(QOString* filter) {
    // A copy, so that later changes to a mutable string passed in do not alter the filter behind
    // the equality test below. Null is replaced by a string, so fFilter does not become null here.
    QOString* copy = filter ? static_cast<QOString*>(filter->copy()->autorelease()) : QOSTR("");
    if (fFilter && copy->isEqual(fFilter)) return;
    fFilter = QOStrong<QOString>(copy);
    refilter();
}

QOArray* QOMediaBrowserModuleView::displayedMediaObjects() const {
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(fShown.size());
    for (const auto& object : fShown)
        array->addObject(object);
    return array;
}

// An index set is ordered by index, so the order of choosing is lost here; selectedMediaObjects
// keeps it.
QOIndexSet* QOMediaBrowserModuleView::selectionIndexes() const {
    QOMutableIndexSet* set = QOMutableIndexSet::indexSet();
    for (const auto& object : fSelectedOrder) {
        const auto it = std::find(fShown.begin(), fShown.end(), object);
        if (it != fShown.end()) set->addIndex(static_cast<QOUInteger>(it - fShown.begin()));
    }
    return set;
}

void QOMediaBrowserModuleView::setSelectionIndexes(QOIndexSet* indexes) {
    fSelectedOrder.clear();
    QOMutableSet* paths = QOMutableSet::set();
    if (indexes) {
        for (QOUInteger i = indexes->firstIndex(); i != QOIndexSet::kNotFound;
             i = indexes->indexGreaterThanIndex(i)) {
            // Indexes come in ascending order, so the first one past the end means that all the
            // rest are too, and the loop can stop.
            if (i >= fShown.size()) break;
            fSelectedOrder.push_back(fShown[i]);
            paths->addObject(QOIndexPath::indexPathWithIndexes({0, i}));
        }
    }
    fGrid->setSelectionIndexPaths(paths);
}

QOArray* QOMediaBrowserModuleView::selectedMediaObjects() const {
    QOMutableArray* array = QOMutableArray::arrayWithCapacity(fSelectedOrder.size());
    for (const auto& object : fSelectedOrder)
        array->addObject(object);
    return array;
}

// An index for which the grid has no item gives a zero rectangle. Otherwise the item's bounds are
// converted into the browser's own coordinates.
QORect QOMediaBrowserModuleView::frameForMediaObjectAtIndex(uint64_t index) const {
    QOCollectionViewItem* item = fGrid->itemAtIndex(static_cast<QOInteger>(index));
    if (!item || !item->view()) return QORect{};
    return convertRect_fromView(item->view()->bounds(), item->view());
}

// Makes each delegate method optional: null means that there is no delegate, that it does not
// answer this selector or that it is not of the delegate protocol. Callers then take their
// default.
QOMediaBrowserViewDelegate* QOMediaBrowserModuleView::delegateAnswering(const char* selector) const {
    QOObject* object = delegate();
    if (!object || !object->respondsToSelector(QOSel(selector))) return nullptr;
    return qo_protocol_cast<QOMediaBrowserViewDelegate>(object);
}

QOSet* QOMediaBrowserModuleView::collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView*,
                                                                              QOSet* paths) {
    QOMediaBrowserViewDelegate* d = delegateAnswering("mediaBrowserView:shouldSelectMediaObject:");
    // Without a delegate that answers, the whole proposed set may be selected.
    if (!d || !paths) return paths;
    QOMutableSet* allowed = QOMutableSet::set();
    QOArray* all = paths->allObjects();
    for (QOUInteger i = 0; i < all->count(); ++i) {
        auto* path = static_cast<QOIndexPath*>(all->objectAtIndex(i));
        if (path->item() < fShown.size() &&
            d->mediaBrowserView_shouldSelectMediaObject(this, fShown[path->item()]))
            allowed->addObject(path);
    }
    return allowed;
}

void QOMediaBrowserModuleView::collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) {
    std::vector<QOUInteger> added;
    QOArray* all = paths ? paths->allObjects() : QOArray::array();
    for (QOUInteger i = 0; i < all->count(); ++i)
        added.push_back(static_cast<QOIndexPath*>(all->objectAtIndex(i))->item());
    // The set has no order of its own, so objects selected together are added in the order shown:
    // items 7, 2 and 5 go in as 2, 5, 7, after those selected earlier.
    std::sort(added.begin(), added.end());
    for (QOUInteger index : added) {
        if (index >= fShown.size()) continue;
        // An object already in the list keeps its place and is not added twice.
        if (std::find(fSelectedOrder.begin(), fSelectedOrder.end(), fShown[index]) == fSelectedOrder.end())
            fSelectedOrder.push_back(fShown[index]);
    }
    selectionChangedByUser();
}

void QOMediaBrowserModuleView::collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) {
    QOArray* all = paths ? paths->allObjects() : QOArray::array();
    for (QOUInteger i = 0; i < all->count(); ++i) {
        const QOUInteger index = static_cast<QOIndexPath*>(all->objectAtIndex(i))->item();
        if (index >= fShown.size()) continue;
        // Removing this way keeps the remaining objects in the order they were chosen.
        fSelectedOrder.erase(std::remove(fSelectedOrder.begin(), fSelectedOrder.end(), fShown[index]),
                             fSelectedOrder.end());
    }
    selectionChangedByUser();
}

void QOMediaBrowserModuleView::selectionChangedByUser() {
    if (QOMediaBrowserViewDelegate* d = delegateAnswering("mediaBrowserViewSelectionDidChange:"))
        d->mediaBrowserViewSelectionDidChange(this);
}

void QOMediaBrowserModuleView::doubleClickedAtIndex(QOInteger index) {
    if (index < 0 || static_cast<size_t>(index) >= fShown.size()) return;
    // A strong reference, because the delegate may change the browser's type or filter during the
    // call and so empty or rebuild fShown.
    QOStrong<QOMediaObject> object = fShown[index];
    if (QOMediaBrowserViewDelegate* d = delegateAnswering("mediaBrowserView:shouldPreviewDoubleClickedItem:"))
        d->mediaBrowserView_shouldPreviewDoubleClickedItem(this, object);
}

QOCollectionViewItem*
QOMediaBrowserModuleView::collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                             QOIndexPath* path) {
    QOCollectionViewItem* item = view->makeItemWithIdentifier_forIndexPath(QOSTR("media"), path);
    // An index past the end still returns an item, left unconfigured, as the grid expects one for
    // the path it asked about.
    if (path->item() < fShown.size()) configureCell(item, fShown[path->item()]);
    return item;
}

void QOMediaBrowserModuleView::configureCell(QOCollectionViewItem* item, QOMediaObject* object) {
    (void)item->view(); // the cell's views are made when its view loads
    if (!item->textField() || !item->imageView()) return;
    QOAttributedString* title = nullptr;
    // The delegate may supply a styled name; when it does not answer or returns null, the object's
    // plain name is shown.
    if (QOMediaBrowserViewDelegate* d =
            delegateAnswering("mediaBrowserView:attributedDisplayNameForMediaObject:"))
        title = d->mediaBrowserView_attributedDisplayNameForMediaObject(this, object);
    if (title)
        item->textField()->setAttributedStringValue(title);
    else
        item->textField()->setStringValue(object->name());
    // Both a missing entry and one with a null image lead to the icon, so a cell has a picture
    // while its thumbnail is being fetched.
    const auto it = fThumbnails.find(object);
    item->imageView()->setImage(it != fThumbnails.end() && it->second ? it->second.get()
                                                                      : iconForObject(object));
}

QOImage* QOMediaBrowserModuleView::iconForObject(QOMediaObject* object) {
    QOString* name = object->name();
    const std::string text = name->utf8();
    // The last dot counts: "a.tar.gz" gives "gz". A name without a dot, or ending in one, gives an
    // empty extension and shares one generic icon.
    const size_t dot = text.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    auto it = fIcons.find(extension);
    if (it != fIcons.end()) return it->second;
    QOString* identifier =
        extension.empty() ? nullptr : QOTypeIdentifierForFilenameExtension(MediaStr(extension));
    // Falls back to the general data type when there is no extension or no identifier is known for
    // it.
    auto icon = QOStrong<PVIcon>::Adopt(
        (new PVIcon)->initWithContentType(identifier ? identifier->utf8().c_str() : "public.data"));
    QOImage* image = QOImage::imageWithPVIcon_size_template(icon, {64, 64}, false);
    fIcons[extension] = QOStrong<QOImage>(image);
    return image;
}

void QOMediaBrowserModuleView::collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(
    QOCollectionView*, QOCollectionViewItem* item, QOIndexPath* path) {
    (void)item;
    if (path->item() >= fShown.size()) return;
    QOStrong<QOMediaObject> object = fShown[path->item()];
    // Tests for the entry, not for an image in it, so a cell that scrolls into view again does not
    // repeat a request that is pending or found nothing.
    if (fThumbnails.count(object)) return;
    fThumbnails[object] = QOStrong<QOImage>(); // asked once
    QOString* objectPath = object->URL()->path();
    if (!objectPath) return;
    const std::string file = objectPath->utf8();
    QOWeak<QOMediaBrowserModuleView> weak(this);
    // The cache is read away from the main thread, on a copied path. The weak reference lets the
    // view go in the meantime, while the strong one keeps the object, whose address is the map's
    // key, alive until the answer is delivered.
    QODispatchQueue::globalQueue(kQOQoSClassUtility)->async([weak, object, file] {
        const std::optional<OVThumbnailSourceFacts> facts = OVThumbnailSourceFactsForPath(file);
        GXImageRef image = facts ? OVThumbnailCacheCopyValidEntry(*facts, 0) : nullptr;
        // Nothing usable in the cache: the entry stays null and the cell keeps its icon.
        if (!image) return;
        QODispatchQueue::mainQueue()->async([weak, object, image] {
            QOStrong<QOMediaBrowserModuleView> view = weak.lock();
            if (view) {
                auto picture = QOStrong<QOImage>::Adopt((new QOImage)->initWithGXImage_size(image, {0, 0}));
                view->fThumbnails[object] = picture;
                // The position is looked up anew, since filtering may have moved or hidden the
                // object during the fetch. If it has no cell now, the picture waits in fThumbnails
                // for configureCell.
                const auto it = std::find(view->fShown.begin(), view->fShown.end(), object);
                if (it != view->fShown.end())
                    if (QOCollectionViewItem* shown =
                            view->fGrid->itemAtIndex(static_cast<QOInteger>(it - view->fShown.begin())))
                        shown->imageView()->setImage(picture);
            }
            // The reference obtained on the background queue travels with the block and is
            // released here whether or not the view still exists, so the block must not return
            // before this point.
            GXImageRelease(image);
        });
    });
}
