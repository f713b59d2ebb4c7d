// Reading paragraph, shadow and font attributes out of attributed strings, recolouring them, and
// drawing a text so that only a chosen range of it (a file name before its extension) is shortened
// with an ellipsis while the rest stays whole. Drawing goes into the current graphics context.
// Main thread only.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Shared/TRef.h"

// The paragraph style at the index with its longest effective range over the whole string; the
// default style over {0, length} when there is none (or the string is empty).
QOParagraphStyle* ParagraphStyleFromAttributedString(const QOAttributedString* string, size_t index,
                                                     QORange* outRange = nullptr);
// The shadow (font) at the index with its longest effective range; none and {0, 0} for an empty
// string.
QOShadow* ShadowFromAttributedString(const QOAttributedString* string, size_t index,
                                     QORange* outRange = nullptr);
QOFont* FontFromAttributedString(const QOAttributedString* string, size_t index, QORange* outRange = nullptr);
// The paragraph style's alignment with natural resolved by its writing direction: right for
// right-to-left, left otherwise.
QOTextAlignment TextAlignmentFromAttributedString(const QOAttributedString* string, size_t index,
                                                  QORange* outRange = nullptr);
// The string itself when the colour is none or one of its runs already has it; otherwise a mutable
// copy coloured throughout.
TQORef<QOAttributedString> AttrributedStringWithFontColor(QOAttributedString* string, QOColor* color);

// Draws the string into the rectangle, shortening only the characters of `range` when its style
// truncates; when the rest alone fills the rectangle, the whole string is drawn with the fallback
// line break mode (by default the string's own).
void DrawAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect, QORange range);
void DrawAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect, QORange range,
                                    QOLineBreakMode fallbackMode);

// What DrawAttrStringTruncatedInRange draws: either the whole string (`whole`, in `rect`), or the
// prefix, the laid-out middle and the suffix at their places.
struct TTruncatedInRangeLayout {
    TQORef<QOAttributedString> whole;
    TQORef<QOAttributedString> prefix, suffix;
    TQORef<QOTextStorage> middleStorage;
    TQORef<QOLayoutManager> middleLayout;
    TQORef<QOTextContainer> middleContainer;
    QORange middleRange{0, 0};
    double wP = 0, wM = 0, wS = 0;
    QORect prefixRect{}, middleRect{}, suffixRect{};
};
TTruncatedInRangeLayout LayoutAttrStringTruncatedInRange(const QOAttributedString* string, QORect rect,
                                                         QORange range, QOLineBreakMode fallbackMode);

// The x positions of prefix, middle and suffix for their widths in the rectangle.
struct TTruncatedInRangePositions {
    double xP = 0, xM = 0, xS = 0;
};
TTruncatedInRangePositions PositionsForTruncatedInRange(QORect rect, double wP, double wM, double wS,
                                                        QOTextAlignment alignment,
                                                        QOWritingDirection direction);

bool IsTruncatingLineBreakMode(QOLineBreakMode mode);
