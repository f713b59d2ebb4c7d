// The collection browser base's test harness: a plain item and its view, a fixture controller
// that shows them in a collection view inside a scroll view, and a host that shows the controller
// on a real folder in an offscreen window over the real data source, as the window container
// does.
//
//     rovantest::CollectionHost host(folder);
//     ASSERT_TRUE(host.OpenAndWait());
//     host.Click(host.NodeOf("b"));
//
// - RVSelTestItemView: answers the item view's questions, records each icon image set, and hands
//   out fixed drag images (icon 32 × 32 at (20, 40), title 60 × 14 at (4, 10)).
// - RVSelTestItem: the plain item (its view an RVSelTestItemView of 80 × 80 points); it records
//   the active appearance it was given.
// - RVSelTestCollectionController: the base controller with items 80 × 80, spacing 10, the
//   selection changes of the user reported as the icon view's controller reports them (each
//   did-select and did-deselect), counts of the delegate mouse-downs and key-downs, a
//   should-select filter refusing the nodes named, and leading items before the children of the
//   one section (not grouped), counted by insertOrResortIndexOffset.
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TCollectionViewItem.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/CollectionHostBase.h"
#include "support/TestBrowserContainerController.h"

#include <functional>
#include <string>
#include <vector>

class RVSelTestItemView : public QOView, public TCollectionViewItemViewProtocol {
    QO_CLASS(RVSelTestItemView, QOView)
public:
    static constexpr QORect kIconFrame{{20, 40}, {32, 32}};
    static constexpr QORect kTitleFrame{{4, 10}, {60, 14}};
    int iconImagesSet = 0;
    TQORef<QOImage> icon;
    QOImage* iconImage() const override { return icon.get(); }
    void setIconImage(QOImage* image) override;
    QOImage* dragFlockingIconImage(QORect* frame) override;
    QOImage* dragFlockingTitleImage(QORect* frame) override;

protected:
    ~RVSelTestItemView() override = default;
};

class RVSelTestItem : public RV_TCollectionViewItem {
    QO_CLASS(RVSelTestItem, RV_TCollectionViewItem)
public:
    static constexpr double kSide = 80;
    std::vector<bool> activeAppearances;
    void loadView() override;
    void setUseActiveAppearance(bool active) override { activeAppearances.push_back(active); }
    RVSelTestItemView* testView() const;

protected:
    ~RVSelTestItem() override = default;
};

class RVSelTestCollectionController : public RV_TBaseCollectionViewController {
    QO_CLASS(RVSelTestCollectionController, RV_TBaseCollectionViewController)
public:
    static constexpr double kSpacing = 10;

    int delegateMouseDowns = 0;
    int delegateKeyDowns = 0;
    // Items shown before the children of section 0 (as a subclass's leading items).
    TRENodeVector leading;
    // The item views whose nodes the drag images come from (nil: none).
    bool dragImagesFromItemViews = true;
    // The should-select filter's refusals.
    std::vector<TRENode> refused;

    void loadView() override;
    const QOString* itemIdentifier() const override;
    void registerCollectionViewItemClassOrNib() override;

    bool handleMouseDown(QOEvent* event) override;
    bool handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) override;
    QOInteger insertOrResortIndexOffset() const override { return static_cast<QOInteger>(leading.size()); }
    QOInteger collectionView_numberOfChildrenOfRepresentedObject(QOCollectionView* view,
                                                                 QOObject* object) override;
    QOObject* collectionView_child_ofRepresentedObject(QOCollectionView* view, QOInteger index,
                                                       QOObject* object) override;
    QOSet* collectionView_shouldSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    void collectionView_didSelectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    void collectionView_didDeselectItemsAtIndexPaths(QOCollectionView* view, QOSet* indexPaths) override;
    QOView* makeDragImageIconViewForNode(const TRENode& node) override;
    QOScrollView* testScrollView() const { return fScroll.get(); }

protected:
    ~RVSelTestCollectionController() override = default;

private:
    TQORef<QOScrollView> fScroll;
};

namespace rovantest {

// Loads the controller's view before it sets the data source, and binds the view settings.
class CollectionHost : public CollectionHostBase {
public:
    struct Options {
        TGroupBy groupBy = 0;
        QORect content = QORect{{100, 100}, {400, 300}};
    };
    explicit CollectionHost(const TRENode& folder);
    CollectionHost(const TRENode& folder, const Options& options);

    // The centre of a node's item in the window's coordinates.
    QOPoint WindowPointOf(const TRENode& node) const;
    // Input through the application's dispatch with the run loop turning.
    void Click(const TRENode& node, QOEventModifierFlags flags = 0);
    void Key(char16_t key, QOEventModifierFlags flags = 0);

    TestBrowserContainerController* container() const { return baseContainer(); }
    RVSelTestCollectionController* controller() const {
        return static_cast<RVSelTestCollectionController*>(baseController());
    }
    RV_TCollectionView* view() const { return collectionView(); }
};

} // namespace rovantest
