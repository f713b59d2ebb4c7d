// A three-state answer: 0 off, 1 on, 2 not set.
#pragma once

#include <cstdint>

using TriStateBool = int32_t;
inline constexpr TriStateBool kTriStateOff = 0;
inline constexpr TriStateBool kTriStateOn = 1;
inline constexpr TriStateBool kTriStateNotSet = 2;
