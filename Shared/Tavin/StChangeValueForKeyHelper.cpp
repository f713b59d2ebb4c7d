/*
 * Ties both halves of a change announcement to a scope, so that an early return or an exception
 * still sends the did-change; with a null object neither half is sent.
 */
#include "Shared/Tavin/StChangeValueForKeyHelper.h"

StChangeValueForKeyHelper::StChangeValueForKeyHelper(QOObject* object, const TString& key)
    : fObject(object), fKey(key) {
    if (fObject) fObject->willChangeValueForKey(fKey);
}

StChangeValueForKeyHelper::~StChangeValueForKeyHelper() {
    if (!fObject) return;
    if (fIndexedChangeKind)
        fObject->didChange_valuesAtIndexes_forKey(*fIndexedChangeKind, fIndexes, fKey);
    else if (fSetMutationKind)
        fObject->didChangeValueForKey_withSetMutation_usingObjects(fKey, *fSetMutationKind, fObjects);
    else
        fObject->didChangeValueForKey(fKey);
}
