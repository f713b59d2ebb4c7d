#include "Platform/Object/QOObject.h"

// Placeholder until the string classes exist: the values layer defines the real description.
QOString* QOObject::description() const { return nullptr; }
