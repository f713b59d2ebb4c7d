/*
 * Checks that effect views come up with the content background material and within-window blending
 * whichever way they are made, and that a view given a separator reports that separator's size for
 * as long as it exists. A shared helper holds the expected material and blending. Expected sizes
 * are read from plain platform objects instead of being written down.
 */
#include "Shared/Tavin/RVVisualEffectView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

namespace {

// Each setting is compared with its named constant and with the number, so a changed constant
// fails here as well.
void ExpectContentBackground(QOVisualEffectView* view) {
    EXPECT_EQ(view->material(), QOVisualEffectMaterialContentBackground);
    EXPECT_EQ(view->material(), 18);
    EXPECT_EQ(view->blendingMode(), QOVisualEffectBlendingModeWithinWindow);
    EXPECT_EQ(view->blendingMode(), 1);
}

} // namespace

TEST(TavinEffectView, EveryInitialiserGivesTheContentBackground) {
    TAutoRef<RVVisualEffectView*> framed(
        static_cast<RVVisualEffectView*>((new RVVisualEffectView)->initWithFrame(QOMakeRect(0, 0, 100, 30))));
    ExpectContentBackground(framed);
    EXPECT_TRUE(framed->acceptsFirstMouse(nullptr));

    TAutoRef<QOCoder*> coder((new QOCoder)->init());
    // The coder holds nothing but a frame, so the material and blending mode have to come from the
    // initialiser.
    coder->encodeRect_forKey(QOMakeRect(1, 2, 30, 40), QOSTR("frame"));
    TAutoRef<RVVisualEffectView*> decoded(
        static_cast<RVVisualEffectView*>((new RVVisualEffectView)->initWithCoder(coder)));
    ExpectContentBackground(decoded);
    EXPECT_EQ(decoded->frame(), QOMakeRect(1, 2, 30, 40));

    TAutoRef<QOVisualEffectView*> created(CreateContentBackgroundEffectView(QOMakeRect(5, 6, 70, 80)));
    ASSERT_NE(created.get(), nullptr);
    // Membership, unlike a kind-of test, rules out subclasses: the factory must return the plain
    // platform class.
    EXPECT_TRUE(created->isMemberOfClass(QOVisualEffectView::Class()));
    EXPECT_EQ(created->frame(), QOMakeRect(5, 6, 70, 80));
    ExpectContentBackground(created);

    TAutoRef<RV_TDefaultVibrancyVisualEffectView*> vibrant(static_cast<RV_TDefaultVibrancyVisualEffectView*>(
        (new RV_TDefaultVibrancyVisualEffectView)->initWithFrame(QOMakeRect(0, 0, 10, 10))));
    EXPECT_TRUE(vibrant->allowsVibrancy());
    // The method must also be reachable by selector, not just as a C++ call.
    EXPECT_TRUE(vibrant->respondsToSelector(QOSel("allowsVibrancy")));
}

TEST(TavinEffectView, SeparatorViewTakesTheSeparatorsSize) {
    TAutoRef<RVVisualEffectSeparatorView*> view(static_cast<RVVisualEffectSeparatorView*>(
        (new RVVisualEffectSeparatorView)->initWithFrame(QOMakeRect(0, 0, 200, 20))));
    TAutoRef<QOVisualEffectView*> plain(
        static_cast<QOVisualEffectView*>((new QOVisualEffectView)->initWithFrame(QOMakeRect(0, 0, 200, 20))));
    const QOSize platform = plain->intrinsicContentSize();
    ExpectContentBackground(view);

    // Without a separator: the platform's answer.
    EXPECT_EQ(view->separator(), nullptr);
    EXPECT_EQ(view->intrinsicContentSize(), platform);

    // With one: the separator's, which differs from the platform's.
    {
        // Locals go in reverse order, so the reference to the line is dropped first and the pool
        // drains after it, which also lets go of autoreleased references.
        QOAutoreleasePool pool;
        TAutoRef<QOBox*> line(static_cast<QOBox*>((new QOBox)->initWithFrame(QOMakeRect(0, 0, 200, 1))));
        line->setBoxType(QOBoxSeparator);
        view->addSubview(line);
        view->setSeparator(line);
        EXPECT_EQ(view->separator(), line.get());
        const QOSize lineSize = line->intrinsicContentSize();
        // Were the two sizes equal, the next check would pass without the separator being asked.
        EXPECT_FALSE(lineSize == platform);
        EXPECT_EQ(view->intrinsicContentSize(), lineSize);
        // The superview keeps its own reference; without this step the line would outlive the
        // block and the checks below would fail.
        line->removeFromSuperview();
    }

    // The separator is held weakly: once it is gone the platform's answer is back.
    EXPECT_EQ(view->separator(), nullptr);
    EXPECT_EQ(view->intrinsicContentSize(), platform);
}
