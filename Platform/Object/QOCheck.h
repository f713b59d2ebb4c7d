// The two checks of the tree.
//
// - QO_FATAL_CHECK(condition, message): a contract that holds in every build. When it fails, the
//   message (with the condition's text and the place) is logged as a fault on the default log and
//   written to standard error, and the process aborts.
// - QO_DEBUG_CHECK(condition, message): an invariant or a main-thread check for debug builds.
//   It is compiled in when NDEBUG is not defined (the Debug and sanitizer builds) or when
//   ROVAN_DEBUG_CHECKS is defined to 1, and then fails exactly like the fatal check; otherwise
//   neither the condition nor the message is evaluated.
// - QO_FATAL(message): an unconditional failure (an unreachable state).
//
// `message` is anything a std::string_view can be made from.
#pragma once

#include <string_view>

namespace qo_detail {
[[noreturn]] void CheckFailed(const char* file, int line, const char* condition, std::string_view message);
}

#define QO_FATAL_CHECK(condition, message)                                                         \
    do {                                                                                           \
        if (!(condition)) [[unlikely]]                                                             \
            ::qo_detail::CheckFailed(__FILE__, __LINE__, #condition, (message));                   \
    } while (0)

#define QO_FATAL(message) ::qo_detail::CheckFailed(__FILE__, __LINE__, nullptr, (message))

#if !defined(NDEBUG) || (defined(ROVAN_DEBUG_CHECKS) && ROVAN_DEBUG_CHECKS)
#define QO_DEBUG_CHECKS_ENABLED 1
#define QO_DEBUG_CHECK(condition, message) QO_FATAL_CHECK(condition, message)
#else
#define QO_DEBUG_CHECKS_ENABLED 0
#define QO_DEBUG_CHECK(condition, message)                                                         \
    do {                                                                                           \
        if (false) {                                                                               \
            (void)(condition);                                                                     \
            (void)(message);                                                                       \
        }                                                                                          \
    } while (0)
#endif
