// Property value controllers: the view controller of one row of an info or preview pane. A row
// owns one extractor, publishes the extracted `value` its view binds to, and says whether it is
// visible (`shouldBeVisible`) and enabled (`shouldBeEnabled`). It refreshes when the pane's nodes
// change (`updateWithNodes`) or when a batch of node changes makes its property stale.
//
// Preview rows may extract asynchronously: with a node-count threshold set, more nodes than the
// threshold make a `forPreview` extractor run in an RV_TPropertyAsyncExtractionOperation on the
// process's "PropertyExtractionQueue"; the row shows `defaultValue` meanwhile (visible as
// `visibleWhileLoadingAsync` says, disabled), and the result is applied on the main thread unless
// the operation was cancelled or the row torn down. At most one operation per row is current:
// a refresh that starts a new one, `flush`, `setValueExtractor` and `aboutToTearDown` cancel it.
//
// Editable rows derive from RV_IPropertyValueApplicatorController, which writes an edited value
// back through an RV_IPropertyValueApplicator. The stubs let a row be configured with functions
// instead of an extractor or applicator class of its own.
//
// Every controller operation runs on the main thread; only the operation's `main` runs on a queue
// thread, and it blocks there until the main thread has applied its result.
#pragma once

#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/RunLoop/QOOperation.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class RV_TPropertyAsyncExtractionOperation;
class QOOperationQueue;

using TValueFromNodesFunction = std::function<TQORef<QOObject>(const TRENodeVector&)>;
using TNodesPredicate = std::function<bool(const TRENodeVector&)>;
using TPropertyPredicate = std::function<bool(OSType)>;
using TValueToNodesFunction = std::function<OSStatus(QOObject*, const TRENodeVector&)>;

// An extractor made of functions; each may be empty (then the base behaviour applies).
class RV_TGenericPropertyValueExtractorStub : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_TGenericPropertyValueExtractorStub, RV_IPropertyValueExtractor)
public:
    // `valueExtractor` when set, else the base.
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // `needsUpdateGetter` when set, else the base (true).
    bool needsUpdateForProperty(OSType property) override;
    // The base rule (not empty) and, when set, `isApplicableGetter`.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;

    const TValueFromNodesFunction& valueExtractor() const { return _valueExtractor; }
    void setValueExtractor(const TValueFromNodesFunction& function) { _valueExtractor = function; }
    const TPropertyPredicate& needsUpdateGetter() const { return _needsUpdateGetter; }
    void setNeedsUpdateGetter(const TPropertyPredicate& function) { _needsUpdateGetter = function; }
    const TNodesPredicate& isApplicableGetter() const { return _isApplicableGetter; }
    void setIsApplicableGetter(const TNodesPredicate& function) { _isApplicableGetter = function; }

private:
    TValueFromNodesFunction _valueExtractor;
    TPropertyPredicate _needsUpdateGetter;
    TNodesPredicate _isApplicableGetter;
};

// Writes a value to nodes.
class RV_IPropertyValueApplicator : public QOObject {
    QO_CLASS(RV_IPropertyValueApplicator, QOObject)
public:
    // A new applicator of the class T.
    template <class T = RV_IPropertyValueApplicator> static TQORef<T> applicator() {
        T* made = new T;
        made->init();
        return AdoptQORef(made);
    }
    // The status of the write; -50 (parameter error) in the base.
    virtual OSStatus applyValue_toNodes(QOObject* value, const TRENodeVector& nodes);
    // True in the base.
    virtual bool canModifyNodes(const TRENodeVector& nodes);
};

// An applicator made of functions; each may be empty (then the base behaviour applies).
class RV_TGenericPropertyValueApplicatorStub : public RV_IPropertyValueApplicator {
    QO_CLASS(RV_TGenericPropertyValueApplicatorStub, RV_IPropertyValueApplicator)
public:
    OSStatus applyValue_toNodes(QOObject* value, const TRENodeVector& nodes) override;
    bool canModifyNodes(const TRENodeVector& nodes) override;

    const TValueToNodesFunction& valueApplicator() const { return _valueApplicator; }
    void setValueApplicator(const TValueToNodesFunction& function) { _valueApplicator = function; }
    const TNodesPredicate& canModifyGetter() const { return _canModifyGetter; }
    void setCanModifyGetter(const TNodesPredicate& function) { _canModifyGetter = function; }

private:
    TValueToNodesFunction _valueApplicator;
    TNodesPredicate _canModifyGetter;
};

class RV_IPropertyValueController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_IPropertyValueController, RV_TViewController)
public:
    // A new controller of the class T, without a nib.
    template <class T = RV_IPropertyValueController> static TQORef<T> propertyValueController() {
        T* made = new T;
        made->initWithNibName(nullptr);
        return AdoptQORef(made);
    }
    // The base's, then visible and enabled.
    void initCommon() override;

    // Cancels and clears the current operation, then marks the row torn down.
    void aboutToTearDown() override;
    bool isTornDown() const override { return _isTornDown; }
    void setTornDown(bool tornDown) override { _isTornDown = tornDown; }

    // The extractor's default value (nil without an extractor).
    virtual TQORef<QOObject> defaultValue();

    // The extractor: setting it cancels and clears the current operation and shows its default.
    RV_IPropertyValueExtractor* valueExtractor() const { return _valueExtractor.get(); }
    virtual void setValueExtractor(RV_IPropertyValueExtractor* extractor);
    // Install a function in the row's stub extractor, making one (and installing it with
    // setValueExtractor) when the extractor is not a stub. Installing a value function also
    // shows the default.
    void setValueFromNodesExtractor(const TValueFromNodesFunction& function);
    void setIsApplicableToNodesGetter(const TNodesPredicate& function);
    void setNeedsUpdateForPropertyGetter(const TPropertyPredicate& function);

    // The refresh: applicability, then the value (synchronously, or through an operation when
    // `willAsyncUpdateWithNodes` starts one), visibility and enabled state.
    virtual void updateWithNodes(const TRENodeVector& nodes);
    // Starts an asynchronous extraction when the threshold, the extractor and its `forPreview`
    // allow it; true means the refresh is in flight (or an executing operation already serves
    // these very nodes).
    virtual bool willAsyncUpdateWithNodes(const TRENodeVector& nodes);
    // The extractor's value; `defaultValue` without one.
    virtual TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes);
    virtual bool needsUpdateForProperty(OSType property);
    virtual bool isApplicableToNodes(const TRENodeVector& nodes);
    // Cancels and clears the current operation, then flushes the extractor.
    virtual void flush();
    // True in the base.
    virtual bool canModifyNodes(const TRENodeVector& nodes);

    // The first pair, in map order, whose property makes the row stale: flush and refresh with
    // the observed nodes, once.
    virtual void handleBulkNodesChanged_observedNodes(const TNodePropertyChangedMap& changes,
                                                      const TRENodeVector& observedNodes);
    // Nothing in the base.
    virtual void handleBulkNodesDeleted_observedNodes(const TNodePropertyChangedMap& deleted,
                                                      const TRENodeVector& observedNodes);
    virtual void handleNodesGoingAway(const TRENodeVector& nodes);
    virtual void handleNodeMDAttributesChanged_attributes_isDisplayAttributes(const TRENode& node,
                                                                              QODictionary* attributes,
                                                                              bool isDisplayAttributes);

    // The row's value; the view binds to "value".
    QOObject* value() const { return _value.get(); }
    void setValue(QOObject* value);
    virtual bool shouldBeVisible() const { return _shouldBeVisible; }
    void setShouldBeVisible(bool flag);
    bool shouldBeEnabled() const { return _shouldBeEnabled; }
    void setShouldBeEnabled(bool flag);
    // False in the base; rows that extract asynchronously answer true.
    virtual bool visibleWhileLoadingAsync() const { return false; }

    // The latest operation while it lives.
    RV_TPropertyAsyncExtractionOperation* currentAsyncOperation() const;
    void setCurrentAsyncOperation(RV_TPropertyAsyncExtractionOperation* operation);

    // More nodes than the threshold make a preview row extract asynchronously; unset (the
    // default) means always synchronously. A row class may answer a fixed threshold here.
    virtual std::optional<size_t> syncCountThreshold() const { return _syncCountThreshold; }
    void setSyncCountThreshold(std::optional<size_t> threshold) { _syncCountThreshold = threshold; }

    // The process's one "PropertyExtractionQueue", made on first use with the default
    // concurrency.
    static QOOperationQueue* PropertyExtractionQueue();

private:
    // Cancels the current operation (if any) and forgets it.
    void cancelCurrentAsyncOperation();
    // Gives a function to the generic stub the controller holds, or to a new one it then holds
    // (which shows the default value); with `resetValue`, a held stub shows it too.
    void setOnGenericStub(const std::function<void(RV_TGenericPropertyValueExtractorStub&)>& set,
                          bool resetValue);

    TQORef<QOObject> _value;
    TQORef<RV_IPropertyValueExtractor> _valueExtractor;
    bool _shouldBeVisible = false;
    bool _shouldBeEnabled = false;
    bool _isTornDown = false;
    // An RV_TPropertyAsyncExtractionOperation (declared below, which holds this class weakly).
    TQOWeakPtr<QOOperation> _currentAsyncOperation;
    std::optional<size_t> _syncCountThreshold;

    friend class RV_TPropertyAsyncExtractionOperation;
};

// One asynchronous extraction of a row's value over a copy of its nodes.
class RV_TPropertyAsyncExtractionOperation : public QOOperation {
    QO_CLASS(RV_TPropertyAsyncExtractionOperation, QOOperation)
public:
    // Copies the nodes, keeps the controller weakly and its extractor strongly.
    RV_TPropertyAsyncExtractionOperation* initWithNodes_controller(const TRENodeVector& nodes,
                                                                   RV_IPropertyValueController* controller);
    const TRENodeVector& nodes() const { return fNodes; }
    // Whether the nodes are these, position by position.
    bool isForSameNodes(const TRENodeVector& nodes) const;
    // "<object> (<count> nodes) for <extractor>".
    QOString* description() const override;
    // Extracts on the queue thread, then applies the result on the main thread, waiting for it.
    void main() override;

private:
    // On the main thread: lets go of the extractor, then shows the value unless cancelled or the
    // row has gone.
    void applyValue(QOObject* value);

    TQOWeakPtr<RV_IPropertyValueController> viewController;
    TQORef<RV_IPropertyValueExtractor> valueExtractor;
    TRENodeVector fNodes;
};

// A row that writes an edited value back to its nodes.
class RV_IPropertyValueApplicatorController : public RV_IPropertyValueController {
    QO_CLASS(RV_IPropertyValueApplicatorController, RV_IPropertyValueController)
public:
    // Keeps a copy of the nodes, then the base refresh.
    void updateWithNodes(const TRENodeVector& nodes) override;
    // A nil value gives -50. Otherwise the applicator's status for `nodes`; a non-zero status
    // makes the row refresh, so it shows the stored value again.
    virtual OSStatus applyValueToNodes(QOObject* value);
    // Install a function in the row's stub applicator, making one first when there is none.
    void setValueToNodesApplicator(const TValueToNodesFunction& function);
    void setCanModifyNodesGetter(const TNodesPredicate& function);
    // The applicator's answer (true without an applicator).
    bool canModifyNodes(const TRENodeVector& nodes) override;
    // Empty hooks.
    virtual void nodesWillChange() {}
    virtual void nodesDidChange() {}

    const TRENodeVector& nodes() const { return _nodes; }
    RV_IPropertyValueApplicator* valueApplicator() const { return _valueApplicator.get(); }
    void setValueApplicator(RV_IPropertyValueApplicator* applicator) { _valueApplicator = applicator; }

private:
    TRENodeVector _nodes;
    TQORef<RV_IPropertyValueApplicator> _valueApplicator;
};

// A row whose view is a scroll view around a subview (the tagging token field derives from it).
class RV_IPropertyScrollViewController : public RV_IPropertyValueApplicatorController {
    QO_CLASS(RV_IPropertyScrollViewController, RV_IPropertyValueApplicatorController)
public:
    // The base tear-down, then the subview is dropped.
    void aboutToTearDown() override;
    QOView* subview() const { return _subview.get(); }
    void setSubview(QOView* view) { _subview = view; }

private:
    TQORef<QOView> _subview;
};

// A text row: visible only while its text field shows a non-empty string.
class RV_TPropertyTextFieldController : public RV_IPropertyValueController {
    QO_CLASS(RV_TPropertyTextFieldController, RV_IPropertyValueController)
public:
    // The stored flag and a non-empty string value of the view. Observers of "shouldBeVisible"
    // also hear changes of the view's value ("view.objectValue").
    bool shouldBeVisible() const override;
};

class RV_TPropertyDateTextFieldController : public RV_TPropertyTextFieldController {
    QO_CLASS(RV_TPropertyDateTextFieldController, RV_TPropertyTextFieldController)
};

class RV_TPropertyImageViewController : public RV_IPropertyValueController {
    QO_CLASS(RV_TPropertyImageViewController, RV_IPropertyValueController)
};

// The text rows, each with its extractor set in initCommon.
class RV_TPropertyNameController : public RV_TPropertyTextFieldController {
    QO_CLASS(RV_TPropertyNameController, RV_TPropertyTextFieldController)
public:
    void initCommon() override;
};

class RV_TPropertyNimbraShareOwnerController : public RV_TPropertyTextFieldController {
    QO_CLASS(RV_TPropertyNimbraShareOwnerController, RV_TPropertyTextFieldController)
public:
    void initCommon() override;
};

class RV_TPropertyShortVersionController : public RV_TPropertyTextFieldController {
    QO_CLASS(RV_TPropertyShortVersionController, RV_TPropertyTextFieldController)
public:
    void initCommon() override;
};

class RV_TPropertyCreationDateController : public RV_TPropertyDateTextFieldController {
    QO_CLASS(RV_TPropertyCreationDateController, RV_TPropertyDateTextFieldController)
public:
    void initCommon() override;
};

class RV_TPropertyModificationDateController : public RV_TPropertyDateTextFieldController {
    QO_CLASS(RV_TPropertyModificationDateController, RV_TPropertyDateTextFieldController)
public:
    void initCommon() override;
};

class RV_TPropertyLastOpenedDateController : public RV_TPropertyDateTextFieldController {
    QO_CLASS(RV_TPropertyLastOpenedDateController, RV_TPropertyDateTextFieldController)
public:
    void initCommon() override;
};
