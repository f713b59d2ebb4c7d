// Copying bindings from one object to another, and the case-sensitive comparison of two strings
// in the system locale.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"

// Binds every binding the source exposes and has bound (an observed object and a non-empty key
// path) on the target to the same object and key path with the same options. Unbound bindings
// of the source are skipped.
void SetObjectBindingsFromObject(QOObject* target, QOObject* source);

// −1, 0 or 1: the case-sensitive system-locale order of a and b.
int CaseSensitiveSystemLocaleCompare(const TString& a, const TString& b);
