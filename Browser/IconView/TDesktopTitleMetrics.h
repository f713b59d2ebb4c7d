// Desktop-style title metrics. `TDesktopTitleMetrics` lays out one title: an attributed string in
// a maximum width, at most `fMaxLines` lines, inset on both sides; it keeps the frame of every
// line, the frame used by all of them and, when the text needs more lines than allowed, a one-line
// layout of the last kept line holding the rest of the text, truncated in the middle. The free
// functions give what sizes an icon item: the title fonts and attributes, a font's line height
// and character width (cached per font), the maximum text size and title lines, the ideal item
// size, the icon's frame and the blank art that keeps room for tag circles.
//
// Lengths are points, in flipped coordinates (y down). Main thread only, but for the font metrics
// cache, whose map has its own lock.
#pragma once

#include "Browser/IconView/RV_TDesktopTitleLayoutManager.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QOAttributedString;
class QOColor;
class QOParagraphStyle;
class QOShadow;

// The prefixes a title may begin with: a left-to-right mark and a first strong isolate before an
// isolated name; and an attachment and a word joiner (the room of the tag circles) before those.
inline constexpr std::u16string_view kExtensionIsolationPrefix = u"\u200E\u2068";
inline constexpr std::u16string_view kTagCircleAndIsolationPrefix = u"\uFFFC\u2060\u200E\u2068";

// The attribute key that keeps the title's font beside the font attribute.
inline QOString* const kDesktopTitleOriginalFontAttributeName = QOSTR("QOOriginalFont");

// The bounds of the title pad and of the gap below the title.
inline constexpr long kMinTitlePad = 1;
inline constexpr long kMaxTitlePad = 100;

class TDesktopTitleMetrics {
public:
    TDesktopTitleMetrics();
    ~TDesktopTitleMetrics();
    TDesktopTitleMetrics(const TDesktopTitleMetrics&) = delete;
    TDesktopTitleMetrics& operator=(const TDesktopTitleMetrics&) = delete;

    // Each setter stores a changed input, marks the title for calculation and answers true; an
    // equal input answers false.
    bool SetAttrString(const QOAttributedString* string);
    bool SetMaxTextWidth(double width);
    bool SetMaxLines(uint64_t maxLines);
    bool SetCenteredHorizontalInset(double inset);
    bool SetAlignedHorizontalInset(double inset);

    // Lays the title out again when an input changed since the last time.
    void Calculate();

    // The largest point size among the text's fonts (the system font size for an empty text),
    // and the largest default line height among them (0 for an empty text).
    double FontSize() const;
    double LineHeight() const;

    RV_TDesktopTitleLayoutManager* LayoutManager() const { return fLayoutManager.get(); }
    RV_TDesktopTitleLayoutManager* TruncatedLayoutManager() const { return fTruncatedLayoutManager.get(); }

    TQORef<QOTextStorage> fTextStorage;
    TQORef<RV_TDesktopTitleLayoutManager> fLayoutManager;
    TQORef<QOTextContainer> fTextContainer;
    TQORef<RV_TDesktopTitleLayoutManager> fTruncatedLayoutManager;
    TQORef<QOTextStorage> fTruncatedTextStorage;
    TQORef<QOTextContainer> fTruncatedTextContainer;
    uint64_t fMaxLines = 1;
    double fMaxTextWidth = std::numeric_limits<double>::max();
    QORect fUsedTextFrame{};
    QORect fAvailableTextFrame{};
    QORect fIdealTextFrame{};
    // One entry per kept line, top to bottom; the frames in the available frame's parent's
    // coordinates. When `fIsTruncatingLastLine`, the last entries reach the end of the text.
    std::vector<QORect> fLineFrames;
    std::vector<QORange> fLineGlyphRanges;
    std::vector<QORange> fLineCharRanges;
    double fCenteredHorizontalInset = 4.0;
    double fAlignedHorizontalInset = 2.0;
    bool fIsTruncatingLastLine = false;
    bool fNeedsCalculation = false;

private:
    // The line's used rectangle without its trailing white space (a line of white space alone
    // keeps it whole).
    QORect TrimElasticRangeFromLineFragmentUsedRect(QORect usedRect, QORange glyphRange);
    void MakeTruncatedLine();
    // Lays the title out in one layout, at most `fMaxLines` lines with the last truncated in the
    // middle, or whole.
    void LayOutInPlace(bool inPlace);
    // Whether the lines laid out in place are the ones the whole layout gives.
    bool LinesLaidOutInPlaceAreExact(QORect available);
};

// The system font of the size; of max(9, title size − 2) for a subtitle.
QOFont* TitleFontOfSize(double size);
QOFont* SubtitleFontOfTitleSize(double titleSize);

// The attributes of a title: the font (also under "QOOriginalFont"), the colour, a word-wrapping
// paragraph style aligned centred or naturally (the given one when it already is), and the shadow
// when given. A subtitle's style truncates in the middle and keeps its alignment.
TQORef<QODictionary> DesktopTitleAttributes(QOFont* font, QOColor* color, QOParagraphStyle* paragraphStyle,
                                            QOShadow* shadow, bool centered);
TQORef<QODictionary> DesktopSubtitleAttributes(QOFont* font, QOColor* color, QOParagraphStyle* paragraphStyle,
                                               QOShadow* shadow);

// A transparent image that keeps the room of the tag circles of the colour indexes (6 points
// wider than their composite image); none for no index.
TQORef<QOImage> PlaceholderTagArtForColorIndexes(const std::vector<int32_t>& colorIndexes, bool flipped);

// (line height, character width) of the font in title or subtitle attributes, from the cache.
std::pair<double, double> CalculateDesktopLineHeightAndCharWidth(QOFont* font, bool isSubtitle,
                                                                 bool centered);

// The process-wide cache of a font's character width and line height. The key is the font alone:
// the attributes of the first request for a font decide the values of every later one.
class TFontMetricsCache {
public:
    static TFontMetricsCache& Shared();

    void LineHeightAndCharWidthForFont(QOFont* font, QODictionary* attributes, double& lineHeight,
                                       double& charWidth);
    // Uncached: lays "0" out in the attributes (left aligned) on one line without insets.
    static void CalcLineHeightAndCharWidthForFont(QOFont* font, QODictionary* attributes, double& lineHeight,
                                                  double& charWidth);

private:
    TFontMetricsCache();
    struct FontHash {
        size_t operator()(QOFont* font) const;
    };
    struct FontEqual {
        bool operator()(QOFont* a, QOFont* b) const;
    };
    QOUnfairLock fLock;
    std::unordered_map<QOFont*, std::pair<double, double>, FontHash, FontEqual> fMap;
    std::vector<TQORef<QOFont>> fKeptFonts; // the keys stay alive with the cache
};

// The sizing records as read: the title width in characters (206) clamped to 5 … 100, the width at
// grid spacing 0 (207) at least 4, the title pad (208) and the gap below the title (209) to
// kMinTitlePad … kMaxTitlePad (so 0 reads as 1).
int64_t ClampDesktopTitleWidthInCharacters(int64_t record);
int64_t ClampDesktopTitleMinimumWidthInCharacters(int64_t record);
int64_t ClampDesktopTitlePad(int64_t record);

// The most title lines of an item, between 1 and 2 (fractional; 1 for a title beside an icon no
// taller than the minimum icon).
double MaxTitleLines(QOSize iconSize, QOSize minimumIconSize, double gridSpacing, bool titleOnBottom);

// The largest text of an item: (W, height), W the title pad plus the rounded-up title width; the
// maximum title width W + 6 goes to `outMaxTitleWidth` when given.
QOSize CalculateDesktopMaxTextSize(QOFont* titleFont, QOFont* subtitleFont, QOSize iconSize,
                                   QOSize minimumIconSize, double gridSpacing, bool titleOnBottom,
                                   bool hasTitle, bool hasSubtitle, double* outMaxTitleWidth);

// The ideal size of an icon item, both dimensions even.
QOSize CalculateDesktopIconViewIdealSize(QOFont* titleFont, QOFont* subtitleFont, QOSize iconSize,
                                         QOSize minimumIconSize, double gridSpacing, bool titleOnBottom,
                                         bool hasTitle, bool hasSubtitle);

// The icon's frame inside an item's bounds.
QORect CalculateIconFrameInBounds(QOSize boundsSize, QOSize iconSize, bool titleOnBottom, bool leftToRight);
