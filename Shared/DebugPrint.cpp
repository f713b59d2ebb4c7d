#include "Shared/DebugPrint.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOException.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <regex>

#ifndef ROVAN_SOURCE_ROOT
#define ROVAN_SOURCE_ROOT ""
#endif

namespace {

constexpr const char* kRovanLogSubsystem = "com.meridane.Rovan";
constexpr char kColumnWidthKey[] = "_RXDebugPrintColumnWidth";
constexpr char kFileManagerDomain[] = "com.meridane.rovan";

bool InRegistry(UDefaults::RegistryID id) {
    return static_cast<uint32_t>(id) < static_cast<uint32_t>(UDefaults::kRegistryCount);
}

// Cuts `text` to what one debug buffer holds.
std::string_view Bounded(std::string_view text) {
    return text.size() > size_t(kDebugBufferMax - 1) ? text.substr(0, kDebugBufferMax - 1) : text;
}

// Formats into one debug buffer. The format is always the caller's own constant; every value
// reaches it as an argument.
template <class... Args> std::string FormatBounded(const char* format, Args... args) {
    char buffer[kDebugBufferMax];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) return std::string();
    return std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

void ReportToStandardError(const char* format, const char* function) {
    std::fprintf(stderr, format, function);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Log handles

QOLogRef __RovanLogGeneral() {
    static QOLogRef sLog = QOLogCreate(kRovanLogSubsystem, "General");
    return sLog;
}

QOLogRef __RovanLogWaveloUI() {
    static QOLogRef sLog = QOLogCreate(kRovanLogSubsystem, "WaveloUI");
    return sLog;
}

QOLogRef __RovanLogStorlink() {
    static QOLogRef sLog = QOLogCreate(kRovanLogSubsystem, "Storlink");
    return sLog;
}

QOLogRef __RovanLogPresselClick() {
    static QOLogRef sLog = QOLogCreate(kRovanLogSubsystem, "PresselClick");
    return sLog;
}

// ---------------------------------------------------------------------------------------------
// Column width

bool LoadPadWidth(int32_t& width) {
    KFPropertyListRef value = KFPreferencesCopyAppValue(KFSTR(kColumnWidthKey), KFSTR(kFileManagerDomain));
    if (!value) return false;
    const bool isNumber = KFGetTypeID(value) == KFNumberGetTypeID();
    // Any number is taken, a fractional one cut toward zero: the answer of the conversion only
    // says whether the value was exact.
    int64_t number = 0;
    if (isNumber) KFNumberGetValue(static_cast<KFNumberRef>(value), kKFNumberSInt64Type, &number);
    KFRelease(value);
    if (!isNumber) {
        ReportToStandardError("%s -- _RXDebugPrintColumnWidth requires an integer.\n\tUse 'defaults write "
                              "com.meridane.rovan _RXDebugPrintColumnWidth -integer XXX'\n",
                              "LoadPadWidth");
        return false;
    }
    // Saturate rather than wrap, so a huge stored number stays huge (and is capped below).
    number =
        std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    width = static_cast<int32_t>(number);
    return true;
}

int32_t ClampPadWidth(int32_t stored) {
    if (stored > kDebugBufferMax)
        ReportToStandardError("%s -- padWidth > kBufferMax.\n\tWill cause buffer overflow\n", "PadWidth");
    // A padded segment and its terminating zero must fit the buffer, and a cut segment must hold at
    // least one character besides the bar, or cutting would never advance.
    return std::clamp(stored, kMinPadWidth, kMaxPadWidth);
}

bool CouldAllowWrappingForStoredWidth(bool loaded, int32_t stored) {
    return !(loaded && stored <= 0);
}

namespace {
// Read from the preference on first use, once, then only read. -1 until then.
std::mutex gPrintStateMutex;
std::atomic<int32_t> gPadWidth{-1};
std::atomic<int8_t> gCouldAllowWrapping{-1};
} // namespace

int32_t PadWidth() {
    int32_t width = gPadWidth.load(std::memory_order_acquire);
    if (width != -1) return width;
    std::lock_guard<std::mutex> hold(gPrintStateMutex);
    width = gPadWidth.load(std::memory_order_relaxed);
    if (width == -1) {
        width = kDefaultPadWidth;
        int32_t stored = 0;
        if (LoadPadWidth(stored)) width = ClampPadWidth(stored);
        gPadWidth.store(width, std::memory_order_release);
    }
    return width;
}

static bool CouldAllowWrapping() {
    int8_t allow = gCouldAllowWrapping.load(std::memory_order_acquire);
    if (allow != -1) return allow != 0;
    std::lock_guard<std::mutex> hold(gPrintStateMutex);
    allow = gCouldAllowWrapping.load(std::memory_order_relaxed);
    if (allow == -1) {
        int32_t stored = 0;
        bool loaded = LoadPadWidth(stored);
        allow = CouldAllowWrappingForStoredWidth(loaded, stored) ? 1 : 0;
        gCouldAllowWrapping.store(allow, std::memory_order_release);
    }
    return allow != 0;
}

void ResetDebugPrintStateForTesting() {
    std::lock_guard<std::mutex> hold(gPrintStateMutex);
    gPadWidth.store(-1, std::memory_order_release);
    gCouldAllowWrapping.store(-1, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// The debug print

void MakeCanonical(const char* text, std::string& out) {
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
}

const char* DebugSourceRoot() {
    return ROVAN_SOURCE_ROOT;
}

std::string TruncatePath(const char* path) {
    if (!path) return std::string();
    if (path[0] != '/') return path;
    const char* root = DebugSourceRoot();
    size_t rootLength = std::strlen(root);
    if (rootLength > 0 && std::strncmp(path, root, rootLength) == 0) return path + rootLength;
    std::fputs("wrong prefix length in TruncatePath\n", stderr);
    return path;
}

bool UserDefaultsKey_(UDefaults::RegistryID id) {
    if (!InRegistry(id)) return false;
    return RV_TUserDefaults::boolForRegID(id);
}

void PrintToStdout(const char* text) {
    QOLogMessage(text ? text : "");
}

void AlwaysPrintKey_(const char* file, int32_t line, UDefaults::RegistryID id, std::string_view message) {
    if (!InRegistry(id)) return;
    std::string messageText(Bounded(message));
    std::string text = FormatBounded("%s [%s]", messageText.c_str(), UDefaults::StrKey(id).c_str());
    WrappedPrintWithFileAndLineInfo(&PrintToStdout, "%sRovanKit %s:%d\n", "%s\n", file, line, text, true);
}

void WrappedPrintWithFileAndLineInfo(const DebugPrinter& printer, const char* firstLineFormat,
                                     const char* nextLineFormat, const char* file, int32_t line,
                                     std::string_view text, bool noWrap) {
    text = Bounded(text);
    std::vector<std::string> segments;
    if (!noWrap && CouldAllowWrapping()) {
        const size_t width = size_t(PadWidth());
        size_t start = 0;
        for (;;) {
            size_t end = text.find('\n', start);
            std::string_view rest =
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            for (;;) {
                if (rest.size() < width) {
                    std::string segment(rest);
                    segment.append(width - rest.size(), ' ');
                    segments.push_back(std::move(segment));
                    break;
                }
                std::string segment(rest.substr(0, width - 1));
                segment += '|';
                segments.push_back(std::move(segment));
                rest.remove_prefix(width - 1);
            }
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    } else {
        std::string segment(text);
        segment += " > ";
        segments.push_back(std::string(Bounded(segment)));
    }

    std::string path;
    MakeCanonical(TruncatePath(file ? file : "").c_str(), path);
    bool first = true;
    for (const std::string& segment : segments) {
        std::string canonical;
        MakeCanonical(segment.c_str(), canonical);
        canonical.resize(std::min<size_t>(canonical.size(), size_t(kDebugBufferMax - 1)));
        std::string out = first ? FormatBounded(firstLineFormat, canonical.c_str(), path.c_str(), int(line))
                                : FormatBounded(nextLineFormat, canonical.c_str());
        first = false;
        if (printer) printer(out.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Support of the typed formatter

namespace {

// The patterns match the front of a piece: the literal text after the conversion may be anything.
const std::regex& HexPattern() {
    static const std::regex sPattern(R"((%[+\- #0]?[0-9]*(hh|h|ll|l|j|z|t)?[xXp]))", std::regex::ECMAScript);
    return sPattern;
}

const std::regex& GeneralPattern() {
    static const std::regex sPattern(
        R"((%[+\- #0]?(([0-9]+)|[\\*])?(\.(([0-9]+)|[\*]))?(hh|h|ll|l|j|z|t|L)?[diuoxXfFeEgGaAcspn@]))",
        std::regex::ECMAScript);
    return sPattern;
}

const std::regex& HexRewritePattern() {
    static const std::regex sPattern(R"((%)([+\- #0]?[0-9]*)(hh|h|ll|l|j|z|t)?([xXp]))",
                                     std::regex::ECMAScript);
    return sPattern;
}

bool MatchFront(std::string_view text, const std::regex& pattern, std::cmatch& match) {
    return std::regex_search(text.data(), text.data() + text.size(), match, pattern,
                             std::regex_constants::match_continuous);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::tuple<std::string, bool, bool> PrintfFormatString(const char* piece, size_t length) {
    if (!piece) return {std::string(), false, false};
    std::string_view text(piece, length);
    static const struct {
        const char* prefix;
        bool hex;
        bool minusAt;
    } kPlain[] = {
        {"%%", false, false}, {"%s", false, false}, {"%@", false, false}, {"%x", true, false},
        {"%p", true, false},  {"%d", false, false}, {"%f", false, false}, {"%-@", false, true},
    };
    for (const auto& rule : kPlain)
        if (StartsWith(text, rule.prefix)) return {rule.prefix, rule.hex, rule.minusAt};
    std::cmatch match;
    if (MatchFront(text, HexPattern(), match)) return {match[1].str(), true, false};
    if (MatchFront(text, GeneralPattern(), match)) return {match[1].str(), false, false};
    return {std::string(), false, false};
}

std::string ConvertHexFormatStringToLongLong(const std::string& spec) {
    if (StartsWith(spec, "%x")) return "%llx";
    if (StartsWith(spec, "%p")) return "%llp";
    std::cmatch match;
    if (MatchFront(spec, HexRewritePattern(), match))
        return match[1].str() + match[2].str() + "ll" + match[4].str();
    return spec;
}

std::string description_for_printf(QODictionary* dictionary) {
    if (!dictionary) return "0x0";
    QOAutoreleasePool pool;
    QOString* description = dictionary->description();
    return description ? std::string(description->UTF8String()) : std::string();
}

std::string Demangle(const char* name) {
    if (!name) return std::string();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    if (status != 0 || !readable) return name;
    return readable.get();
}

// ---------------------------------------------------------------------------------------------
// Exception hooks

void LogAndAbort(QOException* exception) {
    if (!exception) return;
    // A plain perform, not a run-soon call: a run-soon call made on the main thread is cancelled
    // with every pending call when the library's services go down, and the exception must still
    // surface after that.
    QORunLoop::mainRunLoop()->performBlock([held = TQORef<QOException>(exception)] { held->raise(); });
}

void LogWithoutAbort(QOException*) {}
