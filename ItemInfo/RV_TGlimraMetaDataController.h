// RV_TGlimraMetaDataController: the row of an info pane that shows the metadata attributes of the
// selection in a metadata stack view. Its view's "glimraMetaData" is bound to the row's "value"
// (the attributes dictionary of its RV_IGlimraAttributesExtractor); a change of one node's
// attributes is merged into the current dictionary. Main thread only.
#pragma once

#include "ItemInfo/RV_IPropertyValueController.h"
#include "Shared/Tavin/TKeyValueBinder.h"

class RV_TGlimraMetaDataStackView;

class RV_TGlimraMetaDataController : public RV_IPropertyValueController {
    QO_CLASS(RV_TGlimraMetaDataController, RV_IPropertyValueController)
public:
    // Unbinds a previous, different view; binds a new metadata stack view.
    void setView(QOView* view) override;
    // The view without loading it, when it is a metadata stack view.
    RV_TGlimraMetaDataStackView* glimraMetaDataView() const;
    // The extractor's merge of the node's new attributes into the value; a different dictionary
    // becomes the value.
    void handleNodeMDAttributesChanged_attributes_isDisplayAttributes(const TRENode& node,
                                                                      QODictionary* attributes,
                                                                      bool isDisplayAttributes) override;
    // The default value, then the base flush.
    void flush() override;
    // The base tear-down, the binding removed, and the view's own tear-down.
    void aboutToTearDown() override;

private:
    TKeyValueBinder glimraMetaDataBinder;
};
