// Events as the file manager stand-in receives them: the body of the bus's method call decoded into
// an event, its parameters read, and the request performed on a small tree in a temporary folder.
//
// Input, by lines. Line 0 is "R" followed by the raw bytes of a serialized body of signature
// (uuia(uuay)), as the bus hands them over (everything after the "R", newlines included), or the
// event's class and id as "clas/evid". Each further line is one parameter, its fields separated by
// tabs: keyword, type, value (all four-character codes as text, shorter ones padded with spaces).
// A value "bool" takes 0 or 1 from its first character; a value of a 'list' holds its items
// separated by "|", each "type:value". In a value "$W" stands for the work folder's URL
// (file:///…/work, no trailing slash).
//
// Checks: decoding and re-encoding the event gives the same event; every parameter's size and type
// read agree with the parameter itself. The request is performed only when every file URL in it is
// of the work folder or cannot act (another scheme, another host): a fuzzer must never reach the
// machine's own files. Then nothing outside the work folder changes; a request refused before the
// engine (-1700, -1701, -43, -1708), or one whose items or destination hold anything but file URLs,
// changes nothing; and only a deletion ever loses a file's contents (nothing is replaced).
#include "support/FuzzSupport.h"

#include "Platform/Events/MEEvents.h"
#include "Platform/FileManager/FMRequests.h"
#include "Platform/Object/QOCheck.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string gBase;    // holds "work" and "outside"
std::string gWorkURL; // file:// + the work folder

struct OwnedDesc : MEDesc {
    OwnedDesc() { MEInitializeDesc(this); }
    ~OwnedDesc() { MEDisposeDesc(this); }
    OwnedDesc(const OwnedDesc&) = delete;
};

std::string DataOf(const MEDesc& desc) {
    std::string out(MEGetDescDataSize(&desc), '\0');
    MEGetDescData(&desc, out.data(), out.size());
    return out;
}

uint32_t Code(std::string_view text) {
    std::string padded(text.substr(0, 4));
    padded.resize(4, ' ');
    return (uint32_t(uint8_t(padded[0])) << 24) | (uint32_t(uint8_t(padded[1])) << 16) |
           (uint32_t(uint8_t(padded[2])) << 8) | uint32_t(uint8_t(padded[3]));
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

std::string Value(DescType type, std::string_view field) {
    if (type == kMETypeBoolean) return std::string(1, char(!field.empty() && field[0] == '1'));
    std::string out(field);
    if (out.rfind("$W", 0) == 0) out = gWorkURL + out.substr(2);
    return out;
}

void AddDesc(GVariantBuilder* params, MEKeyword keyword, DescType type, const std::string& bytes) {
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    g_variant_builder_add(params, "(uu@ay)", keyword, type, data);
}

// The body the lines describe (floating).
GVariant* BodyOfLines(const rovanfuzz::Lines& lines) {
    const auto classAndID = Split(lines[0], '/');
    const uint32_t eventClass = Code(classAndID[0]);
    const uint32_t eventID = Code(classAndID.size() > 1 ? classAndID[1] : std::string_view());
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a(uuay)"));
    for (size_t i = 1; i < lines.count() && i < 32; ++i) {
        const auto f = Split(lines[i], '\t');
        if (f.size() < 2) continue;
        const MEKeyword keyword = Code(f[0]);
        const DescType type = Code(f[1]);
        const std::string_view value = f.size() > 2 ? f[2] : std::string_view();
        if (type != kMETypeList) {
            AddDesc(&params, keyword, type, Value(type, value));
            continue;
        }
        OwnedDesc list;
        MECreateList(&list);
        for (std::string_view item : Split(value, '|')) {
            const size_t colon = item.find(':');
            const DescType itemType = Code(item.substr(0, std::min(colon, item.size())));
            OwnedDesc made;
            const std::string bytes = Value(
                itemType, colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1));
            MECreateDesc(itemType, bytes.data(), bytes.size(), &made);
            MEAppendDesc(&list, &made);
        }
        AddDesc(&params, keyword, type, DataOf(list));
    }
    return g_variant_new("(uuia(uuay))", eventClass, eventID, 0, &params);
}

bool IsFile(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return g_ascii_strncasecmp(std::string(text.substr(0, colon)).c_str(), "file", 5) == 0 && colon == 4;
}

// Whether a file URL can only act inside the work folder, or cannot act at all.
bool Contained(const std::string& url) {
    // Anything whose scheme is not plainly another's may be taken as a file URL.
    size_t colon = url.find(':');
    bool plainScheme = colon != std::string::npos && colon > 0 && g_ascii_isalpha(url[0]);
    for (size_t i = 0; plainScheme && i < colon; ++i)
        plainScheme = g_ascii_isalnum(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.';
    if (plainScheme && !IsFile(url)) return true;
    const std::string prefix = gWorkURL + "/";
    if (url.rfind(prefix, 0) == 0) {
        const std::string rest = url.substr(prefix.size());
        return rest.find("..") == std::string::npos && rest.find('%') == std::string::npos &&
               rest.find('\\') == std::string::npos;
    }
    // A file URL of another host cannot act.
    if (plainScheme && url.size() > 7 && url.compare(5, 2, "//") == 0 && url[7] != '/') {
        const std::string host = url.substr(7, url.find('/', 7) - 7);
        return !host.empty() && host.find('%') == std::string::npos && host.find('@') == std::string::npos &&
               g_ascii_strcasecmp(host.c_str(), "localhost") != 0 &&
               g_ascii_strcasecmp(host.c_str(), g_get_host_name()) != 0;
    }
    return false;
}

// Walks the event's file URLs (top-level and in lists); false when one is not contained. `onlyURLs`
// is cleared when the items, or the destination of a move or copy, hold anything but file URLs.
bool Safe(const MEDesc& event, bool* onlyURLs) {
    std::vector<MEKeyword> keywords;
    MEGetParamKeywords(&event, &keywords);
    *onlyURLs = true;
    for (MEKeyword keyword : keywords) {
        OwnedDesc param;
        if (MEGetParamDesc(&event, keyword, kMETypeWildCard, &param) != 0) continue;
        // The destination is read by moves and copies only.
        MEEventAttributes attributes;
        MEGetEventAttributes(&event, &attributes);
        const bool readsDestination =
            attributes.eventClass == 'core' && (attributes.eventID == 'move' || attributes.eventID == 'clon');
        const bool items = keyword == kMEKeyDirectObject || (keyword == 'insh' && readsDestination);
        std::vector<std::string> urls;
        if (param.descriptorType == kMETypeFileURL) {
            urls.push_back(DataOf(param));
        } else if (param.descriptorType == kMETypeList) {
            long count = 0;
            if (MECountItems(&param, &count) != 0) {
                if (items) *onlyURLs = false;
                continue;
            }
            for (long i = 1; i <= count; ++i) {
                OwnedDesc item;
                MEGetNthDesc(&param, i, kMETypeWildCard, &item);
                if (item.descriptorType == kMETypeFileURL)
                    urls.push_back(DataOf(item));
                else if (items)
                    *onlyURLs = false;
            }
        } else if (items) {
            *onlyURLs = false;
        }
        for (const std::string& url : urls)
            if (!Contained(url)) return false;
    }
    return true;
}

void MakeTree() {
    // Whatever a request left beside the work folder (a duplicate of the folder itself) goes too.
    for (const auto& entry : std::filesystem::directory_iterator(gBase))
        if (entry.path().filename() != "outside") std::filesystem::remove_all(entry.path());
    std::filesystem::create_directories(gBase + "/work/in/sub");
    std::filesystem::create_directories(gBase + "/work/out");
    rovanfuzz::WriteFile(gBase + "/work/in/a.txt", "A");
    rovanfuzz::WriteFile(gBase + "/work/in/b", "B");
    rovanfuzz::WriteFile(gBase + "/work/in/sub/c.txt", "C");
    rovanfuzz::WriteFile(gBase + "/work/out/a.txt", "existing");
    QO_FATAL_CHECK(symlink("../in", (gBase + "/work/out/link").c_str()) == 0, "no link");
}

// Every file below the folder, by path, with its contents.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_symlink()) {
            out[it->path().string()] = "-> " + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::string data;
            rovanfuzz::ReadFile(it->path().string(), data);
            out[it->path().string()] = data;
        } else {
            out[it->path().string()] = "/";
        }
    }
    return out;
}

std::multiset<std::string> Contents(const std::map<std::string, std::string>& files) {
    std::multiset<std::string> out;
    for (const auto& [path, data] : files)
        if (data != "/" && data.rfind("-> ", 0) != 0) out.insert(data);
    return out;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gBase = home + "/me-events";
    std::filesystem::create_directories(gBase + "/outside");
    rovanfuzz::WriteFile(gBase + "/outside/kept.txt", "kept");
    gWorkURL = "file://" + gBase + "/work";
    // Failures are said to nothing but the log.
    FMSetFailureSinkForTesting([](const std::string&, const std::string&) {});
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    GVariant* body = nullptr;
    if (size > 0 && data[0] == 'R') {
        // The bytes own their copy of the data whatever its alignment or size.
        GBytes* bytes = g_bytes_new(data + 1, size - 1);
        body = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kMEEventSignature), bytes, FALSE));
        g_bytes_unref(bytes);
        // What the bus delivers is in normal form.
        GVariant* normal = g_variant_get_normal_form(body);
        g_variant_unref(body);
        body = normal;
    } else {
        body = g_variant_ref_sink(BodyOfLines(rovanfuzz::Lines(data, size)));
    }
    OwnedDesc event;
    const int32_t decoded = MECreateEventFromMessageBody(body, &event);
    g_variant_unref(body);
    QO_FATAL_CHECK(decoded == 0, "a body of the signature did not decode: " + std::to_string(decoded));

    // The event's body decodes to the same event.
    {
        GVariant* again = g_variant_ref_sink(MECopyMessageBodyForEvent(&event));
        QO_FATAL_CHECK(again != nullptr, "no body for a decoded event");
        OwnedDesc second;
        QO_FATAL_CHECK(MECreateEventFromMessageBody(again, &second) == 0,
                       "a body made of an event did not decode");
        g_variant_unref(again);
        QO_FATAL_CHECK(DataOf(second) == DataOf(event), "an event changed through its body");
    }
    std::vector<MEKeyword> keywords;
    QO_FATAL_CHECK(MEGetParamKeywords(&event, &keywords) == 0, "no keywords");
    for (size_t i = 0; i < keywords.size(); ++i) {
        QO_FATAL_CHECK(std::count(keywords.begin(), keywords.end(), keywords[i]) == 1, "a keyword twice");
        DescType type = 0;
        size_t bytes = 0;
        OwnedDesc param;
        QO_FATAL_CHECK(MESizeOfParam(&event, keywords[i], &type, &bytes) == 0,
                       "a listed keyword has no size");
        QO_FATAL_CHECK(MEGetParamDesc(&event, keywords[i], kMETypeWildCard, &param) == 0,
                       "a listed keyword reads not");
        QO_FATAL_CHECK(param.descriptorType == type && MEGetDescDataSize(&param) == bytes,
                       "a parameter's size or type differs from what it holds");
    }

    bool onlyURLs = true;
    if (!Safe(event, &onlyURLs)) return;
    MakeTree();
    std::filesystem::remove_all(std::string(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "") +
                                "/Trash");
    const auto outside = Files(gBase + "/outside");
    const auto before = Files(gBase + "/work");
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    const int32_t status = FMPerformEvent(event);
    const auto after = Files(gBase + "/work");
    QO_FATAL_CHECK(Files(gBase + "/outside") == outside, "a request changed what is outside its folder");
    const bool refused = status == -1700 || status == -1701 || status == -43 || status == -1708;
    if (refused || !onlyURLs) {
        QO_FATAL_CHECK(after == before,
                       "a refused request changed the folder (" + std::to_string(status) + ")");
        QO_FATAL_CHECK(onlyURLs || status != 0, "a request of items that are not file URLs succeeded");
    }
    if (attributes.eventID != 'delo') {
        const auto was = Contents(before), is = Contents(after);
        QO_FATAL_CHECK(std::includes(is.begin(), is.end(), was.begin(), was.end()),
                       "a request lost or replaced a file's contents");
    }
}
