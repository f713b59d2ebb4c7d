// The core-object functions over arrays, dictionaries and sets. The references are the same
// objects as the collection classes: a `KFArrayRef` is a `const QOArray*`, a `KFMutableArrayRef`
// a `QOArray*` (a function that edits does nothing to a collection that is not mutable).
// Functions whose names contain Create or Copy hand the caller a reference (+1); the others
// borrow. Values and keys are retained; dictionary keys are copied on insert, as by the object
// classes, so an immutable key keeps its identity. A null collection reads as empty.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"

using KFMutableSetRef = QOSet*;

// ---------------------------------------------------------------------------------------------
// Arrays. Indexes outside the array read as null and edits at them do nothing.

KFArrayRef KFArrayCreate(const KFTypeRef* values, KFIndex count);
// An immutable copy: an immutable array answers itself, retained.
KFArrayRef KFArrayCreateCopy(KFArrayRef array);
KFMutableArrayRef KFArrayCreateMutable(KFIndex capacity);
KFMutableArrayRef KFArrayCreateMutableCopy(KFIndex capacity, KFArrayRef array);

KFIndex KFArrayGetCount(KFArrayRef array);
KFTypeRef KFArrayGetValueAtIndex(KFArrayRef array, KFIndex index);
// Copies the values of a range (clamped to the array) into a buffer.
void KFArrayGetValues(KFArrayRef array, KFRange range, KFTypeRef* values);
bool KFArrayContainsValue(KFArrayRef array, KFRange range, KFTypeRef value);
// The first index of an equal value inside the range, or kKFNotFound.
KFIndex KFArrayGetFirstIndexOfValue(KFArrayRef array, KFRange range, KFTypeRef value);

void KFArrayAppendValue(KFMutableArrayRef array, KFTypeRef value);
// Inserting at the count appends.
void KFArrayInsertValueAtIndex(KFMutableArrayRef array, KFIndex index, KFTypeRef value);
// Replaces the value at an index; at the count it appends.
void KFArraySetValueAtIndex(KFMutableArrayRef array, KFIndex index, KFTypeRef value);
void KFArrayRemoveValueAtIndex(KFMutableArrayRef array, KFIndex index);
void KFArrayRemoveAllValues(KFMutableArrayRef array);
// Appends the values of a range of another array.
void KFArrayAppendArray(KFMutableArrayRef array, KFArrayRef other, KFRange otherRange);

// ---------------------------------------------------------------------------------------------
// Dictionaries.

KFDictionaryRef KFDictionaryCreate(const KFTypeRef* keys, const KFTypeRef* values, KFIndex count);
KFDictionaryRef KFDictionaryCreateCopy(KFDictionaryRef dict);
KFMutableDictionaryRef KFDictionaryCreateMutable(KFIndex capacity);
KFMutableDictionaryRef KFDictionaryCreateMutableCopy(KFIndex capacity, KFDictionaryRef dict);

KFIndex KFDictionaryGetCount(KFDictionaryRef dict);
// The value for a key equal to `key`, or null.
KFTypeRef KFDictionaryGetValue(KFDictionaryRef dict, KFTypeRef key);
// Whether the key is present; the value (when `value` is given) or null.
bool KFDictionaryGetValueIfPresent(KFDictionaryRef dict, KFTypeRef key, KFTypeRef* value);
bool KFDictionaryContainsKey(KFDictionaryRef dict, KFTypeRef key);
bool KFDictionaryContainsValue(KFDictionaryRef dict, KFTypeRef value);
// Fills either buffer (each may be null) with the count's keys and values, in entry order.
void KFDictionaryGetKeysAndValues(KFDictionaryRef dict, KFTypeRef* keys, KFTypeRef* values);

// Sets the value for the key (a null value removes the key).
void KFDictionarySetValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value);
// Adds only when the key is absent; replaces only when it is present.
void KFDictionaryAddValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value);
void KFDictionaryReplaceValue(KFMutableDictionaryRef dict, KFTypeRef key, KFTypeRef value);
void KFDictionaryRemoveValue(KFMutableDictionaryRef dict, KFTypeRef key);
void KFDictionaryRemoveAllValues(KFMutableDictionaryRef dict);

// ---------------------------------------------------------------------------------------------
// Sets.

KFSetRef KFSetCreate(const KFTypeRef* values, KFIndex count);
KFSetRef KFSetCreateCopy(KFSetRef set);
KFMutableSetRef KFSetCreateMutable(KFIndex capacity);
KFMutableSetRef KFSetCreateMutableCopy(KFIndex capacity, KFSetRef set);

KFIndex KFSetGetCount(KFSetRef set);
bool KFSetContainsValue(KFSetRef set, KFTypeRef value);
// The member equal to the value, or null.
KFTypeRef KFSetGetValue(KFSetRef set, KFTypeRef value);
// Fills the buffer with the count's members, in enumeration order.
void KFSetGetValues(KFSetRef set, KFTypeRef* values);

void KFSetAddValue(KFMutableSetRef set, KFTypeRef value);
void KFSetRemoveValue(KFMutableSetRef set, KFTypeRef value);
void KFSetRemoveAllValues(KFMutableSetRef set);
