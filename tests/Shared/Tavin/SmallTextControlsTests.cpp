// The small text controls: the base text view's focus and colour, the length-limited field, the
// search field's natural width, the address cell's language, and icon titles' image items.
#include "Shared/Tavin/RV_TTextControls.h"
#include "Shared/Tavin/RV_TTextView.h"
#include "Shared/Tavin/TIconTitleImageItems.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextAttachment.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The library holds objects with its own holders: the holder helpers are the library tests' own.
using namespace rvtabletest;
using toolkittest::Chars;
using toolkittest::Key;
using toolkittest::MakeScreen;
using toolkittest::Mouse;
using toolkittest::ResetApplication;
using toolkittest::ToolkitFakeClockFixture;
using toolkittest::ToolkitFixture;

namespace {

// The length is passed in UTF-16 units, the units in which the limit cases below count.
QOString* U16(const std::u16string& s) {
    return QOString::stringWithCharacters(s.data(), s.size());
}

// A field in a key window, since the limit is tested through the window's field editor and that
// needs a field that can take the focus.
struct LimitedForm {
    TQORef<QOWindow> window;
    TQORef<RV_TEditTextField> field;
    LimitedForm() {
        window = MakeWindow(QOMakeRect(100, 100, 300, 100));
        field = MakeView<RV_TEditTextField>(QOMakeRect(10, 10, 200, 22));
        window->contentView()->addSubview(field.get());
        window->makeKeyAndOrderFront(nullptr);
    }
    // The tests give the field the focus before they call this, so that the editor they get is the
    // one working on the field.
    QOTextView* editor() const { return window->fieldEditor_forObject(false, nullptr); }
};

} // namespace

class TavinSmallTextControls : public ToolkitFixture {};

TEST_F(TavinSmallTextControls, TheLimitRefusesAWholeChangeThatPassesItWithABeep) {
    // The length judged is the old length minus the replaced range plus the replacement: 8 - 0 + 2
    // = 10 passes, 8 - 0 + 3 = 11 does not, 10 - 3 + 3 = 10 passes and 10 - 3 + 4 = 11 does not.
    // For a range past the end the old text drops out of the sum; otherwise 3 + 10 = 13 would be
    // refused.
    struct Case {
        const char* start;
        QORange range;
        const char* replacement;
        bool accepted;
    } cases[] = {
        {"abcdefgh", {8, 0}, "ij", true},    // exactly 10
        {"abcdefgh", {8, 0}, "ijk", false},  // 11: refused whole
        {"abcdefghij", {2, 3}, "xyz", true}, // a replacement of equal length
        {"abcdefghij", {2, 3}, "wxyz", false}, {"abcdefghij", {0, 10}, "", true}, // deleting
        {"abc", {7, 0}, "0123456789", true}, // past the end: the replacement alone
        {"abc", {7, 0}, "0123456789a", false},
    };
    for (const Case& k : cases) {
        // A new window and field for each case, so that no text, selection or editing session
        // carries over from the one before.
        LimitedForm f;
        f.field->setMaxChars(10);
        f.field->setStringValue(QOString::stringWithUTF8String(k.start));
        ASSERT_TRUE(f.window->makeFirstResponder(f.field.get()));
        // The counter belongs to the application and not to the field, so it is reset right before
        // the call whose beeps are counted.
        QOApp->_resetBeepCount();
        // The delegate method is called directly and only answers yes or no; the text is not
        // edited here. The paste test below takes the full path through the editor.
        EXPECT_EQ(f.field->textView_shouldChangeTextInRange_replacementString(
                      f.editor(), k.range, QOString::stringWithUTF8String(k.replacement)),
                  k.accepted)
            << k.start << " + " << k.replacement;
        EXPECT_EQ(QOApp->_beepCount(), k.accepted ? 0 : 1) << k.replacement;
    }
    // A change of attributes only, and a field without a limit, are never refused by length.
    LimitedForm f;
    f.field->setStringValue(QOSTR("abcdefghij"));
    f.window->makeFirstResponder(f.field.get());
    f.field->setMaxChars(3);
    // A null replacement stands for a change of attributes, so there is no new length to hold
    // against the limit of 3.
    EXPECT_TRUE(
        f.field->textView_shouldChangeTextInRange_replacementString(f.editor(), QORange{0, 1}, nullptr));
}

TEST_F(TavinSmallTextControls, APasteThatWouldPassTheLimitInsertsNothing) {
    LimitedForm f;
    f.field->setMaxChars(10);
    f.field->setStringValue(QOSTR("abcdefgh"));
    ASSERT_TRUE(f.window->makeFirstResponder(f.field.get()));
    // The insertion point goes after the last character, so the paste replaces nothing and its
    // whole length is added to the 8 characters present.
    f.editor()->setSelectedRange(QORange{8, 0});
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("xyz"), QOPasteboardTypeString);
    QOApp->_resetBeepCount();
    f.editor()->paste(nullptr);
    // 8 + 3 = 11 passes the limit of 10. The paste is refused as a whole and not trimmed to the
    // two characters that would still fit.
    EXPECT_EQ(f.editor()->string()->utf8(), "abcdefgh");
    EXPECT_EQ(QOApp->_beepCount(), 1);
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("xy"), QOPasteboardTypeString);
    // The refused paste left the insertion point where it was, so "xy" lands at the end and fills
    // the field to exactly 10.
    f.editor()->paste(nullptr);
    EXPECT_EQ(f.editor()->string()->utf8(), "abcdefghxy");
}

TEST_F(TavinSmallTextControls, LoweringTheLimitCutsTheTextButNeverInsideASurrogatePair) {
    // The limit counts UTF-16 units, and the emoji takes two. In "ab", emoji, "cd" a cut at 3
    // would fall between the two halves, so the text ends at 2; a cut at 4 falls after the pair
    // and keeps it. For the emoji alone with a limit of 1 nothing remains.
    struct Case {
        std::u16string text;
        uint64_t limit;
        std::u16string expected;
    } cases[] = {
        {u"abcdef", 3, u"abc"},
        {u"abc", 3, u"abc"},
        {u"ab\U0001F600cd", 3, u"ab"},           // the cut would leave half the pair
        {u"ab\U0001F600cd", 4, u"ab\U0001F600"}, // the pair whole
        {u"\U0001F600", 1, u""},
        {u"abc", 0, u""},
    };
    for (const Case& k : cases) {
        TQORef<RV_TEditTextField> field = MakeView<RV_TEditTextField>(QOMakeRect(0, 0, 100, 22));
        // The text goes in before the limit, since the cut under test is the one that setMaxChars
        // makes on text already present.
        field->setStringValue(U16(k.text));
        field->setMaxChars(k.limit);
        EXPECT_EQ(std::u16string(field->stringValue()->view()), k.expected) << k.limit;
        // The limit stays as it was given even where the text had to end one unit short of it to
        // spare a pair.
        EXPECT_EQ(field->maxChars(), k.limit);
    }
    // The settings of another field bring its limit along.
    TQORef<RV_TEditTextField> source = MakeView<RV_TEditTextField>(QOMakeRect(0, 0, 100, 22));
    TQORef<RV_TEditTextField> target = MakeView<RV_TEditTextField>(QOMakeRect(0, 0, 100, 22));
    // A new field starts without a limit, so the 7 found below can only have come from the source.
    EXPECT_EQ(target->maxChars(), RV_TEditTextField::kNoLimit);
    source->setMaxChars(7);
    target->applySettingsFrom(source.get());
    EXPECT_EQ(target->maxChars(), 7u);
    EXPECT_TRUE(target->isEditable());
    EXPECT_TRUE(target->isBezeled());
}

TEST_F(TavinSmallTextControls, TheSearchFieldIsWideEnoughForItsPlaceholder) {
    TQORef<RV_TSearchField> field = MakeView<RV_TSearchField>(QOMakeRect(0, 0, 50, 22));
    // The width is taken before a placeholder is set, as the floor for the last check on this
    // field: a placeholder must not make it narrower.
    const double bare = field->intrinsicContentSize().width;
    EXPECT_EQ(field->placeholderWidth(), 0);
    // A placeholder measured at 120 points gives at least 166.
    TQORef<QOMutableDictionary> attributes = AdoptQORef((new QOMutableDictionary)->init());
    attributes->setObject_forKey(QOFont::systemFontOfSize(13), QOFontAttributeName);
    std::string text = "Search";
    TQORef<QOAttributedString> placeholder;
    // The text grows word by word until it measures at least 120, so the test needs no knowledge
    // of the font's exact widths. The check comes before the append, which leaves text and
    // placeholder in step when the loop ends; text is used again for the plain field.
    for (;;) {
        placeholder = AdoptQORef(
            (new QOAttributedString)
                ->initWithString_attributes(QOString::stringWithUTF8String(text.c_str()), attributes.get()));
        if (placeholder->size().width >= 120) break;
        text += " more";
    }
    field->setPlaceholderAttributedString(placeholder.get());
    EXPECT_GE(field->intrinsicContentSize().width, placeholder->size().width + 46);
    // This follows from the loop's lower bound: 120 + 46 = 166.
    EXPECT_GE(field->intrinsicContentSize().width, 166);
    EXPECT_GE(field->intrinsicContentSize().width, bare);
    // A plain placeholder is measured in the field's font.
    TQORef<RV_TSearchField> plain = MakeView<RV_TSearchField>(QOMakeRect(0, 0, 50, 22));
    plain->setPlaceholderString(QOString::stringWithUTF8String(text.c_str()));
    EXPECT_GT(plain->placeholderWidth(), 0);
    // The field's own measurement is the reference here, because a plain string carries no font to
    // measure it by from outside.
    EXPECT_GE(plain->intrinsicContentSize().width, plain->placeholderWidth() + 46);
}

TEST_F(TavinSmallTextControls, TheAddressCellTagsItsTextWithThePOSIXLanguage) {
    TQORef<RV_TAddressTextFieldCell> cell =
        AdoptQORef(static_cast<RV_TAddressTextFieldCell*>((new RV_TAddressTextFieldCell)->init()));
    QODictionary* attributes = cell->_textAttributes();
    auto* language = static_cast<QOString*>(attributes->objectForKey(QOLanguageAttributeName));
    // An ASSERT, because the next line dereferences the value.
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->utf8(), "en_US_POSIX");
    EXPECT_NE(attributes->objectForKey(QOFontAttributeName), nullptr);
    // The pointers are compared, not the contents: as long as no setting changes, the cell must
    // answer the very same dictionary.
    EXPECT_EQ(cell->_textAttributes(), attributes); // kept while the settings stay
    // A new font makes the kept dictionary out of date. The checks below ask the cell again and do
    // not use the earlier pointer, which need not be valid any more.
    cell->setFont(QOFont::systemFontOfSize(20));
    EXPECT_EQ(cell->_textAttributes()->objectForKey(QOFontAttributeName), QOFont::systemFontOfSize(20));
    // The language has to be put in again when the attributes are rebuilt, not just the first
    // time.
    EXPECT_NE(cell->_textAttributes()->objectForKey(QOLanguageAttributeName), nullptr);
}

TEST_F(TavinSmallTextControls, TheTextViewGivesUpTheFocusAndGreysWhenNotEditable) {
    TQORef<QOWindow> window = MakeWindow(QOMakeRect(100, 100, 300, 100));
    TQORef<RV_TTextView> view = MakeView<RV_TTextView>(QOMakeRect(0, 0, 200, 40));
    window->contentView()->addSubview(view.get());
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(view.get()));
    // The view has the focus at this point, and switching off editing must take it away without
    // the window being asked.
    view->setEditable(false);
    EXPECT_NE(window->firstResponder(), view.get());
    EXPECT_TRUE(view->textColor()->isEqual(QOColor::disabledControlTextColor()));
    EXPECT_FALSE(view->acceptsFirstResponder());
    // The window may answer either way to the request; what counts is that the view does not end
    // up as first responder.
    EXPECT_FALSE(window->makeFirstResponder(view.get()) && window->firstResponder() == view.get());
    view->setEditable(true);
    EXPECT_TRUE(view->textColor()->isEqual(QOColor::textColor()));
    EXPECT_TRUE(view->acceptsFirstResponder());
    // The focus is asked for anew after editing is switched on again, so the test does not rely on
    // it coming back by itself.
    EXPECT_TRUE(window->makeFirstResponder(view.get()));
    EXPECT_EQ(window->firstResponder(), view.get());
}

TEST_F(TavinSmallTextControls, ImageItemsAreAddedRecognisedAndRemoved) {
    TQORef<QOImage> image = AdoptQORef((new QOImage)->initWithSize(QOSize{8, 8}));
    TQORef<QOMutableDictionary> attributes = AdoptQORef((new QOMutableDictionary)->init());
    attributes->setObject_forKey(QOFont::systemFontOfSize(12), QOFontAttributeName);
    TQORef<QOMutableAttributedString> title = AdoptQORef(
        (new QOMutableAttributedString)->initWithString_attributes(QOSTR("Report"), attributes.get()));
    // A separate copy, because the helper below changes title in place and the result of the
    // removal is compared with the first state.
    TQORef<QOAttributedString> original =
        AdoptQORef((new QOAttributedString)->initWithAttributedString(title.get()));

    AddImageItemToFrontOfAttributedString(image.get(), title.get());
    // Six characters of "Report" plus the attachment character and the joiner make 8, with the
    // text starting at index 2.
    ASSERT_EQ(title->length(), 8u);
    EXPECT_EQ(title->string()->characterAtIndex(0), 0xFFFC);
    EXPECT_EQ(title->string()->characterAtIndex(1), kImageItemWordJoiner);
    // The joiner takes over the font of the character that used to be first, so it does not bring
    // in a different one.
    EXPECT_EQ(title->attribute_atIndex_effectiveRange(QOFontAttributeName, 1, nullptr),
              QOFont::systemFontOfSize(12));
    EXPECT_TRUE(IsImageItemAtFrontOfAttributedString(title.get()));
    TQORef<QOMutableAttributedString> back = StringWithoutFrontImageItem(title.get());
    // The comparison covers attributes as well as characters, so adding and then removing a front
    // item must leave no trace of either.
    EXPECT_TRUE(back->isEqualToAttributedString(original.get()));

    // At the end: a no-break space with the last character's attributes, then the attachment.
    AddImageItemToEndOfAttributedString(image.get(), back.get());
    // The text keeps indices 0 to 5; the space at 6 and the attachment at 7 bring the length to 8
    // again.
    ASSERT_EQ(back->length(), 8u);
    EXPECT_EQ(back->string()->characterAtIndex(6), kImageItemNoBreakSpace);
    EXPECT_EQ(back->string()->characterAtIndex(7), 0xFFFC);
    EXPECT_EQ(back->attribute_atIndex_effectiveRange(QOFontAttributeName, 6, nullptr),
              QOFont::systemFontOfSize(12));
    // An image at the end must not pass for one at the front, or removing a front item would cut
    // into the text.
    EXPECT_FALSE(IsImageItemAtFrontOfAttributedString(back.get()));

    // An empty title gives the joining character no attributes.
    TQORef<QOMutableAttributedString> empty = AdoptQORef((new QOMutableAttributedString)->init());
    AddImageItemToFrontOfAttributedString(image.get(), empty.get());
    ASSERT_EQ(empty->length(), 2u);
    // With no neighbouring character there is nothing to copy attributes from, so the joiner at
    // index 1 stays bare.
    EXPECT_EQ(empty->attributesAtIndex_effectiveRange(1, nullptr)->count(), 0u);
    EXPECT_TRUE(IsImageItemAtFrontOfAttributedString(empty.get()));
}

TEST_F(TavinSmallTextControls, OnlyAnImageAttachmentFollowedByTheJoinerIsAFrontItem) {
    TQORef<QOImage> image = AdoptQORef((new QOImage)->initWithSize(QOSize{8, 8}));
    // Builds a string of two characters, an attachment and then the given one, so that each
    // condition for a front item can be broken alone.
    auto withFront = [&](char16_t second, bool withImage) {
        TQORef<QOTextAttachment> attachment = AdoptQORef((new QOTextAttachment)->init());
        if (withImage) attachment->setImage(image.get());
        TQORef<QOMutableAttributedString> s = AdoptQORef((new QOMutableAttributedString)->init());
        s->appendAttributedString(QOTextAttachment::attributedStringWithAttachment(attachment.get()));
        TQORef<QOAttributedString> rest =
            AdoptQORef((new QOAttributedString)->initWithString(QOString::stringWithCharacters(&second, 1)));
        s->appendAttributedString(rest.get());
        return s;
    };
    // The temporary holder lives until the end of the full expression, so the raw pointer is good
    // for the length of the call.
    EXPECT_TRUE(IsImageItemAtFrontOfAttributedString(withFront(kImageItemWordJoiner, true).get()));
    EXPECT_FALSE(IsImageItemAtFrontOfAttributedString(withFront(u' ', true).get()));
    EXPECT_FALSE(IsImageItemAtFrontOfAttributedString(withFront(kImageItemWordJoiner, false).get()));
    TQORef<QOMutableAttributedString> one = withFront(kImageItemWordJoiner, true);
    // Removing the joiner leaves the attachment alone with length 1. The check has to cope with a
    // string that has no second character to look at.
    one->deleteCharactersInRange(QORange{1, 1});
    EXPECT_FALSE(IsImageItemAtFrontOfAttributedString(one.get()));
    TQORef<QOAttributedString> plain = AdoptQORef((new QOAttributedString)->initWithString(QOSTR("ab")));
    EXPECT_FALSE(IsImageItemAtFrontOfAttributedString(plain.get()));
}
