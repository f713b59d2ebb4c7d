#include "Shared/Tavin/RV_TContainerLayoutManager.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TConstraintUtils.h"
#include "Shared/Tavin/TKeyValueObserver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string Text(const QOString* s) {
    return s ? s->utf8() : "";
}

void ExpectInsets(QOEdgeInsets insets, double top, double bottom) {
    EXPECT_DOUBLE_EQ(insets.top, top);
    EXPECT_DOUBLE_EQ(insets.bottom, bottom);
    EXPECT_DOUBLE_EQ(insets.left, 0);
    EXPECT_DOUBLE_EQ(insets.right, 0);
}

// A browser content view 600 points high in a window: a toolbar pinned to the top and a bottom
// bar of 40 points pinned to the bottom, both sized by height constraints.
class TavinContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = (new QOWindow)
                     ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 400, 600),
                                                                   QOWindowStyleMaskTitled,
                                                                   QOBackingStoreBuffered, false);
        content = window->contentView();
        ASSERT_EQ(content->frame().size.height, 600);
        toolbar = AddBar(kViewEdgeTop | kViewEdgeLeading | kViewEdgeTrailing, 52, &toolbarHeight);
        bottomBar = AddBar(kViewEdgeBottom | kViewEdgeLeading | kViewEdgeTrailing, 40, &bottomBarHeight);
    }
    void TearDown() override {
        insetsObserver.StopObserving();
        manager = nullptr;
        window->close();
        window->release();
    }

    QOView* AddBar(ViewEdgeOptions edges, double height, QOLayoutConstraint** heightConstraint) {
        TAutoRef<QOView*> bar((new QOView)->initWithFrame(QOMakeRect(0, 0, 400, height)));
        bar->setTranslatesAutoresizingMaskIntoConstraints(false);
        content->addSubview(bar);
        ResizeWithSuperview(bar, "bar", edges);
        *heightConstraint = bar->heightAnchor()->constraintEqualToConstant(height);
        (*heightConstraint)->setActive(true);
        return bar;
    }

    // A manager between the toolbar's bottom and the bottom bar's top.
    void MakeManager(QOView* contentView) {
        TAutoRef<RV_TContainerLayoutManager*> m(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(
                    contentView, toolbar->bottomAnchor(), bottomBar->topAnchor()));
        manager = m.get();
    }

    // A banner of the given height placed in the banner guide, as the accessory views do.
    void AddBanner(double height) {
        TAutoRef<QOView*> banner((new QOView)->initWithFrame(QOMakeRect(0, 0, 400, height)));
        banner->setTranslatesAutoresizingMaskIntoConstraints(false);
        content->addSubview(banner);
        QOMutableArray* c = QOMutableArray::mutableArray();
        c->addObject(banner->topAnchor()->constraintEqualToAnchor(manager->bannerLayoutGuide()->topAnchor()));
        c->addObject(
            banner->bottomAnchor()->constraintEqualToAnchor(manager->bannerLayoutGuide()->bottomAnchor()));
        c->addObject(banner->heightAnchor()->constraintEqualToConstant(height));
        c->addObject(banner->leadingAnchor()->constraintEqualToAnchor(content->leadingAnchor()));
        c->addObject(banner->trailingAnchor()->constraintEqualToAnchor(content->trailingAnchor()));
        QOLayoutConstraint::activateConstraints(c);
    }

    // Counts the announcements of the insets.
    void CountInsetChanges() {
        insetsObserver.StartObservingPriv(
            TKeyValueObserver::CreateObserver(rstd::unique_function<void()>([this] { ++insetChanges; }),
                                              {manager.get()}, "browserViewContentInsets"),
            manager, "browserViewContentInsets", 0);
    }

    QOLayoutConstraint* ContentConstraint(const char* identifier) {
        QOArray* constraints = content->constraints();
        for (QOUInteger i = 0; constraints && i < constraints->count(); ++i) {
            auto* c = qo_cast<QOLayoutConstraint>(constraints->objectAtIndex(i));
            if (c && Text(c->identifier()) == identifier) return c;
        }
        return nullptr;
    }

    QOAutoreleasePool pool;
    QOWindow* window = nullptr;
    QOView* content = nullptr;
    QOView* toolbar = nullptr;
    QOView* bottomBar = nullptr;
    QOLayoutConstraint* toolbarHeight = nullptr;
    QOLayoutConstraint* bottomBarHeight = nullptr;
    TQORef<RV_TContainerLayoutManager> manager;
    TKeyValueObserver insetsObserver;
    int insetChanges = 0;
};

} // namespace

TEST_F(TavinContainerTest, GuidesAndTheirConstraints) {
    MakeManager(content);

    // Every guide is in the content view under its identifier.
    const std::pair<QOLayoutGuide*, const char*> guides[] = {
        {manager->searchSliceLayoutGuide(), "searchSliceLayoutGuide"},
        {manager->bannerLayoutGuide(), "bannerLayoutGuide"},
        {manager->bottomHorizontalSeparatorLayoutGuide(), "bottomHorizontalSeparatorLayoutGuide"},
        {manager->pathBarLayoutGuide(), "pathBarLayoutGuide"},
        {manager->browserScrollViewVerticalContentInsetsLayoutGuide(),
         "browserScrollViewVerticalContentInsetsLayoutGuide"},
    };
    for (const auto& [guide, identifier] : guides) {
        SCOPED_TRACE(identifier);
        ASSERT_NE(guide, nullptr);
        EXPECT_EQ(Text(guide->identifier()), identifier);
        EXPECT_EQ(guide->owningView(), content);
    }

    // The active constraints by identifier: a guide tied on one side only collapses at 490.
    struct Expected {
        const char* identifier;
        QOObject* secondItem;
        QOLayoutPriority priority;
    };
    const Expected expected[] = {
        {"searchSliceLayoutGuide: top", toolbar, 1000},
        {"searchSliceLayoutGuide: height", nullptr, 490},
        {"bannerLayoutGuide: top", manager->searchSliceLayoutGuide(), 1000},
        {"bannerLayoutGuide: height", nullptr, 490},
        {"bottomHorizontalSeparatorLayoutGuide: bottom", bottomBar, 1000},
        {"bottomHorizontalSeparatorLayoutGuide: height", nullptr, 490},
        {"pathBarLayoutGuide: bottom", manager->bottomHorizontalSeparatorLayoutGuide(), 1000},
        {"pathBarLayoutGuide: height", nullptr, 490},
        {"browserScrollViewVerticalContentInsetsLayoutGuide: top", manager->bannerLayoutGuide(), 1000},
        {"browserScrollViewVerticalContentInsetsLayoutGuide: bottom", manager->pathBarLayoutGuide(), 1000},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.identifier);
        QOLayoutConstraint* c = ContentConstraint(e.identifier);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isActive());
        EXPECT_EQ(c->secondItem(), e.secondItem);
        EXPECT_EQ(c->priority(), e.priority);
        EXPECT_EQ(c->constant(), 0);
    }
    EXPECT_EQ(ContentConstraint("browserScrollViewVerticalContentInsetsLayoutGuide: height"), nullptr);
    EXPECT_EQ(ContentConstraint("searchSliceLayoutGuide: bottom"), nullptr);

    // Without anchors the guides stack between the content view's own top and bottom.
    TAutoRef<RV_TContainerLayoutManager*> plain(
        (new RV_TContainerLayoutManager)
            ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(content, nullptr, nullptr));
    window->layoutIfNeeded();
    EXPECT_EQ(plain->browserScrollViewVerticalContentInsetsLayoutGuide()->frame(), QOMakeRect(0, 0, 0, 600));
}

TEST_F(TavinContainerTest, InsetsOfTheSolvedLayout) {
    struct Case {
        const char* name;
        double toolbarHeight;
        double bannerHeight; // 0: no banner
        bool opaqueToolbar;
        double top;
    };
    const Case cases[] = {
        // Inner guide from y 40 to 548 under a translucent toolbar.
        {"translucent", 52, 0, false, 52},
        // The same area with a 40-point toolbar and a 12-point banner below it.
        {"translucent with banner", 40, 12, false, 52},
        // The banner guide's top is at 560: the 40 points above it do not count.
        {"opaque with banner", 40, 12, true, 12},
        {"opaque without banner", 52, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        toolbarHeight->setConstant(c.toolbarHeight);
        MakeManager(content);
        manager->setOpaqueToolbar(c.opaqueToolbar);
        if (c.bannerHeight) AddBanner(c.bannerHeight);
        window->layoutIfNeeded();

        EXPECT_EQ(manager->browserScrollViewVerticalContentInsetsLayoutGuide()->frame().origin.y, 40);
        EXPECT_EQ(manager->browserScrollViewVerticalContentInsetsLayoutGuide()->frame().size.height, 508);
        ExpectInsets(manager->browserViewContentInsets(), c.top, 40);
    }
}

TEST_F(TavinContainerTest, InsetsAreNeverNegative) {
    MakeManager(content);
    window->layoutIfNeeded();
    struct Case {
        QORect inner;
        double top, bottom;
    };
    const Case cases[] = {
        {QOMakeRect(0, 40, 400, 600), 0, 40},   // reaches above the content view
        {QOMakeRect(0, -10, 400, 500), 110, 0}, // reaches below it
        {QOMakeRect(0, 100, 400, 300), 200, 100},
    };
    for (const Case& c : cases)
        ExpectInsets(manager->contentInsetsWithInnerRect(c.inner), c.top, c.bottom);

    // An opaque toolbar's part never makes the top inset negative either.
    manager->setOpaqueToolbar(true);
    ExpectInsets(manager->contentInsetsWithInnerRect(QOMakeRect(0, 40, 400, 540)), 0, 40);
}

TEST_F(TavinContainerTest, NothingIsComputedWithoutAWindowOrFromAZeroHeight) {
    // Outside a window nothing is computed.
    TAutoRef<QOView*> loose((new QOView)->initWithFrame(QOMakeRect(0, 0, 400, 600)));
    TAutoRef<RV_TContainerLayoutManager*> outside(
        (new RV_TContainerLayoutManager)
            ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(loose, nullptr, nullptr));
    outside->updateBrowserViewContentInsets();
    ExpectInsets(outside->browserViewContentInsets(), 0, 0);

    // Before the first layout the guide has no height: nothing is computed either.
    MakeManager(content);
    CountInsetChanges();
    manager->updateBrowserViewContentInsets();
    EXPECT_EQ(insetChanges, 0);
    window->layoutIfNeeded();
    ExpectInsets(manager->browserViewContentInsets(), 52, 40);
    const int afterLayout = insetChanges;
    EXPECT_GE(afterLayout, 1);

    // A toolbar that covers everything down to the bottom bar leaves the guide without height:
    // the insets keep their last value.
    toolbarHeight->setConstant(560);
    window->layoutIfNeeded();
    EXPECT_EQ(manager->browserScrollViewVerticalContentInsetsLayoutGuide()->frame().size.height, 0);
    ExpectInsets(manager->browserViewContentInsets(), 52, 40);

    // The content view's owner can drop the content view: nothing is computed any more.
    toolbarHeight->setConstant(100);
    manager->setContentView(nullptr);
    window->layoutIfNeeded();
    ExpectInsets(manager->browserViewContentInsets(), 52, 40);
}

TEST_F(TavinContainerTest, ExpandedStateAndTheBottomSeparator) {
    MakeManager(content);
    window->layoutIfNeeded();
    CountInsetChanges();
    QOLayoutConstraint* separator = ContentConstraint("bottomHorizontalSeparatorLayoutGuide: bottom");
    ASSERT_NE(separator, nullptr);

    // The separator's tie starts active while the manager starts collapsed.
    EXPECT_FALSE(manager->expanded());
    EXPECT_TRUE(separator->isActive());

    // The current value again changes and computes nothing.
    manager->setExpanded(false);
    EXPECT_EQ(insetChanges, 0);
    EXPECT_TRUE(separator->isActive());

    // The first expansion only recomputes the insets.
    manager->setExpanded(true);
    EXPECT_TRUE(manager->expanded());
    EXPECT_TRUE(separator->isActive());
    EXPECT_EQ(insetChanges, 1);
    manager->setExpanded(true);
    EXPECT_EQ(insetChanges, 1);

    // Collapsing unties the separator guide from the bottom view.
    manager->setExpanded(false);
    EXPECT_FALSE(separator->isActive());
    manager->setExpanded(true);
    EXPECT_TRUE(separator->isActive());
}

TEST_F(TavinContainerTest, EndOfLiveResizeRecomputesTheInsets) {
    MakeManager(content);
    window->layoutIfNeeded();
    ExpectInsets(manager->browserViewContentInsets(), 52, 40);

    QOEdgeInsets stale;
    stale.top = 1;
    stale.bottom = 1;
    manager->setBrowserViewContentInsets(stale);
    window->_startLiveResize();
    window->_endLiveResize();
    ExpectInsets(manager->browserViewContentInsets(), 52, 40);

    // Another window's live resize is not this manager's business.
    manager->setBrowserViewContentInsets(stale);
    TAutoRef<QOWindow*> other(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 100, 100), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    other->_startLiveResize();
    other->_endLiveResize();
    ExpectInsets(manager->browserViewContentInsets(), 1, 1);
    other->close();
}

TEST_F(TavinContainerTest, ManagerGoesAwayCleanly) {
    MakeManager(content);
    QOLayoutGuide* guide = manager->browserScrollViewVerticalContentInsetsLayoutGuide();
    TQORef<QOLayoutGuide> keepGuide(guide);
    manager = nullptr; // deallocated: both observations end
    window->layoutIfNeeded();
    window->_startLiveResize();
    window->_endLiveResize();
    EXPECT_GT(guide->frame().size.height, 0);
}
