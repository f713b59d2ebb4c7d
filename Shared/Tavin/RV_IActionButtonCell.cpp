/*
 * Keeps a small button cell's two images in step with its selection, roll-over and press. Each
 * initialiser ends in setUpActionButton, and each later change of background style, highlight or
 * roll-over goes through updateActionButtonImage, which asks the virtual imageForActionButtonState
 * for the images. The base class supplies none; the eject cell builds its own by tinting one
 * symbol.
 */
#include "Shared/Tavin/RV_IActionButtonCell.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TImageUtilities.h"

// ---------------------------------------------------------------------------------------------
// RV_IActionButtonCell

QO_DEFINE_CLASS(RV_IActionButtonCell, RV_TButtonCell)
QO_END_CLASS

RV_IActionButtonCell* RV_IActionButtonCell::init() {
    RV_TButtonCell::init();
    setUpActionButton();
    return this;
}

RV_IActionButtonCell* RV_IActionButtonCell::initTextCell(QOString* title) {
    RV_TButtonCell::initTextCell(title);
    // Must follow the platform set-up, since it replaces the title and image the initialiser was
    // given.
    setUpActionButton();
    return this;
}

RV_IActionButtonCell* RV_IActionButtonCell::initImageCell(QOImage* image) {
    RV_TButtonCell::initImageCell(image);
    setUpActionButton();
    return this;
}

void RV_IActionButtonCell::setUpActionButton() {
    setTitle(QOString::emptyString());
    setBordered(false);
    // The call is virtual in effect: a subclass's imageForActionButtonState already answers here,
    // before the rest of that subclass's init has run, so it must not depend on anything set
    // there.
    updateActionButtonImage();
}

void RV_IActionButtonCell::copySettingsInto(QOCell* other) const {
    RV_TButtonCell::copySettingsInto(other);
    // The images are copied as cell settings, so the flag goes along to keep the copy's next
    // update consistent with them.
    if (auto* o = qo_cast<RV_IActionButtonCell>(other)) o->_inRollOverState = _inRollOverState;
}

QOImage* RV_IActionButtonCell::imageForActionButtonState(int) {
    return nullptr;
}

bool RV_IActionButtonCell::isSelected() const {
    return isHighlighted() || backgroundStyle() == QOBackgroundStyleEmphasized;
}

void RV_IActionButtonCell::updateActionButtonImage() {
    // Relies on the order of the state constants: each group of three runs plain, roll-over,
    // pressed. A selected cell under the mouse has base 3, so its image is state 4 and its
    // alternate image state 5; unselected with the mouse away gives 0 and 2.
    const int base = isSelected() ? kActionButtonStateSelected : kActionButtonStateNormal;
    setImage(imageForActionButtonState(_inRollOverState ? base + 1 : base));
    setAlternateImage(imageForActionButtonState(base + 2));
}

void RV_IActionButtonCell::setBackgroundStyle(QOBackgroundStyle style) {
    if (style == backgroundStyle()) return;
    // The base class must store the style first, because isSelected reads it back when the images
    // are chosen.
    RV_TButtonCell::setBackgroundStyle(style);
    updateActionButtonImage();
}

void RV_IActionButtonCell::setHighlighted(bool highlighted) {
    if (highlighted == isHighlighted()) return;
    // As with the background style, the new value has to be in place before the images are chosen.
    RV_TButtonCell::setHighlighted(highlighted);
    updateActionButtonImage();
}

void RV_IActionButtonCell::mouseEntered(QOEvent* event) {
    QOView* view = controlView();
    QOWindow* window = view ? view->window() : nullptr;
    // A cell with no view or window, a disabled cell and a window that is not key get no roll-over
    // look, but the event still reaches the base class.
    if (!_inRollOverState && isEnabled() && window && window->isKeyWindow()) {
        _inRollOverState = true;
        updateActionButtonImage();
    }
    RV_TButtonCell::mouseEntered(event);
}

void RV_IActionButtonCell::mouseExited(QOEvent* event) {
    RV_TButtonCell::mouseExited(event);
    // Only the flag is tested, not the window or the enabled state, so a roll-over look is removed
    // even if the window stopped being key in the meantime.
    if (!_inRollOverState) return;
    _inRollOverState = false;
    updateActionButtonImage();
}

void RV_IActionButtonCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    if (QOImage* current = image())
        setImage(TintedImage(current, QOColor::secondaryLabelColor(), current->size()));
    RV_TButtonCell::drawInteriorWithFrame_inView(frame, view);
}

// ---------------------------------------------------------------------------------------------
// RV_TEjectButtonCell

QO_DEFINE_CLASS(RV_TEjectButtonCell, RV_IActionButtonCell)
QO_END_CLASS

RV_TEjectButtonCell* RV_TEjectButtonCell::init() {
    // Comes first because the base initialisers turn first-click acceptance on, which is turned
    // off again below.
    RV_IActionButtonCell::init();
    setButtonType(QOButtonTypeMomentaryChange);
    setBordered(false);
    setBezelStyle(QOBezelStyleRegularSquare);
    setImagePosition(QOImageOnly);
    setAcceptsFirstMouse(false);
    return this;
}

QOImage* RV_TEjectButtonCell::imageForActionButtonState(int state) {
    QOImage* symbol = ImageWithGSSymbolID(kGSSymbolEjectFill);
    if (!symbol) return nullptr;
    QOImage* image =
        symbol->imageWithSymbolConfiguration(QOImageSymbolConfiguration::configurationWithTextStyle_scale(
            QOFontTextStyleBody, kQOImageSymbolScaleSmall));
    // Without a configured version the plain symbol is used, so the button still has an image.
    if (!image) image = symbol;
    QOColor* tint = nullptr;
    switch (state) {
    // Selected and unselected rows share tints, so states 0 and 3 look alike, as do 1 and 4, and 2
    // and 5.
    case kActionButtonStateNormal:
    case kActionButtonStateSelected:
        tint = QOColor::tertiaryLabelColor();
        break;
    case kActionButtonStateRollOver:
    case kActionButtonStateSelectedRollOver:
        tint = QOColor::secondaryLabelColor();
        break;
    case kActionButtonStatePressed:
    case kActionButtonStateSelectedPressed:
        tint = QOColor::labelColor();
        break;
    default:
        return image;
    }
    return TintedImage(image, tint, QOSize{});
}
