// Internal to the text system: the one way from attribute dictionaries to the layout engine, the
// paragraphs of a text, and the stacked layout that string drawing measures and draws.
#pragma once

#include "Platform/Graphics/QOTextLayout.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <string_view>
#include <vector>

class QOView;

namespace qo_text {

// The engine style of an attribute dictionary. Immutable dictionaries are turned into a style
// once per thread and kept by identity (the dictionaries of a list's rows are one object);
// others, and dictionaries holding an attachment (whose cell may change size), are converted
// each time.
QOStrong<QOTextStyle> StyleForAttributes(const QODictionary* attributes);

// The paragraph style of a dictionary (the default style when it has none).
QOParagraphStyle* ParagraphStyleOf(const QODictionary* attributes);
// The engine's paragraph settings of a style; natural direction resolves by the text's first
// strong character, else the user's language.
QOTextParagraph ParagraphSettings(const QOParagraphStyle* style);

// A paragraph of a text: its characters [start, end) and the separator after them [end, next).
struct Paragraph {
    size_t start = 0, end = 0, next = 0;
};
std::vector<Paragraph> SplitParagraphs(std::u16string_view text);
void SplitParagraphs(std::u16string_view text, std::vector<Paragraph>& out);
inline bool IsParagraphSeparator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2029;
}

// The engine runs of an attributed string over [start, end); `keep` holds the styles.
void RunsFor(const QOAttributedString* string, size_t start, size_t end, std::vector<QOTextRun>& runs,
             std::vector<QOStrong<QOTextStyle>>& keep);

// The rendering the current graphics context asks for.
QOTextRendering RenderingForCurrentContext();

// Paragraph layouts stacked from the top, for string drawing.
struct Block {
    struct Part {
        QOStrong<QOTextLayout> layout;
        size_t start = 0; // the storage index of the layout's first unit
        double top = 0;
        size_t lines = 0; // the lines shown (a limit may stop early)
    };
    std::vector<Part> parts;
    QOSize size{0, 0};
    double alignWidth = 0; // lines are aligned within it
};
struct BlockOptions {
    double width = 0; // 0: unwrapped
    bool usesFontLeading = true;
    double maxHeight = 0; // with truncatesLastLine: the last line that fits ends in an ellipsis
    bool truncatesLastLine = false;
    bool singleLine = false; // every paragraph one line, unwrapped
    QOTextRendering rendering = QOTextRendering::kSmooth;
};
Block LayOutBlock(const QOAttributedString* string, const BlockOptions& options);
// Draws the block with its top left at `origin` (upright in any context), attachments by their
// cells.
void DrawBlock(const QOAttributedString* string, const Block& block, QOPoint origin);
// Draws the attachments of an engine layout's line whose top left lies at `lineOrigin` (layout
// space of the caller: x of the line's left edge, y of the layout's top), for layouts made from
// `string` starting at `start`.
void DrawAttachments(const QOAttributedString* string, const QOTextLayout& layout, size_t start, size_t line,
                     QOPoint layoutOrigin, double lineX, QOView* view);

} // namespace qo_text
