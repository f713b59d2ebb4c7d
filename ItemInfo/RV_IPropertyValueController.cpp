/*
 * Runs the rows that show or edit one property of the selected nodes: a controller asks its
 * extractor for a value, announces it to observers and sets whether the row is visible and
 * enabled. updateWithNodes is the way in; for a preview extractor and more nodes than a threshold,
 * the extraction moves to an operation on a shared queue, which brings its result back to the main
 * thread. The controller holds that operation weakly and cancels it on a flush, a new extractor or
 * teardown. Generic stubs let plain functions stand in for extractor and applicator subclasses.
 * Applicator rows also remember their nodes, to write a value to them and to reread them when that
 * fails.
 */
#include "ItemInfo/RV_IPropertyValueController.h"

#include "ItemInfo/RV_TPropertyValueExtractors.h"
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/Casts.h"

#include <algorithm>
#include <mutex>
#include <string>

QO_DEFINE_CLASS(RV_TGenericPropertyValueExtractorStub, RV_IPropertyValueExtractor)
QO_END_CLASS

QO_DEFINE_CLASS(RV_IPropertyValueApplicator, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TGenericPropertyValueApplicatorStub, RV_IPropertyValueApplicator)
QO_END_CLASS

QO_DEFINE_CLASS(RV_IPropertyValueController, RV_TViewController)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_PROPERTY("value", value, setValue)
QO_PROPERTY("shouldBeVisible", shouldBeVisible, setShouldBeVisible)
QO_PROPERTY("shouldBeEnabled", shouldBeEnabled, setShouldBeEnabled)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyAsyncExtractionOperation, QOOperation)
QO_END_CLASS

QO_DEFINE_CLASS(RV_IPropertyValueApplicatorController, RV_IPropertyValueController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_IPropertyScrollViewController, RV_IPropertyValueApplicatorController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyTextFieldController, RV_IPropertyValueController)
// The view's value: a text field's value binding stands on its "objectValue".
QO_DEPENDS_ON("shouldBeVisible", "view.objectValue")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyDateTextFieldController, RV_TPropertyTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyImageViewController, RV_IPropertyValueController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyNameController, RV_TPropertyTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyNimbraShareOwnerController, RV_TPropertyTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyShortVersionController, RV_TPropertyTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyCreationDateController, RV_TPropertyDateTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyModificationDateController, RV_TPropertyDateTextFieldController)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TPropertyLastOpenedDateController, RV_TPropertyDateTextFieldController)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// Stubs

TQORef<QOObject> RV_TGenericPropertyValueExtractorStub::extractValueFromNodes(const TRENodeVector& nodes) {
    // Without a function the stub behaves as the base extractor does; the other stub methods fall
    // back in the same way.
    if (_valueExtractor) return _valueExtractor(nodes);
    return RV_IPropertyValueExtractor::extractValueFromNodes(nodes);
}

bool RV_TGenericPropertyValueExtractorStub::needsUpdateForProperty(OSType property) {
    if (_needsUpdateGetter) return _needsUpdateGetter(property);
    return RV_IPropertyValueExtractor::needsUpdateForProperty(property);
}

bool RV_TGenericPropertyValueExtractorStub::isApplicableToNodes(const TRENodeVector& nodes) {
    // The function can only narrow what the base accepts: it is not asked about nodes the base
    // refuses.
    if (!RV_IPropertyValueExtractor::isApplicableToNodes(nodes)) return false;
    return !_isApplicableGetter || _isApplicableGetter(nodes);
}

OSStatus RV_IPropertyValueApplicator::applyValue_toNodes(QOObject* value, const TRENodeVector& nodes) {
    (void)value;
    (void)nodes;
    // Nothing is written. applyValueToNodes takes any nonzero status as a failure, so a row whose
    // applicator does not override this goes back to the value read from the nodes.
    return -50;
}

bool RV_IPropertyValueApplicator::canModifyNodes(const TRENodeVector& nodes) {
    (void)nodes;
    return true;
}

OSStatus RV_TGenericPropertyValueApplicatorStub::applyValue_toNodes(QOObject* value,
                                                                    const TRENodeVector& nodes) {
    if (_valueApplicator) return _valueApplicator(value, nodes);
    return RV_IPropertyValueApplicator::applyValue_toNodes(value, nodes);
}

bool RV_TGenericPropertyValueApplicatorStub::canModifyNodes(const TRENodeVector& nodes) {
    // This function replaces the base's answer, where the extractor stub's applicability function
    // only narrows it.
    if (_canModifyGetter) return _canModifyGetter(nodes);
    return RV_IPropertyValueApplicator::canModifyNodes(nodes);
}

// ---------------------------------------------------------------------------------------------
// The controller

QOOperationQueue* RV_IPropertyValueController::PropertyExtractionQueue() {
    // Made once and kept for the life of the process, like the work queues it runs on.
    static QOOperationQueue* sQueue;
    static std::once_flag sOnce;
    // Callers that arrive together wait here until the first has finished, so none gets a queue
    // that is still without its name or limit.
    std::call_once(sOnce, [] {
        sQueue = (new QOOperationQueue)->init();
        sQueue->setName(QOSTR("PropertyExtractionQueue"));
        sQueue->setMaxConcurrentOperationCount(kQOOperationQueueDefaultMaxConcurrentOperationCount);
    });
    return sQueue;
}

void RV_IPropertyValueController::initCommon() {
    RV_TViewController::initCommon();
    // Set directly and not through the setters, so no change is announced while the row is being
    // made.
    _shouldBeVisible = true;
    _shouldBeEnabled = true;
}

void RV_IPropertyValueController::cancelCurrentAsyncOperation() {
    // The operation may be gone already; the strong reference keeps it alive for the call.
    // Cancelling does not interrupt an extraction that is running: the operation tests the flag
    // afterwards and drops its result.
    if (TQORef<QOOperation> operation = _currentAsyncOperation.LockRef()) operation->cancel();
    _currentAsyncOperation = nullptr;
}

void RV_IPropertyValueController::aboutToTearDown() {
    if (isTornDown()) return;
    // The operation is cancelled before the row counts as torn down, so that the weak pointer
    // to the operation still yields it.
    cancelCurrentAsyncOperation();
    MarkTornDown(this);
}

TQORef<QOObject> RV_IPropertyValueController::defaultValue() {
    if (!_valueExtractor) return TQORef<QOObject>();
    return _valueExtractor->defaultValue();
}

void RV_IPropertyValueController::setValueExtractor(RV_IPropertyValueExtractor* extractor) {
    // An extraction still running belongs to the old extractor, and its result would otherwise
    // land on top of the new one's value.
    cancelCurrentAsyncOperation();
    _valueExtractor = extractor;
    // The row shows the new extractor's default until the next updateWithNodes.
    setValue(defaultValue().get());
}

void RV_IPropertyValueController::setOnGenericStub(
    const std::function<void(RV_TGenericPropertyValueExtractorStub&)>& set, bool resetValue) {
    // A stub already in place is changed, not replaced, so functions set one after another gather
    // on the same stub. An extractor of another kind is replaced as a whole, and then the value is
    // reset even with resetValue false, because setValueExtractor does that itself.
    if (auto* stub = qo_cast<RV_TGenericPropertyValueExtractorStub>(_valueExtractor.get())) {
        set(*stub);
        if (resetValue) setValue(defaultValue().get());
        return;
    }
    TQORef<RV_TGenericPropertyValueExtractorStub> stub =
        RV_IPropertyValueExtractor::extractor<RV_TGenericPropertyValueExtractorStub>();
    set(*stub);
    setValueExtractor(stub.get());
}

// The value is reset because the one shown came from the previous function. The two setters below
// leave it alone: their functions are first asked at the next update or node change.
void RV_IPropertyValueController::setValueFromNodesExtractor(const TValueFromNodesFunction& function) {
    setOnGenericStub([&](RV_TGenericPropertyValueExtractorStub& stub) { stub.setValueExtractor(function); },
                     true);
}

void RV_IPropertyValueController::setIsApplicableToNodesGetter(const TNodesPredicate& function) {
    setOnGenericStub(
        [&](RV_TGenericPropertyValueExtractorStub& stub) { stub.setIsApplicableGetter(function); }, false);
}

void RV_IPropertyValueController::setNeedsUpdateForPropertyGetter(const TPropertyPredicate& function) {
    setOnGenericStub(
        [&](RV_TGenericPropertyValueExtractorStub& stub) { stub.setNeedsUpdateGetter(function); }, false);
}

void RV_IPropertyValueController::updateWithNodes(const TRENodeVector& nodes) {
    // Stays in force until the method returns, so the value and both flags are changed under it.
    StSetPostsFrameChangedNotifications frameGuard(viewNoLoad(), false);
    const bool applicable = isApplicableToNodes(nodes);
    TQORef<QOObject> v;
    if (applicable) {
        // True means that the operation will set the value and both flags when it is done; going
        // on would extract on this thread as well.
        if (willAsyncUpdateWithNodes(nodes)) return;
        v = extractValueFromNodes(nodes);
    } else {
        v = defaultValue();
    }
    setValue(v.get());
    setShouldBeVisible(applicable);
    // When the extractor does not apply, the row is disabled without canModifyNodes being asked.
    setShouldBeEnabled(applicable && canModifyNodes(nodes));
}

bool RV_IPropertyValueController::willAsyncUpdateWithNodes(const TRENodeVector& nodes) {
    // With a threshold of 10, ten nodes are extracted at once and eleven go to the queue. Without
    // a threshold, or with an extractor that is not for preview, the extraction is done on the
    // calling thread whatever the count.
    const std::optional<size_t> threshold = syncCountThreshold();
    if (!threshold || nodes.size() <= *threshold) return false;
    if (!_valueExtractor || !_valueExtractor->forPreview()) return false;

    if (TQORef<RV_TPropertyAsyncExtractionOperation> current =
            TQORef<RV_TPropertyAsyncExtractionOperation>(currentAsyncOperation())) {
        // Only an extraction that is already running for the same nodes is kept, and the row is
        // left as it is. One still waiting in the queue is cancelled and replaced, even for the
        // same nodes.
        if (!current->isFinished() && current->isExecuting() && current->isForSameNodes(nodes)) return true;
        current->cancel();
    }

    TQORef<RV_TPropertyAsyncExtractionOperation> operation =
        AdoptQORef((new RV_TPropertyAsyncExtractionOperation)->initWithNodes_controller(nodes, this));
    PropertyExtractionQueue()->addOperation(operation.get());
    // The controller's pointer is weak, so it is the queue's reference that keeps the operation
    // alive once this method returns.
    _currentAsyncOperation = operation.get();

    // The result is applied on the main thread, so when this method runs there, the default set
    // here cannot overwrite it.
    setValue(defaultValue().get());
    setShouldBeVisible(visibleWhileLoadingAsync());
    // Editing waits for the real value; applyValue asks canModifyNodes once it has arrived.
    setShouldBeEnabled(false);
    return true;
}

TQORef<QOObject> RV_IPropertyValueController::extractValueFromNodes(const TRENodeVector& nodes) {
    if (!_valueExtractor) return defaultValue();
    return _valueExtractor->extractValueFromNodes(nodes);
}

bool RV_IPropertyValueController::needsUpdateForProperty(OSType property) {
    // Without an extractor no property counts, so node changes do not cause an update.
    return _valueExtractor && _valueExtractor->needsUpdateForProperty(property);
}

bool RV_IPropertyValueController::isApplicableToNodes(const TRENodeVector& nodes) {
    // A row without an extractor applies to no nodes, and updateWithNodes then hides and disables
    // it.
    return _valueExtractor && _valueExtractor->isApplicableToNodes(nodes);
}

void RV_IPropertyValueController::flush() {
    // Cancelled first, so that an extraction begun before the flush cannot deliver a value read
    // from the old state.
    cancelCurrentAsyncOperation();
    if (_valueExtractor) _valueExtractor->flush();
}

bool RV_IPropertyValueController::canModifyNodes(const TRENodeVector& nodes) {
    (void)nodes;
    return true;
}

void RV_IPropertyValueController::handleBulkNodesChanged_observedNodes(const TNodePropertyChangedMap& changes,
                                                                       const TRENodeVector& observedNodes) {
    for (const auto& [parent, pairs] : changes) {
        (void)parent;
        for (const auto& [node, property] : pairs) {
            (void)node;
            // The property alone decides; the changed node is not compared with the observed ones.
            // The first match rereads all observed nodes and ends the loop, so a batch of 500
            // changes with three matches costs one flush and one update.
            if (needsUpdateForProperty(property)) {
                flush();
                updateWithNodes(observedNodes);
                return;
            }
        }
    }
}

// Deletions, nodes going away and metadata changes, in this method and the two after the next
// one's signature alike, leave the base row untouched: its value stands until something sets it or
// updates the row.
void RV_IPropertyValueController::handleBulkNodesDeleted_observedNodes(const TNodePropertyChangedMap& deleted,
                                                                       const TRENodeVector& observedNodes) {
    (void)deleted;
    (void)observedNodes;
}

void RV_IPropertyValueController::handleNodesGoingAway(const TRENodeVector& nodes) {
    (void)nodes;
}

void RV_IPropertyValueController::handleNodeMDAttributesChanged_attributes_isDisplayAttributes(
    const TRENode& node, QODictionary* attributes, bool isDisplayAttributes) {
    (void)node;
    (void)attributes;
    (void)isDisplayAttributes;
}

void RV_IPropertyValueController::setValue(QOObject* value) {
    // The field is assigned inside the helper's callback so that observers of "value" learn of the
    // change; a direct write to _value would leave bound views showing the old one. The two flag
    // setters follow the same rule.
    QOChangeValueForKey(this, QOSTR("value"), [&] { _value = value; });
}

void RV_IPropertyValueController::setShouldBeVisible(bool flag) {
    QOChangeValueForKey(this, QOSTR("shouldBeVisible"), [&] { _shouldBeVisible = flag; });
}

void RV_IPropertyValueController::setShouldBeEnabled(bool flag) {
    QOChangeValueForKey(this, QOSTR("shouldBeEnabled"), [&] { _shouldBeEnabled = flag; });
}

RV_TPropertyAsyncExtractionOperation* RV_IPropertyValueController::currentAsyncOperation() const {
    // The static cast requires that nothing but this operation class is ever stored in the weak
    // pointer; willAsyncUpdateWithNodes and setCurrentAsyncOperation both keep to that.
    return static_qo_cast<RV_TPropertyAsyncExtractionOperation>(_currentAsyncOperation.Lock());
}

void RV_IPropertyValueController::setCurrentAsyncOperation(RV_TPropertyAsyncExtractionOperation* operation) {
    _currentAsyncOperation = operation;
}

// ---------------------------------------------------------------------------------------------
// The asynchronous extraction

RV_TPropertyAsyncExtractionOperation*
RV_TPropertyAsyncExtractionOperation::initWithNodes_controller(const TRENodeVector& nodes,
                                                               RV_IPropertyValueController* controller) {
    init();
    fNodes = nodes;
    // Held weakly, so a waiting operation does not keep a discarded row alive.
    viewController = controller;
    // Taken here, so that main() need not read the controller's field from the queue's thread, and
    // a later change of extractor does not affect this run.
    if (controller) valueExtractor = controller->valueExtractor();
    return this;
}

bool RV_TPropertyAsyncExtractionOperation::isForSameNodes(const TRENodeVector& nodes) const {
    // Every position: a selection of the same size with other items must not keep an extraction
    // made for the old one. One linear pass, far cheaper than the extraction it saves.
    return nodes.size() == fNodes.size() && std::equal(fNodes.begin(), fNodes.end(), nodes.begin());
}

QOString* RV_TPropertyAsyncExtractionOperation::description() const {
    std::string text = QOOperation::description()->UTF8String();
    text += " (" + std::to_string(fNodes.size()) + " nodes) for ";
    // Null once applyValue has let the extractor go, hence the "(null)" text.
    QOObject* extractor = valueExtractor.get();
    text += extractor ? extractor->description()->UTF8String() : "(null)";
    return QOString::stringWithUTF8String(text.c_str());
}

void RV_TPropertyAsyncExtractionOperation::main() {
    QOAutoreleasePool pool;
    // An operation cancelled while it waited, or whose row is gone, ends before the costly part.
    if (isCancelled() || viewController.Expired()) return;
    TQORef<QOObject> v = valueExtractor->extractValueFromNodes(fNodes);
    // Tested again because the extraction may have taken long; a cancelled result is not worth a
    // blocking trip to the main thread.
    if (isCancelled()) return;
    // Blocks until the main thread has applied the result; the main thread never waits on this
    // queue, so this cannot deadlock.
    CallOnMainThreadHelper([this, v] { applyValue(v.get()); }, false);
}

void RV_TPropertyAsyncExtractionOperation::applyValue(QOObject* value) {
    // Let go before the tests below, so that an operation cancelled on its way here drops the
    // extractor too.
    valueExtractor = nullptr;
    // The row may have cancelled the operation after main() last looked, while this call was
    // waiting for the main thread.
    if (isCancelled()) return;
    // The strong reference keeps the controller alive through the three setters, whose observers
    // may run other code.
    TQORef<RV_IPropertyValueController> controller = viewController.LockRef();
    if (!controller) return;
    StSetPostsFrameChangedNotifications frameGuard(controller->viewNoLoad(), false);
    controller->setValue(value);
    controller->setShouldBeVisible(controller->visibleWhileLoadingAsync());
    // Only canModifyNodes is asked: updateWithNodes queues an extraction only after finding the
    // nodes applicable.
    controller->setShouldBeEnabled(controller->canModifyNodes(fNodes));
}

// ---------------------------------------------------------------------------------------------
// Applicator rows

void RV_IPropertyValueApplicatorController::updateWithNodes(const TRENodeVector& nodes) {
    // Stored before the base runs, and also when the extraction goes to the queue, so that
    // applyValueToNodes writes to the nodes the row was last given.
    _nodes = nodes;
    RV_IPropertyValueController::updateWithNodes(nodes);
}

OSStatus RV_IPropertyValueApplicatorController::applyValueToNodes(QOObject* value) {
    // A null value is refused without rereading the nodes, unlike the failures below.
    if (!value) return -50;
    OSStatus status = _valueApplicator ? _valueApplicator->applyValue_toNodes(value, _nodes) : -50;
    if (status != 0) {
        // On failure the row is read afresh, so that it does not go on showing a value the nodes
        // did not take. The copy is there because updateWithNodes assigns its argument to _nodes,
        // which should not be that same object.
        TRENodeVector nodes = _nodes;
        updateWithNodes(nodes);
    }
    return status;
}

void RV_IPropertyValueApplicatorController::setValueToNodesApplicator(const TValueToNodesFunction& function) {
    // An applicator of another class is replaced by a new stub, along with whatever it did.
    auto* stub = qo_cast<RV_TGenericPropertyValueApplicatorStub>(_valueApplicator.get());
    if (!stub) {
        TQORef<RV_TGenericPropertyValueApplicatorStub> made =
            RV_IPropertyValueApplicator::applicator<RV_TGenericPropertyValueApplicatorStub>();
        setValueApplicator(made.get());
        // The raw pointer is used after `made` has gone out of scope, so it depends on the
        // controller keeping its own reference to the applicator.
        stub = made.get();
    }
    stub->setValueApplicator(function);
}

void RV_IPropertyValueApplicatorController::setCanModifyNodesGetter(const TNodesPredicate& function) {
    // Reuses the stub that setValueToNodesApplicator may have installed, so the two functions can
    // be set in either order.
    auto* stub = qo_cast<RV_TGenericPropertyValueApplicatorStub>(_valueApplicator.get());
    if (!stub) {
        TQORef<RV_TGenericPropertyValueApplicatorStub> made =
            RV_IPropertyValueApplicator::applicator<RV_TGenericPropertyValueApplicatorStub>();
        setValueApplicator(made.get());
        stub = made.get();
    }
    stub->setCanModifyGetter(function);
}

bool RV_IPropertyValueApplicatorController::canModifyNodes(const TRENodeVector& nodes) {
    // A row without an applicator counts as modifiable, the same answer as the base row's.
    return !_valueApplicator || _valueApplicator->canModifyNodes(nodes);
}

void RV_IPropertyScrollViewController::aboutToTearDown() {
    // Tested before the base call, which marks the row as torn down; after it the test would be
    // true every time and the subview would be kept.
    if (isTornDown()) return;
    RV_IPropertyValueApplicatorController::aboutToTearDown();
    _subview = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Text rows

bool RV_TPropertyTextFieldController::shouldBeVisible() const {
    // The flag alone is not enough: a row whose flag is true but whose field shows an empty text
    // answers false, and so does one without a text field as its view. What counts is the text in
    // the field, not the stored value, which is why the property is declared to depend on
    // "view.objectValue".
    if (!RV_IPropertyValueController::shouldBeVisible()) return false;
    auto* field = qo_cast<QOTextField>(viewNoLoad());
    if (!field) return false;
    QOString* text = field->stringValue();
    return text && text->length() > 0;
}

void RV_TPropertyNameController::initCommon() {
    RV_TPropertyTextFieldController::initCommon();
    // Comes after the base's initCommon, because setValueExtractor at once announces the
    // extractor's default value, and the row's flags should be set by then. The other rows below
    // keep the same order.
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyNameExtractor>().get());
}

void RV_TPropertyNimbraShareOwnerController::initCommon() {
    RV_TPropertyTextFieldController::initCommon();
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyNimbraShareOwnerExtractor>().get());
}

void RV_TPropertyShortVersionController::initCommon() {
    RV_TPropertyTextFieldController::initCommon();
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyShortVersionExtractor>().get());
}

// The three date rows differ here only in the extractor they install.
void RV_TPropertyCreationDateController::initCommon() {
    RV_TPropertyDateTextFieldController::initCommon();
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyCreationDateExtractor>().get());
}

void RV_TPropertyModificationDateController::initCommon() {
    RV_TPropertyDateTextFieldController::initCommon();
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyModificationDateExtractor>().get());
}

void RV_TPropertyLastOpenedDateController::initCommon() {
    RV_TPropertyDateTextFieldController::initCommon();
    setValueExtractor(RV_IPropertyValueExtractor::extractor<RV_TPropertyLastOpenedDateExtractor>().get());
}
