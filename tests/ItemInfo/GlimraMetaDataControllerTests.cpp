// The metadata row: its stack view follows the row's value through the binding, one node's
// changed attributes are merged in (a merge that changes nothing keeps the value object), a
// flush shows the default, and tear-down lets the view go.
#include "ItemInfo/RV_IGlimraAttributesExtractor.h"
#include "ItemInfo/RV_TGlimraMetaDataController.h"
#include "ItemInfo/RV_TGlimraMetaDataStackView.h"

#include "Nodes/NodeTestSupport.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The extractor of the display attributes (the base names no schema entry).
class DisplayAttributes : public RV_IGlimraAttributesExtractor {
    QO_CLASS(DisplayAttributes, RV_IGlimraAttributesExtractor)
public:
    TString whichAttributeValues() override { return TString(kMDAttributeDisplayValues); }
};

QO_DEFINE_CLASS(DisplayAttributes, RV_IGlimraAttributesExtractor)
QO_END_CLASS

} // namespace

TEST(GlimraMetaDataController, TheStackFollowsTheValueAndMergesReplaceItOnlyWhenTheyChangeSomething) {
    MDSchemaResetForTesting();
    rovantest::TempDir dir;
    const TRENode text = nodetest::NodeAt(dir.file("notes.txt", "some words"));

    auto row = RV_IPropertyValueController::propertyValueController<RV_TGlimraMetaDataController>();
    row->setValueExtractor(RV_IPropertyValueExtractor::extractor<DisplayAttributes>().get());
    TQORef<RV_TGlimraMetaDataStackView> stack(
        RV_TGlimraMetaDataStackView::glimraMetaDataStackViewFromNib(nullptr));
    ASSERT_TRUE(stack);
    row->setView(stack.get());
    EXPECT_EQ(row->glimraMetaDataView(), stack.get());

    row->updateWithNodes({text});
    auto* extracted = qo_cast<QODictionary>(row->value());
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(stack->glimraMetaData(), extracted);

    // Nothing new: the very same value.
    row->handleNodeMDAttributesChanged_attributes_isDisplayAttributes(text, QODictionary::dictionary(), true);
    EXPECT_EQ(row->value(), extracted);

    // A value the row shows: a new dictionary, which the stack shows too.
    QOObject* keep = extracted->retain();
    row->handleNodeMDAttributesChanged_attributes_isDisplayAttributes(
        text, QODictionary::dictionaryWithPairs({{kMDItemTitle, QOSTR("Notes")}}), true);
    ASSERT_NE(extracted->objectForKey(kMDItemTitle), nullptr);
    EXPECT_NE(row->value(), keep);
    EXPECT_EQ(stack->glimraMetaData(), row->value());
    keep->release();

    row->flush();
    EXPECT_EQ(stack->glimraMetaData(), row->value());
    EXPECT_EQ(qo_cast<QODictionary>(row->value())->count(), 0u);

    // Another view: the old one no longer follows.
    TQORef<RV_TGlimraMetaDataStackView> other(
        RV_TGlimraMetaDataStackView::glimraMetaDataStackViewFromNib(nullptr));
    row->setView(other.get());
    row->updateWithNodes({text});
    EXPECT_EQ(other->glimraMetaData(), row->value());
    EXPECT_NE(stack->glimraMetaData(), row->value());

    TearDownViewController(row.get());
    EXPECT_TRUE(row->isTornDown());
}
