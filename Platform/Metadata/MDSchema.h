// The metadata schema: what the metadata service knows of its attributes (the kind of their
// values, whether one item holds several of them, the name a person reads) and of content types
// (the attributes shown for an item of the type, in order, and those worth showing in a preview).
//
// The answers come from a fixed table (MDSchema.cpp); display names from the library's string
// table "Metadata". Every function may be called from any thread at once.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstddef>

// The keys of the dictionary MDSchemaCopyAttributesForContentType answers: arrays of attribute
// names, in display order.
inline const KFStringRef kMDAttributeDisplayValues = KFSTR("kMDAttributeDisplayValues");
inline const KFStringRef kMDAttributePreviewValues = KFSTR("kMDAttributePreviewValues");
// The keys of the dictionary MDSchemaCopyMetaAttributesForAttribute answers: the type id of the
// attribute's values as a number (KFNumberGetTypeID(), KFBooleanGetTypeID(), KFDateGetTypeID() or
// KFStringGetTypeID(); for an attribute of several values, the type of each), and the boolean true
// for an attribute of several values (absent otherwise).
inline const KFStringRef kMDAttributeType = KFSTR("kMDAttributeType");
inline const KFStringRef kMDAttributeMultiValued = KFSTR("kMDAttributeMultiValued");

// The attributes of a content type (+1): a dictionary whose two arrays list the type's display and
// preview attributes; null for a type the schema does not know. A type inherits nothing: its
// arrays are complete as given.
KFDictionaryRef MDSchemaCopyAttributesForContentType(KFStringRef contentType);
// The localized display name of an attribute (+1), or null when the schema has none.
KFStringRef MDSchemaCopyDisplayNameForAttribute(KFStringRef name);
// The facts of an attribute (+1), or null for an attribute the schema does not know.
KFDictionaryRef MDSchemaCopyMetaAttributesForAttribute(KFStringRef name);
// Every attribute the schema knows (+1), in the table's order.
KFArrayRef MDSchemaCopyAllAttributes();
// The localized description of an attribute (+1), or null when the schema has none.
KFStringRef MDSchemaCopyDisplayDescriptionForAttribute(KFStringRef name);
// The localized texts of every attribute the schema knows (+1): its name to its display name (the
// empty string for an attribute without one). Its keys are the names a query may ask about.
KFDictionaryRef _MDSchemaCopyAllStringsFiles();

// -- Tests. The settings below take the place of the table's answers until the next reset.

// The arrays of a content type; two null arrays make the type unknown. An array that is null
// beside one that is not answers no entry under its key.
void MDSchemaSetContentTypeForTesting(KFStringRef contentType, KFArrayRef displayValues,
                                      KFArrayRef previewValues);
// The facts of an attribute: a value type of 0 makes the attribute unknown; a null display name
// leaves it without one.
void MDSchemaSetAttributeForTesting(KFStringRef name, KFTypeID valueType, bool multiValued,
                                    KFStringRef displayName);
// Forgets every setting and every count.
void MDSchemaResetForTesting();
// How many times the attributes of the content type were asked for since the last reset.
size_t MDSchemaContentTypeRequestCountForTesting(KFStringRef contentType);
