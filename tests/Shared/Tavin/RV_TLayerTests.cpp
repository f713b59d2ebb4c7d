#include "Shared/Tavin/RV_TLayer.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A layer of the given class, owned by the holder, with no display pending.
template <class L> TAutoRef<L*> MakeLayer(GXFloat scale) {
    TAutoRef<L*> layer(static_cast<L*>((new L)->init()));
    layer->setContentsScale(scale);
    layer->displayIfNeeded();
    return layer;
}

void Settle(QOLayer* layer) {
    QOTransaction::begin();
    QOTransaction::setDisableActions(true);
    layer->displayIfNeeded();
    for (size_t i = 0; i < layer->sublayerCount(); ++i)
        Settle(layer->sublayerAtIndex(i));
    QOTransaction::commit();
}

struct InsertCase {
    const char* name;
    std::function<void(RV_TLayer* host, QOLayer* sibling, QOLayer* inserted)> insert;
};

} // namespace

// Every way of putting a layer into an RV_TLayer gives it the host's scale, and redraws it only
// when its scale was different.
TEST(TavinEffectLayer, InsertedLayersTakeTheHostScale) {
    const InsertCase cases[] = {
        {"add", [](RV_TLayer* h, QOLayer*, QOLayer* l) { h->addSublayer(l); }},
        {"at index", [](RV_TLayer* h, QOLayer*, QOLayer* l) { h->insertSublayer_atIndex(l, 0); }},
        {"below", [](RV_TLayer* h, QOLayer* s, QOLayer* l) { h->insertSublayer_below(l, s); }},
        {"above", [](RV_TLayer* h, QOLayer* s, QOLayer* l) { h->insertSublayer_above(l, s); }},
        {"replace", [](RV_TLayer* h, QOLayer* s, QOLayer* l) { h->replaceSublayer_with(s, l); }},
    };
    for (const InsertCase& c : cases) {
        for (GXFloat initial : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(c.name) + " from scale " + std::to_string(initial));
            auto host = MakeLayer<RV_TLayer>(2);
            TAutoRef<QOLayer*> sibling((new QOLayer)->init());
            host->addSublayer(sibling);
            Settle(host);
            auto inserted = MakeLayer<QOLayer>(initial);
            ASSERT_FALSE(inserted->needsDisplay());

            c.insert(host, sibling, inserted);

            EXPECT_EQ(inserted->superlayer(), host.get());
            EXPECT_EQ(inserted->contentsScale(), 2);
            EXPECT_EQ(inserted->needsDisplay(), initial != 2);
        }
    }
}

TEST(TavinEffectLayer, ScaleChangesReachTheWholeTreeAndRedrawOnlyOnChange) {
    auto host = MakeLayer<RV_TLayer>(1);
    auto middle = MakeLayer<RV_TLayer>(1);
    auto leaf = MakeLayer<QOLayer>(1);
    middle->addSublayer(leaf);
    host->addSublayer(middle);
    Settle(host);

    // The same scale again redraws nothing.
    host->setContentsScale(1);
    EXPECT_FALSE(host->needsDisplay());
    EXPECT_FALSE(middle->needsDisplay());
    EXPECT_FALSE(leaf->needsDisplay());

    // A new scale reaches sublayers of sublayers and redraws each layer once.
    host->setContentsScale(2);
    EXPECT_EQ(host->contentsScale(), 2);
    EXPECT_EQ(middle->contentsScale(), 2);
    EXPECT_EQ(leaf->contentsScale(), 2);
    EXPECT_TRUE(host->needsDisplay());
    EXPECT_TRUE(middle->needsDisplay());
    EXPECT_TRUE(leaf->needsDisplay());

    // A sublayer already at the new scale is left alone while the host redraws.
    Settle(host);
    leaf->setContentsScale(3);
    leaf->displayIfNeeded();
    middle->setContentsScale(3);
    EXPECT_TRUE(middle->needsDisplay());
    EXPECT_FALSE(leaf->needsDisplay());
}

TEST(TavinEffectLayer, ImageContentsIgnoreRectRedraws) {
    auto layer = MakeLayer<RV_TLayer>(1);
    layer->setBounds(QOMakeRect(0, 0, 20, 20));
    Settle(layer);

    // Without an image a rectangle is redrawn as usual.
    layer->setNeedsDisplayInRect(QOMakeRect(1, 2, 3, 4));
    EXPECT_TRUE(layer->needsDisplay());
    ASSERT_EQ(layer->dirtyRects().size(), 1u);

    TAutoRef<QOImage*> image((new QOImage)->initWithSize(QOMakeSize(8, 8)));
    TAutoRef<RV_TLayer*> imageLayer(static_cast<RV_TLayer*>((new RV_TLayer)->init()));
    imageLayer->setContents(image);
    ASSERT_TRUE(imageLayer->contentsIsImage());
    Settle(imageLayer);
    imageLayer->setNeedsDisplayInRect(QOMakeRect(1, 2, 3, 4));
    EXPECT_FALSE(imageLayer->needsDisplay());
    EXPECT_TRUE(imageLayer->dirtyRects().empty());
    // The image stays: a rectangle request never replaces it with a drawing.
    imageLayer->displayIfNeeded();
    EXPECT_EQ(imageLayer->contents(), static_cast<QOObject*>(image.get()));
}
