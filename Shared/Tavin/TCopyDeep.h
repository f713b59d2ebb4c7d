// Deep copies of dictionaries, arrays and sets: every nested container is copied too, into the
// immutable or the mutable form.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Shared/TRef.h"

bool ContainsKey(const QODictionary* dictionary, const QOObject* key);

// Immutable containers whose values are deep copies; null for null.
TQORef<QODictionary> CopyDeep(const QODictionary* dictionary);
TQORef<QOArray> CopyDeep(const QOArray* array);
TQORef<QOSet> CopyDeep(const QOSet* set);

// Mutable containers whose values are mutable deep copies; null for null.
TQORef<QOMutableDictionary> MutableCopyDeep(const QODictionary* dictionary);
TQORef<QOMutableArray> MutableCopyDeep(const QOArray* array);
TQORef<QOMutableSet> MutableCopyDeep(const QOSet* set);

// A container is deep-copied in the asked form; any other value becomes, when mutable, its
// mutable copy, else its copy, else itself; when not mutable, its copy, else itself.
TQORef<QOObject> CopyDeepHelper(const QOObject* value, bool mutableCopy);
