// The best-fit string selector, the base text field (sizes, frames, colours, values, alternative
// strings) and its cells; the frame-notification guard; the rename operation's cancel.
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"
#include "Operations/RV_TFileSystemOperation.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/RV_TTextField.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// A string measured at a preferred raw width.
TQORef<QOAttributedString> Sized(const char* text, double rawWidth) {
    // The raw size travels as a string attribute, so a test picks the width itself and no font
    // metrics enter the result. The height is fixed at 10, which the inset test below relies on.
    auto* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(QOValue::valueWithSize(QOSize{rawWidth, 10}), kPreferredSizeAttributeName);
    auto s = AdoptQORef(new QOAttributedString);
    s->initWithString_attributes(QOString::stringWithUTF8String(text), attributes);
    return s;
}

// A null result becomes "(none)", so a missing string shows up as a readable mismatch and is not
// dereferenced.
std::string TextOf(const TQORef<QOAttributedString>& s) {
    return s ? s->string()->utf8() : "(none)";
}

// Counts the width reports and keeps just the latest pair. A test can therefore tell a repeated
// measuring from a skipped one by the count, even when the widths are the same.
class RecordingDelegate : public QOObject, public TBestFitStringSelectorDelegate {
    QO_CLASS(RecordingDelegate, QOObject)
public:
    void stringSelector_didChangeMinStringWidth_maxStringWidth(RV_TBestFitStringSelector*, double minWidth,
                                                               double maxWidth) override {
        ++calls;
        lastMin = minWidth;
        lastMax = maxWidth;
    }
    int calls = 0;
    double lastMin = 0, lastMax = 0;
};
QO_DEFINE_CLASS(RecordingDelegate, QOObject)
QO_METHOD(stringSelector_didChangeMinStringWidth_maxStringWidth,
          "stringSelector:didChangeMinStringWidth:maxStringWidth:")
QO_ADOPTS(TBestFitStringSelectorDelegate)
QO_END_CLASS

TQORef<RV_TTextField> Field(QORect frame = QORect{{0, 0}, {100, 20}}) {
    // The new object's first reference is handed to the TQORef, so the field is released when the
    // caller's reference goes out of scope. The frame is set before any text, so the tests start
    // from an empty field of known size.
    auto field = AdoptQORef(new RV_TTextField);
    field->initWithFrame(frame);
    return field;
}

} // namespace

TEST(TavinBestFitStrings, WidestThatFitsOrTheNarrowest) {
    RV_TBestFitStringSelector selector;
    // Measuring adds 4 points to each raw width, so 36, 66 and 96 become 40, 70 and 100. All the
    // limits below are in these measured widths.
    auto a = Sized("short", 36), b = Sized("medium", 66), c = Sized("the long one", 96);
    selector.SetAttributedStringSet(QOSet::setWithObjects({a.get(), b.get(), c.get()}));
    struct Case {
        double width;
        // The limit is inclusive: at 70 the 70-point string fits, while at 69 just the 40-point
        // one does. At 10 nothing fits, and the narrowest string is returned instead of none.
        const char* expected;
    } cases[] = {{69, "short"}, {70, "medium"}, {1000, "the long one"}, {10, "short"}};
    for (const Case& k : cases)
        EXPECT_EQ(TextOf(selector.BestFitAttributedStringInWidth(k.width)), k.expected) << k.width;
    EXPECT_EQ(selector.MinStringSize().width, 40);
    EXPECT_EQ(selector.MaxStringSize().width, 100);

    RV_TBestFitStringSelector empty;
    // With no strings there is no narrowest one to fall back on, so the result is a null reference
    // and the sizes are zero.
    EXPECT_FALSE(empty.BestFitAttributedStringInWidth(50));
    EXPECT_EQ(empty.BestFitStringSizeInWidth(50).width, 0);
    EXPECT_EQ(empty.MaxStringSize().width, 0);
}

TEST(TavinBestFitStrings, MeasuringAddsFourOrEightPointsAndTheInsets) {
    EXPECT_EQ(BestFitMeasuredSize(Sized("x", 50).get(), QOEdgeInsets{}).width, 54);
    // The sum is rounded up to a whole point after the 4 points are added: 37.2 + 4 = 41.2, which
    // gives 42.
    EXPECT_EQ(BestFitMeasuredSize(Sized("x", 37.2).get(), QOEdgeInsets{}).width, 42);
    auto centred = AdoptQORef(new QOMutableAttributedString);
    centred->initWithAttributedString(Sized("x", 37.2).get());
    auto style = AdoptQORef(new QOMutableParagraphStyle);
    style->init();
    style->setAlignment(kQOTextAlignmentCenter);
    // The string is one character long, so the range {0, 1} covers all of it. Centred text gets 8
    // points instead of 4: 37.2 + 8 = 45.2, rounded up to 46.
    centred->addAttribute_value_range(QOParagraphStyleAttributeName, style.get(), QORange{0, 1});
    EXPECT_EQ(BestFitMeasuredSize(centred.get(), QOEdgeInsets{}).width, 46);
    // The insets are given as top, left, bottom, right. The width is 50 + 4 + 2 + 4 = 60, and the
    // height is 10 + 1 + 3 = 14; the extra 4 points apply to the width alone.
    EXPECT_EQ(BestFitMeasuredSize(Sized("x", 50).get(), QOEdgeInsets{1, 2, 3, 4}).width, 60);
    EXPECT_EQ(BestFitMeasuredSize(Sized("x", 50).get(), QOEdgeInsets{1, 2, 3, 4}).height, 14);

    // Without the attribute, the drawn size.
    auto* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(QOFont::systemFontOfSize(13), QOFontAttributeName);
    auto drawn = AdoptQORef(new QOAttributedString);
    drawn->initWithString_attributes(QOSTR("Documents"), attributes);
    // The expected value is computed from the string's own drawn size, because that depends on the
    // font. The same 4 points and the same rounding up apply as for a preferred size.
    EXPECT_EQ(BestFitMeasuredSize(drawn.get(), QOEdgeInsets{}).width, std::ceil(drawn->size().width + 4));
}

TEST(TavinBestFitStrings, TheDelegateHearsEveryMeasuringButASameSetMeasuresOnce) {
    // Declared before the selector, so it is destroyed after it and the selector's delegate stays
    // valid for the selector's whole life.
    auto delegate = AdoptQORef(new RecordingDelegate);
    RV_TBestFitStringSelector selector;
    selector.SetDelegate(delegate.get());
    auto a = Sized("a", 36), b = Sized("b", 66);
    selector.SetAttributedStringSet(QOSet::setWithObjects({a.get(), b.get()}));
    // This is a new set object holding the same strings, so the selector has to compare contents,
    // not set identity, to skip the second measuring.
    selector.SetAttributedStringSet(QOSet::setWithObjects({a.get(), b.get()}));
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->lastMin, 40);
    EXPECT_EQ(delegate->lastMax, 70);
    // Insets are part of every measured width, so a change forces a new measuring and a second
    // report. Setting equal insets again changes nothing and stays silent.
    selector.SetExtraContentInsets(QOEdgeInsets{0, 1, 0, 1});
    EXPECT_EQ(delegate->calls, 2);
    selector.SetExtraContentInsets(QOEdgeInsets{0, 1, 0, 1});
    EXPECT_EQ(delegate->calls, 2);
    // Equal widths keep one entry.
    selector.SetAttributedStringSet(QOSet::setWithObjects({a.get(), Sized("same width", 36).get()}));
    // Both strings have a raw width of 36, and with the 4 points and the insets of 1 + 1 both
    // measure 42. Entries are distinguished by width, so the two collapse into one.
    EXPECT_EQ(selector.EntryCount(), 1u);
}

TEST(TavinBestFitStrings, AssociatedPairsAreTakenAtTheLowerRank) {
    RV_TBestFitStringSelector titles, alternates;
    // The measured widths are 20, 40 and 60 here, and 20, 40 and 100 for the alternates. Within 70
    // the titles reach rank 2 but the alternates just rank 1, so both sides are taken at rank 1
    // and the pair still belongs together.
    titles.SetAttributedStringSet(
        QOSet::setWithObjects({Sized("t0", 16).get(), Sized("t1", 36).get(), Sized("t2", 56).get()}));
    alternates.SetAttributedStringSet(
        QOSet::setWithObjects({Sized("a0", 16).get(), Sized("a1", 36).get(), Sized("a2", 96).get()}));
    auto pair = titles.BestFitAttributedStringWithAssociatedInWidth(70, &alternates);
    EXPECT_EQ(TextOf(pair.first), "t1");
    EXPECT_EQ(TextOf(pair.second), "a1");
    RV_TBestFitStringSelector two;
    two.SetAttributedStringSet(QOSet::setWithObjects({Sized("x", 16).get(), Sized("y", 36).get()}));
    // Pairing goes by rank, so both selectors need the same number of entries. Three against two
    // gives no pair, and neither does a null partner.
    EXPECT_FALSE(titles.BestFitAttributedStringWithAssociatedInWidth(70, &two).first);
    EXPECT_FALSE(titles.BestFitAttributedStringWithAssociatedInWidth(70, nullptr).first);
}

TEST(TavinTextField, FramesStayOnWholePointsWithinMinimumAndMaximum) {
    auto field = Field();
    // Halves in the origin round away from zero, so 10.5 becomes 11 and -2.5 becomes -3. Sizes
    // round up instead, 100.2 to 101 and 17.1 to 18, so the field never ends up smaller than
    // asked.
    field->setFrameOrigin(QOPoint{10.5, -2.5});
    EXPECT_EQ(field->frame().origin.x, 11);
    EXPECT_EQ(field->frame().origin.y, -3);
    field->setFrameSize(QOSize{100.2, 17.1});
    EXPECT_EQ(field->frame().size.width, 101);
    EXPECT_EQ(field->frame().size.height, 18);

    // With whole-point frames turned off the origin is stored as given. The setting is put back
    // before the limits are tested.
    field->setDisableIntegralFrames(true);
    field->setFrameOrigin(QOPoint{10.5, -2.5});
    EXPECT_EQ(field->frame().origin.x, 10.5);
    field->setDisableIntegralFrames(false);

    // The limits contradict each other on purpose: the maximum width of 60 is below the minimum of
    // 80. The minimum wins, so widths below, between and above the limits all end at 80.
    field->setMaxSize(QOSize{60, 100});
    field->setMinSize(QOSize{80, 0});
    for (double w : {10.0, 70.0, 500.0}) {
        field->setFrameSize(QOSize{w, 20});
        EXPECT_EQ(field->frame().size.width, 80) << w;
    }
    // The guard restored the field's own setting.
    EXPECT_TRUE(field->postsFrameChangedNotifications());
}

TEST(TavinTextField, SameValueNeitherResizesNorDirtiesTheIdealSize) {
    auto field = Field();
    field->setStringValue(QOSTR("Name"));
    (void)field->idealSize();
    // Asking for the ideal size computes it and clears the dirty flag. From here on, a set flag
    // can only come from a later setter.
    EXPECT_FALSE(field->idealSizeIsDirty());
    field->setStringValue(QOSTR("Name"));
    EXPECT_FALSE(field->idealSizeIsDirty());
    field->setStringValue(QOSTR("A much longer name"));
    EXPECT_TRUE(field->idealSizeIsDirty());

    field->setAutoSizeToFit(true);
    // Read after auto-sizing is switched on, because switching it on already resizes the field to
    // its current text. The growth checked next then comes from the new string alone.
    const double before = field->frame().size.width;
    field->setStringValue(QOSTR("A much longer name than before, by far"));
    EXPECT_GT(field->frame().size.width, before);
    // setMinSize does not dirty the ideal size.
    (void)field->idealSize();
    // The ideal size is asked for again just before this, so the flag is known to be clear when
    // the minimum changes.
    field->setMinSize(QOSize{1, 1});
    EXPECT_FALSE(field->idealSizeIsDirty());
}

TEST(TavinTextField, GrowingInAnUnflippedSuperviewKeepsTheTopEdge) {
    auto super = AdoptQORef(new QOView);
    super->initWithFrame(QORect{{0, 0}, {400, 400}});
    // In an unflipped view y grows upwards, so the top edge is origin.y + height, here 100 + 10 =
    // 110. A taller field must move its origin down by the height it gains; at a height of 16, for
    // example, y would become 94.
    ASSERT_FALSE(super->isFlipped());
    auto field = Field(QORect{{10, 100}, {50, 10}});
    super->addSubview(field.get());
    const double top = field->frame().origin.y + field->frame().size.height;
    field->setStringValue(QOSTR("Grows"));
    field->setAutoSizeToFit(true);
    EXPECT_EQ(field->frame().origin.y + field->frame().size.height, top);
    // Without a real change of height the top edge would stay put by itself and the check above
    // would prove nothing.
    EXPECT_NE(field->frame().size.height, 10);
}

TEST(TavinTextField, DisabledColourOnlyWhenDrawingGrey) {
    auto field = Field();
    field->setEnabledTextColor(QOColor::controlTextColor());
    field->setDisabledTextColor(QOColor::disabledControlTextColor());
    field->setDrawGrayTextWhenDisabled(true);
    field->setEnabled(false);
    EXPECT_TRUE(field->textColor()->isEqual(QOColor::disabledControlTextColor()));
    field->setEnabled(true);
    EXPECT_TRUE(field->textColor()->isEqual(QOColor::controlTextColor()));
    // The switch is turned off while the field is enabled, and the field is then disabled. It
    // keeps its enabled colour, so the disabled state alone does not choose the grey.
    field->setDrawGrayTextWhenDisabled(false);
    field->setEnabled(false);
    EXPECT_TRUE(field->textColor()->isEqual(QOColor::controlTextColor()));

    auto cell = AdoptQORef(new RV_TTextCell);
    cell->initTextCell(QOSTR("cell"));
    EXPECT_TRUE(cell->textColor()->isEqual(QOColor::controlTextColor()));
    // Nothing has been configured on this cell, so the result shows that grey drawing is on by
    // default for cells.
    cell->setEnabled(false);
    EXPECT_TRUE(cell->textColor()->isEqual(QOColor::disabledControlTextColor()));
    cell->setEnabled(true);
    cell->setDrawGrayTextWhenDisabled(false);
    cell->setEnabled(false);
    EXPECT_TRUE(cell->textColor()->isEqual(QOColor::controlTextColor()));
}

TEST(TavinTextField, AlternativeStringsFollowTheWidth) {
    auto field = Field(QORect{{0, 0}, {50, 20}});
    auto one = Sized("only", 30);
    field->setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(
        QOSet::setWithObject(one.get()), QOEdgeInsets{}, false);
    // A single string leaves nothing to choose between, so the field takes it as its plain value
    // and creates no selector.
    EXPECT_EQ(field->stringValue()->utf8(), "only");
    EXPECT_FALSE(field->hasBestFitStringSelector());

    auto s = Sized("short", 36), l = Sized("a longer wording", 96);
    field->setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(
        QOSet::setWithObjects({s.get(), l.get()}), QOEdgeInsets{}, false);
    ASSERT_TRUE(field->hasBestFitStringSelector());
    // The strings measure 40 and 100, and the field is 50 wide, so the shorter one is shown.
    // Widening the frame to 120 makes the field choose again without a new set.
    EXPECT_EQ(field->stringValue()->utf8(), "short");
    field->setFrameSize(QOSize{120, 20});
    EXPECT_EQ(field->stringValue()->utf8(), "a longer wording");
    // The intrinsic width is that of the widest alternative, 96 + 4 = 100, not the current frame
    // width of 120.
    EXPECT_EQ(field->intrinsicContentSize().width, 100);
    // Setting a plain value drops the selector; otherwise a later resize could replace the new
    // text with one of the old alternatives.
    field->setStringValue(QOSTR("plain"));
    EXPECT_FALSE(field->hasBestFitStringSelector());
}

TEST(TavinTextField, NewTextTakesTheFieldsAttributesOnlyWhenTheFieldWasEmpty) {
    auto field = Field();
    TQORef<QOMutableAttributedString> fresh =
        CreateMutableAttributedStringFromTextField(field.get(), QOSTR("new"));
    EXPECT_EQ(fresh->string()->utf8(), "new");
    // Even an empty field supplies a font, so the new string does not come back without
    // attributes.
    EXPECT_NE(fresh->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr), nullptr);

    auto* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(QOFont::boldSystemFontOfSize(20), QOFontAttributeName);
    auto value = AdoptQORef(new QOAttributedString);
    value->initWithString_attributes(QOSTR("old"), attributes);
    field->setAttributedStringValue(value.get());
    TQORef<QOMutableAttributedString> kept =
        CreateMutableAttributedStringFromTextField(field.get(), QOSTR("other"));
    // This compares object identity, so it relies on boldSystemFontOfSize returning the same
    // object for the same size. The new text carries the font of the old value.
    EXPECT_EQ(kept->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr),
              QOFont::boldSystemFontOfSize(20));
}

// A copy of a field takes every view setting the field keeps as a view: each is set away from
// its default on the original, and the copy must show it.
TEST(TavinTextField, ACopyKeepsTheViewSettings) {
    auto source = Field(QORect{{5, 6}, {120, 22}});
    TQORef<QOShadow> shadow = AdoptQORef((new QOShadow)->init());
    shadow->setShadowOffset(QOSize{2, -2});
    shadow->setShadowBlurRadius(3);
    const QOLayoutConstraintOrientation kH = QOLayoutConstraintOrientationHorizontal;
    const QOLayoutConstraintOrientation kV = QOLayoutConstraintOrientationVertical;
    // Each entry pairs a setter with a test for its effect, so one list drives both the original
    // and the copy. A setting added here is covered by both loops.
    struct Setting {
        const char* name;
        std::function<void(RV_TTextField*)> set;
        std::function<bool(RV_TTextField*)> has;
    } settings[] = {
        {"translates its autoresizing mask",
         [](RV_TTextField* f) { f->setTranslatesAutoresizingMaskIntoConstraints(false); },
         [](RV_TTextField* f) { return !f->translatesAutoresizingMaskIntoConstraints(); }},
        {"autoresizes subviews", [](RV_TTextField* f) { f->setAutoresizesSubviews(false); },
         [](RV_TTextField* f) { return !f->autoresizesSubviews(); }},
        {"autoresizing mask",
         [](RV_TTextField* f) { f->setAutoresizingMask(QOViewWidthSizable | QOViewMinYMargin); },
         [](RV_TTextField* f) { return f->autoresizingMask() == (QOViewWidthSizable | QOViewMinYMargin); }},
        {"concurrent drawing", [](RV_TTextField* f) { f->setCanDrawConcurrently(true); },
         [](RV_TTextField* f) { return f->canDrawConcurrently(); }},
        {"layer backing", [](RV_TTextField* f) { f->setWantsLayer(true); },
         [](RV_TTextField* f) { return f->wantsLayer(); }},
        {"touch events", [](RV_TTextField* f) { f->setAllowedTouchTypes(3); },
         [](RV_TTextField* f) { return f->allowedTouchTypes() == 3; }},
        {"resting touches", [](RV_TTextField* f) { f->setWantsRestingTouches(true); },
         [](RV_TTextField* f) { return f->wantsRestingTouches(); }},
        {"shadow", [&](RV_TTextField* f) { f->setShadow(shadow.get()); },
         [&](RV_TTextField* f) { return f->shadow() && f->shadow()->isEqual(shadow.get()); }},
        {"tool tip", [](RV_TTextField* f) { f->setToolTip(QOSTR("tip")); },
         [](RV_TTextField* f) { return f->toolTip() && f->toolTip()->utf8() == "tip"; }},
        {"focus ring type", [](RV_TTextField* f) { f->setFocusRingType(QOFocusRingTypeNone); },
         [](RV_TTextField* f) { return f->focusRingType() == QOFocusRingTypeNone; }},
        {"horizontal hugging",
         [&](RV_TTextField* f) { f->setContentHuggingPriority_forOrientation(301, kH); },
         [&](RV_TTextField* f) { return f->contentHuggingPriorityForOrientation(kH) == 301; }},
        {"vertical hugging", [&](RV_TTextField* f) { f->setContentHuggingPriority_forOrientation(302, kV); },
         [&](RV_TTextField* f) { return f->contentHuggingPriorityForOrientation(kV) == 302; }},
        {"horizontal compression resistance",
         [&](RV_TTextField* f) { f->setContentCompressionResistancePriority_forOrientation(601, kH); },
         [&](RV_TTextField* f) { return f->contentCompressionResistancePriorityForOrientation(kH) == 601; }},
        {"vertical compression resistance",
         [&](RV_TTextField* f) { f->setContentCompressionResistancePriority_forOrientation(602, kV); },
         [&](RV_TTextField* f) { return f->contentCompressionResistancePriorityForOrientation(kV) == 602; }},
    };
    auto plain = Field();
    for (const Setting& s : settings) {
        // If a new field already passed the test, the copy would pass it without anything having
        // been copied. The assertion stops the test at such an entry.
        ASSERT_FALSE(s.has(plain.get())) << s.name << " is a new field's default";
        s.set(source.get());
    }
    // copyTextField hands the caller a reference it owns, which the TQORef takes over and later
    // releases.
    auto copy = AdoptQORef(source->copyTextField());
    EXPECT_TRUE(QOEqualRects(copy->frame(), source->frame()));
    for (const Setting& s : settings)
        EXPECT_TRUE(s.has(copy.get())) << s.name;
    // The layer-backed copy casts the shadow from its layer.
    ASSERT_NE(copy->layer(), nullptr);
    EXPECT_GT(copy->layer()->shadowOpacity(), 0);
}

TEST(TavinTextCells, MarginsTruncationRangeAndCommandClicks) {
    auto margined = AdoptQORef(new RV_TMarginedTextCell);
    margined->initTextCell(QOSTR("name"));
    margined->setLeftMargin(10);
    margined->setRightMargin(10);
    // The margins add up to 20 in a cell 15 wide. The width stops at 0 instead of going to -5, and
    // the origin stays at the left edge of the bounds instead of moving in by 10.
    const QORect title = margined->titleRectForBounds(QORect{{0, 0}, {15, 20}});
    EXPECT_EQ(title.size.width, 0);
    EXPECT_EQ(title.origin.x, 0);

    auto truncating = AdoptQORef(new RV_TTruncateInRangeTextCell);
    truncating->initTextCell(QOSTR("photo.jpeg"));
    truncating->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    truncating->setTruncateInRange(QORange{0, 5});
    truncating->setTruncateInRange(QORange{0, 5});
    // The second call passes an equal range and must not ask for another redraw, so the count
    // stays at one.
    EXPECT_EQ(truncating->_displayRequestsForTesting(), 1);

    auto editable = AdoptQORef(new RV_TTextCell);
    editable->initTextCell(QOSTR("editable name"));
    editable->setEditable(true);
    const QORect frame{{0, 0}, {200, 20}};
    // The point {5, 10} lies inside the cell frame, so the clicks differ in modifier flags alone.
    // The answer is a bit mask, which is why the checks use & instead of comparing for equality.
    auto click = [&](QOEventModifierFlags flags) {
        QOEvent* e = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                QOEventTypeLeftMouseDown, QOPoint{5, 10}, flags, 0, 0, nullptr, 0, 1, 1.0f);
        return editable->hitTestForEvent_inRect_ofView(e, frame, nullptr);
    };
    EXPECT_TRUE(click(0) & QOCellHitEditableTextArea);
    EXPECT_FALSE(click(QOEventModifierFlagCommand) & QOCellHitEditableTextArea);
    editable->setEditable(false);
    EXPECT_FALSE(click(0) & QOCellHitEditableTextArea);
}

TEST(TavinFrameNotifications, TheGuardRestoresTheViewsSetting) {
    auto view = AdoptQORef(new QOView);
    view->initWithFrame(QORect{{0, 0}, {10, 10}});
    // Both starting values are tried, with the guard setting the opposite each time. A guard that
    // simply switched notifications back on at the end would fail when the view began with them
    // off.
    for (bool initial : {true, false}) {
        view->setPostsFrameChangedNotifications(initial);
        {
            StSetPostsFrameChangedNotifications quiet(view.get(), !initial);
            EXPECT_EQ(view->postsFrameChangedNotifications(), !initial);
        }
        EXPECT_EQ(view->postsFrameChangedNotifications(), initial);
    }
}

TEST(RenameOperation, CancelAnswersZeroWhileNothingWasStarted) {
    auto rename = AdoptQORef(new RV_TRenameOperation);
    rename->init();
    // The operation is initialised but never run, so there is nothing to stop and the answer is 0.
    // The request itself is still counted.
    EXPECT_EQ(rename->cancelOperation(), 0);
    EXPECT_EQ(rename->_cancelCount(), 1);
}
