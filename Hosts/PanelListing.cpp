#include "Hosts/PanelListing.h"

#include "Hosts/PanelArguments.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/ICollator.h"
#include "Shared/TDate.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string Text(const TString& text) {
    KFStringRef ref = text.StringRef();
    return ref ? PanelPrintable(ref->utf8()) : std::string();
}

std::string Text(const QOString* text) {
    return text ? PanelPrintable(text->utf8()) : std::string();
}

void Pad(FILE* out, const std::string& text, size_t width, bool right) {
    const size_t w = PanelDisplayWidth(text);
    const size_t fill = width > w ? width - w : 0;
    if (right)
        for (size_t i = 0; i < fill; ++i)
            std::fputc(' ', out);
    std::fputs(text.c_str(), out);
    if (!right)
        for (size_t i = 0; i < fill; ++i)
            std::fputc(' ', out);
}

} // namespace

std::optional<std::string> CheckPanelFolder(const std::string& typed, std::string& absolute) {
    if (typed.empty()) {
        absolute = HomeFolder();
    } else if (typed[0] == '/') {
        absolute = typed;
    } else {
        char* cwd = getcwd(nullptr, 0);
        absolute = std::string(cwd ? cwd : ".") + "/" + typed;
        std::free(cwd);
    }
    // The folder's own path, without "." and ".." or links, so that the node is the folder's.
    if (char* real = realpath(absolute.c_str(), nullptr)) {
        absolute = real;
        std::free(real);
    }
    const std::string shown = "\"" + PanelPrintable(absolute) + "\"";
    struct stat st {};
    if (stat(absolute.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such folder: " + shown;
        return "cannot open " + shown + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return shown + " is not a folder";
    const int fd = open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot read the folder " + shown + ": " + std::strerror(errno);
    close(fd);
    return std::nullopt;
}

std::string PanelPrintableName(std::string_view fileName, std::string_view displayName) {
    // The display form of the file name (U+FFFD for each byte that is not part of well-formed
    // UTF-8), walked as far as the display name goes, beside what each piece prints as.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const uint8_t*>(fileName.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(fileName.size(), INT32_MAX));
    std::string shown, printed;
    for (int32_t i = 0; i < length && shown.size() < displayName.size();) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c >= 0) {
            const std::string_view piece = fileName.substr(size_t(start), size_t(i - start));
            shown.append(piece);
            printed += PanelPrintable(piece);
            continue;
        }
        for (int32_t k = start; k < i; ++k) {
            shown.append(kReplacement);
            printed += PanelPrintable(fileName.substr(size_t(k), 1));
        }
    }
    return shown == displayName ? printed : PanelPrintable(displayName);
}

std::string PanelNameOfNode(const TRENode& node) {
    const TString name = node.Name();
    KFStringRef text = name.StringRef();
    const std::string display = text ? text->utf8() : std::string();
    char bytes[1024];
    size_t length = 0;
    if (node && NodeGetRawName(node.GetNodeRef(), bytes, sizeof bytes, &length) == kNodeNoErr)
        return PanelPrintableName(std::string_view(bytes, length), display);
    return PanelPrintable(display);
}

PanelRow PanelRowForNode(const TRENode& node, const PanelColumnOptions& options) {
    PanelRow row;
    row.name = PanelNameOfNode(node);

    const UTCDateTime modified = node.GetModificationDate();
    if (modified.highSeconds == 0 && modified.lowSeconds == 0 && modified.fraction == 0) {
        row.dateModified = Text(NoValueString());
    } else {
        QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(TDate(modified).AsAbsoluteTime());
        row.dateModified = Text(RV_TDateFormatter::mediumDateTime_relative(date, options.relativeDates));
    }

    // A folder shows its size only when the settings ask for folder sizes; it reads -1 (shown as
    // the no-size text) while the size is still being worked out.
    const bool folderLike = node.IsContainer() && !node.IsPackage();
    const int64_t size = folderLike && !options.calculateFolderSizes ? -1 : node.GetLogicalSizeAsync();
    RV_TMiniFileSizeFormatter* sizes = RV_TMiniFileSizeFormatter::sharedFormatter();
    row.size = Text(sizes->stringForObjectValue(QONumber::numberWithLongLong(size)));

    row.kind = Text(node.GetKindString(true));
    return row;
}

bool PanelNamesOnlyRows(const std::string& folder, bool hidden, std::vector<PanelRow>& rows) {
    rows.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    const std::string none = Text(NoValueString());
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || (!hidden && name.starts_with('.'))) continue;
        rows.push_back({PanelPrintable(name), none, none, none});
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    const TSystemLocaleCollator& order = GSystemLocaleCompare();
    std::stable_sort(rows.begin(), rows.end(), [&order](const PanelRow& a, const PanelRow& b) {
        return order(TString(a.name.c_str(), a.name.size()), TString(b.name.c_str(), b.name.size())) < 0;
    });
    return true;
}

size_t PanelDisplayWidth(std::string_view utf8) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    size_t width = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            ++width;
            continue;
        }
        const int8_t category = static_cast<int8_t>(u_charType(c));
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR)
            continue;
        const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

void PrintPanelSections(FILE* out, const std::vector<PanelSection>& sections) {
    const PanelRow titles{"Name", "Date Modified", "Size", "Kind"};
    size_t nameWidth = PanelDisplayWidth(titles.name);
    size_t dateWidth = PanelDisplayWidth(titles.dateModified);
    size_t sizeWidth = PanelDisplayWidth(titles.size);
    for (const PanelSection& section : sections)
        for (const PanelRow& row : section.rows) {
            nameWidth = std::max(nameWidth, PanelDisplayWidth(row.name));
            dateWidth = std::max(dateWidth, PanelDisplayWidth(row.dateModified));
            sizeWidth = std::max(sizeWidth, PanelDisplayWidth(row.size));
        }
    // A very long name does not push the other columns off every line.
    nameWidth = std::min<size_t>(nameWidth, 60);
    auto line = [&](const PanelRow& row, const char* indent) {
        std::fputs(indent, out);
        Pad(out, row.name, nameWidth, false);
        std::fputs("  ", out);
        Pad(out, row.dateModified, dateWidth, false);
        std::fputs("  ", out);
        Pad(out, row.size, sizeWidth, true);
        std::fputs("  ", out);
        std::fputs(row.kind.c_str(), out);
        std::fputc('\n', out);
    };
    const bool grouped = std::any_of(sections.begin(), sections.end(),
                                     [](const PanelSection& s) { return s.header.has_value(); });
    const char* indent = grouped ? "  " : "";
    line(titles, indent);
    for (const PanelSection& section : sections) {
        if (section.header) std::fprintf(out, "%s\n", section.header->c_str());
        for (const PanelRow& row : section.rows)
            line(row, indent);
    }
    std::fflush(out);
}
