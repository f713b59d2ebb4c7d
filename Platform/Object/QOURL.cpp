/*
 * Holds a URL as percent-encoded parts and works out its answers from them. An initialiser stores
 * the text and the base, then parse validates the text, splits it, resolves the parts against the
 * base and composes the absolute text. Split and Unprotect read text into parts and Compose writes
 * parts back as text, so the three must change together. The reading methods decode from the
 * stored parts on each call and change no field. The two methods that take an error pointer report
 * errno values through it.
 */
#include "Platform/Object/QOURL.h"

#include "Platform/Object/QOError.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

QO_DEFINE_CLASS_META(QOURL, QOObject, QOClass, kKFTypeIDURL)
QO_END_CLASS

namespace {

// ---------------------------------------------------------------------------------------------
// Character classes

inline bool IsAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool IsHex(unsigned char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int HexValue(unsigned char c) {
    // The argument must already have passed IsHex. Setting bit 0x20 folds upper case to lower, so
    // 'F' becomes 'f' and gives 5 + 10 = 15.
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline bool IsUnreserved(unsigned char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
inline bool IsSubDelim(unsigned char c) {
    // strchr also finds the NUL that ends its list, so without the test of c a zero byte would
    // count as a delimiter.
    return std::strchr("!$&'()*+,;=", c) && c;
}
inline bool IsGenDelim(unsigned char c) {
    return std::strchr(":/?#[]@", c) && c;
}

bool Allowed(unsigned char c, QOURLCharacterSet set) {
    // '%' is in no set, so text that is already encoded is escaped again: "a%20b" becomes
    // "a%2520b". Sub-delimiters pass in every set, so '&' and '=' inside a query value stay as
    // they are.
    if (IsUnreserved(c) || IsSubDelim(c)) return true;
    switch (set) {
    case QOURLCharacterSet::kPathAllowed:
        return c == ':' || c == '@' || c == '/';
    case QOURLCharacterSet::kPathComponentAllowed:
        return c == ':' || c == '@';
    case QOURLCharacterSet::kQueryAllowed:
    case QOURLCharacterSet::kFragmentAllowed:
        return c == ':' || c == '@' || c == '/' || c == '?';
    case QOURLCharacterSet::kHostAllowed:
        return c == ':' || c == '[' || c == ']';
    case QOURLCharacterSet::kUserAllowed:
        return false;
    }
    return false;
}

std::string Encode(std::u16string_view units, QOURLCharacterSet set) {
    // Works on UTF-8 bytes, not UTF-16 units, so one character can give several escapes: U+00E9 is
    // the bytes C3 A9 and becomes "%C3%A9". The result is pure ASCII, as PooledASCII needs.
    std::string utf8;
    qo_utf8::Encode(units, utf8);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (Allowed(c, set)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Decodes percent escapes of ASCII text into bytes; false for a malformed escape.
bool DecodeBytes(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        if (c != '%') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Both digits must lie inside the text: for "%4" the index i + 2 is past the end and
        // decoding fails before reading there. "%2F" gives 2 * 16 + 15 = 47, a slash.
        if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
        out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
        i += 2;
    }
    return true;
}

// The decoded UTF-16 text of an escaped ASCII text; false when it does not decode.
bool DecodeToUnits(std::string_view text, std::u16string& out) {
    std::string bytes;
    if (!DecodeBytes(text, bytes)) return false;
    out.clear();
    return qo_utf8::Decode(bytes.data(), bytes.size(), out);
}

QOString* PooledString(std::u16string&& units) {
    return static_cast<QOString*>(QOString::newWithU16String(std::move(units))->autorelease());
}

QOString* PooledASCII(std::string_view text) {
    // Widens byte by byte, which is right only for ASCII.
    std::u16string u(text.begin(), text.end());
    return PooledString(std::move(u));
}

// A URL text may hold only ASCII characters that are allowed somewhere in a URL, and escapes.
bool ValidURLText(std::string_view t) {
    // Bytes of 0x80 and above belong to none of the classes, so unescaped non-ASCII text is
    // refused. This keeps the parts that parse stores in ASCII, which PooledASCII relies on.
    for (size_t i = 0; i < t.size(); ++i) {
        unsigned char c = t[i];
        if (c == '%') {
            if (i + 2 >= t.size() || !IsHex(t[i + 1]) || !IsHex(t[i + 2])) return false;
            i += 2;
        } else if (!(IsUnreserved(c) || IsSubDelim(c) || IsGenDelim(c))) {
            return false;
        }
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
    // Moves one segment at a time from input to out, together with its leading slash. For
    // "/a/b/../d", out takes "/a" and "/b", then "/../d" shrinks to "/d" and cuts out back to
    // "/a", and the result is "/a/d". Each pass shortens input, so the loop ends.
    std::string input(in), out;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // The slash after the dots is kept, so "/a/b/.." gives "/a/". When out is already
            // empty, as for "/../x", the extra ".." is simply dropped and the result is "/x".
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string::npos) next = input.size();
            out.append(input, 0, next);
            input.erase(0, next);
        }
    }
    return out;
}

struct Parts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority, path;
    bool hasQuery = false, hasFragment = false;
    std::string query, fragment;
};

void Split(std::string_view t, Parts& p) {
    // Scheme: letters first, then letters, digits, "+", "-", "." up to ":".
    size_t colon = t.find(':');
    // A colon can end a scheme only before the first '/', '?' or '#': "a/b:c" is a path, while
    // "a:b/c" has the scheme "a".
    size_t firstDelim = t.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 &&
        (firstDelim == std::string_view::npos || colon < firstDelim) && IsAlpha(t[0])) {
        bool ok = true;
        for (size_t i = 1; i < colon; ++i) {
            unsigned char c = t[i];
            if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) ok = false;
        }
        if (ok) {
            p.scheme.assign(t.substr(0, colon));
            // The scheme is stored in lower case so that isFileURL can compare it directly; fText
            // keeps the case as given.
            for (char& c : p.scheme)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            t.remove_prefix(colon + 1);
        }
    }
    if (t.rfind("//", 0) == 0) {
        t.remove_prefix(2);
        size_t end = t.find_first_of("/?#");
        if (end == std::string_view::npos) end = t.size();
        p.hasAuthority = true;
        p.authority.assign(t.substr(0, end));
        t.remove_prefix(end);
    }
    // The fragment is cut off before the query is looked for, because a '?' may stand in a
    // fragment: "a#b?c" has the fragment "b?c" and no query.
    size_t hash = t.find('#');
    if (hash != std::string_view::npos) {
        p.hasFragment = true;
        p.fragment.assign(t.substr(hash + 1));
        t = t.substr(0, hash);
    }
    size_t q = t.find('?');
    if (q != std::string_view::npos) {
        p.hasQuery = true;
        p.query.assign(t.substr(q + 1));
        t = t.substr(0, q);
    }
    p.path.assign(t);
}

// Whether the first segment of a path holds a colon (it would read as a scheme).
bool FirstSegmentHasColon(std::string_view path) {
    return path.substr(0, path.find('/')).find(':') != std::string_view::npos;
}

// RFC 3986 section 5.3, so that the text reads back as the same parts: without an authority, a
// path that begins with "//" is written after "/." (it would read as an authority), and without
// a scheme, a path whose first segment holds a colon is written after "./" (it would read as a
// scheme). Unprotect undoes both when the text is read.
std::string Compose(const Parts& p) {
    // Scheme "s" with no authority and the path "//x" gives "s:/.//x". The flags, not the strings,
    // decide whether "//", "?" and "#" are written, so an empty query or authority survives.
    std::string s;
    if (!p.scheme.empty()) s += p.scheme + ":";
    if (p.hasAuthority)
        s += "//" + p.authority;
    else if (p.path.rfind("//", 0) == 0)
        s += "/.";
    else if (p.scheme.empty() && FirstSegmentHasColon(p.path))
        s += "./";
    s += p.path;
    if (p.hasQuery) s += "?" + p.query;
    if (p.hasFragment) s += "#" + p.fragment;
    return s;
}

// Drops the dot segment that Compose puts before a path that would otherwise read as an
// authority or a scheme (the same path without it: a dot segment points nowhere else).
void Unprotect(Parts& p) {
    // Needs the scheme and authority that Split has filled in. "/.//x" becomes "//x" and, without
    // a scheme, "./a:b" becomes "a:b", while "./a" is left alone.
    if (p.hasAuthority) return;
    if (p.path.rfind("/.//", 0) == 0)
        p.path.erase(0, 2);
    else if (p.scheme.empty() && p.path.rfind("./", 0) == 0 &&
             FirstSegmentHasColon(std::string_view(p.path).substr(2)))
        p.path.erase(0, 2);
}

// The path of a URL as a file-system path: decoded, without a trailing slash (except "/").
bool FileSystemPath(const std::string& encodedPath, std::u16string& out) {
    // A true result means that out is not empty, which pathComponents relies on when it looks at
    // the first unit.
    if (encodedPath.empty() || !DecodeToUnits(encodedPath, out)) return false;
    // No file-system path holds a NUL: an escaped NUL cannot name a file.
    if (out.find(u'\0') != std::u16string::npos) return false;
    while (out.size() > 1 && out.back() == u'/')
        out.pop_back();
    return true;
}

bool IsDirectoryOnDisk(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Percent encoding

QOString* QOStringByAddingPercentEncoding(const QOString* s, QOURLCharacterSet allowed) {
    if (!s) return nullptr;
    return PooledASCII(Encode(s->view(), allowed));
}

QOString* QOStringByRemovingPercentEncoding(const QOString* s) {
    if (!s) return nullptr;
    std::string utf8 = s->utf8();
    std::string bytes;
    if (!DecodeBytes(utf8, bytes)) return nullptr;
    QOString* out = QOString::newWithUTF8(bytes.data(), bytes.size());
    return out ? static_cast<QOString*>(out->autorelease()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation

QOURL* QOURL::URLWithString(const QOString* s) {
    return URLWithString_relativeToURL(s, nullptr);
}

QOURL* QOURL::URLWithString_relativeToURL(const QOString* s, const QOURL* base) {
    // A failing initialiser has already released the new object, so only the returned pointer may
    // be used from here on.
    QOURL* u = (new QOURL)->initWithString_relativeToURL(s, base);
    return u ? static_cast<QOURL*>(u->autorelease()) : nullptr;
}

QOURL* QOURL::fileURLWithPath(const QOString* path) {
    if (!path || !path->length()) return nullptr;
    bool dir = path->view().back() == u'/' || IsDirectoryOnDisk(path->utf8());
    return fileURLWithPath_isDirectory(path, dir);
}

QOURL* QOURL::fileURLWithPath_isDirectory(const QOString* path, bool isDirectory) {
    QOURL* u = (new QOURL)->initFileURLWithPath_isDirectory(path, isDirectory);
    return u ? static_cast<QOURL*>(u->autorelease()) : nullptr;
}

QOURL* QOURL::initWithString_relativeToURL(const QOString* s, const QOURL* base) {
    // Empty text is accepted when there is a base, since it then refers to the base's own path and
    // query.
    if (!s || (!s->length() && !base)) {
        release();
        return nullptr;
    }
    fText = s->copyString();
    // A base that is itself relative is replaced by its resolved form, so fBase never has a base
    // of its own and the recursion in isEqual and description goes one level deep. Both fields
    // must be set before parse, which reads them.
    if (base) fBase = base->fBase ? base->absoluteURL() : const_cast<QOURL*>(base);
    if (!parse()) {
        release();
        return nullptr;
    }
    return this;
}

QOURL* QOURL::initFileURLWithPath_isDirectory(const QOString* path, bool isDirectory) {
    // A NUL is refused here because Encode would turn it into "%00", and path() answers null for a
    // URL that holds one.
    if (!path || !path->length() || path->view().find(u'\0') != std::u16string_view::npos) {
        release();
        return nullptr;
    }
    std::u16string p(path->view());
    // The current directory is read once, here, so changing it later does not move the URL. One
    // that does not fit the buffer makes getcwd fail, and the initialiser answers null.
    if (p[0] != u'/') {
        // Relative to the current directory.
        std::string cwd(4096, '\0');
        if (!::getcwd(cwd.data(), cwd.size())) {
            release();
            return nullptr;
        }
        cwd.resize(std::strlen(cwd.c_str()));
        std::u16string c;
        if (!qo_utf8::Decode(cwd.data(), cwd.size(), c)) {
            release();
            return nullptr;
        }
        if (c.empty() || c.back() != u'/') c.push_back(u'/');
        p = c + p;
    }
    if (isDirectory && p.back() != u'/') p.push_back(u'/');
    std::string text = "file://" + Encode(p, QOURLCharacterSet::kPathAllowed);
    fText = QOString::newWithU16String(std::u16string(text.begin(), text.end()));
    if (!parse()) {
        release();
        return nullptr;
    }
    return this;
}

QOURL::~QOURL() {
    if (fText) fText->release();
}

bool QOURL::parse() {
    std::string t = fText->utf8();
    if (!ValidURLText(t)) return false;
    Parts r;
    Split(t, r);
    Unprotect(r);
    // A reference with its own scheme is absolute already: it takes nothing from the base, and its
    // dot segments stay as written.
    if (fBase && r.scheme.empty()) {
        // Resolve a relative reference against the base (RFC 3986 section 5.2.2).
        const QOURL& b = *fBase;
        Parts out;
        out.scheme = b.fScheme;
        if (r.hasAuthority) {
            out.hasAuthority = true, out.authority = r.authority;
            out.path = RemoveDotSegments(r.path);
            out.hasQuery = r.hasQuery, out.query = r.query;
        } else {
            out.hasAuthority = b.fHasAuthority, out.authority = b.fAuthority;
            if (r.path.empty()) {
                // An empty path keeps the base's path, and its query too unless the reference
                // brings one. Against "/a?q", "#f" resolves to "/a?q#f" and "?r" to "/a?r".
                out.path = b.fPath;
                if (r.hasQuery)
                    out.hasQuery = true, out.query = r.query;
                else
                    out.hasQuery = b.fHasQuery, out.query = b.fQuery;
            } else {
                if (r.path[0] == '/') {
                    out.path = RemoveDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.fHasAuthority && b.fPath.empty())
                        merged = "/" + r.path;
                    else {
                        // Whatever follows the base's last slash is replaced: "/a/b/c" with "../d"
                        // merges to "/a/b/../d" and resolves to "/a/d".
                        size_t cut = b.fPath.rfind('/');
                        merged =
                            (cut == std::string::npos ? std::string() : b.fPath.substr(0, cut + 1)) + r.path;
                    }
                    out.path = RemoveDotSegments(merged);
                }
                out.hasQuery = r.hasQuery, out.query = r.query;
            }
        }
        // The base's fragment is never inherited, even by an empty reference.
        out.hasFragment = r.hasFragment, out.fragment = r.fragment;
        r = std::move(out);
    }
    fScheme = std::move(r.scheme);
    fHasAuthority = r.hasAuthority;
    fAuthority = std::move(r.authority);
    fPath = std::move(r.path);
    fHasQuery = r.hasQuery, fQuery = std::move(r.query);
    fHasFragment = r.hasFragment, fFragment = std::move(r.fragment);
    // Without a base the text is the absolute URL already.
    if (!fBase) return true;
    // The strings in r have been moved out, so the absolute text is composed from the fields.
    Parts all;
    all.scheme = fScheme, all.hasAuthority = fHasAuthority, all.authority = fAuthority, all.path = fPath;
    all.hasQuery = fHasQuery, all.query = fQuery, all.hasFragment = fHasFragment, all.fragment = fFragment;
    fAbsolute = Compose(all);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

QOString* QOURL::relativeString() const {
    return fText;
}

QOString* QOURL::absoluteString() const {
    if (!fBase) return fText;
    return PooledASCII(fAbsolute);
}

QOURL* QOURL::absoluteURL() const {
    if (!fBase) return const_cast<QOURL*>(this);
    // Made from the resolved parts rather than by reading the text again, so that a resolution
    // with nothing left (the empty reference, "." against ".") still has its URL.
    auto* u = new QOURL;
    // The new URL has no base, so its fText must hold the absolute text: absoluteString, isEqual
    // and hash read it from there.
    u->fText = QOString::newWithU16String(std::u16string(fAbsolute.begin(), fAbsolute.end()));
    u->fAbsolute = fAbsolute;
    u->fScheme = fScheme;
    u->fHasAuthority = fHasAuthority;
    u->fAuthority = fAuthority;
    u->fPath = fPath;
    u->fHasQuery = fHasQuery, u->fQuery = fQuery;
    u->fHasFragment = fHasFragment, u->fFragment = fFragment;
    return static_cast<QOURL*>(u->autorelease());
}

QOString* QOURL::scheme() const {
    return fScheme.empty() ? nullptr : PooledASCII(fScheme);
}
QOString* QOURL::host() const {
    if (!fHasAuthority) return nullptr;
    std::string_view a = fAuthority;
    size_t at = a.rfind('@');
    if (at != std::string_view::npos) a.remove_prefix(at + 1);
    if (!a.empty() && a[0] == '[') {
        size_t close = a.find(']');
        return PooledASCII(a.substr(1, close == std::string_view::npos ? a.size() - 1 : close - 1));
    }
    size_t colon = a.rfind(':');
    if (colon != std::string_view::npos) a = a.substr(0, colon);
    return PooledASCII(a);
}
QOString* QOURL::query() const {
    return fHasQuery ? PooledASCII(fQuery) : nullptr;
}
QOString* QOURL::fragment() const {
    return fHasFragment ? PooledASCII(fFragment) : nullptr;
}

QOString* QOURL::path() const {
    std::u16string p;
    if (!FileSystemPath(fPath, p)) return nullptr;
    return PooledString(std::move(p));
}

std::vector<QOString*> QOURL::pathComponents() const {
    std::vector<QOString*> out;
    std::u16string p;
    if (!FileSystemPath(fPath, p)) return out;
    size_t i = 0;
    if (p[0] == u'/') {
        out.push_back(QOSTR("/"));
        i = 1;
    }
    while (i < p.size()) {
        size_t next = p.find(u'/', i);
        if (next == std::u16string::npos) next = p.size();
        // Empty names between doubled slashes are dropped: "/a//b" gives "/", "a" and "b".
        if (next > i) out.push_back(PooledString(p.substr(i, next - i)));
        i = next + 1;
    }
    return out;
}

QOString* QOURL::lastPathComponent() const {
    QOString* p = path();
    return p ? p->lastPathComponent() : QOString::emptyString();
}

QOString* QOURL::pathExtension() const {
    QOString* p = path();
    return p ? p->pathExtension() : QOString::emptyString();
}

bool QOURL::hasDirectoryPath() const {
    // Reads the stored path, which keeps the trailing slash that path() strips.
    return !fPath.empty() && fPath.back() == '/';
}

bool QOURL::isFileURL() const {
    return fScheme == "file";
}

QOURL* QOURL::URLByAppendingPathComponent(const QOString* component) const {
    if (!component) return nullptr;
    bool dir = component->length() && component->view().back() == u'/';
    if (!dir && isFileURL()) {
        QOString* p = path();
        if (p) dir = IsDirectoryOnDisk(p->stringByAppendingPathComponent(component)->utf8());
    }
    return URLByAppendingPathComponent_isDirectory(component, dir);
}

QOURL* QOURL::URLByAppendingPathComponent_isDirectory(const QOString* component, bool isDirectory) const {
    if (!component) return nullptr;
    Parts p;
    p.scheme = fScheme, p.hasAuthority = fHasAuthority, p.authority = fAuthority, p.path = fPath;
    p.hasQuery = fHasQuery, p.query = fQuery, p.hasFragment = fHasFragment, p.fragment = fFragment;
    // The component is plain text, not encoded text: its '%' becomes "%25". A '/' passes through,
    // so "b/c" adds two segments.
    std::string comp = Encode(component->view(), QOURLCharacterSet::kPathAllowed);
    if (!comp.empty()) {
        if (p.path.empty() || p.path.back() != '/') p.path.push_back('/');
        p.path += comp;
    }
    if (isDirectory && (p.path.empty() || p.path.back() != '/')) p.path.push_back('/');
    std::string text = Compose(p);
    return URLWithString(PooledASCII(text));
}

bool QOURL::checkResourceIsReachableAndReturnError(QOError** error) const {
    int err = 0;
    if (!isFileURL()) {
        err = ENOTSUP;
    } else if (QOString* p = path()) {
        struct stat st;
        // lstat looks at the link itself, so a link whose target is gone still counts as
        // reachable. The ENOENT fallback keeps a failed call from ending with err at 0, which
        // would read as success.
        if (::lstat(p->UTF8String(), &st) != 0) err = errno ? errno : ENOENT;
    } else {
        err = EINVAL;
    }
    if (err && error) *error = QOError::posixError(err);
    return err == 0;
}

QOString* const QOURLFileResourceIdentifierKey = QOConstantString::Make("QOURLFileResourceIdentifierKey", 30);
QOString* const QOURLVolumeIdentifierKey = QOConstantString::Make("QOURLVolumeIdentifierKey", 24);

bool QOURL::getResourceValue_forKey_error(QOObject** value, const QOString* key, QOError** error) const {
    if (value) *value = nullptr;
    int err = 0;
    std::string bytes;
    const bool identity = key && key->isEqualToString(QOURLFileResourceIdentifierKey);
    const bool volume = key && key->isEqualToString(QOURLVolumeIdentifierKey);
    if (!isFileURL() || !(identity || volume)) {
        err = ENOTSUP;
    } else if (!DecodeBytes(fPath, bytes) || bytes.empty() || bytes.find('\0') != std::string::npos) {
        err = EINVAL;
    } else {
        // The raw decoded bytes are used instead of path(), so a file name that is not valid UTF-8
        // can still be looked up. Trailing slashes must go because "link/" makes the system follow
        // the link in spite of AT_SYMLINK_NOFOLLOW.
        while (bytes.size() > 1 && bytes.back() == '/')
            bytes.pop_back();
        struct statx sx;
        if (::statx(AT_FDCWD, bytes.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &sx) != 0)
            err = errno ? errno : ENOENT;
        else if (value)
            *value = identity
                         ? QONumber::numberWithUnsignedLongLong(sx.stx_ino)
                         : QONumber::numberWithUnsignedLongLong(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    }
    if (err && error) *error = QOError::posixError(err);
    return err == 0;
}

bool QOURL::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOURL::Class())) return false;
    auto* u = static_cast<const QOURL*>(other);
    if (!fText->isEqualToString(u->fText)) return false;
    if (!fBase || !u->fBase) return !fBase && !u->fBase;
    return fBase->isEqual(u->fBase.get());
}

size_t QOURL::hash() const {
    // Leaves the base out: equal URLs have equal text and so equal hashes, while the same text on
    // different bases merely collides.
    return fText->hash();
}

QOString* QOURL::description() const {
    if (!fBase) return fText;
    QOMutableString* s = QOMutableString::mutableString();
    s->appendString(fText);
    s->appendString(QOSTR(" -- "));
    s->appendString(fBase->description());
    return s;
}
