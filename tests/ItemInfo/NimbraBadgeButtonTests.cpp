// The cloud status badge button of list rows: when a cell gets, keeps or loses its button, the
// batch that redraws it once, its tooltip, which states take clicks, and its spoken text; and the
// room icon titles leave for a badge or an image drawn over their end.
#include "Cloud/NimbraStatusTexts.h"
#include "ItemInfo/RV_TNimbraBadgeButton.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Shared/Tavin/TIconTitleImageItems.h"
#include "tests/Shared/Tavin/ImagePixelTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

using namespace rvtabletest;

namespace {

// Counts the redraws that happen (those outside a batch).
class CountingBadgeButton : public RV_TNimbraBadgeButton {
    QO_CLASS(CountingBadgeButton, RV_TNimbraBadgeButton)
public:
    void updateBadgeImage() override {
        if (!isInBatchUpdate()) ++redraws;
        RV_TNimbraBadgeButton::updateBadgeImage();
    }
    int redraws = 0;
};

} // namespace

QO_DEFINE_CLASS(CountingBadgeButton, RV_TNimbraBadgeButton)
QO_END_CLASS

namespace {

TString Text(QOString* s) {
    return s ? TString(static_cast<KFStringRef>(s)) : TString();
}

TEST(NimbraBadgeButton, ANewButtonIsAnImageOnlyButtonForContext1) {
    QOAutoreleasePool pool;
    auto button = MakeView<RV_TNimbraBadgeButton>(QOMakeRect(0, 0, 16, 16));
    EXPECT_EQ(button->context(), 1u);
    EXPECT_TRUE(button->isActive());
    EXPECT_FALSE(button->isSelected());
    EXPECT_FALSE(button->isDimmed());
    EXPECT_EQ(button->quillfaneBadge(), 0);
    EXPECT_EQ(button->backgroundStyle(), 0);
    EXPECT_EQ(button->buttonType(), QOButtonTypeMomentaryChange);
    EXPECT_FALSE(button->isBordered());
    EXPECT_EQ(button->imagePosition(), QOImageOnly);
    EXPECT_TRUE(button->acceptsFirstMouse(nullptr));
    EXPECT_TRUE(button->acceptsFirstResponder());
}

TEST(NimbraBadgeButton, TheStateAndContextDecideWhetherTheCellHasAButton) {
    QOAutoreleasePool pool;
    auto cell = MakeView(QOMakeRect(0, 0, 200, 20));
    TQORef<RV_TNimbraBadgeButton> button;
    // Nothing to show and no button: nothing is made.
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 0, TString(), 0, false, [] {});
    EXPECT_FALSE(button);
    EXPECT_EQ(cell->subviews()->count(), 0u);
    // A state with a badge makes and adds one.
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 4, TString(), 0, false, [] {});
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), cell.get());
    EXPECT_NE(button->image(), nullptr);
    EXPECT_NE(button->alternateImage(), nullptr);
    // State 0 in context 1 removes it and empties the reference.
    RV_TNimbraBadgeButton* made = button.get();
    TQORef<RV_TNimbraBadgeButton> keep(made);
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 0, TString(), 0, false, [] {});
    EXPECT_FALSE(button);
    EXPECT_EQ(made->superview(), nullptr);
    // State 0 in contexts 2 and 5 keeps the button and shows the cloud.
    for (NimbraBadgeContext context : {2u, 5u}) {
        SCOPED_TRACE(context);
        UpdateNimbraBadgeButtonInView(cell.get(), button, context, 4, TString(), 0, false, [] {});
        RV_TNimbraBadgeButton* before = button.get();
        UpdateNimbraBadgeButtonInView(cell.get(), button, context, 0, TString(), 0, false, [] {});
        EXPECT_EQ(button.get(), before);
        EXPECT_EQ(button->superview(), cell.get());
        EXPECT_NE(button->image(), nullptr);
        EXPECT_EQ(button->quillfaneBadge(), 0);
    }
}

TEST(NimbraBadgeButton, AnUpdateOfFourValuesRedrawsOnce) {
    QOAutoreleasePool pool;
    auto cell = MakeView(QOMakeRect(0, 0, 200, 20));
    auto counting = MakeView<CountingBadgeButton>(QOMakeRect(0, 0, 16, 16));
    cell->addSubview(counting.get());
    TQORef<RV_TNimbraBadgeButton> button(counting.get());
    counting->redraws = 0;
    UpdateNimbraBadgeButtonInView(cell.get(), button, 5, 8, TString(), 1, true, [] {});
    EXPECT_EQ(counting->redraws, 1);
    EXPECT_EQ(counting->context(), 5u);
    EXPECT_EQ(counting->quillfaneBadge(), 8);
    EXPECT_TRUE(counting->isDimmed());
    EXPECT_TRUE(counting->isSelected()) << "the emphasized style selects the badge";
    // The same values again: one redraw for the end of the batch, none for the unchanged values.
    counting->redraws = 0;
    UpdateNimbraBadgeButtonInView(cell.get(), button, 5, 8, TString(), 1, true, [] {});
    EXPECT_EQ(counting->redraws, 1);
    // Outside a batch each changed value redraws.
    counting->redraws = 0;
    counting->setDimmed(false);
    counting->setContext(2);
    counting->setContext(2);
    EXPECT_EQ(counting->redraws, 2);
}

TEST(NimbraBadgeButton, AnEmptyTooltipBecomesTheStatusTextAGivenOneStays) {
    QOAutoreleasePool pool;
    auto cell = MakeView(QOMakeRect(0, 0, 200, 20));
    TQORef<RV_TNimbraBadgeButton> button;
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 4, TString(), 0, false, [] {});
    ASSERT_TRUE(button);
    EXPECT_EQ(Text(button->toolTip()), NimbraStatusTextForVTBadge(4, false));
    EXPECT_EQ(button->primaryToolTip(), NimbraStatusTextForVTBadge(4, false));
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 7, TString("3 MB to upload"), 0, false, [] {});
    EXPECT_EQ(Text(button->toolTip()), TString("3 MB to upload"));
    // Back to no text: the status of the new state.
    UpdateNimbraBadgeButtonInView(cell.get(), button, 1, 8, TString(), 0, false, [] {});
    EXPECT_EQ(Text(button->toolTip()), NimbraStatusTextForVTBadge(8, false));
}

TEST(NimbraBadgeButton, OnlyStatesAClickActsOnTakeTheClick) {
    QOAutoreleasePool pool;
    auto window = MakeWindow(QOMakeRect(0, 0, 300, 100));
    auto row = MakeView(QOMakeRect(0, 0, 300, 20));
    window->contentView()->addSubview(row.get());
    TQORef<RV_TNimbraBadgeButton> button;
    int clicks = 0;
    for (TQuillfaneBadge state = 1; state <= 15; ++state) {
        SCOPED_TRACE(state);
        UpdateNimbraBadgeButtonInView(row.get(), button, 1, state, TString(), 0, false, [&] { ++clicks; });
        ASSERT_TRUE(button);
        button->setFrame(QOMakeRect(100, 2, 16, 16));
        const bool takes = state == 3 || state == 5 || state == 11 || state == 12;
        QOView* hit = window->contentView()->hitTest(QOMakePoint(108, 10));
        EXPECT_EQ(hit, takes ? static_cast<QOView*>(button.get()) : row.get());
    }
    // State 3: the click reaches the button, which runs the action.
    UpdateNimbraBadgeButtonInView(row.get(), button, 1, 3, TString(), 0, false, [&] { ++clicks; });
    auto* hit = qo_cast<RV_TNimbraBadgeButton>(window->contentView()->hitTest(QOMakePoint(108, 10)));
    ASSERT_EQ(hit, button.get());
    hit->performClick(nullptr);
    EXPECT_EQ(clicks, 1);
    // A reused button forgets its action and its selected look.
    button->setBackgroundStyle(1);
    EXPECT_TRUE(button->isSelected());
    button->prepareForReuse();
    EXPECT_EQ(button->backgroundStyle(), 0);
    EXPECT_FALSE(button->isSelected());
    button->performClick(nullptr);
    EXPECT_EQ(clicks, 1);
}

TEST(NimbraBadgeButton, TheSpokenTextOfEveryState) {
    QOAutoreleasePool pool;
    const char* const keys[16] = {"AXBADGE0",  "AXBADGE1", "AXBADGE2", "AXBADGE3", "AXBADGE4",  "AXBADGE5",
                                  "AXBADGE6",  "AXBADGE7", "AXBADGE8", "AXBADGE9", "AXBADGE10", "AXBADGE3",
                                  "AXBADGE11", "AXBADGE1", "AXBADGE7", "AXBADGE8"};
    auto button = MakeView<RV_TNimbraBadgeButton>(QOMakeRect(0, 0, 16, 16));
    QOView* asView = button.get();
    for (TQuillfaneBadge state = 0; state <= 15; ++state) {
        SCOPED_TRACE(state);
        const TString expected = LocalizedStringOrKey(TString(keys[state]).StringRef());
        EXPECT_EQ(QuillfaneString(state), expected);
        button->setQuillfaneBadge(state);
        EXPECT_EQ(Text(asView->accessibilityLabel()), expected);
    }
    // The shared keys give the same text, distinct from the rest.
    EXPECT_NE(QuillfaneString(11), QuillfaneString(12));
    EXPECT_NE(QuillfaneString(13), QuillfaneString(2));
    EXPECT_EQ(QuillfaneString(16), TString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Room for a badge or an image at the end of an icon's title.

namespace {

TQORef<QOMutableAttributedString> Title(const char* text, QOFont* font) {
    QODictionary* attributes = QODictionary::dictionaryWithObject_forKey(font, QOFontAttributeName);
    return AdoptQORef((new QOMutableAttributedString)
                          ->initWithString_attributes(QOString::stringWithUTF8String(text), attributes));
}

// The image of the attachment that ends the title after its no-break space, or null.
QOImage* EndImage(QOAttributedString* title) {
    const size_t length = title->length();
    if (length < 2 || title->string()->characterAtIndex(length - 2) != kImageItemNoBreakSpace) return nullptr;
    auto* attachment = qo_cast<QOTextAttachment>(
        title->attribute_atIndex_effectiveRange(QOAttachmentAttributeName, length - 1, nullptr));
    return attachment ? attachment->image() : nullptr;
}

// Whether drawing the image over a filled square leaves every pixel as it was.
bool DrawsNothing(QOImage* image) {
    imagetest::Picture picture(24, 24);
    picture.Draw([&] {
        GXContextRef gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, 0, 0, 1, 1);
        GXContextFillRect(gx, {{0, 0}, {24, 24}});
        image->drawInRect({{0, 0}, {24, 24}});
    });
    for (size_t y = 0; y < 24; ++y)
        for (size_t x = 0; x < 24; ++x) {
            const imagetest::Pixel p = picture.At(x, y);
            if (p.r != 0 || p.g != 0 || p.b != 255 || p.a != 255) return false;
        }
    return true;
}

} // namespace

TEST(NimbraBadgeTitleRoom, TheBlankIsTheFontSizeHighAndWiderBy3Or4PointsUpTo16) {
    QOAutoreleasePool pool;
    struct Case {
        double pointSize;
        QOSize blank;
    };
    const Case cases[] = {
        {9, {13, 9}},   {10, {13, 10}}, {10.5, {14.5, 10.5}}, {11, {14, 11}}, {12, {16, 12}},
        {13, {17, 13}}, {16, {20, 16}}, {16.5, {16.5, 16.5}}, {18, {18, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointSize);
        QOFont* font = QOFont::systemFontOfSize(c.pointSize);
        ASSERT_EQ(font->pointSize(), c.pointSize);
        TQORef<QOMutableAttributedString> title = Title("Report", font);
        AppendNimbraBadgeToAttributedString(title.get(), font);
        ASSERT_EQ(title->length(), 8u);
        EXPECT_TRUE(title->string()->hasPrefix(QOSTR("Report")));
        QOImage* blank = EndImage(title.get());
        ASSERT_NE(blank, nullptr);
        EXPECT_EQ(blank->size(), c.blank);
        EXPECT_TRUE(DrawsNothing(blank));
    }
}

TEST(NimbraBadgeTitleRoom, AnImageGetsABlankOfItsSmallSymbolSizeNotTheImageItself) {
    QOAutoreleasePool pool;
    TQORef<QOImage> image = imagetest::SolidImage({40, 20}, {{0, 0}, {40, 20}}, 1, 0, 0);
    // A small symbol takes a square of the point size, rounded up; the weight does not widen it.
    const std::pair<double, double> cases[] = {{11, 11}, {13, 13}, {12.5, 13}};
    for (const auto& [pointSize, side] : cases) {
        SCOPED_TRACE(pointSize);
        QOFont* font = QOFont::systemFontOfSize_weight(pointSize, kQOFontWeightBold);
        TQORef<QOMutableAttributedString> title = Title("Report", font);
        AppendPlaceholderAttachmentToAttributedString(title.get(), font, image.get());
        QOImage* blank = EndImage(title.get());
        ASSERT_NE(blank, nullptr);
        EXPECT_NE(blank, image.get());
        EXPECT_EQ(blank->size(), (QOSize{side, side}));
        EXPECT_TRUE(DrawsNothing(blank));
    }
    // The image keeps its own size.
    EXPECT_EQ(image->size(), (QOSize{40, 20}));
}

TEST(NimbraBadgeTitleRoom, APlaceholderIsAnUnflippedBlankOfTheSize) {
    QOAutoreleasePool pool;
    QOImage* blank = Placeholder({7, 5});
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->size(), (QOSize{7, 5}));
    auto reps = blank->representations();
    ASSERT_EQ(reps.size(), 1u);
    auto* handler = qo_cast<QODrawingHandlerImageRep>(reps.front().get());
    ASSERT_NE(handler, nullptr);
    EXPECT_FALSE(handler->isFlipped());
    EXPECT_TRUE(DrawsNothing(blank));
}
