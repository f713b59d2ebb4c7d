// Shared pieces of the collection view tests: an item that counts its reuse, a data source and
// delegate over sections of strings (answering by represented object or by index) that logs what
// the view asks and tells, and a window with a scroll view holding a collection view.
#pragma once

#include "support/TestDraggingInfo.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCollectionView.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOScrollView.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cvtest {

using Path = std::pair<QOUInteger, QOUInteger>; // section, item

// An item whose view is a plain view; it counts the items made and reused.
class TCVItem : public QOCollectionViewItem {
    QO_CLASS(TCVItem, QOCollectionViewItem)
public:
    static inline long sMade = 0;
    long reuses = 0;
    // The part of the view that shows something: a rubber band selects the item only over it
    // (the whole view when empty).
    QORect opaque{};
    std::vector<QOCollectionViewItemHighlightState> highlights;
    void loadView() override;
    void prepareForReuse() override;
    void setHighlightState(QOCollectionViewItemHighlightState state) override;
    bool _isOpaqueInRect(QORect rect) override;
};

// A header view with a collapse button and a record of its floating marks.
class TCVHeader : public QOView, public QOCollectionViewSectionHeaderView {
    QO_CLASS(TCVHeader, QOView)
public:
    QOStrong<QOButton> button; // 20 × 20 at the header's origin
    std::vector<bool> floatingCalls;
    TCVHeader* initWithFrame(QORect frame) override;
    QOButton* sectionCollapseButton() override { return button.get(); }
    void setFloating(bool floating) override { floatingCalls.push_back(floating); }
};

// Sections of strings; the section objects are "S0", "S1", …; item objects are the names given.
class TCVSource : public QOObject,
                  public QOCollectionViewDataSource,
                  public QOCollectionViewDelegateFlowLayout {
    QO_CLASS(TCVSource, QOObject)
public:
    std::vector<QOStrong<QOString>> sectionObjects;
    std::vector<std::vector<QOStrong<QOString>>> items;
    std::vector<std::string> log;
    // Paths the should-select filter refuses; the filter also sees the selection at the time.
    std::set<Path> refused;
    bool singleFilter = false; // answers at most one path, and only when nothing is selected
    std::vector<size_t> selectionSizeAtShouldSelect;
    double headerHeight = 0;

    // Sections of `counts[i]` items named "s<i>-<j>".
    void setCounts(const std::vector<size_t>& counts);
    std::string name(Path p) const;

    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView*,
                                                                 QOObject* object) override;
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView*, QOInteger index,
                                                       QOObject* object) override;
    QOCollectionViewItem* collectionView_itemForRepresentedObject_atIndexPath(QOCollectionView* view,
                                                                              QOObject* object,
                                                                              QOIndexPath* path) override;
    QOView* collectionView_viewForSupplementaryElementOfKind_atIndexPath(QOCollectionView* view,
                                                                         const QOString* kind,
                                                                         QOIndexPath* path) override;
    QOSet* collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* paths) override;
    QOSet* collectionView_shouldDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_didSelectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_didDeselectItemsAtIndexPaths(QOCollectionView*, QOSet* paths) override;
    void collectionView_willDisplayItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                        QOCollectionViewItem*,
                                                                        QOIndexPath*) override;
    void collectionView_didEndDisplayingItem_forRepresentedObjectAtIndexPath(QOCollectionView*,
                                                                             QOCollectionViewItem*,
                                                                             QOIndexPath*) override;
    QOSize collectionView_layout_referenceSizeForHeaderInSection(QOCollectionView*, QOCollectionViewLayout*,
                                                                 QOInteger) override {
        return QOMakeSize(headerHeight, headerHeight);
    }
    long willDisplay = 0, didEndDisplay = 0;
    // Called inside will-display (re-entry tests).
    std::function<void(QOCollectionView*)> onWillDisplay;
};

// Adds drops: validation is logged and may retarget; acceptance is logged.
class TCVDropSource : public TCVSource {
    QO_CLASS(TCVDropSource, TCVSource)
public:
    QODragOperation answer = QODragOperationCopy;
    QOStrong<QOIndexPath> retarget;
    QOCollectionViewDropOperation retargetOperation = QOCollectionViewDropOn;
    std::vector<std::string> drops;
    // Dragging out: whether the items are written, and what was.
    bool writes = true;
    std::vector<std::vector<Path>> written;
    std::vector<QODragOperation> ended;
    QODragOperation collectionView_validateDrop_proposedIndexPath_dropOperation(
        QOCollectionView*, QODraggingInfo*, QOIndexPath** path,
        QOCollectionViewDropOperation* operation) override;
    bool collectionView_acceptDrop_indexPath_dropOperation(QOCollectionView*, QODraggingInfo*,
                                                           QOIndexPath* path,
                                                           QOCollectionViewDropOperation operation) override;
    bool collectionView_writeItemsAtIndexPaths_toPasteboard(QOCollectionView*, QOSet* paths,
                                                            QOPasteboard* pasteboard) override;
    void collectionView_draggingSession_endedAtPoint_dragOperation(QOCollectionView*, QODraggingSession*,
                                                                   QOPoint,
                                                                   QODragOperation operation) override {
        ended.push_back(operation);
    }
};

// A view that takes drops on its background.
class TCVBackgroundDropView : public QOCollectionView {
    QO_CLASS(TCVBackgroundDropView, QOCollectionView)
public:
    bool _allowsDropsOnBackground() const override { return true; }
};

// The same source asked by index (no represented objects).
class TCVIndexSource : public TCVSource {
    QO_CLASS(TCVIndexSource, TCVSource)
public:
    QOInteger numberOfSectionsInCollectionView(QOCollectionView*) override;
    QOInteger collectionView_numberOfItemsInSection(QOCollectionView*, QOInteger section) override;
    QOCollectionViewItem* collectionView_itemForRepresentedObjectAtIndexPath(QOCollectionView* view,
                                                                             QOIndexPath* path) override;
    // The represented-object questions are not answered.
    bool respondsToSelector(QOSel selector) const override;
};

QOIndexPath* P(QOUInteger section, QOUInteger item);
std::vector<Path> Paths(QOSet* set);
QOSet* SetOf(const std::vector<Path>& paths);

// A window with a scroll view of `clip` size holding a collection view with a flow layout of
// 50 × 50 items, spacing 10, no insets, multiple selection on.
struct CVScene {
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOCollectionView> view;
    QOStrong<TCVSource> source;

    // `registerClasses` false keeps the view's own registrations for "item" and "header".
    void make(TCVSource* dataSource, QOSize clip = {400, 300}, QOCollectionView* collectionView = nullptr,
              bool registerClasses = true);
    QOCollectionViewFlowLayout* flow() const;
    QOClipView* clip() const { return scroll->contentView(); }
    void settle();
    void scrollTo(QOPoint origin);
    QOPoint centreOf(Path p) const;
    QOPoint windowPoint(QOPoint viewPoint) const { return view->convertPoint_toView(viewPoint, nullptr); }
    // The realised items' paths, sorted; and the paths they show by represented object.
    std::vector<Path> realised() const;
    // Each realised item shows what the source has at its path.
    bool realisedMatchSource() const;
    // The view's model equals the source's (counts and objects).
    bool modelMatchesSource() const;
};

// A click (down, then the up waiting at the head of the queue) through the window's dispatch.
void Click(CVScene& scene, QOPoint at, QOEventModifierFlags flags = 0);
// A drag from one point to another in steps, then the up, through the window's dispatch.
void Drag(CVScene& scene, QOPoint from, QOPoint to, QOEventModifierFlags flags = 0, int steps = 4);
void Key(CVScene& scene, char16_t c, QOEventModifierFlags flags = 0);

} // namespace cvtest
