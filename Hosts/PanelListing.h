// What rovan-panel prints: the folder check, and the rows of a folder as the list view shows
// them (group headers, then the name, date modified, size and kind columns), each column's text
// made by the library's own formatters.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The folder to show: `typed` made absolute against the working directory (the home folder when
// empty). Answers an error message when it does not exist, is not a folder or cannot be read;
// `absolute` is set either way.
std::optional<std::string> CheckPanelFolder(const std::string& typed, std::string& absolute);

// How the columns are written: the list view settings' relative dates and folder sizes.
struct PanelColumnOptions {
    bool relativeDates = false;
    bool calculateFolderSizes = false;
};

// One row's texts, each already safe to print (PanelPrintable).
struct PanelRow {
    std::string name;
    std::string dateModified;
    std::string size;
    std::string kind;
};

PanelRow PanelRowForNode(const TRENode& node, const PanelColumnOptions& options);

// The rows of a listing as the list view shows them, made one after another: each cell's text and
// display width are made once and kept in blocks of text that never move (the table grows
// without copying what it holds or leaving freed buffers behind), the column widths are taken as
// the rows are made, and the table is written in blocks (one write of the stream per block, not
// per cell).
// Runs of rows share their date, size and kind texts: the texts the formatters hand out again are
// turned into cells once.
class PanelTable {
public:
    PanelTable();
    // Room for `lines` more lines (rows and headers) made ahead.
    void Reserve(size_t lines) { fLines.reserve(fLines.size() + lines); }
    // A group's header, already printable (PanelPrintable).
    void AddHeader(std::string_view printable);
    void AddRow(const PanelRow& row);
    // The row of a node; answers its name as it prints (valid until the next row is added).
    std::string_view AddNodeRow(const TRENode& node, const PanelColumnOptions& options);
    // The table: the heading line of the column titles, each header on a line of its own and the
    // rows below it, the columns aligned by display width (name and kind left, date left, size
    // right), indented under headers when there are any. Flushes the stream.
    void Write(FILE* out) const;

private:
    enum Column { kName, kDate, kSize, kKind, kColumns };
    struct Line {
        const char* text = nullptr;     // its texts one after another, in a block of fBlocks
        uint32_t length[kColumns] = {}; // a header's text is its name cell's
        uint16_t width[kColumns] = {};  // at most 65,535
        bool header = false;
    };
    // One cell made: the text (printable) and its display width.
    struct Cell {
        std::string text;
        uint32_t width = 0;
    };
    // The texts of a line's cells, from the name column on, and their display widths.
    struct Piece {
        std::string_view text;
        uint32_t width = 0;
    };
    // Copies the pieces into the blocks as the line's texts and adds the line.
    void Add(Line& line, std::initializer_list<Piece> pieces);

    std::vector<std::unique_ptr<char[]>> fBlocks;
    size_t fBlockUsed = 0, fBlockSize = 0; // of the last block
    std::vector<Line> fLines;
    size_t fWidest[kColumns] = {};
    bool fGrouped = false;
    // The last texts the formatters handed out, held so that the same text object handed out
    // again is known for it.
    TString fLastDate, fLastKind;
    Cell fLastDateCell, fLastKindCell;
    std::unordered_map<int64_t, Cell> fSizes; // by size (at most 4,096)
};

// A node's name as it prints: its display name made printable (PanelPrintable), with each
// replacement character that stands for a byte of the file name that is not UTF-8 printed as that
// byte's escape, so that names that differ on disk print differently.
std::string PanelNameOfNode(const TRENode& node);
// The same from the file name's bytes and the UTF-8 text of the display name (the node layer's
// display form of the bytes, or the start of it when an extension is hidden). A display name of
// another text is printed as it is.
std::string PanelPrintableName(std::string_view fileName, std::string_view displayName);

// The rows of a folder whose items' details cannot be read (it can be read but not searched):
// each name of its entries, printable, with "--" in the other columns, in the standard order of
// names; names starting with "." only with `hidden`. False (errno set) when it cannot be read.
bool PanelNamesOnlyRows(const std::string& folder, bool hidden, std::vector<PanelRow>& rows);

// A group of rows under its header; outside group mode one section with no header.
struct PanelSection {
    std::optional<std::string> header;
    std::vector<PanelRow> rows;
};

// The sections as a table: a heading line of the column titles, then each header on a line of its
// own and its rows below it, the columns aligned by display width (name and kind left, date left,
// size right).
void PrintPanelSections(FILE* out, const std::vector<PanelSection>& sections);

// The number of terminal columns the UTF-8 text takes (wide characters two, combining marks none).
size_t PanelDisplayWidth(std::string_view utf8);
