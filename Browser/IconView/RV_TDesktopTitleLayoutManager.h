// The drawing primitives of desktop-style icon titles: the two text shadows and the room the
// larger one needs, the title layout manager (which draws shadowed glyph runs a second time with a
// tight shadow, and tells where inline images sit), drawing a laid-out title in a frame, and the
// selection bubble behind the lines of a title: a rounded rectangle per line, two lines of
// different widths merged into one outline with concave corners.
//
// Lengths are points. Shadow offsets are in unflipped terms: a negative height moves the shadow
// down on screen whatever the view's flippedness. Main thread only; the shadow slots and padding
// caches are process-wide and unlocked.
#pragma once

#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Shared/TRef.h"

#include <vector>

class QODictionary;
class QOFont;
class QOGraphicsContext;

// The wide, soft shadow of a title: offset (0, −2), black at alpha 0.6, blur radius 8; and the
// tight one drawn over it: offset (0, −1), black at alpha 0.4, blur radius 1. Every live user
// shares one object of each; it is made again once everyone let it go.
TQORef<QOShadow> DesktopPrimaryFontShadow();
TQORef<QOShadow> DesktopSecondaryFontShadow();

// How far the primary shadow reaches beyond the text: the origin on the leading side (the left,
// and the top in a flipped view or the bottom in an unflipped one), the size the total extra
// width and height. Flipped (8, 6, 16, 16), unflipped (8, 10, 16, 16); computed once each.
QORect DesktopPrimaryFontShadowOffsetAndPadding(bool flipped);

// The layout manager of every title. Adds no state to the platform's.
class RV_TDesktopTitleLayoutManager : public QOLayoutManager {
    QO_CLASS(RV_TDesktopTitleLayoutManager, QOLayoutManager)
public:
    RV_TDesktopTitleLayoutManager();

    // Draws the run as the platform does; a run whose attributes hold a shadow is drawn once more
    // with the secondary shadow (in its attributes and as the context's shadow) in a saved state.
    void showCGGlyphs_positions_count_font_textMatrix_attributes_inContext(
        const QOGlyph* glyphs, const QOPoint* positions, size_t count, QOFont* font,
        const GXAffineTransform& textMatrix, QODictionary* attributes, QOGraphicsContext* context) override;

    // The attachment's frame at a glyph: the origin is the glyph's location (x inside its line
    // fragment, y its baseline), plus the fragment's origin when `relativeToLineFragment`; the
    // size is the attachment's ({-1, -1} for a glyph that is no attachment).
    QORect attachmentFrameAtGlyphIndex_relativeToLineFragment(size_t glyphIndex, bool relativeToLineFragment);
    // The same for the first glyph of the character; the first form is not relative.
    QORect attachmentFrameAtCharacterIndex(size_t characterIndex);
    QORect attachmentFrameAtCharacterIndex_relativeToLineFragment(size_t characterIndex,
                                                                  bool relativeToLineFragment);
    // Moved by the frame's origin.
    QORect attachmentFrameAtCharacterIndex_relativeToLineFragment_inFrame(size_t characterIndex,
                                                                          bool relativeToLineFragment,
                                                                          QORect frame);

protected:
    ~RV_TDesktopTitleLayoutManager() override;
};

// Draws all the manager's glyphs with its container's origin at the frame's origin (nothing for
// an empty text). Sets the manager's background layout off, typesetter behaviour 1 and no font
// leading first.
void DrawDesktopTitleInFrame(QOLayoutManager* layoutManager, QORect frame);

// The extra height of the bubble for a font of a whole point size: 10 → 3, 11 → 2, 12 to 16 → 1,
// any other → 0.
double ExtraBubbleHeightForFontSize(unsigned fontSize);

// The bubble around the used text frame: 3 wider on each side, higher by the extra height of the
// font size, moved down by the shadow padding's y when asked (6 flipped, 10 unflipped); a
// negative width or height becomes 0.
QORect BubbleFrameFromUsedTextFrame(QORect usedTextFrame, unsigned fontSize, bool flipped,
                                    bool includeShadowPadding);

// Fills the bubble of the lines with the current fill colour of the current graphics context.
// Each line is made integral, widened by 3 on each side, moved down by the frame's y and made
// higher by `extraHeight`, and clamped to the frame's x and width when it sticks out. One line is
// its rounded rectangle; none or three and more one rounded rectangle around their union; two
// lines merge into one rectangle when their step is below 6, else they are joined by a connector
// with concave corners of radius 3 where the narrower line ends inside the wider one.
void DrawTitleBubbleImage(QORect bubbleFrame, std::vector<QORect> lineRects, double extraHeight,
                          bool flipped);
// The shape that fills (non-zero winding), in the same coordinates; owned by the caller.
GXPathRef CreateTitleBubblePath(QORect bubbleFrame, std::vector<QORect> lineRects, double extraHeight,
                                bool flipped);
