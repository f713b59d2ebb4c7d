/*
 * Shows a badge as an image-only button and offers helpers that place it in a view or reserve room
 * for it in text. The setters of the badge's inputs store a changed value and lead to
 * updateBadgeImage, which fetches the normal and pressed images from the stored state; a batch
 * flag holds these refreshes back until it is cleared. UpdateNimbraBadgeButtonInView creates,
 * configures or removes a button in one call.
 */
#include "ItemInfo/RV_TNimbraBadgeButton.h"

#include "Cloud/NimbraStatusTexts.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Tavin/TIconTitleImageItems.h"

QO_DEFINE_CLASS(RV_TNimbraBadgeButton, RV_TButton)
QO_METHOD(setSelected, "setSelected:")
QO_METHOD(setDimmed, "setDimmed:")
QO_METHOD(setActive, "setActive:")
QO_METHOD(setBackgroundStyle, "setBackgroundStyle:")
QO_METHOD(updateBadgeImage, "updateBadgeImage")
QO_END_CLASS

namespace {
constexpr QOSize kBadgeImageSize{16, 16};
} // namespace

void RV_TNimbraBadgeButton::initCommon() {
    RV_TButton::initCommon();
    // Written straight to the fields, so these lines build no image; the first one comes with a
    // later change or the end of a batch.
    _context = 1;
    _active = true;
    _quillfaneBadge = 0;
    _backgroundStyle = 0;
    _selected = false;
    _dimmed = false;
    // This type shows the alternate image while the button is pressed, which is how the pressed
    // image from updateBadgeImage appears.
    setButtonType(QOButtonTypeMomentaryChange);
    setBordered(false);
    setBezelStyle(QOBezelStyleRegularSquare);
    setImagePosition(QOImageOnly);
    setAcceptsFirstMouse(true);
}

void RV_TNimbraBadgeButton::setSelected(bool flag) {
    if (flag == _selected) return;
    _selected = flag;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::setDimmed(bool flag) {
    if (flag == _dimmed) return;
    _dimmed = flag;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::setActive(bool flag) {
    if (flag == _active) return;
    _active = flag;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::setContext(NimbraBadgeContext context) {
    if (context == _context) return;
    _context = context;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::SetQuillfaneBadge(TQuillfaneBadge state) {
    if (state == _quillfaneBadge) return;
    _quillfaneBadge = state;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::setInBatchUpdate(bool flag) {
    if (flag == _inBatchUpdate) return;
    // A flag, not a counter: whoever sets it has to put back the former value. Clearing it
    // refreshes at once; setting it makes the call below return early.
    _inBatchUpdate = flag;
    updateBadgeImage();
}

void RV_TNimbraBadgeButton::setBackgroundStyle(QOInteger style) {
    if (style == _backgroundStyle) return;
    _backgroundStyle = style;
    // Selection follows the style here, and setSelected does the refresh if it changes.
    setSelected(style == QOBackgroundStyleEmphasized);
}

void RV_TNimbraBadgeButton::setToolTip(const QOString* toolTip) {
    RV_TButton::setToolTip(toolTip);
    _primaryToolTip = toolTip ? TString(static_cast<KFStringRef>(toolTip)) : TString();
}

QOImage* RV_TNimbraBadgeButton::NimbraBadgeImageWithMouseDown(bool mouseDown) const {
    return NimbraBadgeImageForVTBadge(_quillfaneBadge, _context, _selected, _dimmed, _active, mouseDown,
                                      kBadgeImageSize);
}

void RV_TNimbraBadgeButton::updateBadgeImage() {
    if (_inBatchUpdate) return;
    QOImage* normal = NimbraBadgeImageWithMouseDown(false);
    QOImage* pressed = NimbraBadgeImageWithMouseDown(true);
    if (normal && _primaryToolTip.Length() == 0)
        setToolTip(NimbraStatusTextForVTBadge(_quillfaneBadge, false).StringRef());
    setImage(normal);
    setAlternateImage(pressed);
}

void RV_TNimbraBadgeButton::prepareForReuse() {
    RV_TButton::prepareForReuse();
    // An empty action replaces the old one, so a reused button can't run what its last user set.
    setButtonAction([] {});
    setBackgroundStyle(QOBackgroundStyleNormal);
}

void RV_TNimbraBadgeButton::viewDidChangeEffectiveAppearance() {
    RV_TButton::viewDidChangeEffectiveAppearance();
    updateBadgeImage();
}

QOView* RV_TNimbraBadgeButton::hitTest(QOPoint point) {
    switch (_quillfaneBadge) {
    case 3:
    case 5:
    case 11:
    case 12:
        return RV_TButton::hitTest(point);
    default:
        // Null lets the click go on to whatever lies behind the badge.
        return nullptr;
    }
}

QOString* RV_TNimbraBadgeButton::accessibilityLabel() const {
    const TString text = QuillfaneString(_quillfaneBadge);
    return static_cast<QOString*>(text.StringRef()->copy()->autorelease());
}

TString QuillfaneString(TQuillfaneBadge state) {
    static const char* const kKeys[16] = {
        "AXBADGE0", "AXBADGE1", "AXBADGE2",  "AXBADGE3", "AXBADGE4",  "AXBADGE5", "AXBADGE6", "AXBADGE7",
        "AXBADGE8", "AXBADGE9", "AXBADGE10", "AXBADGE3", "AXBADGE11", "AXBADGE1", "AXBADGE7", "AXBADGE8"};
    // Guards the table of 16 keys. States can share a key: 11 has the same as 3, and 13 the same
    // as 1.
    if (state < 0 || state > 15) return TString();
    return LocalizedStringOrKey(TString(kKeys[state]).StringRef());
}

void UpdateNimbraBadgeButtonInView(QOView* view, TQORef<RV_TNimbraBadgeButton>& button,
                                   NimbraBadgeContext context, TQuillfaneBadge state, const TString& toolTip,
                                   QOInteger backgroundStyle, bool dimmed,
                                   rstd::unique_function<void()> action) {
    const bool shows = ShouldShowNimbraBadgeImageForVTBadge(state, context);
    if (!shows) {
        if (button) {
            button->removeFromSuperview();
            button = nullptr;
        }
        return;
    }
    if (!button) {
        button = Autorelease(
            static_cast<RV_TNimbraBadgeButton*>((new RV_TNimbraBadgeButton)->initWithFrame(QORect{})));
        if (view) view->addSubview(button.get());
    }
    RV_TNimbraBadgeButton* b = button.get();
    // Putting the saved flag back at the end gives one refresh for all the changes, even when the
    // values equal the initial ones; inside a caller's own batch the refresh waits for that
    // caller.
    const bool wasInBatch = b->isInBatchUpdate();
    b->setInBatchUpdate(true);
    b->setContext(context);
    b->setBackgroundStyle(backgroundStyle);
    b->setDimmed(dimmed);
    b->SetQuillfaneBadge(state);
    // Set on each call, so that an empty text lets updateBadgeImage fill in the status text of the
    // new state.
    b->setToolTip(toolTip.StringRef());
    b->setButtonAction(std::move(action));
    b->setInBatchUpdate(wasInBatch);
}

void AppendNimbraBadgeToAttributedString(QOMutableAttributedString* text, QOFont* font) {
    if (!text || !font) return;
    const double pointSize = font->pointSize();
    // Point size 10 gives a blank of 13 by 10, 16 gives 20 by 16, and 17 gives 17 by 17.
    const double extra = (pointSize == 10 || pointSize == 11) ? 3 : pointSize <= 16 ? 4 : 0;
    AddImageItemToEndOfAttributedString(Placeholder(QOSize{pointSize + extra, pointSize}), text);
}

void AppendPlaceholderAttachmentToAttributedString(QOMutableAttributedString* text, QOFont* font,
                                                   QOImage* image) {
    if (!text || !font || !image) return;
    QOImageSymbolConfiguration* configuration =
        QOImageSymbolConfiguration::configurationWithPointSize_weight_scale(font->pointSize(), font->weight(),
                                                                            kQOImageSymbolScaleSmall);
    // Only the size of the scaled image is used; the text receives a blank of that size.
    QOImage* sized = image->imageWithSymbolConfiguration(configuration);
    AddImageItemToEndOfAttributedString(Placeholder(sized->size()), text);
}

QOImage* Placeholder(QOSize size) {
    // The handler draws nothing and reports success, so the image is transparent and only takes up
    // room.
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect) { return true; });
}
