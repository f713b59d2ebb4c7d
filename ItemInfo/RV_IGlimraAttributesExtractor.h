// RV_IGlimraAttributesExtractor: the value of the metadata section of the preview pane, one
// dictionary holding, for every metadata attribute the selected items' content types offer, the
// summary of that attribute over the items (RV_TNodesAndValues), and under
// kNodeAttributesArrayKey the names in display order (the first-seen order over the items' types,
// without repeats). A width summary has its height summary as master, so that pixel, page and
// resolution sizes are summarised as pairs.
//
// The schema is asked once per distinct content type per extraction, and each node's attributes
// are read with one library call for all names. A later change of one node's metadata is merged
// into a copy (mergeAttributes): the dictionary given is never changed, and only the entries the
// change touches are new objects; the other member of a dimension pair stays the object both
// dictionaries hold (relinked to, or receiving the width of, the new member).
//
// The prefetch runs on an info view's prefetch queue and only reads through the node layer;
// extraction runs on the main thread or on the property extraction queue; the merge on the main
// thread.
#pragma once

#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TString.h"

class RV_IGlimraAttributesExtractor : public RV_IPropertyDictionaryExtractor {
    QO_CLASS(RV_IGlimraAttributesExtractor, RV_IPropertyDictionaryExtractor)
public:
    // The base init, then wants to prefetch.
    RV_IPropertyValueExtractor* init() override;
    // An empty dictionary.
    TQORef<QOObject> defaultValue() override;

    // The key of the schema's entry that lists the names to show; the base's, the empty string,
    // names no entry.
    virtual TString whichAttributeValues();
    // The schema's entry of the node's content type when it is an array, else null.
    virtual TQORef<QOArray> attributeNamesForNode(const TRENode& node);
    // The names of the nodes' types in first-seen order without repeats (each type asked once).
    virtual TQORef<QOArray> attributeNamesForNodes(const TRENodeVector& nodes);

    // Not empty, and every node has a file URL and is neither a computer node (kind flag 0x4000)
    // nor of kind flag 0x10000.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
    // 'htch' and 'utid'.
    bool needsUpdateForProperty(OSType property) override;
    // Reads each node's attributes synchronously (result dropped), while not cancelled.
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                  const std::atomic<bool>* cancelled) override;
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;

    // The dictionary with the node's new attribute values merged in: the old one itself when
    // nothing changed (no names remembered, no new attributes, equal ones, or none with an
    // entry), else a new dictionary. Callers compare identity.
    TQORef<QODictionary> mergeAttributes_withNewAttributes_forNode(QODictionary* oldAttributes,
                                                                   QODictionary* newAttributes,
                                                                   const TRENode& node);
    // The base flush, forgets the names and wants to prefetch again.
    void flush() override;

    // The names of the last extraction (null after flush).
    QOArray* attributeNames() const { return _attributeNames.get(); }

private:
    TQORef<QOArray> _attributeNames;
};
