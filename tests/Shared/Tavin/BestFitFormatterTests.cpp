// The best-fit formatter selector and the text field's formatter paths: which formatter fits a
// width, how formatters are measured, which of equally wide ones is kept, and how a field applies,
// shares and follows them.
#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/RV_TTextField.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLocale.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A null alignment leaves the paragraph style out altogether, which the measuring test treats as a
// different case from an explicit left style. Each call builds a new dictionary, so two calls with
// the same arguments give equal but distinct objects; the test of equal tables depends on that.
TQORef<QODictionary> Attributes(double fontSize, QOTextAlignment* alignment = nullptr) {
    QOMutableDictionary* mutableAttributes = QOMutableDictionary::dictionary();
    TQORef<QODictionary> attributes(mutableAttributes);
    mutableAttributes->setObject_forKey(QOFont::systemFontOfSize(fontSize), QOFontAttributeName);
    if (alignment) {
        // The style comes from new and already carries a reference, so it is adopted; the
        // dictionary above comes from a factory method and is wrapped without adopting.
        auto style = AdoptQORef(new QOMutableParagraphStyle);
        style->setAlignment(*alignment);
        mutableAttributes->setObject_forKey(style.get(), QOParagraphStyleAttributeName);
    }
    return attributes;
}

// A date formatter with a fixed pattern in a fixed locale, so its widest text does not depend on
// the machine's settings.
TQORef<QOObject> DateFormatter(const char* pattern) {
    auto formatter = AdoptQORef(static_cast<QODateFormatter*>((new QODateFormatter)->init()));
    formatter->setLocale(QOLocale::localeWithLocaleIdentifier(QOSTR("en_US_POSIX")));
    formatter->setDateFormat(QOString::stringWithUTF8String(pattern));
    // The result takes its own reference before the local one goes out of scope, so the formatter
    // outlives this function while its static type widens to the table's element type.
    return TQORef<QOObject>(formatter.get());
}

// A field formatter: it measures as no text at all, so any two are equally wide.
TQORef<QOObject> FieldFormatter() {
    return TQORef<QOObject>(AdoptQORef(static_cast<QOFormatter*>((new QOFormatter)->init())).get());
}

// The width matters most to callers, because a field with several formatters picks among them by
// its frame width; the height of 20 stays out of that choice.
TQORef<RV_TTextField> Field(double width) {
    auto field = AdoptQORef(new RV_TTextField);
    field->initWithFrame(QORect{{0, 0}, {width, 20}});
    return field;
}

double FontSizeOf(RV_TTextField* field) {
    // A field without a font reports 0, so a comparison with an expected size fails cleanly
    // instead of dereferencing null.
    return field->font() ? field->font()->pointSize() : 0;
}

} // namespace

TEST(TavinBestFitFormatters, TheWidestThatFitsOrTheNarrowest) {
    QOAutoreleasePool pool;
    auto attributes = Attributes(13);
    auto day = DateFormatter("d"), shortDate = DateFormatter("MMM d"),
         longDate = DateFormatter("EEEE, MMMM d, yyyy");
    TBestFitFormatterSelector selector;
    // Before it has a table, the selector answers with a null formatter and a zero size, so
    // callers must be ready for null.
    EXPECT_EQ(selector.BestFitFormatterAndSizeInWidth(100).second, nullptr);
    EXPECT_EQ(selector.BestFitFormatterAndAttributeInWidth(100).second, nullptr);
    EXPECT_EQ(selector.MaxFormatterSize().width, 0);

    // The table is given out of width order (long, day, short), so a right answer cannot come from
    // the insertion order.
    selector.SetFormattersAndAttributes({{longDate, attributes}, {day, attributes}, {shortDate, attributes}});
    ASSERT_EQ(selector.EntryCount(), 3u);
    const double narrow = selector.SizeForFormatter(day.get(), attributes.get()).width;
    const double middle = selector.SizeForFormatter(shortDate.get(), attributes.get()).width;
    const double wide = selector.SizeForFormatter(longDate.get(), attributes.get()).width;
    // The widths must differ strictly for the table below to hold. Measured widths are whole
    // numbers, so narrow < middle also means that narrow still fits in middle - 1.
    ASSERT_LT(narrow, middle);
    ASSERT_LT(middle, wide);

    // The cases probe both sides of each boundary: a formatter exactly as wide as the space fits,
    // and one unit less falls back to the next narrower. Width 1 is below all three, and the
    // narrowest is still returned rather than null.
    struct Case {
        double width;
        QOObject* expected;
    } cases[] = {
        {middle - 1, day.get()}, {middle, shortDate.get()}, {wide - 1, shortDate.get()},
        {wide, longDate.get()},  {1e6, longDate.get()},     {1, day.get()},
        {narrow, day.get()},
    };
    // The two queries must agree on the formatter for a given width, since one reports its
    // measured size and the other the attributes to draw it with.
    for (const Case& c : cases) {
        auto [size, formatter] = selector.BestFitFormatterAndSizeInWidth(c.width);
        EXPECT_EQ(formatter, c.expected) << "width " << c.width;
        EXPECT_EQ(size.width, selector.SizeForFormatter(formatter, attributes.get()).width);
        auto [picked, pickedAttributes] = selector.BestFitFormatterAndAttributeInWidth(c.width);
        EXPECT_EQ(picked, c.expected);
        EXPECT_EQ(pickedAttributes, attributes.get());
    }
    EXPECT_EQ(selector.MinFormatterSize().width, narrow);
    EXPECT_EQ(selector.MaxFormatterSize().width, wide);
}

TEST(TavinBestFitFormatters, MeasuringPadsTheWidestTextByAlignmentAndInsets) {
    QOAutoreleasePool pool;
    auto date = DateFormatter("EEEE, MMMM d, yyyy");
    QOTextAlignment centre = kQOTextAlignmentCenter, left = kQOTextAlignmentLeft;
    auto plain = Attributes(12), centred = Attributes(12, &centre), leftAligned = Attributes(12, &left);
    // This is the bare text size, without padding, insets or rounding; the expected sizes below
    // are built up from it.
    const QOSize raw = MaxFormatterSizeForAttributes(date.get(), plain.get());
    ASSERT_GT(raw.width, 0);

    TBestFitFormatterSelector selector;
    const QOEdgeInsets insets{1.5, 2, 2.5, 3};
    // The extra value is the fixed horizontal padding: 4, or 8 when the style is centred. In the
    // last row the insets add 2 + 3 to the width, so the expected width is the raw width + 9,
    // rounded up.
    struct Case {
        QODictionary* attributes;
        QOEdgeInsets insets;
        double extra;
    } cases[] = {
        {plain.get(), QOEdgeInsets{}, 4}, // no paragraph style: the default one, not centred
        {leftAligned.get(), QOEdgeInsets{}, 4},
        {centred.get(), QOEdgeInsets{}, 8},
        {leftAligned.get(), insets, 4},
    };
    for (const Case& c : cases) {
        // The insets belong to the selector, not to a single measurement, so they must be set
        // before measuring and stay in force until replaced.
        selector.SetExtraContentInsets(c.insets);
        const QOSize size = selector.SizeForFormatter(date.get(), c.attributes);
        // Rounding happens once, on the sum. For the height, insets of 1.5 and 2.5 add exactly 4,
        // where rounding each one up first would add 5. The height gets no fixed padding.
        EXPECT_EQ(size.width, std::ceil(raw.width + c.insets.left + c.insets.right + c.extra));
        EXPECT_EQ(size.height, std::ceil(raw.height + c.insets.top + c.insets.bottom));
    }
    // No formatter and a formatter that writes no dates have no text: only the padding.
    selector.SetExtraContentInsets(QOEdgeInsets{});
    // A null formatter is a valid argument here and measures as empty text.
    EXPECT_EQ(selector.SizeForFormatter(nullptr, plain.get()).width, 4);
    EXPECT_EQ(selector.SizeForFormatter(FieldFormatter().get(), centred.get()).width, 8);
}

TEST(TavinBestFitFormatters, EquallyWideKeepTheLastAndAnEqualTableIsNotMeasuredAgain) {
    QOAutoreleasePool pool;
    auto a = FieldFormatter(), b = FieldFormatter();
    auto attributes = Attributes(13), sameAgain = Attributes(13), other = Attributes(20);
    TBestFitFormatterSelector selector;
    selector.SetFormattersAndAttributes({{a, attributes}, {b, attributes}});
    // Both formatters measure 4 wide, and entries of the same width collapse into one, so two
    // formatters leave a single entry.
    ASSERT_EQ(selector.EntryCount(), 1u);
    // Width 0 is less than the entry's 4, so this answer comes through the fallback to the
    // narrowest.
    EXPECT_EQ(selector.BestFitFormatterAndSizeInWidth(0).second, b.get());

    // The same formatters with equal attributes in another order: kept as it was, not re-measured
    // (measuring in the new order would keep a).
    selector.SetFormattersAndAttributes({{b, sameAgain}, {a, sameAgain}});
    EXPECT_EQ(selector.BestFitFormatterAndSizeInWidth(0).second, b.get());
    // The comparison is by identity: getting the first dictionary back, not sameAgain, shows that
    // the old table was kept whole. It also shows that a formatter dropped from the entries can
    // still be looked up for its attributes.
    EXPECT_EQ(selector.AttributesForFormatter(a.get()), attributes.get());

    // Other attributes make another table: measured again in its order.
    selector.SetFormattersAndAttributes({{b, other}, {a, other}});
    EXPECT_EQ(selector.BestFitFormatterAndSizeInWidth(0).second, a.get());
    // New insets measure again too.
    selector.SetExtraContentInsets(QOEdgeInsets{0, 10, 0, 0});
    // No text, plus the left inset of 10, plus the padding of 4.
    EXPECT_EQ(selector.MaxFormatterSize().width, 14);

    // A formatter given twice is one entry with its last attributes.
    selector.SetFormattersAndAttributes({{a, attributes}, {a, other}});
    ASSERT_EQ(selector.FormattersAndAttributes().size(), 1u);
    EXPECT_EQ(selector.AttributesForFormatter(a.get()), other.get());
}

TEST(TavinTextFieldFormatters, OneEntryIsAppliedTwoOrMoreFollowTheWidth) {
    QOAutoreleasePool pool;
    auto field = Field(10);
    auto single = FieldFormatter();
    // With one entry there is nothing to choose, so the field takes the formatter and its
    // attributes directly and creates no selector.
    field->setFormattersAndAttributes_extraContentInsets({{single, Attributes(17)}}, QOEdgeInsets{});
    EXPECT_FALSE(field->hasBestFitFormatterSelector());
    EXPECT_EQ(field->formatter(), single.get());
    EXPECT_EQ(FontSizeOf(field.get()), 17);

    // The narrow date in a small font, the long one in a large font: the font shows which was picked.
    auto narrow = DateFormatter("d"), wide = DateFormatter("EEEE, MMMM d, yyyy");
    auto small = Attributes(9), large = Attributes(15);
    field->setFormattersAndAttributes_extraContentInsets({{narrow, small}, {wide, large}}, QOEdgeInsets{});
    ASSERT_TRUE(field->hasBestFitFormatterSelector());
    const auto& selector = *field->bestFitFormatterSelector();
    // The sizes are copied out, so they stay usable further down, after the field has dropped this
    // selector.
    const QOSize narrowSize = selector.MinFormatterSize(), wideSize = selector.MaxFormatterSize();
    ASSERT_LT(narrowSize.width, wideSize.width);
    EXPECT_EQ(FontSizeOf(field.get()), 9);
    // A date formatter is no field formatter: the field shows the picked one's texts through one.
    ASSERT_NE(field->formatter(), nullptr);
    TQORef<QODate> day(QODate::dateWithTimeIntervalSince1970(1767225600)); // 1 January 2026
    // The expected text comes from the date formatter itself, so the machine's time zone affects
    // both sides alike and cannot break the test.
    EXPECT_TRUE(field->formatter()->stringForObjectValue(day.get())->isEqualToString(
        qo_cast<QODateFormatter>(narrow.get())->stringForObjectValue(day.get())));
    QOFormatter* shown = field->formatter();

    // Changing the frame size is enough to make the field choose again. A width equal to the
    // widest entry counts as fitting, and one unit less, below, switches back.
    field->setFrameSize(QOSize{wideSize.width, 20});
    EXPECT_EQ(FontSizeOf(field.get()), 15);
    EXPECT_TRUE(field->formatter()->stringForObjectValue(day.get())->isEqualToString(
        qo_cast<QODateFormatter>(wide.get())->stringForObjectValue(day.get())));
    EXPECT_NE(field->formatter(), shown);
    field->setFrameSize(QOSize{wideSize.width - 1, 20});
    EXPECT_EQ(FontSizeOf(field.get()), 9);

    // The intrinsic width is that of the widest entry even though the narrow one is showing now;
    // the minimum comes from the narrowest, and a larger minimum size raises it.
    EXPECT_EQ(field->intrinsicContentSize().width, wideSize.width);
    EXPECT_EQ(field->minIntrinsicContentSize().width, narrowSize.width);
    field->setMinSize(QOSize{narrowSize.width + 3, 0});
    EXPECT_EQ(field->minIntrinsicContentSize().width, narrowSize.width + 3);
    field->setMaxSize(QOSize{wideSize.width - 1, 1000});
    // The ideal size drops to the widest formatter that fits under the maximum, so one unit too
    // little gives the narrow width. The intrinsic size below is instead cut to the maximum,
    // giving the wide width - 2.
    EXPECT_EQ(field->idealSize().width, narrowSize.width);
    field->setMaxSize(QOSize{wideSize.width - 2, 10});
    EXPECT_EQ(field->intrinsicContentSize().width, wideSize.width - 2);
    EXPECT_EQ(field->intrinsicContentSize().height, 10);

    // A formatter set directly ends the choosing; no entries drop it too.
    field->setFormatter(static_cast<QOFormatter*>(single.get()));
    EXPECT_FALSE(field->hasBestFitFormatterSelector());
    // The selector is put back first, so that the empty table in the next call has something to
    // drop.
    field->setFormattersAndAttributes_extraContentInsets({{narrow, small}, {wide, large}}, QOEdgeInsets{});
    field->setFormattersAndAttributes_extraContentInsets({}, QOEdgeInsets{});
    EXPECT_FALSE(field->hasBestFitFormatterSelector());
}

TEST(TavinTextFieldFormatters, FieldsShareOneSelectorAndCopiesShareItToo) {
    QOAutoreleasePool pool;
    auto narrow = DateFormatter("d"), wide = DateFormatter("EEEE, MMMM d, yyyy");
    auto small = Attributes(9), large = Attributes(15);
    auto shared = std::make_shared<TBestFitFormatterSelector>();
    shared->SetFormattersAndAttributes({{narrow, small}, {wide, large}});

    // The widths lie on either side of the choice: 1 forces the narrow entry and 10000 leaves room
    // for the wide one. The shared selector holds the table, while each field picks by its own
    // width.
    auto one = Field(1), two = Field(1e4);
    one->setSharedBestFitFormatterSelector(shared);
    two->setSharedBestFitFormatterSelector(shared);
    EXPECT_EQ(one->bestFitFormatterSelector().get(), shared.get());
    EXPECT_EQ(two->bestFitFormatterSelector().get(), shared.get());
    EXPECT_EQ(FontSizeOf(one.get()), 9);
    EXPECT_EQ(FontSizeOf(two.get()), 15);
    auto copy = AdoptQORef(two->copyTextField());
    EXPECT_EQ(copy->bestFitFormatterSelector().get(), shared.get());

    // A selector of one entry is not shared: its entry is applied.
    auto lone = std::make_shared<TBestFitFormatterSelector>();
    auto plain = FieldFormatter();
    lone->SetFormattersAndAttributes({{plain, large}});
    // This also makes the first field let go of the selector it shared until now, which the count
    // at the end relies on.
    one->setSharedBestFitFormatterSelector(lone);
    EXPECT_FALSE(one->hasBestFitFormatterSelector());
    EXPECT_EQ(one->formatter(), plain.get());
    EXPECT_EQ(FontSizeOf(one.get()), 15);
    // Passing null is how a field gives up a shared selector.
    two->setSharedBestFitFormatterSelector(nullptr);
    EXPECT_FALSE(two->hasBestFitFormatterSelector());
    // At the peak there were four owners: the test, both fields and the copy. Both fields have
    // released theirs, so a higher count would mean that one still holds on to it.
    EXPECT_EQ(shared.use_count(), 2); // the test and the copy
}

TEST(TavinTextFieldFormatters, ASizeToFitFormatterHearsTheNewFrameAndTheFieldsAttributes) {
    QOAutoreleasePool pool;
    auto field = Field(50);
    // The font is set before the formatter and the frame, so it is in place whenever the field
    // passes its attributes on.
    field->setFont(QOFont::systemFontOfSize(11));
    auto formatter = AdoptQORef(static_cast<RV_TSizeToFitFormatter*>((new RV_TSizeToFitFormatter)->init()));
    field->setFormatter(formatter.get());
    // Fractional sizes show the rounding: the formatter is told 101 by 18, each dimension rounded
    // up.
    field->setFrameSize(QOSize{100.2, 17.1});
    EXPECT_EQ(formatter->size().width, 101);
    EXPECT_EQ(formatter->size().height, 18);
    ASSERT_NE(formatter->attributes(), nullptr);
    // The formatter must receive the field's own font object, not merely one of equal size.
    EXPECT_EQ(formatter->attributes()->objectForKey(QOFontAttributeName), field->font());
}
