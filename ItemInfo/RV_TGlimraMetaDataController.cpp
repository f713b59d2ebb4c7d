/*
 * Routes node changes and flushes through the row's inherited value: the handlers call setValue,
 * and the binder set up in setView carries the result to the stack view, so no method here writes
 * the view's data directly.
 */
#include "ItemInfo/RV_TGlimraMetaDataController.h"

#include "ItemInfo/RV_IGlimraAttributesExtractor.h"
#include "ItemInfo/RV_TGlimraMetaDataStackView.h"
#include "Shared/Casts.h"
#include "Shared/TString.h"

QO_DEFINE_CLASS(RV_TGlimraMetaDataController, RV_IPropertyValueController)
QO_END_CLASS

void RV_TGlimraMetaDataController::setView(QOView* view) {
    QOView* previous = viewNoLoad();
    const bool changed = previous != view;
    // Unbound before the base stores the new view, so the binder is free for the Bind below;
    // setting the same view again keeps the existing binding.
    if (changed) glimraMetaDataBinder.Unbind();
    RV_IPropertyValueController::setView(view);
    if (changed)
        if (auto* stack = qo_cast<RV_TGlimraMetaDataStackView>(view))
            glimraMetaDataBinder.Bind(stack, TString("glimraMetaData"), this, TString("value"), nullptr);
}

RV_TGlimraMetaDataStackView* RV_TGlimraMetaDataController::glimraMetaDataView() const {
    return qo_cast<RV_TGlimraMetaDataStackView>(viewNoLoad());
}

void RV_TGlimraMetaDataController::handleNodeMDAttributesChanged_attributes_isDisplayAttributes(
    const TRENode& node, QODictionary* attributes, bool isDisplayAttributes) {
    (void)isDisplayAttributes;
    auto* extractor = qo_cast<RV_IGlimraAttributesExtractor>(valueExtractor());
    if (!extractor) return;
    QODictionary* current = qo_cast<QODictionary>(value());
    TQORef<QODictionary> merged =
        extractor->mergeAttributes_withNewAttributes_forNode(current, attributes, node);
    // The test is by pointer: a merge that answers the very same dictionary is skipped, while an
    // equal copy still becomes the value.
    if (merged.get() != current) setValue(merged.get());
}

void RV_TGlimraMetaDataController::flush() {
    setValue(defaultValue().get());
    RV_IPropertyValueController::flush();
}

void RV_TGlimraMetaDataController::aboutToTearDown() {
    if (isTornDown()) return;
    RV_IPropertyValueController::aboutToTearDown();
    glimraMetaDataBinder.Unbind();
    if (RV_TGlimraMetaDataStackView* stack = glimraMetaDataView()) stack->aboutToTearDown();
}
