/*
 * Checks the folder a user typed, turns nodes into printable name, date, size and kind texts, and
 * lays these out as an aligned table. Names go through PanelNameOfNode and the other columns
 * through the library's formatters; each node text passes PanelPrintable before it is stored, so
 * stored lengths and widths describe what will be written. PanelTable copies every line into
 * blocks it owns and tracks the widest cells as lines are added, so Write comes after the last
 * line. PrintPanelSections drives the same table from finished rows, and PanelNamesOnlyRows makes
 * such rows from directory entries alone.
 */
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

// An unset or empty HOME falls through to the password database, and a user without an entry there
// gets the root folder, so the answer is never empty.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// A TString may hold no string object at all; that prints as an empty cell instead of being
// dereferenced.
std::string Text(const TString& text) {
    KFStringRef ref = text.StringRef();
    return ref ? PanelPrintable(ref->utf8()) : std::string();
}

std::string Text(const QOString* text) {
    return text ? PanelPrintable(text->utf8()) : std::string();
}

// A cell's text and width, made once.
uint16_t Width(std::string_view text) {
    // Clamped because a line keeps its widths in 16 bits; without the clamp a text 65,536 columns
    // wide would be stored as width 0.
    return static_cast<uint16_t>(std::min<size_t>(PanelDisplayWidth(text), UINT16_MAX));
}

// A node's date modified, size and kind as the list view writes them, each by the library's
// formatters (the texts, not yet printable).
TString DateText(const TRENode& node, const PanelColumnOptions& options) {
    const UTCDateTime modified = node.GetModificationDate();
    // A date with all three fields zero counts as no date and gets the no-value text instead of
    // being formatted as a real moment.
    if (modified.highSeconds == 0 && modified.lowSeconds == 0 && modified.fraction == 0)
        return NoValueString();
    QODate* date = QODate::dateWithTimeIntervalSinceReferenceDate(TDate(modified).AsAbsoluteTime());
    return RV_TDateFormatter::mediumDateTime_relative(date, options.relativeDates);
}

// A folder shows its size only when the settings ask for folder sizes; it reads -1 (shown as the
// no-size text) while the size is still being worked out.
int64_t SizeOf(const TRENode& node, const PanelColumnOptions& options) {
    // Packages are containers too, but they count as files here, so their size is asked for
    // whatever the folder-size setting says. With the setting off, a plain folder never reaches
    // GetLogicalSizeAsync.
    const bool folderLike = node.IsContainer() && !node.IsPackage();
    return folderLike && !options.calculateFolderSizes ? -1 : node.GetLogicalSizeAsync();
}

std::string SizeText(int64_t size) {
    RV_TMiniFileSizeFormatter* sizes = RV_TMiniFileSizeFormatter::sharedFormatter();
    return Text(sizes->stringForObjectValue(QONumber::numberWithLongLong(size)));
}

} // namespace

std::optional<std::string> CheckPanelFolder(const std::string& typed, std::string& absolute) {
    if (typed.empty()) {
        absolute = HomeFolder();
    } else if (typed[0] == '/') {
        absolute = typed;
    } else {
        // With a null buffer getcwd allocates the result, so it is freed here; freeing null after
        // a failure does nothing. Typing "../x" in /home/u gives "/home/u/../x", which realpath
        // below turns into "/home/x".
        char* cwd = getcwd(nullptr, 0);
        absolute = std::string(cwd ? cwd : ".") + "/" + typed;
        std::free(cwd);
    }
    // The folder's own path, without "." and ".." or links, so that the node is the folder's.
    if (char* real = realpath(absolute.c_str(), nullptr)) {
        absolute = real;
        std::free(real);
    }
    // Built after the realpath attempt, so messages name the resolved folder; when realpath failed
    // they name the joined path, and the stat below finds the reason.
    const std::string shown = "\"" + PanelPrintable(absolute) + "\"";
    struct stat st {};
    if (stat(absolute.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such folder: " + shown;
        return "cannot open " + shown + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return shown + " is not a folder";
    // Opening the folder asks the system itself whether it can be read, which mode bits alone
    // would not settle. Search permission is not tested: a folder that can be read but not
    // searched passes, which is the case PanelNamesOnlyRows serves.
    const int fd = open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot read the folder " + shown + ": " + std::strerror(errno);
    close(fd);
    return std::nullopt;
}

std::string PanelPrintableName(std::string_view fileName, std::string_view displayName) {
    // The common name, printable ASCII without a backslash shown as it is on disk, prints as it is.
    if (fileName == displayName && std::all_of(fileName.begin(), fileName.end(),
                                               [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }))
        return std::string(fileName);
    // The display form of the file name (U+FFFD for each byte that is not part of well-formed
    // UTF-8), walked as far as the display name goes, beside what each piece prints as.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const uint8_t*>(fileName.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(fileName.size(), INT32_MAX));
    std::string shown, printed;
    // Stops once the rebuilt text is as long as the display name, so a hidden extension is neither
    // compared nor printed.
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
        // U8_NEXT may step over several bytes of one ill-formed sequence, while the display form
        // has a U+FFFD for each byte, so they are taken singly. For the bytes "a", FF, ".txt"
        // shown as "a" plus U+FFFD, the walk stops at 4 rebuilt bytes, with FF printed as its
        // escape.
        for (int32_t k = start; k < i; ++k) {
            shown.append(kReplacement);
            printed += PanelPrintable(fileName.substr(size_t(k), 1));
        }
    }
    // The escapes are used only when the rebuilt text matches exactly; otherwise the display name
    // is not a prefix of the file name's display form, and it is printed for itself.
    return shown == displayName ? printed : PanelPrintable(displayName);
}

std::string PanelNameOfNode(const TRENode& node) {
    const TString name = node.Name();
    KFStringRef text = name.StringRef();
    const std::string display = text ? text->utf8() : std::string();
    char bytes[1024];
    size_t length = 0;
    // Without a valid node, or when the raw name cannot be fetched into the buffer, only the
    // display name is left to print, and undecodable bytes then show as replacement characters.
    if (node && NodeGetRawName(node.GetNodeRef(), bytes, sizeof bytes, &length) == kNodeNoErr)
        return PanelPrintableName(std::string_view(bytes, length), display);
    return PanelPrintable(display);
}

PanelRow PanelRowForNode(const TRENode& node, const PanelColumnOptions& options) {
    // Drains the formatters' temporary objects for each row; the row keeps its own std::string
    // copies, so nothing in it depends on the pool.
    QOAutoreleasePool pool;
    PanelRow row;
    row.name = PanelNameOfNode(node);
    row.dateModified = Text(DateText(node, options));
    row.size = SizeText(SizeOf(node, options));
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
    // Saved before closedir, which may change errno, and put back for the caller. On failure the
    // rows read so far stay in the vector, so only a true result makes it a listing.
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    const TSystemLocaleCollator& order = GSystemLocaleCompare();
    // Compares the printable texts, not the raw bytes on disk. Names the collator finds equal keep
    // the order in which the directory gave them.
    std::stable_sort(rows.begin(), rows.end(), [&order](const PanelRow& a, const PanelRow& b) {
        return order(TString(a.name.c_str(), a.name.size()), TString(b.name.c_str(), b.name.size())) < 0;
    });
    return true;
}

size_t PanelDisplayWidth(std::string_view utf8) {
    // Printable ASCII, the common name, is one column a character.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        return utf8.size();
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
    size_t width = 0;
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // Each ill-formed sequence counts as one column, so the walk goes on past it.
        if (c < 0) {
            ++width;
            continue;
        }
        const int8_t category = static_cast<int8_t>(u_charType(c));
        if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR)
            continue;
        const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
        // Two wide ideographs take 6 bytes of UTF-8 but 4 columns, and "e" followed by a combining
        // accent takes 1, because the mark was skipped above.
        width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
    }
    return width;
}

// The titles are added as an ordinary row, so they set the least width of each column and are
// padded and indented like the rows below them.
PanelTable::PanelTable() {
    Line titles;
    Add(titles, {{"Name", Width("Name")},
                 {"Date Modified", Width("Date Modified")},
                 {"Size", Width("Size")},
                 {"Kind", Width("Kind")}});
}

void PanelTable::Add(Line& line, std::initializer_list<Piece> pieces) {
    // Blocks of 256 KiB: each is its own mapping, so that only the pages written are resident.
    constexpr size_t kBlockBytes = 256 << 10;
    size_t bytes = 0;
    for (const Piece& piece : pieces)
        bytes += piece.text.size();
    // A line is never split between blocks: when the rest of the last block is too short, that
    // rest stays unused and a new block begins. A line above 256 KiB gets a block of exactly its
    // own size. Growing fBlocks moves only the pointers, so the text addresses held by earlier
    // lines stay valid.
    if (fBlocks.empty() || fBlockSize - fBlockUsed < bytes) {
        fBlockSize = std::max(kBlockBytes, bytes);
        fBlocks.push_back(std::make_unique_for_overwrite<char[]>(fBlockSize));
        fBlockUsed = 0;
    }
    char* at = fBlocks.back().get() + fBlockUsed;
    line.text = at;
    int column = kName;
    for (const Piece& piece : pieces) {
        if (!piece.text.empty()) std::memcpy(at, piece.text.data(), piece.text.size());
        at += piece.text.size();
        line.length[column] = static_cast<uint32_t>(piece.text.size());
        line.width[column] = static_cast<uint16_t>(piece.width);
        ++column;
    }
    fBlockUsed += bytes;
    if (line.header) {
        fGrouped = true;
    } else {
        // Headers are left out so that a long group title does not widen the name column. The kind
        // column is last and never padded, which is why callers pass it a width of 0.
        for (int c = kName; c < kKind; ++c)
            fWidest[c] = std::max<size_t>(fWidest[c], line.width[c]);
    }
    fLines.push_back(line);
}

void PanelTable::AddHeader(std::string_view printable) {
    Line line;
    line.header = true;
    Add(line, {{printable, 0}});
}

void PanelTable::AddRow(const PanelRow& row) {
    Line line;
    Add(line, {{row.name, Width(row.name)},
               {row.dateModified, Width(row.dateModified)},
               {row.size, Width(row.size)},
               {row.kind, 0}});
}

std::string_view PanelTable::AddNodeRow(const TRENode& node, const PanelColumnOptions& options) {
    QOAutoreleasePool pool;
    const std::string name = PanelNameOfNode(node);

    // The formatters hand out the text they keep for a date again: made into a cell once.
    TString date = DateText(node, options);
    // Compares string objects, not their characters. Holding the last one in fLastDate keeps it
    // alive, so a different text cannot turn up at the same address and be taken for it.
    if (!fLastDate.StringRef() || date.StringRef() != fLastDate.StringRef()) {
        fLastDateCell.text = Text(date);
        fLastDateCell.width = Width(fLastDateCell.text);
        fLastDate = std::move(date);
    }

    // Sizes repeat (empty files, folders without sizes): each size's cell is made once.
    const int64_t size = SizeOf(node, options);
    const Cell* sizeCell = nullptr;
    Cell made;
    if (auto known = fSizes.find(size); known != fSizes.end()) {
        sizeCell = &known->second;
    } else {
        made.text = SizeText(size);
        made.width = Width(made.text);
        // After 4,096 distinct sizes the map stops growing, and a new size uses the local cell,
        // which lives until Add has copied it. Pointers to map elements survive later insertions.
        sizeCell = fSizes.size() < 4096 ? &fSizes.emplace(size, std::move(made)).first->second : &made;
    }

    TString kind = node.GetKindString(true);
    if (!fLastKind.StringRef() || kind.StringRef() != fLastKind.StringRef()) {
        fLastKindCell.text = Text(kind);
        fLastKind = std::move(kind);
    }
    Line line;
    Add(line, {{name, Width(name)},
               {fLastDateCell.text, fLastDateCell.width},
               {sizeCell->text, sizeCell->width},
               {fLastKindCell.text, 0}});
    // Points at the copy in the table's block, not at the local name, which ends with this call.
    return std::string_view(line.text, line.length[kName]);
}

void PanelTable::Write(FILE* out) const {
    // A very long name does not push the other columns off every line.
    const size_t widths[kKind] = {std::min<size_t>(fWidest[kName], 60), fWidest[kDate], fWidest[kSize]};
    const std::string_view indent = fGrouped ? "  " : "";
    std::string block;
    constexpr size_t kBlock = 64 << 10;
    block.reserve(kBlock + 4096);
    for (const Line& line : fLines) {
        const char* at = line.text;
        // Each call moves on to the next text, since a line's cells lie end to end without
        // separators; the columns therefore have to be asked for in order, one call each.
        auto text = [&](Column c) {
            const std::string_view t(at, line.length[c]);
            at += line.length[c];
            return t;
        };
        if (line.header) {
            block.append(text(kName));
        } else {
            block.append(indent);
            for (int c = kName; c < kKind; ++c) {
                const std::string_view t = text(Column(c));
                // With a name column 12 wide, a name of width 9 gets 3 spaces and then the 2
                // between columns. A name of width 80 exceeds the cap of 60 and gets no fill, so
                // only its own line is shifted.
                const size_t fill = widths[c] > line.width[c] ? widths[c] - line.width[c] : 0;
                if (c == kSize) block.append(fill, ' ');
                block.append(t);
                if (c != kSize) block.append(fill, ' ');
                block.append("  ");
            }
            block.append(text(kKind));
        }
        block.push_back('\n');
        if (block.size() >= kBlock) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    if (!block.empty()) std::fwrite(block.data(), 1, block.size(), out);
    std::fflush(out);
}

void PrintPanelSections(FILE* out, const std::vector<PanelSection>& sections) {
    PanelTable table;
    size_t lines = 0;
    for (const PanelSection& section : sections)
        lines += (section.header ? 1 : 0) + section.rows.size();
    // Counted beforehand so that the line array is allocated once for all sections.
    table.Reserve(lines);
    for (const PanelSection& section : sections) {
        if (section.header) table.AddHeader(*section.header);
        for (const PanelRow& row : section.rows)
            table.AddRow(row);
    }
    table.Write(out);
}
