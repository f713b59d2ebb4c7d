/*
 * Looks up named value transformers in a table shared by the process, and supplies the default
 * behaviour of transformers and their class objects. Setting a name gives the table its own
 * reference, and a lookup hands out an autoreleased one. Capabilities are read from the class
 * object, found by walking up the superclass chain.
 */
#include "Platform/Object/QOValueTransformer.h"

#include "Platform/Object/QOString.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

QO_DEFINE_CLASS_META(QOValueTransformer, QOObject, QOValueTransformerClass, ::qo_detail::InheritTypeID)
QO_END_CLASS

QOClass* QOValueTransformerClass::transformedValueClass() const {
    return QOObject::Class();
}

bool QOValueTransformerClass::allowsReverseTransformation() const {
    return true;
}

// A subclass with an ordinary class object fails the cast, and the walk goes on to its superclass.
// A null `cls` gives null.
const QOValueTransformerClass* QOValueTransformerClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* t = dynamic_cast<const QOValueTransformerClass*>(c)) return t;
    return nullptr;
}

QOObject* QOValueTransformer::transformedValue(QOObject* value) {
    return value;
}

QOObject* QOValueTransformer::reverseTransformedValue(QOObject* value) {
    const QOValueTransformerClass* cls = transformerClass();
    if (!cls || !cls->allowsReverseTransformation()) return nullptr;
    // The call is virtual, so a transformer that is its own inverse needs to override just
    // transformedValue.
    return transformedValue(value);
}

// ---------------------------------------------------------------------------------------------
// The registry. It may be used by static initialisers while the library loads, so it is made
// on first use and never destroyed.

namespace {

struct TransformerRegistry {
    std::shared_mutex lock;
    std::unordered_map<std::u16string, QOValueTransformer*> byName; // retained
};

TransformerRegistry& Registry() {
    static TransformerRegistry* r = new TransformerRegistry;
    return *r;
}

} // namespace

QOValueTransformer* QOValueTransformer::valueTransformerForName(const QOString* name) {
    if (!name) return nullptr;
    TransformerRegistry& r = Registry();
    QOValueTransformer* t = nullptr;
    {
        std::shared_lock<std::shared_mutex> g(r.lock);
        auto it = r.byName.find(std::u16string(name->view()));
        if (it == r.byName.end()) return nullptr;
        t = it->second;
        t->retain(); // a replacement on another thread cannot free it under the caller
    }
    t->autorelease();
    return t;
}

void QOValueTransformer::setValueTransformer_forName(QOValueTransformer* transformer, const QOString* name) {
    if (!name) return;
    // Retaining before the old entry is released keeps a transformer alive when it is registered
    // again under its own name.
    if (transformer) transformer->retain();
    QOValueTransformer* old = nullptr;
    {
        TransformerRegistry& r = Registry();
        std::unique_lock<std::shared_mutex> g(r.lock);
        std::u16string key(name->view());
        if (transformer) {
            // A new name creates a null slot, which leaves `old` null.
            QOValueTransformer*& slot = r.byName[key];
            old = slot;
            slot = transformer;
        } else {
            auto it = r.byName.find(key);
            if (it != r.byName.end()) {
                old = it->second;
                r.byName.erase(it);
            }
        }
    }
    // Done after the lock is gone: a release may run a destructor, and one that used the registry
    // would otherwise deadlock.
    if (old) old->release();
}
