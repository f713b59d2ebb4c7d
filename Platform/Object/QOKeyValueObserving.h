// Key-value observing and bindings on registered properties (QOKeyValueCoding.h).
//
// Observing: `object->addObserver_forKeyPath_options_context(observer, keyPath, options, ctx)`
// registers `observer` (not retained) for a key path; each change reaches its
// `observeValueForKeyPath_ofObject_change_context` override on the thread that made the change,
// before the change's announcement returns. The options are passed through unchanged:
// QOKeyValueObservingOptionNew (0x1), Old (0x2), Initial (0x4), Prior (0x8). A key path through
// several objects ("viewSettings.sortBy") follows the objects along it: when an intermediate
// object is replaced, the observation moves to the new one and the observer hears the change.
// A key's dependent key paths (QO_DEPENDS_ON) make its observers hear their changes too.
//
// Announcing: C++ cannot intercept a setter, so every observable setter announces its change:
//
//     void TThing::setTitle(QOString* t) {
//         QOChangeValueForKey(this, QOSTR("title"), [&] { fTitle = t; });
//     }
//
// or with willChangeValueForKey / didChangeValueForKey around the assignment. Changes of an
// array-valued property name the indexes (willChange_valuesAtIndexes_forKey ...), changes of a
// set-valued property the set mutation (willChangeValueForKey_withSetMutation_usingObjects ...).
//
// Bindings: `view->bind_toObject_withKeyPath_options(QOValueBinding, controller, path, options)`
// makes the view's property named by the binding follow the key path at once and on every
// change; an editable binding (QO_EDITABLE_BINDING) also writes the property's announced changes
// back to the key path. The options may name a value transformer by name
// (QOValueTransformerNameBindingOption) or give one (QOValueTransformerBindingOption).
#pragma once

#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <utility>

// Keys of a change dictionary.
inline QOString* const QOKeyValueChangeKindKey = QOSTR("kind");       // a number, QOKeyValueChange
inline QOString* const QOKeyValueChangeNewKey = QOSTR("new");         // the null placeholder for none
inline QOString* const QOKeyValueChangeOldKey = QOSTR("old");         // the null placeholder for none
inline QOString* const QOKeyValueChangeIndexesKey = QOSTR("indexes"); // a QOIndexSet
inline QOString* const QOKeyValueChangeNotificationIsPriorKey = QOSTR("notificationIsPrior"); // true

// Binding names, option keys and the keys of infoForBinding.
inline QOString* const QOValueBinding = QOSTR("value");
inline QOString* const QOValueTransformerNameBindingOption = QOSTR("QOValueTransformerName");
inline QOString* const QOValueTransformerBindingOption = QOSTR("QOValueTransformer");
inline QOString* const QOObservedObjectKey = QOSTR("QOObservedObject");
inline QOString* const QOObservedKeyPathKey = QOSTR("QOObservedKeyPath");
inline QOString* const QOOptionsKey = QOSTR("QOOptions");

// Runs `assign` between the will-change and did-change announcements of a key. The did-change
// is sent however `assign` leaves.
template <class F> void QOChangeValueForKey(const QOObject* object, const QOString* key, F&& assign) {
    object->willChangeValueForKey(key);
    try {
        std::forward<F>(assign)();
    } catch (...) {
        object->didChangeValueForKey(key);
        throw;
    }
    object->didChangeValueForKey(key);
}
