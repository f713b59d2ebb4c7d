/*
 * Turns the raw bytes of a dropped list into local paths and addresses, and writes local paths
 * back as such a list. QOReadURIList splits the data into lines and offers each entry to
 * QOLocalPathOfFileURI first and to QOIsDropAddress second; an entry both turn down is only
 * counted. Characters are classified and compared as ASCII bytes, so the locale has no influence.
 * The one state kept is the host name, which the reader takes as a parameter instead of fetching
 * it.
 */
#include "Platform/Toolkit/QODropData.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

bool DropDataAsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int DropDataHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DropDataIsSchemeChar(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    if (first) return false;
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme's length (before ':'), or 0 when the text does not start with one.
size_t DropDataSchemeLength(std::string_view text) {
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == ':') return i;
        if (!DropDataIsSchemeChar(text[i], i == 0)) return 0;
    }
    return 0;
}

bool DropDataHasControlOrSpace(std::string_view text) {
    // Bytes are taken as unsigned so that UTF-8 bytes from 0x80 up pass; as negative chars they
    // would count as control characters.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return true;
    return false;
}

std::string_view DropDataTrim(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Lines are split at '\n' alone, so the '\r' of a CRLF ending is removed here.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// '%', '?' and '#' are left out, so the writer escapes them and the reader does not take them for
// an escape, a query or a fragment.
bool DropDataUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' ||
           c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' ||
           c == '@';
}

} // namespace

size_t QODropByteCapForType(std::string_view mimeType) {
    // The list type also starts with "text/" and must be excepted, or long file lists would be cut
    // to the text cap.
    if (mimeType.substr(0, 5) == "text/" && mimeType != kQODropURIListMIMEType) return kQODropTextByteCap;
    return mimeType == kQODropURIListMIMEType ? kQODropURIListByteCap : kQODropOwnTypeByteCap;
}

bool QOLocalPathOfFileURI(std::string_view uri, std::string_view hostName, std::string* path) {
    if (DropDataSchemeLength(uri) != 4 || !DropDataAsciiEqualNoCase(uri.substr(0, 4), "file")) return false;
    // A scheme length of 4 proves that uri[4] is the colon, so this is in range and at worst
    // empty.
    std::string_view rest = uri.substr(5);
    // Tested before decoding: a raw space or '?' is refused, while "%20" and "%3F" become part of
    // the path.
    if (DropDataHasControlOrSpace(rest) || rest.find_first_of("?#") != std::string_view::npos) return false;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return false; // an authority without a path
        const std::string_view host = rest.substr(0, slash);
        const bool local = host.empty() || DropDataAsciiEqualNoCase(host, "localhost") ||
                           (!hostName.empty() && DropDataAsciiEqualNoCase(host, hostName));
        if (!local) return false;
        // The slash stays: "//localhost/tmp" leaves "/tmp".
        rest.remove_prefix(slash);
    }
    // "file:/path" (no authority) is local too; "file:path" is relative.
    if (rest.empty() || rest.front() != '/') return false;
    std::string out;
    out.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] != '%') {
            out.push_back(rest[i]);
            continue;
        }
        // An escape needs two digits after it. In "/a%4" i is 2 and the size 4, so it is refused;
        // "/a%41" has size 5 and decodes to 4 * 16 + 1 = 65, 'A'.
        if (i + 2 >= rest.size()) return false;
        const int hi = DropDataHexValue(rest[i + 1]), lo = DropDataHexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const char c = char(hi * 16 + lo);
        // A NUL would end the path early in calls that take C strings.
        if (c == '\0') return false;
        out.push_back(c);
        i += 2;
    }
    // The output is written on success only; with a null `path` the call just checks the URI.
    if (path) *path = std::move(out);
    return true;
}

bool QOIsDropAddress(std::string_view text) {
    const size_t scheme = DropDataSchemeLength(text);
    // A file URI is refused here too, so one that names another host does not end up among the
    // addresses.
    if (scheme == 0 || DropDataAsciiEqualNoCase(text.substr(0, scheme), "file")) return false;
    // A bare scheme such as "mailto:" (size 7, scheme 6) names nothing.
    if (text.size() == scheme + 1 || DropDataHasControlOrSpace(text)) return false;
    return true;
}

QOURIList QOReadURIList(std::string_view data, std::string_view hostName) {
    QOURIList list;
    if (data.size() > kQODropURIListByteCap) {
        list.status = QOURIListStatus::TooLarge;
        return list;
    }
    size_t count = 0;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view line = DropDataTrim(data.substr(start, end - start));
        // After a last line without a newline this is one past the size, which ends the loop.
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        // Refused entries count too, comments and blank lines do not. The entry after the
        // millionth returns a fresh list, so no partial result gets out.
        if (++count > kQODropURICountCap) {
            QOURIList refused;
            refused.status = QOURIListStatus::TooManyURIs;
            return refused;
        }
        std::string path;
        if (line.find('\0') != std::string_view::npos)
            list.refused++;
        else if (QOLocalPathOfFileURI(line, hostName, &path))
            list.filePaths.push_back(std::move(path));
        else if (QOIsDropAddress(line))
            list.addresses.emplace_back(line);
        else
            list.refused++;
    }
    return list;
}

std::string QOWriteURIList(const std::vector<std::string>& filePaths) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::string& p : filePaths) {
        out += "file://";
        for (unsigned char c : p) {
            if (DropDataUnreserved(c)) {
                out.push_back(char(c));
            } else {
                out.push_back('%');
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
            }
        }
        out += "\r\n";
    }
    return out;
}

const std::string& QODropLocalHostName() {
    // Immortal: read by drops at any time, also during exit.
    static const std::string* name = [] {
        char buf[HOST_NAME_MAX + 1] = {};
        // The zeroed buffer and the length one short of it keep the name terminated even if it is
        // truncated. On failure the name is empty.
        if (gethostname(buf, sizeof buf - 1) != 0) buf[0] = 0;
        return new std::string(buf);
    }();
    return *name;
}

const char* QODropRefusalMessage(QOURIListStatus status) {
    switch (status) {
    // The limits are spelled out in these texts, so they must change together with the cap
    // constants.
    case QOURIListStatus::TooLarge: return "a dropped file list of more than 16 MiB was refused";
    case QOURIListStatus::TooManyURIs: return "a dropped file list of more than 1,000,000 items was refused";
    case QOURIListStatus::OK: break;
    }
    return "";
}
