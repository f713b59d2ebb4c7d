/*
 * Drives a libFuzzer target: the two entry points at the end prepare the process once, then hand
 * each input to the target's TestInput. Preparation makes a private home, points the environment
 * at it and only then starts the formatter and the target's own setup, so neither sees the user's
 * real folders. The rest is a toolkit for targets: bytes become lines, UTF-16 units or numbers,
 * values become printable text for failure messages, and folders are written and compared. The
 * home path is the only state kept here between inputs.
 */
#include "support/FuzzSupport.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace rovanfuzz {

namespace {

// Allocated once and never deleted, so the exit handler can still read it whatever order static
// destructors run in.
std::string* gHome = nullptr;

void RemoveHome() {
    if (!gHome) return;
    std::error_code ec;
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    fs::remove_all(*gHome, ec);
}

// TMPDIR when it is set (scripts/run-fuzz sets it to a folder of the run), else /dev/shm when it
// is there: two targets write files for every input.
std::string TemporaryFolder() {
    // An empty or relative TMPDIR is passed over, so the home path is absolute.
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return t;
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) return "/dev/shm";
    return "/tmp";
}

void SetUpProcess() {
    std::string pattern = TemporaryFolder() + "/rovan-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so from here on pattern holds the name of the folder
    // actually made.
    QO_FATAL_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot make the fuzz home");
    gHome = new std::string(pattern);
    std::atexit(RemoveHome);
    const std::pair<const char*, const char*> dirs[] = {{"XDG_CONFIG_HOME", ".config"},
                                                        {"XDG_DATA_HOME", ".local/share"},
                                                        {"XDG_CACHE_HOME", ".cache"},
                                                        {"XDG_STATE_HOME", ".local/state"},
                                                        {"ROVAN_MANAGED_DIR", "managed"}};
    setenv("HOME", gHome->c_str(), 1);
    for (auto& [var, rel] : dirs) {
        fs::create_directories(fs::path(*gHome) / rel);
        setenv(var, (fs::path(*gHome) / rel).c_str(), 1);
    }
    setenv("LC_ALL", "en_US.UTF-8", 1);
    InitializeFormatter();
}

} // namespace

// Weak, so a target's own ordinary definition replaces this one at link time without a
// duplicate-symbol error.
__attribute__((weak)) void SetUpTarget(const std::string&) {}

Lines::Lines(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // The text after the last newline is pushed too, even when empty: "a\nb\n" gives "a", "b" and
    // "", and an empty input gives one empty line. The views point into the input bytes and are
    // valid only as long as those are.
    while (true) {
        size_t eol = all.find('\n');
        fLines.push_back(all.substr(0, eol));
        if (eol == std::string_view::npos) break;
        all.remove_prefix(eol + 1);
    }
}

std::string_view Lines::operator[](size_t index) const {
    return index < fLines.size() ? fLines[index] : std::string_view();
}

std::u16string Units(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past one character or one ill-formed piece, at least a byte either way, so the
        // loop ends; c is negative for an ill-formed piece.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // Each byte of the ill-formed piece stands for one unpaired surrogate.
            for (int32_t k = start; k < i; ++k)
                out.push_back(static_cast<char16_t>(s[k] < 0xC0 ? 0xDC00 + s[k] : 0xD800 + s[k]));
            continue;
        }
        if (U_IS_BMP(c)) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Above U+FFFF one character takes two units: U+1F600 becomes 0xD83D, 0xDE00.
            out.push_back(U16_LEAD(c));
            out.push_back(U16_TRAIL(c));
        }
    }
    return out;
}

TString Text(std::string_view bytes) {
    const std::u16string units = Units(bytes);
    TString t;
    t.SetFromUniChars(reinterpret_cast<const unsigned short*>(units.data()), static_cast<long>(units.size()));
    return t;
}

QOString* String(std::string_view bytes) {
    const std::u16string units = Units(bytes);
    return QOString::stringWithCharacters(units.data(), units.size());
}

long Number(std::string_view field) {
    const char* p = field.data();
    const char* end = p + field.size();
    // from_chars accepts a minus sign but no plus sign, so the plus is skipped by hand.
    if (p != end && *p == '+') ++p;
    long value = 0;
    // Parsing stops at the first character that is no digit, so "12x" reads as 12.
    auto r = std::from_chars(p, end, value);
    if (r.ec == std::errc::result_out_of_range)
        return p != end && *p == '-' ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    return r.ec == std::errc() ? value : 0;
}

std::string Show(std::u16string_view units) {
    std::string out = "\"";
    for (char16_t u : units) {
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            out.push_back(static_cast<char>(u));
        } else {
            // Needs seven bytes: backslash, u, four hex digits (a unit is at most 0xFFFF) and the
            // terminator.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
            out += buf;
        }
    }
    return out + "\"";
}

std::string Show(const TString& text) {
    return Show(text.StringRef()->view());
}

std::string Show(const QOString* text) {
    return text ? Show(text->view()) : std::string("(null)");
}

std::string ShowPlist(const QOObject* plist) {
    if (!plist) return "(null)";
    std::string out, message;
    if (QOPropertyList::WriteXML(plist, out, &message) != QOPropertyList::kStatusOK)
        return "(" + message + ")";
    return out;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves out untouched; an empty file sets it to the empty
    // string.
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches errors that appear only then.
    f.close();
    QO_FATAL_CHECK(f.good(), "cannot write " + path);
}

void DrawIntoSmallBitmap(QOImage* image) {
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, 16, 16, 0, 2);
    {
        // The scope ends before the context is released, so the context is not current when its
        // reference is given up. At scale 2, the 8 by 8 rectangle covers 16 by 16 pixels.
        QOCurrentContextScope scope(gx, false);
        image->drawInRect({{0, 0}, {8, 8}});
    }
    GXContextRelease(gx);
}

void MakeRenameFolders(const std::string& base, const std::string& folder) {
    // mkdir makes one level at a time, hence parent before child. Its results are ignored, so
    // existing folders are fine; a missing one makes WriteFile fail the run.
    mkdir(base.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/sub").c_str(), 0700);
    WriteFile(base + "/outside", "outside");
    WriteFile(base + "/item", "another item of the same name, one folder up");
    WriteFile(folder + "/item", "item");
    WriteFile(folder + "/sibling", "sibling");
    WriteFile(folder + "/sub/inner", "inner");
}

FolderSnapshot SnapshotFolder(const std::string& folder) {
    // A rename running on the node layer's thread may move an entry between its listing and its
    // look: the folder is then read again, until it holds still.
    for (int attempt = 0;; ++attempt) {
        // Fresh on each attempt, so entries of an abandoned listing never mix with the next.
        FolderSnapshot out;
        DIR* dir = opendir(folder.c_str());
        QO_FATAL_CHECK(dir != nullptr, "the folder " + folder + " cannot be read");
        bool moved = false;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            // Links are not followed: a symbolic link is recorded with its own inode and "/", even
            // when its target is gone.
            if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Only a vanished entry leads to another attempt, and only on the first 1000; any
                // other error fails at once.
                QO_FATAL_CHECK(errno == ENOENT && attempt < 1000, "an entry of " + folder + " cannot be read");
                moved = true;
                break;
            }
            std::string contents = "/";
            if (S_ISREG(st.st_mode)) ReadFile(folder + "/" + name, contents);
            out[name] = {st.st_ino, contents};
        }
        // Reached after a break as well, so no attempt leaks its directory handle.
        closedir(dir);
        if (!moved) return out;
    }
}

} // namespace rovanfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rovanfuzz::SetUpProcess();
    rovanfuzz::SetUpTarget(*rovanfuzz::gHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Drained when the call returns, so autoreleased objects, such as those from String, do not
    // pile up over a long run.
    QOAutoreleasePool pool;
    rovanfuzz::TestInput(data, size);
    return 0;
}
