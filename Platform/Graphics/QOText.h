// Measuring and drawing text with one set of attributes, through the text layout engine
// (QOTextLayout.h), so that a text measured once draws without a second layout. Text is UTF-8.
//
// A single line measures as wide as its text and as high as its font's line height. Drawing goes
// into the current graphics context, upright whether the context is flipped or not, with the
// context's shadow, alpha and blend mode.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"

#include <string_view>

enum QOLineBreakMode : uint32_t {
    kQOLineBreakByWordWrapping = 0,
    kQOLineBreakByCharWrapping = 1,
    kQOLineBreakByClipping = 2,
    kQOLineBreakByTruncatingHead = 3,
    kQOLineBreakByTruncatingTail = 4,
    kQOLineBreakByTruncatingMiddle = 5,
};

enum QOTextAlignment : uint32_t {
    kQOTextAlignmentLeft = 0,
    kQOTextAlignmentRight = 1,
    kQOTextAlignmentCenter = 2,
    kQOTextAlignmentJustified = 3,
    kQOTextAlignmentNatural = 4, // left for left-to-right text, right for right-to-left text
};

// The attribute name under which attributed text asks for fixed-width digits (a boolean value).
inline QOString* const QOMonospacedDigitsAttributeName = QOSTR("rovan.monospaced-digits");

struct QOTextAttributes {
    QOFont* font = nullptr;             // the system font of the standard size when null
    QOColor* foregroundColor = nullptr; // the label colour when null
    bool monospacedDigits = false;      // fixed-width digits, whatever the font
    double kern = 0;                    // extra space after each character, in points
    QOLineBreakMode lineBreakMode = kQOLineBreakByWordWrapping;
    QOTextAlignment alignment = kQOTextAlignmentNatural;
};

// The size of the text on one line.
QOSize QOTextSizeWithAttributes(std::string_view text, const QOTextAttributes& attributes);
// The bounds of the text laid out within a width (0: unlimited) and, when not 0, at most a height,
// from the top left of the layout (x may be non-zero for aligned text).
QORect QOTextBoundingRectWithSize(std::string_view text, QOSize size, const QOTextAttributes& attributes);
// The distance from the top of the first line to its baseline.
double QOTextFirstBaselineOffset(const QOTextAttributes& attributes);

// Draws one line whose line box starts at the point: its bottom left in an unflipped context, its
// top left in a flipped one.
void QOTextDrawAtPoint(std::string_view text, QOPoint point, const QOTextAttributes& attributes);
// Draws the text inside the rectangle from its top, wrapped, clipped or truncated by the line
// break mode (the truncating modes draw one line).
void QOTextDrawInRect(std::string_view text, QORect rect, const QOTextAttributes& attributes);
