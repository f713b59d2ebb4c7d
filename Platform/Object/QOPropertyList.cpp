/*
 * Reads and writes XML property lists, and checks and deep-copies trees of property-list objects.
 * Reading goes from newFromBytes, which inspects the raw bytes and lets pugixml parse them, to
 * Reader, which turns elements into owned objects recursively and keeps the first failure with its
 * line. Writing goes from WriteXML to Writer, which appends the text of an object tree to a
 * scratch string. IsValid and DeepCopy walk such trees under the same depth limit. The methods
 * with an error pointer wrap this in autoreleased results and QOError objects, which the KF
 * functions at the end turn into retained references.
 */
#include "Platform/Object/QOPropertyList.h"

#include "Platform/Object/KFPropertyList.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

QOString* const QOPropertyListErrorDomain = QOConstantString::Make("QOPropertyListErrorDomain", 25);

namespace {

using Status = int32_t;

// The four white-space characters of XML; std::isspace would depend on the locale and accept
// others, such as a vertical tab.
bool IsXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsBlank(const char* s) {
    for (; *s; ++s)
        if (!IsXMLSpace(*s)) return false;
    return true;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsXMLSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXMLSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Base64

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its place in kBase64, the reverse of the lookups in AppendBase64: 'B' gives
// 1, 'b' gives 27, '0' gives 52. -1 marks a character outside the alphabet.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes base64, skipping white space; false for any other character, for data after the
// padding, or for a dangling single character.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out) {
    uint32_t acc = 0;
    int bits = 0, inQuantum = 0;
    bool padding = false;
    for (char c : text) {
        if (IsXMLSpace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int v = Base64Value(c);
        if (v < 0 || padding) return false;
        // The accumulator gathers 6 bits a character and gives up a byte once 8 are there. "TWE="
        // has the values 19, 22 and 4: 12 bits give 0x4D with 4 left, then 10 bits give 0x61 with
        // 2 left. Bits shifted off the top have been written already.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        inQuantum = (inQuantum + 1) % 4;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // One character in the last group of four holds 6 bits, too few for a byte; two or three hold
    // one or two bytes, and zero means whole groups.
    return inQuantum != 1;
}

// Groups of 3 bytes become 4 characters, and put breaks the line after 76 of them, so a full line
// holds 57 bytes. The text ends with exactly one line feed, and n of 0 adds nothing.
void AppendBase64(std::string& out, const uint8_t* p, size_t n, unsigned indent) {
    // Lines of 76 characters, indented like the element.
    size_t col = 0;
    auto put = [&](char c) {
        if (col == 0) out.append(indent, '\t');
        out.push_back(c);
        if (++col == 76) {
            out.push_back('\n');
            col = 0;
        }
    };
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(kBase64[(v >> 6) & 63]);
        put(kBase64[v & 63]);
    }
    // One or two bytes remain, filled up with zero bits: 0x4D alone gives "TQ==", 0x4D 0x61 gives
    // "TWE=".
    if (i < n) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(i + 1 < n ? kBase64[(v >> 6) & 63] : '=');
        put('=');
    }
    if (col != 0) out.push_back('\n');
}

// ---------------------------------------------------------------------------------------------
// Dates: "YYYY-MM-DDTHH:MM:SSZ" in UTC, seconds since 2001-01-01.

constexpr int64_t kDaysFrom1970To2001 = 11323;

// Counts days from 1970-01-01 in the Gregorian calendar by starting the year in March, which puts
// the leap day last, and working in eras of 400 years or 146097 days. 2001-01-01 becomes year
// 2000, era 5, yoe 0, doy 306, so 5 * 146097 + 306 - 719468 = 11323, the value of
// kDaysFrom1970To2001.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down first to get the floor: -1
    // gives era -1 and yoe 399, not era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March as 0: 31 for
    // April (1), 61 for May (2).
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. For 11323 the shifted count is 730791, so era is 5, doe 306, yoe
// 0, doy 306 and mp 10, which is January; d comes out as 1, and y as 2000 + 1.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since m - 1 indexes the table.
unsigned DaysInMonth(int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Takes exactly n digits off the front. On failure s keeps its characters, though out may already
// hold part of a number.
bool ReadDigits(std::string_view& s, size_t n, unsigned& out) {
    if (s.size() < n) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + static_cast<unsigned>(s[i] - '0');
    }
    s.remove_prefix(n);
    return true;
}

bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Accepts the fixed form with a T and a closing Z, plus an optional fraction of a second.
// "2001-01-02T00:00:01.5Z" is 1 day after the reference day, so out becomes 86400 + 1 + 0.5 =
// 86401.5. On failure out is untouched.
bool ParseDate(std::string_view s, double& out) {
    s = Trimmed(s);
    unsigned y, mo, d, h, mi, se;
    if (!ReadDigits(s, 4, y) || !Expect(s, '-') || !ReadDigits(s, 2, mo) || !Expect(s, '-') ||
        !ReadDigits(s, 2, d) || !Expect(s, 'T') || !ReadDigits(s, 2, h) || !Expect(s, ':') ||
        !ReadDigits(s, 2, mi) || !Expect(s, ':') || !ReadDigits(s, 2, se))
        return false;
    double fraction = 0;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        double scale = 0.1;
        bool any = false;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            fraction += (s.front() - '0') * scale;
            scale /= 10;
            s.remove_prefix(1);
            any = true;
        }
        if (!any) return false;
    }
    if (!Expect(s, 'Z') || !s.empty()) return false;
    // The order matters: the month is known to be 1 to 12 by the time DaysInMonth indexes its
    // table. February 29 passes only in a leap year, and a leap second written as 60 is refused.
    if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) return false;
    int64_t days = DaysFromCivil(y, mo, d) - kDaysFrom1970To2001;
    out = static_cast<double>(days * 86400 + h * 3600 + mi * 60 + se) + fraction;
    return true;
}

// Appends the date to out, or nothing when it fails. The fraction is dropped by rounding down, so
// 86401.5 is written as 2001-01-02T00:00:01Z.
bool FormatDate(double t, std::string& out) {
    if (!std::isfinite(t)) return false;
    double whole = std::floor(t);
    if (std::fabs(whole) > 1e13) return false; // far outside the years 0 to 9999 checked below
    int64_t secs = static_cast<int64_t>(whole);
    // Rounds down for times before 2001 too, so that rem stays 0 to 86399: -1 gives day -1 and rem
    // 86399, which is 2000-12-31T23:59:59Z.
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t rem = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kDaysFrom1970To2001, y, m, d);
    if (y < 0 || y > 9999) return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(y), m, d,
                  static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    out += buf;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Numbers

enum class IntResult { kSigned, kUnsigned, kInvalid };

// The answer tells which output holds the number: sv for kSigned, uv for kUnsigned, neither for
// kInvalid. 9223372036854775807 is still signed, while 9223372036854775808 no longer fits int64_t
// and is unsigned.
IntResult ParseInteger(std::string_view s, int64_t& sv, uint64_t& uv) {
    s = Trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return IntResult::kInvalid;
    uint64_t mag = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, 10);
    // The second test refuses trailing characters, as in "12x". A second sign, as in "+-5", fails
    // too, because from_chars reads no minus for an unsigned type.
    if (ec != std::errc() || p != s.data() + s.size()) return IntResult::kInvalid;
    if (negative) {
        // The magnitude of the lowest int64_t is one more than the highest value, so it cannot be
        // cast first and negated afterwards and gets its own case.
        if (mag > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return IntResult::kInvalid;
        sv = mag == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                      : -static_cast<int64_t>(mag);
        return IntResult::kSigned;
    }
    if (mag <= uint64_t(std::numeric_limits<int64_t>::max())) {
        sv = static_cast<int64_t>(mag);
        return IntResult::kSigned;
    }
    uv = mag;
    return IntResult::kUnsigned;
}

// Folds only the first argument; b has to be in lower case already.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The sign is taken off first because from_chars accepts no plus, then put back at the end. For
// "nan" the sign is ignored, and out is set only on success.
bool ParseReal(std::string_view s, double& out) {
    s = Trimmed(s);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (EqualsNoCase(body, "nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (EqualsNoCase(body, "inf") || EqualsNoCase(body, "infinity")) {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // Needed because from_chars does accept a minus for a double: without this test "+-5" would be
    // read as a number.
    if (body.empty() || body.front() == '-' || body.front() == '+') return false;
    double v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // Text beyond the range of a double is refused rather than guessed at.
    if (ec != std::errc() || p != body.data() + body.size()) return false;
    out = negative ? -v : v;
    return true;
}

// to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.1 stays "0.1". The words for not-a-number and the infinities are ones
// that ParseReal accepts.
void FormatReal(double v, std::string& out) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-infinity" : "+infinity";
        return;
    }
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? static_cast<size_t>(p - buf) : 0);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct Reader {
    Reader(unsigned long o, const char* b, size_t n) : options(o), base(b), length(n) {}
    unsigned long options;
    const char* base;
    size_t length;
    Status status = QOPropertyList::kStatusOK;
    std::string message;
    // Keys of one document are shared: every <key>name</key> with the same text is one object.
    std::unordered_map<std::string, QOString*> keys;

    // The table owns one reference to each key, apart from those held by the dictionaries that use
    // it.
    ~Reader() {
        for (auto& [text, key] : keys)
            key->release();
    }

    bool mutableContainers() const { return options != QOPropertyListImmutable; }
    bool mutableLeaves() const { return options == QOPropertyListMutableContainersAndLeaves; }

    // Lines count from 1; 0 stands for an unknown place, such as the negative offset pugixml gives
    // when it has none.
    size_t lineOf(ptrdiff_t offset) const {
        if (offset < 0 || static_cast<size_t>(offset) > length) return 0;
        size_t line = 1;
        for (ptrdiff_t i = 0; i < offset; ++i)
            if (base[i] == '\n') ++line;
        return line;
    }

    // Keeps the first failure, so an outer element that fails because of an inner one cannot hide
    // the cause. The null answer converts to any object pointer, so callers can return the call
    // itself.
    std::nullptr_t fail(Status s, pugi::xml_node at, const std::string& what) {
        if (status == QOPropertyList::kStatusOK) {
            status = s;
            size_t line = at ? lineOf(at.offset_debug()) : 0;
            message =
                line ? "property list line " + std::to_string(line) + ": " + what : "property list: " + what;
        }
        return nullptr;
    }

    // The text content of a leaf element: its character data, with no element inside.
    bool textOf(pugi::xml_node n, std::string& out) {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            switch (c.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Appended rather than assigned, because CDATA sections and comments split the
                // text into several nodes.
                out += c.value();
                break;
            case pugi::node_element:
                fail(QOPropertyList::kReadCorruptError, c,
                     std::string("unexpected <") + c.name() + "> inside <" + n.name() + ">");
                return false;
            default:
                break;
            }
        }
        return true;
    }

    bool decodeText(pugi::xml_node n, const std::string& utf8, std::u16string& units) {
        if (!qo_utf8::Decode(utf8.data(), utf8.size(), units)) {
            fail(QOPropertyList::kReadCorruptError, n, "text that is not valid UTF-8");
            return false;
        }
        return true;
    }

    QOObject* stringValue(pugi::xml_node n) {
        std::string text;
        std::u16string units;
        if (!textOf(n, text) || !decodeText(n, text, units)) return nullptr;
        if (mutableLeaves()) {
            QOMutableString* s = QOMutableString::newMutableString(units.size());
            s->appendCharacters(units.data(), units.size());
            return s;
        }
        return QOString::newWithU16String(std::move(units));
    }

    // Looks the raw text up before decoding it, so a repeated key costs no new string. An owned
    // reference is answered either way; a new key gets a second one for the table.
    QOString* keyValue(pugi::xml_node n) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        auto it = keys.find(text);
        if (it != keys.end()) return static_cast<QOString*>(it->second->retain());
        std::u16string units;
        if (!decodeText(n, text, units)) return nullptr;
        QOString* key = QOString::newWithU16String(std::move(units));
        keys.emplace(std::move(text), static_cast<QOString*>(key->retain()));
        return key;
    }

    QOObject* integerValue(pugi::xml_node n) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        int64_t sv = 0;
        uint64_t uv = 0;
        switch (ParseInteger(text, sv, uv)) {
        case IntResult::kSigned:
            return (new QONumber)->initWithLongLong(sv);
        case IntResult::kUnsigned:
            return (new QONumber)->initWithUnsignedLongLong(uv);
        case IntResult::kInvalid:
            break;
        }
        return fail(QOPropertyList::kReadCorruptError, n,
                    "<integer> that is not an integer in range: \"" + text + "\"");
    }

    QOObject* realValue(pugi::xml_node n) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        double v = 0;
        if (!ParseReal(text, v))
            return fail(QOPropertyList::kReadCorruptError, n,
                        "<real> that is not a number: \"" + text + "\"");
        return (new QONumber)->initWithDouble(v);
    }

    QOObject* dateValue(pugi::xml_node n) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        double t = 0;
        if (!ParseDate(text, t))
            return fail(QOPropertyList::kReadCorruptError, n,
                        "<date> that is not a UTC date: \"" + text + "\"");
        return (new QODate)->initWithTimeIntervalSinceReferenceDate(t);
    }

    QOObject* dataValue(pugi::xml_node n) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        std::vector<uint8_t> bytes;
        if (!DecodeBase64(text, bytes))
            return fail(QOPropertyList::kReadCorruptError, n, "<data> that is not base64");
        if (mutableLeaves()) {
            QOMutableData* d = QOMutableData::newMutableData(bytes.size());
            d->appendBytes(bytes.data(), bytes.size());
            return d;
        }
        return QOData::newWithVector(std::move(bytes));
    }

    // textOf runs first to refuse child elements, and then text other than white space is refused,
    // so an element holding only blanks still passes. The shared boolean is retained because
    // callers release it like any other value.
    QOObject* booleanValue(pugi::xml_node n, bool v) {
        std::string text;
        if (!textOf(n, text)) return nullptr;
        if (!Trimmed(text).empty())
            return fail(QOPropertyList::kReadCorruptError, n, std::string("text inside <") + n.name() + ">");
        return QOBoolean::From(v)->retain();
    }

    // The next element among the children from `c` on; false when stray text is met.
    bool nextElement(pugi::xml_node parent, pugi::xml_node& c) {
        // Moves the caller's c. At the end of the children it is null and the answer is still
        // true, so callers have to test c as well.
        for (; c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element) return true;
            if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !IsBlank(c.value())) {
                fail(QOPropertyList::kReadCorruptError, c,
                     std::string("text inside <") + parent.name() + ">");
                return false;
            }
        }
        return true;
    }

    // The values read are owned by items until the end. releaseAll gives these references up on
    // every way out, on success after the array was made from them.
    QOObject* arrayValue(pugi::xml_node n, unsigned depth) {
        std::vector<QOObject*> items;
        auto releaseAll = [&] {
            for (QOObject* o : items)
                o->release();
        };
        for (pugi::xml_node c = n.first_child();; c = c.next_sibling()) {
            if (!nextElement(n, c)) {
                releaseAll();
                return nullptr;
            }
            if (!c) break;
            QOObject* v = value(c, depth + 1);
            if (!v) {
                releaseAll();
                return nullptr;
            }
            items.push_back(v);
        }
        QOArray* a = mutableContainers() ? new QOMutableArray : new QOArray;
        a->initWithObjects_count(const_cast<const QOObject* const*>(items.data()), items.size());
        releaseAll();
        return a;
    }

    // Children have to alternate between a key and its value. ks and vs are filled in step, but ks
    // is one longer while a value is being read, so releaseAll walks them separately.
    QOObject* dictValue(pugi::xml_node n, unsigned depth) {
        std::vector<QOObject*> ks, vs;
        auto releaseAll = [&] {
            for (QOObject* o : ks)
                o->release();
            for (QOObject* o : vs)
                o->release();
        };
        for (pugi::xml_node c = n.first_child();; c = c.next_sibling()) {
            if (!nextElement(n, c)) {
                releaseAll();
                return nullptr;
            }
            if (!c) break;
            if (std::strcmp(c.name(), "key") != 0) {
                releaseAll();
                return fail(QOPropertyList::kReadCorruptError, c,
                            std::string("a dictionary key that is not a <key> but <") + c.name() + ">");
            }
            QOString* key = keyValue(c);
            if (!key) {
                releaseAll();
                return nullptr;
            }
            ks.push_back(key);
            // Steps past the key by hand; the loop's own step then passes the value.
            c = c.next_sibling();
            if (!nextElement(n, c)) {
                releaseAll();
                return nullptr;
            }
            // nextElement also answers true at the end of the children, which here means the last
            // key stands alone.
            if (!c) {
                releaseAll();
                return fail(QOPropertyList::kReadCorruptError, n, "a dictionary key without a value");
            }
            QOObject* v = value(c, depth + 1);
            if (!v) {
                releaseAll();
                return nullptr;
            }
            vs.push_back(v);
        }
        QODictionary* d = mutableContainers() ? new QOMutableDictionary : new QODictionary;
        d->initWithObjects_forKeys_count(const_cast<const QOObject* const*>(vs.data()),
                                         const_cast<const QOObject* const*>(ks.data()), ks.size());
        releaseAll();
        return d;
    }

    // An owned value for the element, or null after a failure.
    QOObject* value(pugi::xml_node n, unsigned depth) {
        const char* name = n.name();
        if (std::strcmp(name, "dict") == 0 || std::strcmp(name, "array") == 0) {
            // The top value has depth 1, so kMaxDepth nested containers are accepted. The limit
            // bounds the recursion through arrayValue and dictValue, and with it the stack a
            // document can use.
            if (depth > QOPropertyList::kMaxDepth)
                return fail(QOPropertyList::kReadTooDeepError, n,
                            "containers nested deeper than " + std::to_string(QOPropertyList::kMaxDepth));
            return name[0] == 'd' ? dictValue(n, depth) : arrayValue(n, depth);
        }
        if (std::strcmp(name, "string") == 0) return stringValue(n);
        if (std::strcmp(name, "integer") == 0) return integerValue(n);
        if (std::strcmp(name, "real") == 0) return realValue(n);
        if (std::strcmp(name, "true") == 0) return booleanValue(n, true);
        if (std::strcmp(name, "false") == 0) return booleanValue(n, false);
        if (std::strcmp(name, "date") == 0) return dateValue(n);
        if (std::strcmp(name, "data") == 0) return dataValue(n);
        if (std::strcmp(name, "key") == 0)
            return fail(QOPropertyList::kReadCorruptError, n, "a <key> outside a dictionary");
        return fail(QOPropertyList::kReadCorruptError, n, std::string("an unknown element <") + name + ">");
    }
};

bool StartsWith(const uint8_t* p, size_t n, const char* prefix) {
    size_t k = std::strlen(prefix);
    return n >= k && std::memcmp(p, prefix, k) == 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

struct Writer {
    // Text is appended to the caller's string and not rolled back on failure; WriteXML passes a
    // scratch string for that reason.
    explicit Writer(std::string& o) : out(o) {}
    std::string& out;
    Status status = QOPropertyList::kStatusOK;
    std::string message;

    // Answers false so that callers can return the call itself; as in Reader, the first failure is
    // the one kept.
    bool fail(Status s, const std::string& what) {
        if (status == QOPropertyList::kStatusOK) {
            status = s;
            message = "property list: " + what;
        }
        return false;
    }

    // Works on the UTF-8 bytes one at a time. The markup characters are ASCII and do not occur
    // inside a multi-byte sequence, so other text passes through unchanged.
    void escaped(const QOString* s) {
        std::string utf8;
        qo_utf8::Encode(s->view(), utf8);
        for (char c : utf8) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break; // a raw carriage return would read back as a line feed
            default:
                // The cast matters where char is signed: a byte of a multi-byte sequence would be
                // negative there and look like a control character. The byte 0x01 is written as a
                // numeric reference.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out.push_back(c);
                }
            }
        }
    }

    void tabs(unsigned n) { out.append(n, '\t'); }

    // Tests o kind by kind and writes one element that ends in a line feed. indent counts tabs and
    // depth the containers around the value; they rise together, but only depth is limited.
    bool value(const QOObject* o, unsigned indent, unsigned depth) {
        if (!o) return fail(QOPropertyList::kWriteInvalidError, "a null value");
        if (o->isKindOfClass(QOString::Class())) {
            tabs(indent);
            out += "<string>";
            escaped(static_cast<const QOString*>(o));
            out += "</string>\n";
            return true;
        }
        if (o->isKindOfClass(QONumber::Class())) {
            auto* n = static_cast<const QONumber*>(o);
            tabs(indent);
            // The stored type picks the element, so a boolean does not turn into an integer, and a
            // double that holds a whole number stays a real.
            switch (n->numberType()) {
            case QONumber::Type::kBoolean:
                out += n->boolValue() ? "<true/>\n" : "<false/>\n";
                return true;
            case QONumber::Type::kFloat32:
            case QONumber::Type::kFloat64:
                out += "<real>";
                FormatReal(n->doubleValue(), out);
                out += "</real>\n";
                return true;
            case QONumber::Type::kUInt64:
                out += "<integer>" + std::to_string(n->unsignedLongLongValue()) + "</integer>\n";
                return true;
            default:
                out += "<integer>" + std::to_string(n->longLongValue()) + "</integer>\n";
                return true;
            }
        }
        if (o->isKindOfClass(QODate::Class())) {
            tabs(indent);
            out += "<date>";
            if (!FormatDate(static_cast<const QODate*>(o)->timeIntervalSinceReferenceDate(), out))
                return fail(QOPropertyList::kWriteInvalidError, "a date outside the years 0 to 9999");
            out += "</date>\n";
            return true;
        }
        if (o->isKindOfClass(QOData::Class())) {
            auto* d = static_cast<const QOData*>(o);
            tabs(indent);
            if (d->length() == 0) {
                out += "<data></data>\n";
                return true;
            }
            out += "<data>\n";
            AppendBase64(out, d->bytes(), d->length(), indent);
            tabs(indent);
            out += "</data>\n";
            return true;
        }
        if (o->isKindOfClass(QOArray::Class())) {
            // depth starts at 0 here and at 1 in Reader, so both accept kMaxDepth levels and a
            // written list is not too deep to be read again. A container that holds itself ends
            // here instead of recursing without end.
            if (depth >= QOPropertyList::kMaxDepth)
                return fail(QOPropertyList::kWriteInvalidError,
                            "containers nested too deeply (or inside themselves)");
            auto* a = static_cast<const QOArray*>(o);
            tabs(indent);
            if (a->count() == 0) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (QOUInteger i = 0; i < a->count(); ++i)
                if (!value(a->objectAtIndex(i), indent + 1, depth + 1)) return false;
            tabs(indent);
            out += "</array>\n";
            return true;
        }
        if (o->isKindOfClass(QODictionary::Class())) {
            if (depth >= QOPropertyList::kMaxDepth)
                return fail(QOPropertyList::kWriteInvalidError,
                            "containers nested too deeply (or inside themselves)");
            auto* d = static_cast<const QODictionary*>(o);
            tabs(indent);
            if (d->count() == 0) {
                out += "<dict/>\n";
                return true;
            }
            out += "<dict>\n";
            for (auto [key, v] : d->entries()) {
                // Checked before anything of the entry is written, and before the cast that
                // escaped needs.
                if (!key->isKindOfClass(QOString::Class()))
                    return fail(QOPropertyList::kWriteInvalidError,
                                std::string("a dictionary key of class ") + key->qoClass()->name() +
                                    " (keys must be strings)");
                tabs(indent + 1);
                out += "<key>";
                escaped(static_cast<const QOString*>(key));
                out += "</key>\n";
                if (!value(v, indent + 1, depth + 1)) return false;
            }
            tabs(indent);
            out += "</dict>\n";
            return true;
        }
        return fail(QOPropertyList::kWriteInvalidError,
                    std::string("a value of class ") + o->qoClass()->name() + " (not a property-list kind)");
    }
};

// Validity without writing: the same walk over kinds, keys and depth.
bool IsValid(const QOObject* o, unsigned depth) {
    // Null is refused at the top and, through the recursion, as an element or value, as in Writer.
    // A change to the kinds Writer accepts has to be made here too.
    if (!o) return false;
    if (o->isKindOfClass(QOString::Class()) || o->isKindOfClass(QONumber::Class()) ||
        o->isKindOfClass(QOData::Class()))
        return true;
    if (o->isKindOfClass(QODate::Class())) {
        std::string scratch;
        // Formats into a scratch string, so exactly the dates that Writer can write are valid.
        return FormatDate(static_cast<const QODate*>(o)->timeIntervalSinceReferenceDate(), scratch);
    }
    // Stands after the leaf kinds, so a string at the deepest level is still valid while another
    // container there is not.
    if (depth >= QOPropertyList::kMaxDepth) return false;
    if (o->isKindOfClass(QOArray::Class())) {
        for (QOObject* e : *static_cast<const QOArray*>(o))
            if (!IsValid(e, depth + 1)) return false;
        return true;
    }
    if (o->isKindOfClass(QODictionary::Class())) {
        for (auto [k, v] : static_cast<const QODictionary*>(o)->entries())
            if (!k->isKindOfClass(QOString::Class()) || !IsValid(v, depth + 1)) return false;
        return true;
    }
    return false;
}

// Answers an owned copy, or null for a null input, a null element or containers nested too deeply;
// one failure anywhere gives up the whole copy.
QOObject* DeepCopy(const QOObject* o, unsigned long options, unsigned depth) {
    if (!o) return nullptr;
    const bool mutableContainers = options != QOPropertyListImmutable;
    const bool isArray = o->isKindOfClass(QOArray::Class());
    const bool isDict = !isArray && o->isKindOfClass(QODictionary::Class());
    const bool isSet = !isArray && !isDict && o->isKindOfClass(QOSet::Class());
    if (!isArray && !isDict && !isSet) {
        // Leaves go through up to three steps: a mutable copy if the options ask for one, a plain
        // copy if that gives null, and the object itself, retained, if there is no copy either.
        QOObject* c = options == QOPropertyListMutableContainersAndLeaves ? o->mutableCopy() : nullptr;
        if (!c) c = o->copy();
        return c ? c : o->retain();
    }
    // The limit also ends the recursion for a container that holds itself.
    if (depth >= QOPropertyList::kMaxDepth) return nullptr;

    std::vector<QOObject*> values;
    auto releaseAll = [&] {
        for (QOObject* v : values)
            v->release();
    };
    auto copyInto = [&](QOObject* e) {
        QOObject* c = DeepCopy(e, options, depth + 1);
        if (!c) return false;
        values.push_back(c);
        return true;
    };
    auto items = [&] { return const_cast<const QOObject* const*>(values.data()); };

    QOObject* result = nullptr;
    if (isArray) {
        auto* a = static_cast<const QOArray*>(o);
        values.reserve(a->count());
        for (QOObject* e : *a)
            if (!copyInto(e)) {
                releaseAll();
                return nullptr;
            }
        result = (mutableContainers ? new QOMutableArray : new QOArray)
                     ->initWithObjects_count(items(), values.size());
    } else if (isDict) {
        auto* d = static_cast<const QODictionary*>(o);
        // Borrowed pointers that stay valid while the source dictionary holds its keys, so
        // releaseAll leaves them alone.
        std::vector<const QOObject*> keys;
        keys.reserve(d->count());
        values.reserve(d->count());
        for (auto [k, v] : d->entries()) {
            if (!copyInto(v)) {
                releaseAll();
                return nullptr;
            }
            keys.push_back(k); // keys are frozen already: share them
        }
        result = (mutableContainers ? new QOMutableDictionary : new QODictionary)
                     ->initWithObjects_forKeys_count(items(), keys.data(), keys.size());
    } else {
        auto* s = static_cast<const QOSet*>(o);
        values.reserve(s->count());
        for (QOObject* e : *s)
            if (!copyInto(e)) {
                releaseAll();
                return nullptr;
            }
        result =
            (mutableContainers ? new QOMutableSet : new QOSet)->initWithObjects_count(items(), values.size());
    }
    // The new container is built by now, so the references taken by the copies are given up;
    // result is owned by the caller.
    releaseAll();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOPropertyList

QOObject* QOPropertyList::newFromBytes(const void* bytes, size_t length, unsigned long options,
                                       int32_t* status, std::string* message) {
    // Fills in whichever outputs the caller passed and answers null, so each early return can be
    // one call. On success only status is written.
    auto report = [&](Status s, const std::string& m) -> QOObject* {
        if (status) *status = s;
        if (message) *message = m;
        return nullptr;
    };
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || length == 0) return report(kReadCorruptError, "property list: no data");
    if (StartsWith(p, length, "bplist"))
        return report(kReadUnsupportedFormatError, "property list: binary property lists are not read");

    // XML begins with '<' after optional white space, or with a byte-order mark (UTF-8, UTF-16
    // or UTF-32 text, which the XML parser converts).
    size_t i = 0;
    while (i < length && IsXMLSpace(static_cast<char>(p[i])))
        ++i;
    // A byte-order mark or a zero byte among the first two points to UTF-16 or UTF-32: '<' in
    // little-endian UTF-16 is 0x3C 0x00. A UTF-8 mark starts with 0xEF and is let through by the
    // next test.
    const bool wide = (length >= 2 && (p[0] == 0xFE || p[0] == 0xFF || p[0] == 0x00 || p[1] == 0x00));
    if (i == length || (!wide && p[i] != '<' && p[i] != 0xEF))
        return report(kReadUnsupportedFormatError,
                      "property list: not XML (only XML property lists are read)");
    // Text is read from the parser as C strings, where a zero byte would cut it short unnoticed.
    // Wide encodings contain zero bytes as a matter of course.
    if (!wide && std::memchr(p, 0, length))
        return report(kReadCorruptError, "property list: a NUL byte in XML text");

    // As a fragment, so that text around the top-level element is kept and refused below.
    pugi::xml_document doc;
    // parse_ws_pcdata keeps text that is only white space, without which a string element holding
    // a single blank would read as empty. load_buffer works on its own copy, so the caller's bytes
    // stay unchanged.
    pugi::xml_parse_result parsed =
        doc.load_buffer(bytes, length, pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment);
    Reader reader(options, static_cast<const char*>(bytes), length);
    if (!parsed) {
        // The parser converts wide text before it parses, so its offset does not point into the
        // original bytes and no line is given.
        size_t line = wide ? 0 : reader.lineOf(parsed.offset);
        std::string where = line ? "property list line " + std::to_string(line) + ": " : "property list: ";
        return report(kReadCorruptError, where + "malformed XML (" + parsed.description() + ")");
    }

    // Exactly one element at the top: <plist> holding one value, or a bare value.
    pugi::xml_node top;
    // Looks at the nodes around the element as well, since parsing as a fragment lets more than
    // one element or loose text through.
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) {
            if (top) return report(kReadCorruptError, "property list: more than one top-level element");
            top = c;
        } else if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !IsBlank(c.value())) {
            return report(kReadCorruptError, "property list: text outside the top-level element");
        }
    }
    if (!top) return report(kReadCorruptError, "property list: no element");
    pugi::xml_node root = top;
    if (std::strcmp(top.name(), "plist") == 0) {
        root = pugi::xml_node();
        for (pugi::xml_node c = top.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element) {
                if (root)
                    return report(kReadCorruptError, "property list: more than one value inside <plist>");
                root = c;
            } else if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) &&
                       !IsBlank(c.value())) {
                return report(kReadCorruptError, "property list: text inside <plist>");
            }
        }
        if (!root) return report(kReadCorruptError, "property list: an empty <plist>");
    }
    QOObject* result = reader.value(root, 1);
    if (!result) return report(reader.status, reader.message);
    if (status) *status = kStatusOK;
    return result;
}

int32_t QOPropertyList::WriteXML(const QOObject* plist, std::string& out, std::string* message) {
    // Built apart and swapped in only at the end, so out keeps its old content when the tree
    // cannot be written.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Meridane//DTD PLIST 1.0//EN\" "
                       "\"http://www.meridane.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n";
    Writer w(text);
    if (!w.value(plist, 0, 0)) {
        if (message) *message = w.message;
        return w.status;
    }
    text += "</plist>\n";
    out.swap(text);
    if (message) message->clear();
    return kStatusOK;
}

QOObject* QOPropertyList::newDeepCopy(const QOObject* plist, unsigned long options) {
    return DeepCopy(plist, options, 0);
}

QOError* QOPropertyList::errorWithStatus(int32_t status, const std::string& message) {
    QOStrong<QOString> text =
        QOStrong<QOString>::Adopt(QOString::newWithUTF8(message.data(), message.size()));
    // If no string can be made from the message, the fixed text keeps a null out of the user info.
    if (!text) text = QOSTR("property list: failure");
    QODictionary* info = QODictionary::dictionaryWithObject_forKey(text.get(), QOLocalizedDescriptionKey);
    return QOError::errorWithDomain_code_userInfo(QOPropertyListErrorDomain, status, info);
}

QOData* QOPropertyList::dataWithPropertyList_format_options_error(const QOObject* plist,
                                                                  QOPropertyListFormat format,
                                                                  unsigned long options, QOError** error) {
    (void)options; // no write options exist
    if (error) *error = nullptr;
    if (format != QOPropertyListXMLFormat_v1_0) {
        if (error)
            *error = errorWithStatus(kWriteUnsupportedFormatError,
                                     "property list: only the XML format is written");
        return nullptr;
    }
    std::string text, message;
    int32_t status = WriteXML(plist, text, &message);
    if (status != kStatusOK) {
        if (error) *error = errorWithStatus(status, message);
        return nullptr;
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return static_cast<QOData*>(QOData::newWithVector(std::move(bytes))->autorelease());
}

QOObject* QOPropertyList::propertyListWithData_options_format_error(const QOData* data, unsigned long options,
                                                                    QOPropertyListFormat* format,
                                                                    QOError** error) {
    if (error) *error = nullptr;
    int32_t status = kStatusOK;
    std::string message;
    // data is tested here because its bytes cannot be asked for when it is null; that case then
    // gets the same message newFromBytes gives for empty input.
    QOObject* result =
        data ? newFromBytes(data->bytes(), data->length(), options, &status, &message) : nullptr;
    if (!data) {
        status = kReadCorruptError;
        message = "property list: no data";
    }
    if (!result) {
        if (error) *error = errorWithStatus(status, message);
        return nullptr;
    }
    if (format) *format = QOPropertyListXMLFormat_v1_0;
    return result->autorelease();
}

bool QOPropertyList::propertyList_isValidForFormat(const QOObject* plist, QOPropertyListFormat format) {
    if (format != QOPropertyListXMLFormat_v1_0 && format != QOPropertyListBinaryFormat_v1_0) return false;
    return IsValid(plist, 0);
}

// ---------------------------------------------------------------------------------------------
// Core-object functions

KFDataRef KFPropertyListCreateData(KFPropertyListRef plist, KFPropertyListFormat format,
                                   KFOptionFlags options, KFErrorRef* error) {
    // The pool collects the autoreleased data and error. Both are retained before it goes out of
    // scope at the return, so the caller gets references to release.
    QOAutoreleasePool pool;
    QOError* e = nullptr;
    QOData* d = QOPropertyList::dataWithPropertyList_format_options_error(plist, format, options, &e);
    if (error) *error = e ? static_cast<KFErrorRef>(e->retain()) : nullptr;
    return d ? static_cast<KFDataRef>(d->retain()) : nullptr;
}

KFPropertyListRef KFPropertyListCreateWithData(KFDataRef data, KFOptionFlags options,
                                               KFPropertyListFormat* format, KFErrorRef* error) {
    QOAutoreleasePool pool;
    QOError* e = nullptr;
    QOObject* o = QOPropertyList::propertyListWithData_options_format_error(data, options, format, &e);
    if (error) *error = e ? static_cast<KFErrorRef>(e->retain()) : nullptr;
    return o ? o->retain() : nullptr;
}

KFPropertyListRef KFPropertyListCreateDeepCopy(KFPropertyListRef plist, KFOptionFlags options) {
    // newDeepCopy already answers an owned reference, so unlike in the two functions above nothing
    // is retained here.
    return QOPropertyList::newDeepCopy(plist, options);
}

bool KFPropertyListIsValid(KFPropertyListRef plist, KFPropertyListFormat format) {
    return QOPropertyList::propertyList_isValidForFormat(plist, format);
}
