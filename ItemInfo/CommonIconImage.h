// One icon for a selection: the icon the first nodes share (the very same icon reference, not a
// look-alike), else the multiple-documents image.
#pragma once

#include "Nodes/TIconRef.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <optional>

class QOImage;

// The first node's icon at the spec's size when the first min(limit, count) nodes all have that
// very icon reference; absent for no nodes (or a limit of 0).
std::optional<TIconRef> ItemsHaveSameIcon(const TRENodeVector& nodes, const IconImageSpec& spec,
                                          unsigned long limit);
// The first node's icon image (size, scale, dark background, the spec's fourth flag, `flag`)
// when ItemsHaveSameIcon answers, else the multiple-documents image ('mitm') at the spec
// (autoreleased).
QOImage* CommonIconImage(const TRENodeVector& nodes, const IconImageSpec& spec, bool flag,
                         unsigned long limit);
