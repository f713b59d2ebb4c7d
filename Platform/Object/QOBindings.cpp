// Bindings: a property of the bound object follows a key path of an observed object, through a
// value transformer when the options name one; an editable binding writes the property's
// announced changes back through the reverse transformation.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOKeyValuePrivate.h"
#include "Platform/Object/QOValueTransformer.h"

namespace qo_kvo {

class QOBindingObserver;

// The bound object's observation info holds the record by shared pointer, while the two observers
// point back to it weakly. A strong pointer back would form a cycle with `follower` and `writer`,
// and the record would never be freed.
struct BindingRecord {
    std::string name;
    QOStrong<QOString> nameString;
    QOWeak<QOObject> receiver; // the bound object, which owns the record
    QOWeak<QOObject> observed;
    QOStrong<QOString> keyPath;
    QOStrong<QODictionary> options;
    QOStrong<QOValueTransformer> transformer;
    QOStrong<QOBindingObserver> follower; // on the observed object, for the key path
    QOStrong<QOBindingObserver> writer;   // on the bound object, for the binding's key (editable only)
    // Set while the binding itself writes, so that the echo of its own write is not sent back.
    std::atomic<int> updating{0};
};

class QOBindingObserver final : public QOObject {
    QO_CLASS(QOBindingObserver, QOObject)
public:
    // Empty once the record is gone, so a notification that arrives after an unbind does nothing.
    std::weak_ptr<BindingRecord> fRecord;
    bool fWritesBack = false;
    void observeValueForKeyPath_ofObject_change_context(const QOString* keyPath, QOObject* object,
                                                        QODictionary* change, void* context) override;
};

QO_DEFINE_CLASS(QOBindingObserver, QOObject)
QO_END_CLASS

namespace {

// Counts instead of setting a flag, so overlapping writes on two threads keep the binding marked
// until the last one ends. The destructor lowers the count on every way out of the scope.
struct UpdatingScope {
    std::atomic<int>& n;
    explicit UpdatingScope(std::atomic<int>& c) : n(c) { n.fetch_add(1, std::memory_order_acq_rel); }
    ~UpdatingScope() { n.fetch_sub(1, std::memory_order_acq_rel); }
};

// Carries the current value from the observed object to the property. With an editable binding,
// setting the property makes the writer call WriteBack, which finds `updating` at 1 and returns,
// so the value does not travel back.
void Follow(BindingRecord& rec) {
    if (rec.updating.load(std::memory_order_acquire) > 0) return;
    // The strong references keep both objects alive until the write is done. If either is already
    // gone, there is nothing to carry.
    QOStrong<QOObject> receiver = rec.receiver.lock();
    QOStrong<QOObject> observed = rec.observed.lock();
    if (!receiver || !observed) return;
    QOObject* value = observed->valueForKeyPath(rec.keyPath.get());
    if (rec.transformer) value = rec.transformer->transformedValue(value);
    UpdatingScope scope(rec.updating);
    receiver->setValue_forKey(value, rec.nameString.get());
}

// The opposite direction of Follow, run by the writer when the property announces a change.
void WriteBack(BindingRecord& rec) {
    if (rec.updating.load(std::memory_order_acquire) > 0) return;
    QOStrong<QOObject> receiver = rec.receiver.lock();
    QOStrong<QOObject> observed = rec.observed.lock();
    if (!receiver || !observed) return;
    QOObject* value = receiver->valueForKey(rec.nameString.get());
    if (rec.transformer) {
        const QOValueTransformerClass* cls = rec.transformer->transformerClass();
        // Asked at each write-back and not when binding, so an editable binding with a one-way
        // transformer still has a writer, whose notifications end here.
        if (!cls || !cls->allowsReverseTransformation())
            return; // a one-way transformer makes the binding read-only
        value = rec.transformer->reverseTransformedValue(value);
    }
    // A change the observed object announces during this write reaches Follow, which returns at
    // once. The property therefore keeps the value it was given, even where a round trip through
    // the transformer would yield another.
    UpdatingScope scope(rec.updating);
    observed->setValue_forKeyPath(value, rec.keyPath.get());
}

// A transformer object is preferred to a transformer name. An entry of the wrong class counts as
// absent, so the search goes on to the name and then to null, which means values pass unchanged.
QOValueTransformer* TransformerFromOptions(const QODictionary* options) {
    if (!options) return nullptr;
    QOObject* given = options->objectForKey(QOValueTransformerBindingOption);
    if (given && given->isKindOfClass(QOValueTransformer::Class()))
        return static_cast<QOValueTransformer*>(given);
    QOObject* name = options->objectForKey(QOValueTransformerNameBindingOption);
    if (name && name->isKindOfClass(QOString::Class()))
        return QOValueTransformer::valueTransformerForName(static_cast<QOString*>(name));
    return nullptr;
}

// Removes the record from the list under the lock but leaves its observers attached. The caller
// passes it to EndBinding after the lock is released, since the mutex is not recursive and
// removing observers runs other code.
std::shared_ptr<BindingRecord> TakeBinding(const QOObject* receiver, std::string_view name) {
    ObservationInfo* info = InfoOf(receiver);
    if (!info) return nullptr;
    std::lock_guard<std::mutex> g(info->lock);
    for (auto it = info->bindings.begin(); it != info->bindings.end(); ++it)
        if ((*it)->name == name) {
            // Copied before the erase, which drops the list's own reference and invalidates `it`.
            std::shared_ptr<BindingRecord> rec = *it;
            info->bindings.erase(it);
            return rec;
        }
    return nullptr;
}

// Returns a shared reference, so the record stays valid for the caller even if another thread
// unbinds it meanwhile.
std::shared_ptr<BindingRecord> FindBinding(const QOObject* receiver, std::string_view name) {
    ObservationInfo* info = InfoOf(receiver);
    if (!info) return nullptr;
    std::lock_guard<std::mutex> g(info->lock);
    for (const auto& rec : info->bindings)
        if (rec->name == name) return rec;
    return nullptr;
}

// Detaches the observers with the same key strings they were registered with. When `receiverGone`
// is set, the bound object is left untouched and only the follower is removed.
void EndBinding(BindingRecord& rec, bool receiverGone) {
    if (QOStrong<QOObject> observed = rec.observed.lock())
        observed->removeObserver_forKeyPath(rec.follower.get(), rec.keyPath.get());
    if (rec.writer && !receiverGone)
        if (QOStrong<QOObject> receiver = rec.receiver.lock())
            receiver->removeObserver_forKeyPath(rec.writer.get(), rec.nameString.get());
}

} // namespace

void QOBindingObserver::observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject*,
                                                                       QODictionary*, void*) {
    // Holds the record for the whole call, so an unbind during the delivery cannot free it under
    // Follow or WriteBack.
    std::shared_ptr<BindingRecord> rec = fRecord.lock();
    if (!rec) return;
    if (fWritesBack)
        WriteBack(*rec);
    else
        Follow(*rec);
}

// Ends the bindings first and clears the list after, because EndBinding needs each record's
// observers and key strings.
void ReleaseBindings(std::vector<std::shared_ptr<BindingRecord>>& bindings, bool receiverGone) {
    for (auto& rec : bindings)
        EndBinding(*rec, receiverGone);
    bindings.clear();
}

} // namespace qo_kvo

using namespace qo_kvo;

QOArray* QOObject::exposedBindings() const {
    QOMutableArray* out = QOMutableArray::mutableArray();
    for (const std::string& name : qo_kvc::ExposedBindingNames(qoClass())) {
        auto s = QOStrong<QOString>::Adopt(QOString::newWithUTF8(name.data(), name.size()));
        out->addObject(s.get());
    }
    return out;
}

void QOObject::bind_toObject_withKeyPath_options(const QOString* binding, QOObject* observable,
                                                 const QOString* keyPath, QODictionary* options) {
    // A null argument leaves an existing binding of that name in place.
    if (!binding || !observable || !keyPath) return;
    std::string name = binding->utf8();
    // A name has one binding at a time: the old one is detached before the new one is set up, so
    // two sources never drive the same property.
    if (std::shared_ptr<BindingRecord> old = TakeBinding(this, name)) EndBinding(*old, false);

    auto rec = std::make_shared<BindingRecord>();
    rec->name = name;
    rec->nameString = QOStrong<QOString>::Adopt(binding->copyString());
    rec->receiver.set(this);
    rec->observed.set(observable);
    rec->keyPath = QOStrong<QOString>::Adopt(keyPath->copyString());
    if (options) rec->options = QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(options->copy()));
    // Looked up once here. A transformer put into the caller's dictionary later has no effect on
    // this binding.
    rec->transformer = TransformerFromOptions(options);
    rec->follower = QOStrong<QOBindingObserver>::Adopt(new QOBindingObserver);
    rec->follower->fRecord = rec;
    bool editable = qo_kvc::IsEditableBinding(qoClass(), name);
    if (editable) {
        rec->writer = QOStrong<QOBindingObserver>::Adopt(new QOBindingObserver);
        rec->writer->fRecord = rec;
        rec->writer->fWritesBack = true;
    }
    {
        // Listed before the observers are attached, so a setter run by the initial delivery
        // already finds the binding through infoForBinding. The lock must be released by then,
        // because FindBinding takes it too.
        ObservationInfo& info = InfoFor(this);
        std::lock_guard<std::mutex> g(info.lock);
        info.bindings.push_back(rec);
    }
    // The initial delivery sets the property at once.
    observable->addObserver_forKeyPath_options_context(rec->follower.get(), rec->keyPath.get(),
                                                       QOKeyValueObservingOptionInitial, nullptr);
    // Attached after the initial delivery and without the initial option, so binding alone never
    // writes to the observed object.
    if (editable)
        addObserver_forKeyPath_options_context(rec->writer.get(), rec->nameString.get(), 0, nullptr);
}

// The property keeps the last value it received. An unknown name does nothing.
void QOObject::unbind(const QOString* binding) {
    if (!binding) return;
    if (std::shared_ptr<BindingRecord> rec = TakeBinding(this, binding->utf8())) EndBinding(*rec, false);
}

// Builds a new dictionary on each call. The observed object is left out once it is gone, while the
// options entry is always there, as an empty dictionary if the binding was made without options.
QODictionary* QOObject::infoForBinding(const QOString* binding) const {
    if (!binding) return nullptr;
    std::shared_ptr<BindingRecord> rec = FindBinding(this, binding->utf8());
    if (!rec) return nullptr;
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    QOStrong<QOObject> observed = rec->observed.lock();
    if (observed) info->setObject_forKey(observed.get(), QOObservedObjectKey);
    info->setObject_forKey(rec->keyPath.get(), QOObservedKeyPathKey);
    if (rec->options)
        info->setObject_forKey(rec->options.get(), QOOptionsKey);
    else
        info->setObject_forKey(QODictionary::dictionary(), QOOptionsKey);
    return info;
}
