// The list header's metrics, text style, fonts and colours. The group headers of the column and
// icon views use them as well.
#pragma once

class QOColor;
class QOFont;

// The height of the header row, in points (28).
double ListHeaderRowHeight();
// The right text margin of header cells, in points (5).
double ListHeaderRightMargin();
// The header row's background: the clear colour, floating or not, in a key window or not.
QOColor* ListHeaderRowViewBackgroundColor(bool floating, bool windowIsKey);
// The secondary label colour.
QOColor* ListHeaderTextColor();
// The list-header text style's font at its standard size.
QOFont* ListHeaderTextFont();
// The same text style, bold: the title of the sort column and of floating headers.
QOFont* ListHeaderSortedTextFont();

// The list-header text style: the platform's subheadline style.
extern const char* const kListHeaderFontTextStyle;
