// Equality of two platform objects as the node model compares values: equal objects, or two file
// URLs of one file.
#pragma once

#include "Platform/Object/KFTypes.h"

// True when the two objects are equal (both null counts as equal); otherwise, when both are file
// URLs, true when both items have the same file identity (inode and device), so two paths of one
// file (a hard link, a symbolic link inside the path) compare equal; otherwise false.
bool CompareKFObjects(KFTypeRef a, KFTypeRef b);
