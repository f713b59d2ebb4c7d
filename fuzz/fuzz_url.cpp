// URL parsing and resolution. A URL made from outside text (a relative reference resolved against
// a base, or an absolute text) must point to the same place when its absolute text is parsed
// again; percent encoding must decode back to the text it encoded; a file URL made from a path
// must answer that path.
//
// Input, by lines: 0 is a URL text; 1 is a reference resolved against it when it is absolute. Each line is
// also used as a path and as text to percent-encode.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

bool Same(const QOString* a, const QOString* b) {
    return (!a && !b) || (a && b && a->isEqualToString(b));
}

// A path as the place it names: whether it is absolute, and its names without the empty and "."
// ones ("/a//./b" and "/a/b" name one place; ".." is kept, since it depends on the folders).
std::vector<std::u16string_view> Place(std::u16string_view path) {
    std::vector<std::u16string_view> names{path.substr(0, path.empty() || path[0] != u'/' ? 0 : 1)};
    size_t i = 0;
    while (i <= path.size()) {
        size_t next = path.find(u'/', i);
        if (next == std::u16string_view::npos) next = path.size();
        std::u16string_view name = path.substr(i, next - i);
        if (!name.empty() && name != u".") names.push_back(name);
        i = next + 1;
    }
    return names;
}

bool SamePlace(const QOString* a, const QOString* b) {
    return (!a && !b) || (a && b && Place(a->view()) == Place(b->view()));
}

std::string Describe(const QOURL* u) {
    return "scheme " + Show(u->scheme()) + ", host " + Show(u->host()) + ", path " + Show(u->path()) +
           ", query " + Show(u->query()) + ", fragment " + Show(u->fragment());
}

// The absolute text of a URL, parsed on its own, must give the same parts: the same scheme, host,
// query and fragment, and a path to the same place.
void CheckReparse(const QOURL* url, const std::string& what) {
    QOString* absolute = url->absoluteString();
    QO_FATAL_CHECK(absolute, what + " has no absolute text");
    QOURL* again = QOURL::URLWithString(absolute);
    QO_FATAL_CHECK(again, what + ": its absolute text " + Show(absolute) + " does not parse");
    const bool same = Same(url->scheme(), again->scheme()) && Same(url->host(), again->host()) &&
                      SamePlace(url->path(), again->path()) && Same(url->query(), again->query()) &&
                      Same(url->fragment(), again->fragment()) &&
                      url->hasDirectoryPath() == again->hasDirectoryPath();
    QO_FATAL_CHECK(same, what + " points elsewhere once its absolute text " + Show(absolute) +
                             " is parsed again:\n  resolved: " + Describe(url) +
                             "\n  parsed:   " + Describe(again));
    QO_FATAL_CHECK(again->absoluteString()->isEqualToString(absolute),
                   "an absolute text is not kept as given");
}

void CheckPercentEncoding(const QOString* text) {
    // Only texts without unpaired surrogates have a UTF-8 form to encode.
    QOString* clean = QOString::stringWithUTF8String(text->UTF8String());
    if (!clean || !clean->isEqualToString(text)) return;
    for (QOURLCharacterSet set : {QOURLCharacterSet::kPathAllowed, QOURLCharacterSet::kPathComponentAllowed,
                                  QOURLCharacterSet::kQueryAllowed, QOURLCharacterSet::kFragmentAllowed,
                                  QOURLCharacterSet::kHostAllowed, QOURLCharacterSet::kUserAllowed}) {
        QOString* encoded = QOStringByAddingPercentEncoding(text, set);
        QOString* decoded = QOStringByRemovingPercentEncoding(encoded);
        QO_FATAL_CHECK(decoded && decoded->isEqualToString(text),
                       "percent encoding of " + Show(text) + " does not decode back: " + Show(encoded));
    }
}

void CheckFilePath(const QOString* path) {
    const std::u16string_view p = path->view();
    if (p.empty() || p[0] != u'/' || p.find(u'\0') != std::u16string_view::npos) return;
    QOString* clean = QOString::stringWithUTF8String(path->UTF8String());
    if (!clean || !clean->isEqualToString(path)) return;
    for (bool directory : {false, true}) {
        QOURL* url = QOURL::fileURLWithPath_isDirectory(path, directory);
        QO_FATAL_CHECK(url, "no file URL for the path " + Show(path));
        std::u16string expected(p);
        while (expected.size() > 1 && expected.back() == u'/')
            expected.pop_back();
        QOString* answered = url->path();
        QO_FATAL_CHECK(answered && answered->view() == expected,
                       "the file URL of " + Show(path) + " answers the path " + Show(answered));
        QO_FATAL_CHECK(url->hasDirectoryPath() == (directory || p.back() == u'/'),
                       "the file URL of " + Show(path) + " is a directory or not as asked");
        CheckReparse(url, "the file URL of " + Show(path));
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    QOString* first = rovanfuzz::String(lines[0]);
    QOString* second = rovanfuzz::String(lines[1]);
    CheckPercentEncoding(first);
    CheckFilePath(first);

    QOURL* base = QOURL::URLWithString(first);
    if (base) {
        CheckReparse(base, "the URL " + Show(first));
        (void)base->pathComponents();
        (void)base->lastPathComponent();
        (void)base->pathExtension();
        (void)base->URLByAppendingPathComponent_isDirectory(second, false);
    }
    // A reference is resolved against an absolute URL only: a base without a scheme has no
    // defined resolution.
    if (lines.count() < 2 || !base || !base->scheme()) return;
    QOURL* resolved = QOURL::URLWithString_relativeToURL(second, base);
    if (!resolved) return;
    const std::string what = Show(second) + " against " + Show(first);
    CheckReparse(resolved, what);
    QOURL* absolute = resolved->absoluteURL();
    QO_FATAL_CHECK(absolute && absolute->absoluteString()->isEqualToString(resolved->absoluteString()),
                   what + ": the absolute URL has another text");
}
