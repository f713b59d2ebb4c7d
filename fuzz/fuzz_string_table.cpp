// String-table files (Resources/strings/<Table>.txt) as the bundle reads them. Any file must read
// without a fault; and every entry written in the file format, bare or quoted, must read back
// with exactly its key and text (blanks, quotes, backslashes, line feeds, tabs, NUL bytes, any
// character).
//
// Input: either a table file as it is, or, when the first line is "pairs", entries to write into a
// table, one a line: a flag ("b" to write key and text bare where the format allows, "q" to quote
// them), the key, a tab, the text. In keys and texts \n, \r, \t, \0 and \\ stand for a line feed,
// a carriage return, a tab, a NUL byte and a backslash.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using rovanfuzz::Show;

namespace {

std::string gBundle;    // the bundle folder
std::string gTableFile; // its table "Fuzz"

// Reads the escapes of the input form.
std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

// The escapes of the table format: backslash, line feed, tab and quote.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether the format can hold the text unquoted: a bare key or text is trimmed of blanks, a key
// ends at "=", a line beginning with "#" or a byte-order mark reads otherwise, and a carriage
// return that ends a line is part of the line end.
bool CanBeBare(std::string_view text, bool isKey) {
    if (text.empty()) return !isKey;
    if (text.front() == ' ' || text.back() == ' ' || text.front() == '"') return false;
    if (isKey && (text.find('=') != std::string_view::npos || text.front() == '#' ||
                  text.rfind("\xEF\xBB\xBF", 0) == 0))
        return false;
    if (!isKey && text.back() == '\r') return false;
    return true;
}

std::string Written(std::string_view text, bool bare, bool isKey) {
    return bare && CanBeBare(text, isKey) ? Escape(text) : "\"" + Escape(text) + "\"";
}

QOString* Lookup(QOBundle* bundle, const QOString* key, QOString* missing) {
    QOString* found = bundle->localizedStringForKey_value_table(key, missing, QOSTR("Fuzz"));
    return found == missing ? nullptr : found;
}

void CheckPairs(const rovanfuzz::Lines& lines) {
    std::string file = "# written by the fuzz target\n";
    std::map<std::string, std::string> expected;
    for (size_t i = 1; i < lines.count(); ++i) {
        const std::string_view line = lines[i];
        const size_t tab = line.find('\t');
        if (line.empty() || tab == std::string_view::npos) continue;
        const std::string key = Unescape(line.substr(1, tab - 1));
        const std::string text = Unescape(line.substr(tab + 1));
        TAutoRef<QOString*> validKey(QOString::newWithUTF8(key.data(), key.size()));
        TAutoRef<QOString*> validText(QOString::newWithUTF8(text.data(), text.size()));
        if (key.empty() || !validKey.get() || !validText.get()) continue; // the format holds UTF-8 only
        const bool bare = line[0] == 'b';
        file += Written(key, bare, true) + " = " + Written(text, bare, false) + "\n";
        expected[key] = text;
    }
    rovanfuzz::WriteFile(gTableFile, file);
    QOBundle* bundle = QOBundle::bundleWithPath(QOString::stringWithUTF8String(gBundle.c_str()));
    QO_FATAL_CHECK(bundle, "the fuzz bundle cannot be opened");
    QOString* missing = QOSTR("(missing)");
    for (const auto& [key, text] : expected) {
        QOString* k = static_cast<QOString*>(QOString::newWithUTF8(key.data(), key.size())->autorelease());
        QOString* found = Lookup(bundle, k, missing);
        QO_FATAL_CHECK(found, "the entry " + Show(k) + " is missing from the table:\n" + file);
        QO_FATAL_CHECK(found->utf8() == text, "the entry " + Show(k) + " reads as " + Show(found) +
                                                  ", not as the text written:\n" + file);
    }
}

void CheckFile(const uint8_t* data, size_t size) {
    rovanfuzz::WriteFile(gTableFile, std::string_view(reinterpret_cast<const char*>(data), size));
    // Two bundles read the same file alike.
    QOString* folder = QOString::stringWithUTF8String(gBundle.c_str());
    QOBundle* bundle = QOBundle::bundleWithPath(folder);
    QOBundle* other = QOBundle::bundleWithPath(folder);
    QO_FATAL_CHECK(bundle && other, "the fuzz bundle cannot be opened");
    // Look up what each line would name as a key.
    const rovanfuzz::Lines lines(data, size);
    QOString* missing = QOSTR("(missing)");
    for (size_t i = 0; i < lines.count() && i < 64; ++i) {
        std::string_view line = lines[i];
        QOString* key = rovanfuzz::String(line.substr(0, line.find('=')));
        QOString* found = Lookup(bundle, key, missing);
        QOString* again = Lookup(other, key, missing);
        QO_FATAL_CHECK(!found == !again && (!found || found->isEqualToString(again)),
                       "two readings of one table answer " + Show(key) + " differently");
    }
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gBundle = home + "/table-bundle";
    fs::create_directories(gBundle + "/Resources/strings");
    gTableFile = gBundle + "/Resources/strings/Fuzz.txt";
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    if (lines[0] == "pairs")
        CheckPairs(lines);
    else
        CheckFile(data, size);
}
