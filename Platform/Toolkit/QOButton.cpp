/*
 * Draws and runs push buttons, check boxes, radio buttons and disclosure triangles, splitting the
 * work between a cell and a control. The cell holds titles, images, type, bezel style and hover
 * state, and works out size, layout, hit testing and drawing from them. The control forwards its
 * properties to the cell, then marks its intrinsic size and display as out of date, so a change
 * made straight on the cell may not show until something else asks for a redraw. Drawing runs from
 * bezel to interior, and the interior gets its image and title rects from one shared layout
 * method. State changes made through the control are wrapped in changeValue(), and a matching key
 * equivalent ends in performClick().
 */
#include "Platform/Toolkit/QOButton.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOParagraphStyle.h"

#include <algorithm>

QO_DEFINE_CLASS(QOButtonCell, QOActionCell)
QO_METHOD(accessibilityAttributeNames, "accessibilityAttributeNames")
QO_METHOD(accessibilityAttributeValue, "accessibilityAttributeValue:")
QO_END_CLASS

QOButtonCell::QOButtonCell() = default;

// The keys "state" and "objectValue" are two views of one number: the cell's objectValue() wraps
// its state, so a change to one is a change to the other.
QO_DEFINE_CLASS(QOButton, QOControl)
QO_METHOD(setNextState, "setNextState")
QO_PROPERTY("state", state, setState)
QO_PROPERTY("title", title, setTitle)
QO_DEPENDS_ON("state", "objectValue")
QO_END_CLASS

QOButton::QOButton() = default;

namespace {

// The side of the box of a check box or radio button, by control size.
double IndicatorSide(QOControlSize size) {
    // Both layOut() and cellSize() take the side from here, so the box that is drawn has the room
    // that was measured. The default covers the regular size and any other value.
    switch (size) {
    case kQOControlSizeSmall:
        return 12;
    case kQOControlSizeMini:
        return 10;
    case kQOControlSizeLarge:
        return 16;
    default:
        return 14;
    }
}

// The height of a bezelled push button, by control size.
double BezelHeight(QOControlSize size) {
    // cellSize() uses this as a floor for the rounded style alone; taller content still makes a
    // taller button.
    switch (size) {
    case kQOControlSizeSmall:
        return 18;
    case kQOControlSizeMini:
        return 15;
    case kQOControlSizeLarge:
        return 24;
    default:
        return 21;
    }
}

// These two types have no bezel, no border margins and no minimum bezel height. Without an image
// of their own they get a drawn box, whose side stands in for the image size in layout and
// measuring.
bool IsIndicatorType(QOButtonType type) {
    return type == QOButtonTypeSwitch || type == QOButtonTypeRadio;
}

// The types whose on state has a look of its own (a pushed-in bezel).
bool ShowsOnLook(QOButtonType type) {
    // Check boxes and radio buttons are left out because their box shows the state. For them,
    // being on changes neither a bezel nor the title colour.
    return type == QOButtonTypePushOnPushOff || type == QOButtonTypeToggle || type == QOButtonTypeOnOff;
}

// A bordered cell with one of these styles draws a triangle in place of its title and image. Only
// the rounded one can have a bezel behind the triangle, since _showsBezel() rejects the plain one.
bool IsDisclosure(QOBezelStyle style) {
    return style == QOBezelStyleDisclosure || style == QOBezelStyleRoundedDisclosure;
}

// A push button whose key equivalent is Return (no modifiers) is the window's default button:
// it draws in the accent colour, its title light, while it is enabled.
bool DrawsAsDefaultButton(const QOButtonCell* cell) {
    // The key must be exactly one character, so an empty key or a Return followed by anything else
    // does not count. The answer is worked out afresh on each draw, so disabling the button or
    // giving it a modifier takes the accent look away the next time it draws.
    QOString* key = cell->keyEquivalent();
    return cell->isEnabled() && cell->bezelStyle() == QOBezelStyleRounded &&
           !IsIndicatorType(cell->buttonType()) && !ShowsOnLook(cell->buttonType()) &&
           cell->keyEquivalentModifierMask() == 0 && key && key->length() == 1 &&
           key->characterAtIndex(0) == QOCarriageReturnCharacter;
}

// A plain attributed title (+1).
QOAttributedString* NewPlainTitle(QOString* text) {
    // Null text becomes an empty title, which keeps the cell's title fields non-null once it is
    // initialised; title() and the drawing code use them without a check. The caller adopts the
    // reference.
    return (new QOAttributedString)->initWithString(text ? text : QOString::emptyString());
}

// An immutable copy of an attributed title (+1); an empty plain one for null.
QOAttributedString* NewTitleCopy(QOAttributedString* title) {
    // The copy cuts the tie to the caller's object: a mutable string passed in can be edited later
    // without changing the cell's title.
    if (!title) return NewPlainTitle(nullptr);
    return static_cast<QOAttributedString*>(title->copy());
}

// The title as drawn (autoreleased): every run without a font, colour or paragraph style takes
// the cell's.
QOAttributedString* TitleForDrawing(QOAttributedString* title, const QOTextAttributes& a) {
    // Works on a mutable copy, so the stored title keeps only the attributes it was given, and a
    // later change of the cell's font or alignment still takes effect.
    auto* m = static_cast<QOMutableAttributedString*>(title->mutableCopy());
    m->autorelease();
    const QORange all{0, m->length()};
    auto fillIn = [&](QOString* name, QOObject* value) {
        if (!value) return;
        // The gaps are collected first and filled afterwards, so the string is not changed while
        // it is being enumerated. Example: "Save now" with a font on "now" only reports the range
        // at 0 of length 5 as missing, and just those five characters take the cell's font.
        std::vector<QORange> missing;
        m->enumerateAttribute_inRange_options_usingBlock(name, all, 0, [&](QOObject* v, QORange r, bool*) {
            if (!v) missing.push_back(r);
        });
        for (QORange r : missing)
            m->addAttribute_value_range(name, value, r);
    };
    // The font has a fallback, so each run ends up with one. The colour has none: a null colour
    // makes fillIn return early and leaves those runs without the attribute.
    fillIn(QOFontAttributeName, a.font ? a.font : QOFont::systemFontOfSize(0));
    fillIn(QOForegroundColorAttributeName, a.foregroundColor);
    // The style is owned here and released once it has been offered to the string, which is relied
    // on to hold its own reference to any run it was added to.
    auto* style = (new QOMutableParagraphStyle)->init();
    style->setAlignment(a.alignment);
    style->setLineBreakMode(a.lineBreakMode);
    fillIn(QOParagraphStyleAttributeName, style);
    style->release();
    return m;
}

} // namespace

// -- QOButtonCell

QOButtonCell::~QOButtonCell() = default;

QOButtonCell* QOButtonCell::init() {
    return initTextCell(QOSTR("Button"));
}

QOButtonCell* QOButtonCell::initTextCell(QOString* title) {
    // The base initialiser runs first so that the defaults set below are the ones that last. Both
    // titles must be set before any other use of the cell.
    QOActionCell::init();
    fType = QOTextCellType;
    fTitle = QOStrong<QOAttributedString>::Adopt(NewPlainTitle(title));
    fAlternateTitle = QOStrong<QOAttributedString>::Adopt(NewPlainTitle(nullptr));
    // A plain title carries no attributes of its own. The flags let the attributed getters add the
    // current font when asked, instead of fixing one here.
    fTitleIsPlain = fAlternateTitleIsPlain = true;
    fKeyEquivalent = QOString::emptyString();
    fBordered = true;
    fAlignment = kQOTextAlignmentCenter;
    fLineBreakMode = kQOLineBreakByTruncatingMiddle;
    // The value of a button is its state, which objectValue() turns into a number on request, so
    // no separate object is stored.
    fObjectValue = nullptr;
    return this;
}

QOButtonCell* QOButtonCell::initImageCell(QOImage* image) {
    // Takes all the text cell defaults, then overrides type, image and position. The order
    // matters, as initTextCell() sets the type too.
    initTextCell(QOString::emptyString());
    fType = QOImageCellType;
    fImage = image;
    fImagePosition = QOImageOnly;
    return this;
}

void QOButtonCell::copySettingsInto(QOCell* other) const {
    // Each new setting of this class needs a line below, or copied cells lose it. The hover flag
    // is left out, as it says where the pointer is and is not a setting.
    QOActionCell::copySettingsInto(other);
    auto* o = QOAsKind<QOButtonCell>(other);
    // A target of another cell class still gets the base settings from the call above, and nothing
    // more.
    if (!o) return;
    // Both cells may share the title objects: this class replaces a title whole and does not edit
    // one in place.
    o->fTitle = fTitle;
    o->fAlternateTitle = fAlternateTitle;
    o->fAlternateImage = fAlternateImage;
    o->fKeyEquivalent = fKeyEquivalent;
    o->fBackgroundColor = fBackgroundColor;
    o->fKeyEquivalentModifierMask = fKeyEquivalentModifierMask;
    o->fImagePosition = fImagePosition;
    o->fButtonType = fButtonType;
    o->fBezelStyle = fBezelStyle;
    o->fPeriodicDelay = fPeriodicDelay;
    o->fPeriodicInterval = fPeriodicInterval;
    o->fTransparent = fTransparent;
    o->fShowsBorderOnlyWhileMouseInside = fShowsBorderOnlyWhileMouseInside;
    o->fImageHugsTitle = fImageHugsTitle;
    o->fTitleIsPlain = fTitleIsPlain;
    o->fAlternateTitleIsPlain = fAlternateTitleIsPlain;
    o->fImageScaling = fImageScaling;
}

QOString* QOButtonCell::title() const {
    return fTitle->string();
}

void QOButtonCell::setTitle(QOString* title) {
    // Replaces the whole attributed title, so fonts or colours set earlier through
    // setAttributedTitle() are gone. Null gives an empty title.
    fTitle = QOStrong<QOAttributedString>::Adopt(NewPlainTitle(title));
    fTitleIsPlain = true;
}

QOString* QOButtonCell::alternateTitle() const {
    return fAlternateTitle->string();
}

void QOButtonCell::setAlternateTitle(QOString* title) {
    fAlternateTitle = QOStrong<QOAttributedString>::Adopt(NewPlainTitle(title));
    fAlternateTitleIsPlain = true;
}

namespace {
// Gives a plain title the cell's font over its whole length in a new autoreleased string, so the
// answer follows later font changes. A title with attributes of its own is returned as stored,
// without the cell's font filled in.
QOAttributedString* Answered(QOAttributedString* title, bool plain, QOFont* font) {
    if (!plain) return title;
    QODictionary* attributes = QODictionary::dictionaryWithObject_forKey(font, QOFontAttributeName);
    auto* s = (new QOAttributedString)->initWithString_attributes(title->string(), attributes);
    s->autorelease();
    return s;
}
} // namespace

QOAttributedString* QOButtonCell::attributedTitle() const {
    return Answered(fTitle.get(), fTitleIsPlain, font());
}

void QOButtonCell::setAttributedTitle(QOAttributedString* title) {
    fTitle = QOStrong<QOAttributedString>::Adopt(NewTitleCopy(title));
    // Null goes back to an empty plain title, so the flag must turn true with it; otherwise
    // attributedTitle() would answer without the font.
    fTitleIsPlain = !title;
}

QOAttributedString* QOButtonCell::attributedAlternateTitle() const {
    return Answered(fAlternateTitle.get(), fAlternateTitleIsPlain, font());
}

void QOButtonCell::setAttributedAlternateTitle(QOAttributedString* title) {
    fAlternateTitle = QOStrong<QOAttributedString>::Adopt(NewTitleCopy(title));
    fAlternateTitleIsPlain = !title;
}

QOAttributedString* QOButtonCell::_displayedAttributedTitle() const {
    // The types that show their state through the title (toggle, momentary change) show the
    // alternate title while on, or while pressed for a momentary change.
    bool alternate = false;
    if (fButtonType == QOButtonTypeToggle) alternate = fState == QOControlStateValueOn;
    if (fButtonType == QOButtonTypeMomentaryChange) alternate = fHighlighted;
    // An empty alternate title falls back to the main one, so a toggle given a single title shows
    // it in both states. The result lacks the cell's font and colour until TitleForDrawing() fills
    // them in.
    if (alternate && fAlternateTitle->length()) return fAlternateTitle.get();
    return fTitle.get();
}

QOString* QOButtonCell::_displayedTitle() const {
    return _displayedAttributedTitle()->string();
}

void QOButtonCell::setShowsBorderOnlyWhileMouseInside(bool v) {
    fShowsBorderOnlyWhileMouseInside = v;
    // Forgetting the hover here keeps an old one from showing the border as soon as the setting is
    // turned on again.
    if (!v) fMouseInside = false;
    // The control keeps its roll-over tracking area to match.
    if (auto* control = QOAsKind<QOControl>(controlView())) control->_updateCellTracking();
}

void QOButtonCell::mouseEntered(QOEvent*) {
    // Only the flag and a redraw are needed, because _showsBezel() reads the flag when the cell
    // draws. mouseExited() is the counterpart that clears it.
    fMouseInside = true;
    QOControlSupport::SetNeedsDisplay(controlView());
}

void QOButtonCell::mouseExited(QOEvent*) {
    fMouseInside = false;
    QOControlSupport::SetNeedsDisplay(controlView());
}

// Decides whether a bezel is drawn at this moment, from state, press and hover, whereas fBordered
// only says that the cell may have one. Example: a bordered recessed button of type
// push-on-push-off keeps its bezel while on, but a momentary one shows it just while pressed or
// hovered, since its on state has no look.
bool QOButtonCell::_showsBezel() const {
    if (!fBordered || IsIndicatorType(fButtonType) || fTransparent || fBezelStyle == QOBezelStyleDisclosure)
        return false;
    const bool on = fState == QOControlStateValueOn && ShowsOnLook(fButtonType);
    if (fBezelStyle == QOBezelStyleRecessed || fShowsBorderOnlyWhileMouseInside)
        return on || fHighlighted || fMouseInside;
    return true;
}

bool QOButtonCell::isOpaque() const {
    // Only a square bezel that shows covers every pixel of the frame.
    if (fTransparent || !_showsBezel()) return false;
    // The textured square is missing here because drawWithFrame_inView() rounds its corners by 3,
    // which leaves corner pixels uncovered.
    return fBezelStyle == QOBezelStyleRegularSquare || fBezelStyle == QOBezelStyleShadowlessSquare ||
           fBezelStyle == QOBezelStyleSmallSquare;
}

QOImage* QOButtonCell::displayedImage() const {
    bool alternate = false;
    if (fButtonType == QOButtonTypeToggle) alternate = fState == QOControlStateValueOn;
    if (fButtonType == QOButtonTypeMomentaryChange) alternate = fHighlighted;
    // Same choice as for the displayed title, made separately: a cell with an alternate title but
    // no alternate image changes the title and keeps the image.
    if (alternate && fAlternateImage) return fAlternateImage.get();
    return fImage.get();
}

// Besides storing the type, changes border, alignment and perhaps image position for check boxes
// and radio buttons. Those changes stay in place if the type is later set to a push button, so set
// the type before adjusting the others.
void QOButtonCell::setButtonType(QOButtonType type) {
    fButtonType = type;
    if (IsIndicatorType(type)) {
        // Check boxes and radio buttons draw their own box beside a left-aligned title.
        fBordered = false;
        fAlignment = kQOTextAlignmentLeft;
        // With QONoImage, layOut() leaves the image rect empty and the box would not be drawn. A
        // position the caller has already chosen is kept.
        if (fImagePosition == QONoImage) fImagePosition = QOImageLeft;
    }
}

void QOButtonCell::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
}

void QOButtonCell::setAlternateImage(QOImage* image) {
    fAlternateImage = image;
}

void QOButtonCell::getPeriodicDelay_interval(float* delay, float* interval) const {
    // Either pointer may be null when the caller wants just one of the values.
    if (delay) *delay = fPeriodicDelay;
    if (interval) *interval = fPeriodicInterval;
}

void QOButtonCell::setPeriodicDelay_interval(float delay, float interval) {
    // Both values are held to the range 0 to 60: a delay of 90 is stored as 60, and -1 as 0.
    fPeriodicDelay = std::clamp(delay, 0.0f, 60.0f);
    fPeriodicInterval = std::clamp(interval, 0.0f, 60.0f);
}

void QOButtonCell::setKeyEquivalent(QOString* key) {
    // Null is stored as an empty string, which performKeyEquivalent() treats as having no key.
    fKeyEquivalent = key ? key : QOString::emptyString();
}

QOObject* QOButtonCell::objectValue() const {
    return QONumber::numberWithInteger(fState);
}

void QOButtonCell::setObjectValue(QOObject* value) {
    // A number gives its integer value. A string is read by atol, which takes leading digits and
    // gives 0 for text without them: "1" sets 1 and "yes" sets 0. Any other kind of object turns
    // the button off.
    if (auto* n = QOAsKind<QONumber>(value)) {
        setState(n->integerValue());
    } else if (auto* s = QOAsKind<QOString>(value)) {
        setState(std::atol(s->utf8().c_str()));
    } else {
        setState(QOControlStateValueOff);
    }
}

QOString* QOButtonCell::stringValue() const {
    // The decimal text of the state, in a form that setObjectValue() can read back.
    return QONumber::numberWithInteger(fState)->stringValue();
}

// Tells the types that hold a state between clicks from the momentary ones. Accessibility relies
// on it: a momentary button reports no value.
bool QOButtonCell::_clickChangesState() const {
    switch (fButtonType) {
    case QOButtonTypePushOnPushOff:
    case QOButtonTypeToggle:
    case QOButtonTypeSwitch:
    case QOButtonTypeRadio:
    case QOButtonTypeOnOff:
        return true;
    default:
        return false;
    }
}

QOSize QOButtonCell::borderMargins() const {
    // Margins are per side, so {10, 3} adds 20 to the width and 6 to the height in cellSize(). The
    // test looks at fBordered and not at _showsBezel(), so a border that shows only on hover has
    // its room reserved and the button does not grow when the pointer enters.
    if (!fBordered || IsIndicatorType(fButtonType)) return {0, 0};
    switch (fBezelStyle) {
    case QOBezelStyleRounded:
    case QOBezelStyleTexturedRounded:
    case QOBezelStyleRoundRect:
    case QOBezelStyleRecessed:
    case QOBezelStyleInline:
        return {10, 3};
    case QOBezelStyleCircular:
    case QOBezelStyleHelpButton:
    case QOBezelStyleDisclosure:
    case QOBezelStyleRoundedDisclosure:
        return {2, 2};
    default:
        return {6, 3};
    }
}

// Splits the bounds into an image rect and a title rect, writing both on each way out, with a zero
// rect for a part that is not shown. Drawing and the two rect queries all go through here, so they
// agree on where things are.
void QOButtonCell::layOut(QORect bounds, QORect* imageRect, QORect* titleRect) const {
    QORect area = drawingRectForBounds(bounds);
    QOImage* image = displayedImage();
    QOSize imageSize = image ? image->size() : QOSize{};
    // An image set on a check box or radio button replaces the drawn box; the box size is used
    // only without one.
    if (IsIndicatorType(fButtonType) && !image) {
        double side = IndicatorSide(fControlSize);
        imageSize = {side, side};
    }
    QOString* text = _displayedTitle();
    // An image-only cell counts as having no title even if one is set, so its text takes no room.
    bool hasTitle = text && text->length() && fImagePosition != QOImageOnly;
    // The image fits the room it has by the cell's scaling (beside a title: the height).
    if (image) {
        // Beside a title the width is made at least the image's own, so the height is what limits
        // it. Example: a 32 by 32 image in an area 20 high gets room of 32 by 20, and scaling down
        // in proportion makes it 20 by 20. Without the change, a wide area would let an enlarging
        // mode spread the image over the title's space.
        QOSize room = area.size;
        if (hasTitle && (fImagePosition == QOImageLeft || fImagePosition == QOImageRight ||
                         fImagePosition == QOImageLeading || fImagePosition == QOImageTrailing))
            room.width = std::max(room.height, imageSize.width);
        imageSize = QOScaledImageSize(imageSize, room, fImageScaling);
    }
    bool hasImage = (imageSize.width > 0 || imageSize.height > 0) && fImagePosition != QONoImage;
    if (!hasImage) {
        *imageRect = QOZeroRect;
        *titleRect = hasTitle ? area : QOZeroRect;
        return;
    }
    // The image is centred in the area. When it overlaps, the title gets the full area too and is
    // drawn on top, since the interior draws the image first.
    if (!hasTitle || fImagePosition == QOImageOnly || fImagePosition == QOImageOverlaps) {
        *imageRect = {{area.origin.x + (area.size.width - imageSize.width) / 2,
                       area.origin.y + (area.size.height - imageSize.height) / 2},
                      imageSize};
        *titleRect = hasTitle ? area : QOZeroRect;
        return;
    }
    QOCellImagePosition position = fImagePosition;
    bool rtl = fWritingDirection == QOWritingDirectionRightToLeft;
    // Leading and trailing must become left or right before the switch, which has no cases for
    // them and would treat both as left. In right-to-left writing, leading is the right side.
    if (position == QOImageLeading) position = rtl ? QOImageRight : QOImageLeft;
    if (position == QOImageTrailing) position = rtl ? QOImageLeft : QOImageRight;
    // Beside a title, cellSize() adds the same 4 or 3 on its own. Change both together, or a
    // button at its natural size will have too little or too much room for its text.
    const double gap = IsIndicatorType(fButtonType) ? 4 : 3;
    QORect img{{0, 0}, imageSize}, title = area;
    switch (position) {
    case QOImageRight:
        img.origin = {QORectGetMaxX(area) - imageSize.width,
                      area.origin.y + (area.size.height - imageSize.height) / 2};
        // The origin stays at the left edge of the area and only the width shrinks. The limit of 0
        // keeps the width from going negative when the area is narrower than image and gap.
        title.size.width = std::max(0.0, area.size.width - imageSize.width - gap);
        break;
    case QOImageBelow:
    case QOImageAbove: {
        // Above and below are in the drawing's y direction: unflipped, above has the larger y.
        bool imageHigh = position == QOImageAbove;
        img.origin.x = area.origin.x + (area.size.width - imageSize.width) / 2;
        // Example for an area 40 high starting at y 0, with an image 16 high and a gap of 3: the
        // title is 21 high. For above, the image sits at y 24 and the title at 0; for below, the
        // image sits at 0 and the title starts at 19.
        title.size.height = std::max(0.0, area.size.height - imageSize.height - gap);
        if (imageHigh) {
            img.origin.y = QORectGetMaxY(area) - imageSize.height;
        } else {
            img.origin.y = area.origin.y;
            title.origin.y = area.origin.y + imageSize.height + gap;
        }
        break;
    }
    default: // left
        // Example: in an area 100 wide starting at x 0, a box of side 14 with a gap of 4 puts the
        // title at x 18 with a width of 82. A cell with QONoImage has already returned, so this
        // case really has an image or a box to place.
        img.origin = {area.origin.x, area.origin.y + (area.size.height - imageSize.height) / 2};
        title.origin.x = area.origin.x + imageSize.width + gap;
        title.size.width = std::max(0.0, area.size.width - imageSize.width - gap);
        break;
    }
    *imageRect = img;
    *titleRect = title;
}

QORect QOButtonCell::titleRectForBounds(QORect bounds) const {
    QORect image, title;
    layOut(bounds, &image, &title);
    return title;
}

QORect QOButtonCell::imageRectForBounds(QORect bounds) const {
    QORect image, title;
    layOut(bounds, &image, &title);
    return image;
}

QOSize QOButtonCell::cellSize() const {
    // Measures with the image's full size and not the scaled one, as there are no bounds yet to
    // scale it to.
    QOImage* image = displayedImage();
    QOSize imageSize = image ? image->size() : QOSize{};
    if (IsIndicatorType(fButtonType) && !image) {
        double side = IndicatorSide(fControlSize);
        imageSize = {side, side};
    }
    if (fImagePosition == QONoImage) imageSize = {};
    QOSize textSize{};
    // The natural size fits the wider of the two titles, so the button does not change size
    // when it shows the other one.
    for (QOAttributedString* text : {fTitle.get(), fAlternateTitle.get()}) {
        if (!text->length() || fImagePosition == QOImageOnly) continue;
        // Measured after the missing attributes are filled in, so the size is that of the text as
        // drawn. Rounding up keeps a fraction from cutting the text short: a width of 41.2 counts
        // as 42.
        QOSize t = TitleForDrawing(text, textAttributes())->size();
        textSize.width = std::max(textSize.width, std::ceil(t.width));
        textSize.height = std::max(textSize.height, std::ceil(t.height));
    }
    QOSize size{};
    // The gap counts only when there is something on both sides of it, so a lone title or a lone
    // image gets no extra space.
    bool both = textSize.width > 0 && imageSize.width > 0;
    switch (fImagePosition) {
    case QOImageBelow:
    case QOImageAbove:
        size = {std::max(textSize.width, imageSize.width),
                textSize.height + imageSize.height + (both ? 3 : 0)};
        break;
    case QOImageOnly:
    case QOImageOverlaps:
        // Image and title share the same space here, so the larger of each dimension is enough.
        size = {std::max(textSize.width, imageSize.width), std::max(textSize.height, imageSize.height)};
        break;
    default:
        size = {textSize.width + imageSize.width + (both ? (IsIndicatorType(fButtonType) ? 4 : 3) : 0),
                std::max(textSize.height, imageSize.height)};
        break;
    }
    QOSize m = borderMargins();
    size.width += 2 * m.width;
    size.height += 2 * m.height;
    // Example at regular control size: a rounded button with a title 50 by 13 becomes 70 by 19
    // with its margins, and the height is then raised to 21. A check box with a title 50 by 17 has
    // no margins or floor and comes to 50 + 14 + 4 = 68 by 17.
    if (fBordered && !IsIndicatorType(fButtonType) && fBezelStyle == QOBezelStyleRounded)
        size.height = std::max(size.height, BezelHeight(fControlSize));
    return size;
}

namespace {

// The disclosure triangle: pointing right (leading) when closed, down when open.
void DrawDisclosureTriangle(QORect frame, bool open, bool flipped, const QOColor* color) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    // Without a current graphics context there is nowhere to draw, so the call does nothing.
    if (!ctx || !ctx->GXContext()) return;
    GXContextRef gx = ctx->GXContext();
    // The size is capped, so a large frame does not get a large triangle: at 20 by 20 the side is
    // 13 * 0.6 = 7.8 and h is 3.9.
    const double side = std::min({frame.size.width, frame.size.height, 13.0}) * 0.6;
    const double cx = QORectGetMidX(frame), cy = QORectGetMidY(frame), h = side / 2;
    const double down = flipped ? 1 : -1; // the y direction that points down on screen
    GXContextBeginPath(gx);
    // With h at 3.9 in a flipped view, the flat edge lies at cy - 1.95 and the tip at cy + 3.9;
    // unflipped, the signs swap and it still points down. The closed triangle mirrors itself above
    // and below cy, so it needs no such factor.
    if (open) {
        GXContextMoveToPoint(gx, cx - h, cy - down * h / 2);
        GXContextAddLineToPoint(gx, cx + h, cy - down * h / 2);
        GXContextAddLineToPoint(gx, cx, cy + down * h);
    } else {
        GXContextMoveToPoint(gx, cx - h / 2, cy - h);
        GXContextAddLineToPoint(gx, cx + h, cy);
        GXContextAddLineToPoint(gx, cx - h / 2, cy + h);
    }
    GXContextClosePath(gx);
    const QOColor::Components c = color->components();
    GXContextSetRGBFillColor(gx, c[0], c[1], c[2], c[3]);
    GXContextFillPath(gx);
}

} // namespace

void QOButtonCell::drawWithFrame_inView(QORect frame, QOView* view) {
    // A transparent cell draws nothing at all, yet hitTestForEvent_inRect_ofView() does not look
    // at the flag, so the cell can still be clicked.
    if (fTransparent) return;
    const bool on = fState == QOControlStateValueOn && ShowsOnLook(fButtonType);
    // Returns before the interior is drawn, so a bordered disclosure button shows neither its
    // title nor its image. Without a border, the same styles go on to the ordinary drawing below.
    if (IsDisclosure(fBezelStyle) && fBordered) {
        if (fBezelStyle == QOBezelStyleRoundedDisclosure && _showsBezel()) {
            QORect bezel = QOInsetRect(frame, 0.5, 0.5);
            QOControlSupport::FillRoundedRect(
                bezel, 5,
                fHighlighted ? QOColor::controlColor()->colorWithSystemEffect(kQOColorSystemEffectPressed)
                             : QOColor::controlColor());
            QOControlSupport::StrokeRoundedRect(bezel, 5, 1, QOColor::separatorColor());
        }
        // Any state but off counts as open, so a mixed state points down as well.
        DrawDisclosureTriangle(frame, fState != QOControlStateValueOff, QOControlSupport::IsFlipped(view),
                               fEnabled ? QOColor::secondaryLabelColor()
                                        : QOColor::disabledControlTextColor());
        return;
    }
    if (_showsBezel()) {
        // The fill is settled in steps, each able to replace the one before: bezel style, on
        // state, default button, and last the pressed effect, which darkens whatever colour was
        // chosen. Keep that order when adding a case. A null fill or stroke means that part is not
        // drawn.
        QOColor* fill = fBackgroundColor ? fBackgroundColor.get() : QOColor::controlColor();
        QOColor* stroke = QOColor::separatorColor();
        double radius = 5;
        switch (fBezelStyle) {
        case QOBezelStyleRegularSquare:
        case QOBezelStyleShadowlessSquare:
        case QOBezelStyleTexturedSquare:
        case QOBezelStyleSmallSquare:
            radius = fBezelStyle == QOBezelStyleTexturedSquare ? 3 : 0;
            break;
        case QOBezelStyleCircular:
        case QOBezelStyleHelpButton:
            radius = std::min(frame.size.width, frame.size.height) / 2;
            break;
        case QOBezelStyleRoundRect:
        case QOBezelStyleInline:
            radius = frame.size.height / 2;
            break;
        case QOBezelStyleRecessed:
            // No outline: a soft fill that shows only while on, pressed or hovered.
            fill = QOColor::quaternaryLabelColor();
            stroke = nullptr;
            break;
        default:
            break;
        }
        if (fBezelStyle == QOBezelStyleRoundRect && !fHighlighted && !on)
            fill = nullptr; // an outline only, until pressed or on
        if (fBezelStyle == QOBezelStyleInline) {
            fill = QOColor::tertiaryLabelColor();
            stroke = nullptr;
        }
        // While on, the cell's own background colour wins over the selection colour. A recessed
        // bezel ignores both and only moves from the quaternary to the stronger tertiary label
        // colour.
        if (on && fBezelStyle != QOBezelStyleRecessed)
            fill = fBackgroundColor ? fBackgroundColor.get() : QOColor::selectedContentBackgroundColor();
        else if (on)
            fill = QOColor::tertiaryLabelColor();
        // A background colour set on the cell keeps the accent fill away. This cannot clash with
        // the on colours above, because DrawsAsDefaultButton() rejects the types whose on state
        // has a look.
        if (DrawsAsDefaultButton(this) && !fBackgroundColor) {
            fill = QOColor::controlAccentColor();
            stroke = nullptr;
        }
        // Push-in and light buttons darken while pressed; a momentary change shows its
        // alternate content instead.
        if (fHighlighted && fButtonType != QOButtonTypeMomentaryChange)
            fill =
                (fill ? fill : QOColor::controlColor())->colorWithSystemEffect(kQOColorSystemEffectPressed);
        // The half-unit inset leaves room for a line of width 1 centred on the edge, which would
        // otherwise reach outside the frame.
        QORect bezel = QOInsetRect(frame, 0.5, 0.5);
        if (fBezelStyle == QOBezelStyleCircular || fBezelStyle == QOBezelStyleHelpButton) {
            // Round bezels use the largest centred square. Example: a frame of 30 by 20 at the
            // origin gives a bezel of 29 by 19, which becomes a 19 by 19 square at x 5.5.
            const double side = std::min(bezel.size.width, bezel.size.height);
            bezel = {{QORectGetMidX(bezel) - side / 2, QORectGetMidY(bezel) - side / 2}, {side, side}};
        }
        if (fill) QOControlSupport::FillRoundedRect(bezel, radius, fill);
        if (stroke) QOControlSupport::StrokeRoundedRect(bezel, radius, 1, stroke);
        // The question mark stands in only when there is no title to show; a title is drawn by the
        // interior as usual. Its font is 60 percent of the bezel's height but at least 9, so a
        // bezel 19 high uses 11.4.
        if (fBezelStyle == QOBezelStyleHelpButton && !_displayedTitle()->length()) {
            QOTextAttributes a = textAttributes();
            a.font = QOFont::boldSystemFontOfSize(std::max(9.0, bezel.size.height * 0.6));
            const QOSize q = QOTextSizeWithAttributes("?", a);
            QOTextDrawAtPoint("?", {QORectGetMidX(bezel) - q.width / 2, QORectGetMidY(bezel) - q.height / 2},
                              a);
        }
    } else if (fBackgroundColor) {
        // Without a visible bezel the background colour fills the plain frame. This also applies
        // to check boxes, and to buttons whose border is waiting for the pointer.
        QOControlSupport::FillRoundedRect(frame, 0, fBackgroundColor.get());
    }
    // Comes last so that image and title lie on top of the bezel.
    drawInteriorWithFrame_inView(frame, view);
}

void QOButtonCell::drawInteriorWithFrame_inView(QORect frame, QOView*) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    // The transparency test is repeated because this method can also be called without
    // drawWithFrame_inView().
    if (!ctx || fTransparent) return;
    QORect imageRect, titleRect;
    layOut(frame, &imageRect, &titleRect);
    if (QOImage* image = displayedImage(); image && !QORectIsEmpty(imageRect)) {
        QOImageHints hints;
        hints.disabled = !fEnabled;
        image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            imageRect, QOZeroRect, kQOCompositingOperationSourceOver, 1.0, true, &hints);
    } else if (IsIndicatorType(fButtonType) && !QORectIsEmpty(imageRect)) {
        // The box (or circle) of a check box or radio button, filled when on or mixed.
        double radius = fButtonType == QOButtonTypeRadio ? imageRect.size.width / 2 : 3;
        // Mixed counts as marked, so it gets the accent fill too and differs from on only by the
        // white mark drawn over it.
        bool marked = fState != QOControlStateValueOff;
        QOControlSupport::FillRoundedRect(imageRect, radius,
                                          marked ? QOColor::controlAccentColor() : QOColor::controlColor());
        QOControlSupport::StrokeRoundedRect(imageRect, radius, 1, QOColor::separatorColor());
        if (fState == QOControlStateValueMixed) {
            // In a box of side 14 the bar is 8 wide and 2 high, starting 3 in from the left and 6
            // from the top or bottom edge.
            QORect bar{{imageRect.origin.x + 3, imageRect.origin.y + imageRect.size.height / 2 - 1},
                       {imageRect.size.width - 6, 2}};
            QOControlSupport::FillRoundedRect(bar, 0, QOColor::whiteColor());
        } else if (fState == QOControlStateValueOn) {
            // Dividing by 3.5 insets a box of side 14 by 4 on each side, which leaves a white mark
            // of 6 by 6.
            QOControlSupport::FillRoundedRect(
                QOInsetRect(imageRect, imageRect.size.width / 3.5, imageRect.size.height / 3.5),
                fButtonType == QOButtonTypeRadio ? imageRect.size.width : 1, QOColor::whiteColor());
        }
    }
    QOAttributedString* text = _displayedAttributedTitle();
    if (text->length() && !QORectIsEmpty(titleRect)) {
        QOTextAttributes a = textAttributes();
        // Worked out again here, since this method receives nothing about the bezel. The light
        // title colour must follow the same conditions as the darker fills in
        // drawWithFrame_inView(), or the text loses contrast.
        const bool on = fState == QOControlStateValueOn && ShowsOnLook(fButtonType);
        // On a pressed or on bezel the title turns light (not on a recessed one, which stays soft).
        if (!IsIndicatorType(fButtonType) && fBordered && fEnabled && fBezelStyle != QOBezelStyleRecessed &&
            ((fHighlighted && fButtonType != QOButtonTypeMomentaryChange) || on ||
             (DrawsAsDefaultButton(this) && !fBackgroundColor && _showsBezel())))
            a.foregroundColor = QOColor::alternateSelectedControlTextColor();
        // The colour in the attributes reaches only runs without one of their own, so a title with
        // explicit colours keeps them even on a pressed or accent bezel.
        QOAttributedString* drawn = TitleForDrawing(text, a);
        const double h = drawn->size().height;
        // Centres the text vertically. Text 14 high in a rect 20 high moves by 3; text 30 high
        // gets no offset and is limited to the rect's 20.
        const double dy = std::max(0.0, (titleRect.size.height - h) / 2);
        QORect r{{titleRect.origin.x, titleRect.origin.y + dy},
                 {titleRect.size.width, std::min(h, titleRect.size.height)}};
        drawn->drawInRect(r);
    }
}

QOCellHitResult QOButtonCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) {
    QOPoint p = QOControlSupport::LocationInView(event, view);
    if (!QOMouseInRect(p, frame, QOControlSupport::IsFlipped(view))) return QOCellHitNone;
    // A disabled cell still reports a hit on its content but leaves out the trackable flag, so the
    // caller can tell that the point is on the button without starting to track it.
    if (!fEnabled) return QOCellHitContentArea;
    return static_cast<QOCellHitResult>(QOCellHitContentArea | QOCellHitTrackableArea);
}

QOArray* QOButtonCell::accessibilityAttributeNames() const {
    return QOArray::arrayWithObjects({QOAccessibilityRoleAttribute, QOAccessibilityTitleAttribute,
                                      QOAccessibilityValueAttribute, QOAccessibilityEnabledAttribute});
}

QOObject* QOButtonCell::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    // Only role and value are answered here, as they depend on the button type. Title, enabled and
    // anything else go to the base class.
    if (attribute->isEqualToString(QOAccessibilityRoleAttribute)) {
        if (fButtonType == QOButtonTypeSwitch) return QOSTR("checkBox");
        if (fButtonType == QOButtonTypeRadio) return QOSTR("radioButton");
        return QOSTR("button");
    }
    if (attribute->isEqualToString(QOAccessibilityValueAttribute)) {
        if (_clickChangesState()) return QONumber::numberWithInteger(fState);
        return nullptr;
    }
    return QOActionCell::accessibilityAttributeValue(attribute);
}

// -- QOButton

QOButton::~QOButton() = default;

QOButton* QOButton::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    return this;
}

QOClass* QOButton::cellClass() const {
    // Names the cell class that buttonCell() expects. With a cell of another class, that method
    // gives null and the button's properties answer with their fallbacks.
    return QOButtonCell::Class();
}

QOButtonCell* QOButton::buttonCell() const {
    return QOAsKind<QOButtonCell>(cell());
}

namespace {

// Builds an autoreleased button for the factory methods below, so their callers must retain it to
// keep it. sizeToFit() has to come after type, title and image, because the size is measured from
// them.
QOButton* MakeButton(QOString* title, QOImage* image, QOObject* target, QOSel action, QOButtonType type) {
    QOButton* button = (new QOButton)->initWithFrame(QOZeroRect);
    // Set first, because for a check box or radio button it also changes border, alignment and
    // image position. The image position chosen below then has the last word.
    button->setButtonType(type);
    // A null title is set as an empty one, so an image button does not keep a title that its cell
    // may have started with.
    button->setTitle(title ? title : QOString::emptyString());
    if (image) {
        button->setImage(image);
        button->setImagePosition(title && title->length() ? QOImageLeft : QOImageOnly);
    }
    button->setTarget(target);
    button->setAction(action);
    button->sizeToFit();
    button->autorelease();
    return button;
}

} // namespace

QOButton* QOButton::buttonWithTitle_target_action(QOString* title, QOObject* target, QOSel action) {
    return MakeButton(title, nullptr, target, action, QOButtonTypeMomentaryPushIn);
}

QOButton* QOButton::buttonWithImage_target_action(QOImage* image, QOObject* target, QOSel action) {
    return MakeButton(nullptr, image, target, action, QOButtonTypeMomentaryPushIn);
}

QOButton* QOButton::checkboxWithTitle_target_action(QOString* title, QOObject* target, QOSel action) {
    return MakeButton(title, nullptr, target, action, QOButtonTypeSwitch);
}

QOButton* QOButton::radioButtonWithTitle_target_action(QOString* title, QOObject* target, QOSel action) {
    return MakeButton(title, nullptr, target, action, QOButtonTypeRadio);
}

// Declares a variable and returns, so it has to be the whole body of a getter. The expression may
// use c, and is evaluated only when the cell is a QOButtonCell.
#define QOBUTTON_CELL_GET(expr, fallback)                                                                    \
    QOButtonCell* c = buttonCell();                                                                          \
    return c ? (expr) : (fallback)

// Expands to several statements and so cannot be the body of an if without braces. A comma outside
// parentheses in the argument would split it in two. Size and display are marked as out of date
// even when there is no button cell.
#define QOBUTTON_CELL_SET(stmt)                                                                              \
    if (QOButtonCell* c = buttonCell()) {                                                                    \
        stmt;                                                                                                \
    }                                                                                                        \
    invalidateIntrinsicContentSize();                                                                        \
    setNeedsDisplay(true)

QOString* QOButton::title() const {
    QOBUTTON_CELL_GET(c->title(), QOString::emptyString());
}
void QOButton::setTitle(QOString* title) {
    // Written out instead of using the setter macro because the change must happen inside
    // QOChangeValueForKey(), which covers the "title" key for observers.
    QOChangeValueForKey(this, QOSTR("title"), [&] {
        if (QOButtonCell* c = buttonCell()) c->setTitle(title);
    });
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}
QOString* QOButton::alternateTitle() const {
    QOBUTTON_CELL_GET(c->alternateTitle(), QOString::emptyString());
}
void QOButton::setAlternateTitle(QOString* title) {
    QOBUTTON_CELL_SET(c->setAlternateTitle(title));
}
QOAttributedString* QOButton::attributedTitle() const {
    QOBUTTON_CELL_GET(c->attributedTitle(), nullptr);
}
void QOButton::setAttributedTitle(QOAttributedString* title) {
    // Uses the key "title" because replacing the attributed title also changes what title()
    // returns.
    QOChangeValueForKey(this, QOSTR("title"), [&] {
        if (QOButtonCell* c = buttonCell()) c->setAttributedTitle(title);
    });
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}
QOAttributedString* QOButton::attributedAlternateTitle() const {
    QOBUTTON_CELL_GET(c->attributedAlternateTitle(), nullptr);
}
void QOButton::setAttributedAlternateTitle(QOAttributedString* title) {
    QOBUTTON_CELL_SET(c->setAttributedAlternateTitle(title));
}
QOImage* QOButton::image() const {
    QOBUTTON_CELL_GET(c->image(), nullptr);
}
double QOButton::firstBaselineOffsetFromTop() const {
    QOImage* symbol = image();
    if (!symbol || !symbol->isSymbolImage() || imagePosition() != QOImageOnly)
        return QOControl::firstBaselineOffsetFromTop();
    const double height = bounds().size.height, imageHeight = symbol->size().height;
    // A symbol shown alone is centred vertically, and its bottom edge serves as the baseline.
    // Example: a button 24 high with a symbol 16 high gives 4 + 16 = 20 from the top.
    return (height - imageHeight) / 2 + imageHeight;
}
void QOButton::setImage(QOImage* image) {
    QOBUTTON_CELL_SET({
        c->setImage(image);
        // An image given to a button that shows none shows it beside the title (or alone).
        if (image && c->imagePosition() == QONoImage)
            c->setImagePosition(c->title()->length() ? QOImageLeft : QOImageOnly);
    });
}
QOImage* QOButton::alternateImage() const {
    QOBUTTON_CELL_GET(c->alternateImage(), nullptr);
}
void QOButton::setAlternateImage(QOImage* image) {
    QOBUTTON_CELL_SET(c->setAlternateImage(image));
}
QOCellImagePosition QOButton::imagePosition() const {
    QOBUTTON_CELL_GET(c->imagePosition(), QONoImage);
}
void QOButton::setImagePosition(QOCellImagePosition position) {
    QOBUTTON_CELL_SET(c->setImagePosition(position));
}
QOButtonType QOButton::buttonType() const {
    QOBUTTON_CELL_GET(c->buttonType(), QOButtonTypeMomentaryPushIn);
}
void QOButton::setButtonType(QOButtonType type) {
    QOBUTTON_CELL_SET(c->setButtonType(type));
}
QOBezelStyle QOButton::bezelStyle() const {
    QOBUTTON_CELL_GET(c->bezelStyle(), QOBezelStyleRounded);
}
void QOButton::setBezelStyle(QOBezelStyle style) {
    QOBUTTON_CELL_SET(c->setBezelStyle(style));
}
bool QOButton::isBordered() const {
    QOBUTTON_CELL_GET(c->isBordered(), false);
}
void QOButton::setBordered(bool v) {
    QOBUTTON_CELL_SET(c->setBordered(v));
}
bool QOButton::isTransparent() const {
    QOBUTTON_CELL_GET(c->isTransparent(), false);
}
void QOButton::setTransparent(bool v) {
    QOBUTTON_CELL_SET(c->setTransparent(v));
}
bool QOButton::showsBorderOnlyWhileMouseInside() const {
    QOBUTTON_CELL_GET(c->showsBorderOnlyWhileMouseInside(), false);
}
void QOButton::setShowsBorderOnlyWhileMouseInside(bool v) {
    QOBUTTON_CELL_SET(c->setShowsBorderOnlyWhileMouseInside(v));
}
QOImageScaling QOButton::imageScaling() const {
    QOBUTTON_CELL_GET(c->imageScaling(), QOImageScaleProportionallyDown);
}
void QOButton::setImageScaling(QOImageScaling scaling) {
    QOBUTTON_CELL_SET(c->setImageScaling(scaling));
}
bool QOButton::allowsMixedState() const {
    QOBUTTON_CELL_GET(c->allowsMixedState(), false);
}
void QOButton::setAllowsMixedState(bool v) {
    QOBUTTON_CELL_SET(c->setAllowsMixedState(v));
}
void QOButton::getPeriodicDelay_interval(float* delay, float* interval) const {
    // Without a button cell the outputs are left untouched, so the caller should give them values
    // first.
    if (QOButtonCell* c = buttonCell()) c->getPeriodicDelay_interval(delay, interval);
}
void QOButton::setPeriodicDelay_interval(float delay, float interval) {
    // The timing has no effect on size or look, so neither is marked as out of date.
    if (QOButtonCell* c = buttonCell()) c->setPeriodicDelay_interval(delay, interval);
}
QOString* QOButton::keyEquivalent() const {
    QOBUTTON_CELL_GET(c->keyEquivalent(), QOString::emptyString());
}
void QOButton::setKeyEquivalent(QOString* key) {
    QOBUTTON_CELL_SET(c->setKeyEquivalent(key));
}
QOEventModifierFlags QOButton::keyEquivalentModifierMask() const {
    QOBUTTON_CELL_GET(c->keyEquivalentModifierMask(), 0);
}
void QOButton::setKeyEquivalentModifierMask(QOEventModifierFlags mask) {
    if (QOButtonCell* c = buttonCell()) c->setKeyEquivalentModifierMask(mask);
}

void QOButton::setContentTintColor(QOColor* color) {
    fContentTintColor = color;
    setNeedsDisplay(true);
}

void QOButton::setBezelColor(QOColor* color) {
    fBezelColor = color;
    // The cell draws from its own background colour, so the colour has to be passed on as well as
    // kept here. Setting one also takes the accent fill away from a default button.
    if (QOButtonCell* c = buttonCell()) c->setBackgroundColor(color);
    setNeedsDisplay(true);
}

QOInteger QOButton::state() const {
    // Asks for any cell and not just a button cell, since state belongs to the base class. Without
    // a cell the answer is off.
    return cell() ? cell()->state() : QOControlStateValueOff;
}

void QOButton::setState(QOInteger state) {
    // Goes through changeValue(), as setNextState() does, so both ways of changing the state are
    // handled alike by the control. Setting the state on the cell directly skips that step.
    changeValue([&] {
        if (QOCell* c = cell()) c->setState(state);
    });
}

void QOButton::setNextState() {
    changeValue([&] {
        if (QOCell* c = cell()) c->setNextState();
    });
}

void QOButton::setObjectValue(QOObject* value) {
    QOControl::setObjectValue(value);
}

void QOButton::valueDidChange() {}

bool QOButton::performKeyEquivalent(QOEvent* event) {
    QOButtonCell* c = buttonCell();
    // A disabled or hidden button does not react to its key, nor does one whose ancestor is
    // hidden. Events other than key-down go straight to the base class.
    if (c && event && event->type() == QOEventTypeKeyDown && isEnabled() && !isHiddenOrHasHiddenAncestor()) {
        QOString* key = c->keyEquivalent();
        if (key && key->length() &&
            event->_matchesKeyEquivalent_modifierMask(key, c->keyEquivalentModifierMask())) {
            // Acts as a full click with the button as sender, and returns true to say that the
            // event has been used. Without a match the base class gets its turn.
            performClick(this);
            return true;
        }
    }
    return QOControl::performKeyEquivalent(event);
}

bool QOButton::acceptsFirstResponder() {
    return QOControl::acceptsFirstResponder() || _acceptsFocusWithFullKeyboardAccess();
}

QOSize QOButton::intrinsicContentSize() const {
    QOButtonCell* c = buttonCell();
    if (!c) return QOControl::intrinsicContentSize();
    // The natural size depends on titles, image, type, style and border, which is why the setters
    // of those properties invalidate the intrinsic size.
    return c->cellSize();
}
