// The core-object functions over property lists (see QOPropertyList.h for what is read and
// written). Create and Copy hand the caller a reference (+1); an error returned through an
// `error` argument is owned by the caller too.
#pragma once

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOPropertyList.h"

using KFPropertyListRef = const QOObject*;
using KFPropertyListFormat = QOPropertyListFormat;
inline constexpr KFPropertyListFormat kKFPropertyListOpenStepFormat = QOPropertyListOpenStepFormat;
inline constexpr KFPropertyListFormat kKFPropertyListXMLFormat_v1_0 = QOPropertyListXMLFormat_v1_0;
inline constexpr KFPropertyListFormat kKFPropertyListBinaryFormat_v1_0 = QOPropertyListBinaryFormat_v1_0;

enum : KFOptionFlags {
    kKFPropertyListImmutable = QOPropertyListImmutable,
    kKFPropertyListMutableContainers = QOPropertyListMutableContainers,
    kKFPropertyListMutableContainersAndLeaves = QOPropertyListMutableContainersAndLeaves,
};

// The property list's bytes in the format (+1), or null with *error (+1) set when given.
KFDataRef KFPropertyListCreateData(KFPropertyListRef plist, KFPropertyListFormat format,
                                   KFOptionFlags options, KFErrorRef* error);
// The property list read from the data (+1), or null with *error (+1) set when given; *format
// (when given) receives the format read.
KFPropertyListRef KFPropertyListCreateWithData(KFDataRef data, KFOptionFlags options,
                                               KFPropertyListFormat* format, KFErrorRef* error);
// A deep copy with the mutability of the options (+1).
KFPropertyListRef KFPropertyListCreateDeepCopy(KFPropertyListRef plist, KFOptionFlags options);
bool KFPropertyListIsValid(KFPropertyListRef plist, KFPropertyListFormat format);
