/*
 * Copies an object's live bindings to another object by replaying each one's description, and
 * reduces a collator result to its sign.
 */
#include "Shared/TObjectBindings.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/ICollator.h"

void SetObjectBindingsFromObject(QOObject* target, QOObject* source) {
    if (!target || !source) return;
    QOArray* bindings = source->exposedBindings();
    if (!bindings) return;
    for (QOObject* o : *bindings) {
        QOString* name = qo_cast<QOString>(o);
        if (!name) continue;
        QODictionary* info = source->infoForBinding(name);
        if (!info) continue;
        QOObject* observed = info->objectForKey(QOObservedObjectKey);
        QOString* keyPath = qo_cast<QOString>(info->objectForKey(QOObservedKeyPathKey));
        // A binding needs both ends to be replayed; missing options do not stop it, and null is
        // passed for them.
        if (!observed || !keyPath || keyPath->length() == 0) continue;
        QODictionary* options = qo_cast<QODictionary>(info->objectForKey(QOOptionsKey));
        target->bind_toObject_withKeyPath_options(name, observed, keyPath, options);
    }
}

int CaseSensitiveSystemLocaleCompare(const TString& a, const TString& b) {
    const int order = GCaseSensitiveSystemLocaleCompare()(a, b);
    // Callers can rely on exactly -1, 0 or 1: a collator result of 5 becomes 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}
