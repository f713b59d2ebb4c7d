// Diagnostics: the library's four log handles, the debug print, the support routines of the typed
// debug formatter, type-name demangling and the two exception hooks.
//
// A debug print is switched by a boolean preference (the system's own prints by
// EnableWaveloLogging, id 149, off by default), tagged with the preference's key and its source
// location, and written to the system log. Callers ask UserDefaultsKey_ before each print.
#pragma once

#include "Platform/Object/QOLog.h"
#include "Shared/UDefaults.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

class QODictionary;
class QOException;

// -- Log handles, subsystem "com.meridane.Rovan", one per category.
QOLogRef __RovanLogGeneral();      // "General"
QOLogRef __RovanLogWaveloUI();     // "WaveloUI"
QOLogRef __RovanLogStorlink();     // "Storlink"
QOLogRef __RovanLogPresselClick(); // "PresselClick"

// -- The debug print.

// Every piece of a debug print is composed in a buffer of this many bytes, terminating zero
// included; longer text is cut at kDebugBufferMax - 1 bytes.
inline constexpr int32_t kDebugBufferMax = 10240;
// The column width used when the preference holds none.
inline constexpr int32_t kDefaultPadWidth = 120;
// The widths cutting can work with: room for one character and the bar, and a padded segment
// plus its terminating zero within the buffer.
inline constexpr int32_t kMinPadWidth = 2;
inline constexpr int32_t kMaxPadWidth = kDebugBufferMax - 1;

// The registry id that switches the system's debug prints.
inline constexpr UDefaults::RegistryID kDebugPrintSwitchID = static_cast<UDefaults::RegistryID>(149);

// False for ids outside the registry; else the boolean preference of the id.
bool UserDefaultsKey_(UDefaults::RegistryID id);
// Prints "message [key]" with the file and line, uncut, through PrintToStdout. Nothing for ids
// outside the registry.
void AlwaysPrintKey_(const char* file, int32_t line, UDefaults::RegistryID id, std::string_view message);

using DebugPrinter = std::function<void(const char*)>;
// Cuts `text` into segments (unless `noWrap` or cutting is off), formats the first with
// `firstLineFormat` (segment, path, line) and each later one with `nextLineFormat` (segment), and
// hands each result to `printer`. Percent signs of the segments and the path are doubled first.
void WrappedPrintWithFileAndLineInfo(const DebugPrinter& printer, const char* firstLineFormat,
                                     const char* nextLineFormat, const char* file, int32_t line,
                                     std::string_view text, bool noWrap);
// Hands `text` to the standard log as a message (never as a format).
void PrintToStdout(const char* text);

// Reads "_RXDebugPrintColumnWidth" of "com.meridane.rovan" into `width`: true when it is a number
// (a fractional one cut toward zero, any one saturated to 32 bits).
bool LoadPadWidth(int32_t& width);
// The cutting width: 120, or the preference's number read on the first call, clamped to
// kMinPadWidth...kMaxPadWidth.
int32_t PadWidth();
// The width a stored value gives (exposed for tests): `stored` clamped to the usable range, with
// the preference's message for a value above the buffer.
int32_t ClampPadWidth(int32_t stored);
// Whether a stored width leaves cutting on: false only for a number of 0 or less.
bool CouldAllowWrappingForStoredWidth(bool loaded, int32_t stored);
// Tests: forgets the width and the cutting switch, so the next print reads the preference again.
void ResetDebugPrintStateForTesting();

// Appends `text` to `out`, writing every "%" twice.
void MakeCanonical(const char* text, std::string& out);

// Removes the build's source root from the front of `path`. A path that begins with "/" but not
// with the root is reported ("wrong prefix length in TruncatePath\n" on standard error) and
// answered whole; any other path is answered unchanged.
std::string TruncatePath(const char* path);
// The build's source root, with its final "/".
const char* DebugSourceRoot();

// -- Support of the typed debug formatter.

// The conversion directive, the hexadecimal flag and the "%-@" flag of the conversion that opens `piece`.
std::tuple<std::string, bool, bool> PrintfFormatString(const char* piece, size_t length);
// The conversion directive rewritten for a 64-bit integer argument.
std::string ConvertHexFormatStringToLongLong(const std::string& spec);
// The dictionary's description text in UTF-8, or "0x0" for null.
std::string description_for_printf(QODictionary* dictionary);

// The readable form of a mangled type name, or the name unchanged.
std::string Demangle(const char* name);

// -- Exception hooks.

// Raises `exception` again on the main thread, through a perform in the common modes; returns at
// once. May be called on any thread.
void LogAndAbort(QOException* exception);
// Does nothing.
void LogWithoutAbort(QOException* exception);
