// RV_IPropertyValueExtractor: computes one displayable value of one item property over a set of
// nodes, and answers the questions the display layer asks around the extraction: does the
// property apply to these nodes, which node property changes make the value stale, and does the
// extractor want to warm the node layer's caches on a background thread first.
//
// Calling order, as the value controllers and the info view use it:
//   1. the shown nodes change: `flush`;
//   2. optionally, when `shouldPrefetchValue` is set and the row applies,
//      `prefetchValueOnSecondaryThread_cancelled` on a background queue (it only reads node
//      properties and touches no field of the extractor);
//   3. `isApplicableToNodes` (false: the row shows `defaultValue` and hides);
//   4. `extractValueFromNodes`, on the main thread or, for a `forPreview` extractor above its
//      row's threshold, on an operation-queue thread (it touches no view then);
//   5. on node changes, `needsUpdateForProperty` for each changed property code.
//
// Extractors carry no user interface and report no errors: a missing property gives the empty
// text, `defaultValue` or the no-value text.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

    // A batch of node property changes: (changed node, property code) pairs, and the pairs of each
    // observed parent node, in the parents' order.
    using TNodePropertyUpdateList = std::vector<std::pair<TRENode, OSType>>;
using TNodePropertyChangedMap = std::map<TRENode, TNodePropertyUpdateList>;

// A text as an extractor's value: the string object itself.
inline TQORef<QOObject> TextValueObject(const TString& text) {
    return TQORef<QOObject>(const_cast<QOString*>(text.StringRef()));
}

class RV_IPropertyValueExtractor : public QOObject {
    QO_CLASS(RV_IPropertyValueExtractor, QOObject)
public:
    // A new, initialised extractor of the class T (its `init`).
    template <class T = RV_IPropertyValueExtractor> static TQORef<T> extractor() {
        T* made = new T;
        made->init();
        return AdoptQORef(made);
    }
    // Sets the members' starting state; the base clears both flags. Members that prefetch set
    // `shouldPrefetchValue` here.
    virtual RV_IPropertyValueExtractor* init();

    // Runs on a background queue: reads properties synchronously so that the node layer caches
    // them, looks at `cancelled` between nodes and returns once it is set. Base: nothing.
    virtual void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                          const std::atomic<bool>* cancelled);
    // The value over the nodes. Base: `defaultValue`.
    virtual TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes);
    // What a row shows when the property does not apply or nothing could be extracted. Base: nil.
    virtual TQORef<QOObject> defaultValue();
    // Whether a change of that node property makes the value stale. Base: always.
    virtual bool needsUpdateForProperty(OSType property);
    // Whether the property applies to the nodes. Base: the vector is not empty.
    virtual bool isApplicableToNodes(const TRENodeVector& nodes);
    // Forgets what was remembered from the last nodes. Base: nothing.
    virtual void flush() {}

    // Written on the main thread, read and cleared by the prefetch driver on its queue.
    bool shouldPrefetchValue() const { return fShouldPrefetchValue.load(std::memory_order_acquire); }
    void setShouldPrefetchValue(bool flag) { fShouldPrefetchValue.store(flag, std::memory_order_release); }
    bool forPreview() const { return _forPreview; }
    void setForPreview(bool flag) { _forPreview = flag; }

private:
    std::atomic<bool> fShouldPrefetchValue{false};
    bool _forPreview = false;
};

// The intermediate classes by kind of value; none adds a field.
class RV_IPropertyTextExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyTextExtractor, RV_IPropertyValueExtractor)
public:
    // The empty string.
    TQORef<QOObject> defaultValue() override;
};

class RV_IPropertyDateExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyDateExtractor, RV_IPropertyValueExtractor)
};

class RV_IPropertyImageExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyImageExtractor, RV_IPropertyValueExtractor)
};

class RV_IPropertyDictionaryExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyDictionaryExtractor, RV_IPropertyValueExtractor)
};

class RV_IPropertyArrayExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyArrayExtractor, RV_IPropertyValueExtractor)
};

class RV_IPropertyRVNodeExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertyRVNodeExtractor, RV_IPropertyValueExtractor)
};
