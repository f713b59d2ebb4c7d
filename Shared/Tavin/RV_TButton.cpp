/*
 * A button and its cells with first-click control, title colours, size limits and titles that
 * adapt to the width. Title setters put the colour back after each change, and frame changes pass
 * through a clamp before the best-fit title is chosen for the resulting width. The first-click
 * setting lives in the cell when that is an RV_TButtonCell, with a copy in the button for other
 * cells. Setters compare with the current value first, which keeps the many calls between them
 * from doing needless work.
 */
#include "Shared/Tavin/RV_TButton.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSynchronized.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TEnabledWhileNotKey.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// RV_TButtonCell

QO_DEFINE_CLASS(RV_TButtonCell, QOButtonCell)
QO_ADOPTS(RV_TFirstMouseCell)
QO_METHOD(acceptsFirstMouseRE_inRect_ofView, "acceptsFirstMouseRE:inRect:ofView:")
QO_END_CLASS

RV_TButtonCell* RV_TButtonCell::init() {
    // The platform makes a plain cell as a text cell.
    QOButtonCell::init();
    setWraps(false);
    // Each initialiser sets this itself, as each calls a different platform initialiser and none
    // goes through another here.
    _acceptsFirstMouse = true;
    return this;
}

RV_TButtonCell* RV_TButtonCell::initTextCell(QOString* title) {
    QOButtonCell::initTextCell(title);
    setWraps(false);
    _acceptsFirstMouse = true;
    return this;
}

RV_TButtonCell* RV_TButtonCell::initImageCell(QOImage* image) {
    QOButtonCell::initImageCell(image);
    setWraps(false);
    _acceptsFirstMouse = true;
    return this;
}

bool RV_TButtonCell::acceptsFirstMouseRE_inRect_ofView(QOEvent*, QORect, QOView*) {
    return _acceptsFirstMouse;
}

QOInteger RV_TButtonCell::nextState() const {
    // Cells without a mixed state, and disclosure buttons, follow the platform's cycle.
    if (!allowsMixedState() || bezelStyle() == QOBezelStyleDisclosure) return QOButtonCell::nextState();
    // A click leaves out the mixed state: on goes to off, and both off and mixed go to on. Mixed
    // can then be set only by code.
    return state() == QOControlStateValueOn ? QOControlStateValueOff : QOControlStateValueOn;
}

void RV_TButtonCell::copySettingsInto(QOCell* other) const {
    QOButtonCell::copySettingsInto(other);
    // The copy may be handed over as any cell type, so the flag is passed on only to a cell that
    // has it.
    if (auto* cell = qo_cast<RV_TButtonCell>(other)) cell->_acceptsFirstMouse = _acceptsFirstMouse;
}

// ---------------------------------------------------------------------------------------------
// RV_TTableViewButtonCell

QO_DEFINE_CLASS(RV_TTableViewButtonCell, RV_TButtonCell)
QO_END_CLASS

QOCellHitResult RV_TTableViewButtonCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame,
                                                                       QOView* view) {
    if (!event || !view) return QOCellHitNone;
    // Converting from a null view means from window coordinates, which is how the event gives its
    // location.
    const QOPoint point = view->convertPoint_fromView(event->locationInWindow(), nullptr);
    // Only the image's rectangle counts as a hit, so a click elsewhere in the table cell is not
    // taken by the button. The flipped flag is needed to treat the rectangle's edges correctly.
    if (!QOMouseInRect(point, imageRectForBounds(frame), view->isFlipped())) return QOCellHitNone;
    return static_cast<QOCellHitResult>(QOCellHitContentArea | QOCellHitTrackableArea);
}

// ---------------------------------------------------------------------------------------------
// RV_TButton

QO_DEFINE_CLASS(RV_TButton, QOButton)
QO_END_CLASS

namespace {

bool SameObject(const QOObject* a, const QOObject* b) {
    // Two nulls count as the same, and a null never equals an object.
    return a == b || (a && b && a->isEqual(b));
}

QOSize Clamped(QOSize size, QOSize minimum, QOSize maximum) {
    // The minimum is applied last and wins if the limits conflict: a width of 50 with maximum 30
    // and minimum 40 is cut to 30 and then raised to 40.
    return {std::max(std::min(size.width, maximum.width), minimum.width),
            std::max(std::min(size.height, maximum.height), minimum.height)};
}

} // namespace

RV_TButton::RV_TButton() = default;
RV_TButton::~RV_TButton() = default;

RV_TButton* RV_TButton::initWithFrame(QORect frame) {
    QOButton::initWithFrame(frame);
    initCommon();
    // A button made in code is not loaded from a nib and gets no awakeFromNib, so the awake step
    // runs here. The coder path leaves it to awakeFromNib.
    awakeCommon();
    return this;
}

RV_TButton* RV_TButton::initWithCoder(QOCoder* coder) {
    QOButton::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TButton::awakeFromNib() {
    QOButton::awakeFromNib();
    awakeCommon();
}

void RV_TButton::initCommon() {
    // The largest double stands for no limit, so the clamp in setFrameSize lets any size through
    // until setMaxSize is called.
    _maxSize = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    _acceptsFirstMouse = false; // so that the setter below applies to the cell too
    setAcceptsFirstMouse(true);
}

QOClass* RV_TButton::cellClass() const {
    // The first-click methods look for this class of cell; with any other cell they fall back on
    // the button's own flag.
    return RV_TButtonCell::Class();
}

void RV_TButton::setButtonAction(rstd::unique_function<void()> action) {
    // The button holds the glue object in _glue, and a later call replaces it.
    _glue = RV_TTargetActionFunctor::targetActionGlue_withFunctor(this, &action);
}

// -- Colours and titles.

void RV_TButton::setTitleColor(QOColor* color) {
    if (SameObject(color, _titleColor.get())) return;
    _titleColor = color;
    reapplyTitleColor();
}

void RV_TButton::setAlternateTitleColor(QOColor* color) {
    if (SameObject(color, _alternateTitleColor.get())) return;
    _alternateTitleColor = color;
    reapplyAlternateTitleColor();
}

void RV_TButton::reapplyTitleColor() {
    // Looks like a no-op but is not: the setter colours whatever title it is given, so passing the
    // current one applies the new colour.
    setAttributedTitle(attributedTitle());
}

void RV_TButton::reapplyAlternateTitleColor() {
    setAttributedAlternateTitle(attributedAlternateTitle());
}

void RV_TButton::setTitle(QOString* title) {
    if (SameObject(title, this->title())) return;
    QOButton::setTitle(title);
    // The platform's setter takes plain text, so the colour has to be applied again to the new
    // title.
    reapplyTitleColor();
}

void RV_TButton::setAlternateTitle(QOString* title) {
    if (SameObject(title, alternateTitle())) return;
    QOButton::setAlternateTitle(title);
    reapplyAlternateTitleColor();
}

void RV_TButton::setObjectValue(QOObject* value) {
    if (SameObject(value, objectValue())) return;
    QOButton::setObjectValue(value);
    // The value may change the shown title, so both titles are coloured afresh.
    reapplyTitleColor();
    reapplyAlternateTitleColor();
}

void RV_TButton::setAttributedTitle(QOAttributedString* title) {
    // Colouring comes before the comparison because the current title is already coloured;
    // comparing the raw title would miss that nothing changes.
    TQORef<QOAttributedString> coloured =
        title ? AttrributedStringWithFontColor(title, _titleColor.get()) : TQORef<QOAttributedString>();
    if (SameObject(coloured.get(), attributedTitle())) return;
    QOButton::setAttributedTitle(coloured.get());
}

void RV_TButton::setAttributedAlternateTitle(QOAttributedString* title) {
    TQORef<QOAttributedString> coloured =
        title ? AttrributedStringWithFontColor(title, _alternateTitleColor.get())
              : TQORef<QOAttributedString>();
    if (SameObject(coloured.get(), attributedAlternateTitle())) return;
    QOButton::setAttributedAlternateTitle(coloured.get());
}

// -- Size limits.

void RV_TButton::setMaxSize(QOSize size) {
    _maxSize = size;
    // The maximum caps the best-fit intrinsic size.
    if (_bestFitTitleSelector) invalidateIntrinsicContentSize();
    // A frame already beyond the new maximum shrinks at once, one side at a time: 120 by 20 with a
    // maximum of 100 by 50 becomes 100 by 20. A frame within the limit is left alone.
    QOSize frameSize = frame().size;
    const QOSize before = frameSize;
    frameSize.width = std::min(frameSize.width, size.width);
    frameSize.height = std::min(frameSize.height, size.height);
    if (frameSize != before) setFrameSize(frameSize);
}

void RV_TButton::setMinSize(QOSize size) {
    _minSize = size;
    // The counterpart for growth: a frame smaller than the new minimum is enlarged at once.
    QOSize frameSize = frame().size;
    const QOSize before = frameSize;
    frameSize.width = std::max(frameSize.width, size.width);
    frameSize.height = std::max(frameSize.height, size.height);
    if (frameSize != before) setFrameSize(frameSize);
}

void RV_TButton::setBoundsSize(QOSize size) {
    QOButton::setBoundsSize(Clamped(size, _minSize, _maxSize));
}

void RV_TButton::setFrameSize(QOSize size) {
    QOButton::setFrameSize(Clamped(size, _minSize, _maxSize));
    // Must follow the platform call, since the choice reads the clamped width back from the frame.
    if (_bestFitTitleSelector) chooseBestFitTitles();
}

// -- First click, control size, accessibility.

bool RV_TButton::acceptsFirstMouse() const {
    // The cell's answer comes first, so a flag changed directly on the cell is respected.
    if (auto* c = qo_cast<RV_TButtonCell>(cell())) return c->acceptsFirstMouse();
    return _acceptsFirstMouse;
}

bool RV_TButton::acceptsFirstMouse(QOEvent*) {
    return acceptsFirstMouse();
}

void RV_TButton::setAcceptsFirstMouse(bool flag) {
    if (_acceptsFirstMouse == flag) return;
    // The cell is updated along with the button's own flag, because acceptsFirstMouse reads the
    // cell when it can.
    if (auto* c = qo_cast<RV_TButtonCell>(cell())) c->setAcceptsFirstMouse(flag);
    _acceptsFirstMouse = flag;
}

void RV_TButton::setControlSize(QOControlSize size) {
    if (QOCell* c = cell()) c->setControlSize(size);
    // Also replaces the font with the system font for that size, so a caller wanting another font
    // must set it afterwards, as copyButton does.
    setFont(SystemFontOfSize(QOFont::systemFontSizeForControlSize(size)));
}

void RV_TButton::setAccessibilityElement(bool flag) {
    QOButton::setAccessibilityElement(flag);
    if (QOCell* c = cell()) c->setAccessibilityElement(flag);
}

// -- Best-fit titles.

std::unique_ptr<RV_TBestFitStringSelector>
RV_TButton::bestFitSelectorForStringSet_attributes_extraContentInsets(const TStringSet& strings,
                                                                      QODictionary* attributes,
                                                                      QOEdgeInsets insets) const {
    TQORef<QOMutableSet> attributed(QOMutableSet::set());
    for (const TString& string : strings) {
        // The holder drops its reference at the end of each turn, leaving the set to keep the
        // string.
        TAutoRef<QOAttributedString*> one(
            (new QOAttributedString)
                ->initWithString_attributes(static_cast<KFStringRef>(string), attributes));
        attributed->addObject(one.get());
    }
    auto selector = std::make_unique<RV_TBestFitStringSelector>();
    // Insets go in while the selector is still empty, so the strings are measured once, with the
    // right padding. The other order would measure them twice.
    selector->SetExtraContentInsets(insets);
    selector->SetAttributedStringSet(attributed.get());
    return selector;
}

namespace {

// The text attributes of the first character of the title, making the title a single space when
// it is empty so that there is a first character.
QODictionary* FirstCharacterAttributes(QOButton* button, bool alternate) {
    QOString* current = alternate ? button->alternateTitle() : button->title();
    // An empty title has no character to carry attributes. The space put in its place is normally
    // replaced when the best-fit title is chosen.
    if (!current || current->length() == 0) {
        if (alternate)
            button->setAlternateTitle(QOSTR(" "));
        else
            button->setTitle(QOSTR(" "));
    }
    QOAttributedString* title = alternate ? button->attributedAlternateTitle() : button->attributedTitle();
    if (!title || title->length() == 0) return nullptr;
    return title->attributesAtIndex_effectiveRange(0, nullptr);
}

} // namespace

void RV_TButton::setTitleStringSet_extraContentInsets(const TStringSet& strings, QOEdgeInsets insets) {
    if (strings.empty()) {
        _bestFitTitleSelector.reset();
        setTitle(QOString::emptyString());
    } else {
        // The attributes are read and retained before any best-fit title is set, as they belong to
        // the title about to be replaced. Measuring with them makes the widths match how the title
        // is drawn.
        TQORef<QODictionary> attributes(FirstCharacterAttributes(this, false));
        _bestFitTitleSelector =
            bestFitSelectorForStringSet_attributes_extraContentInsets(strings, attributes.get(), insets);
        // Chooses for the present width at once; later width changes come through setFrameSize.
        chooseBestFitTitles();
    }
    invalidateIntrinsicContentSize();
}

void RV_TButton::setAlternateTitleStringSet_extraContentInsets(const TStringSet& strings,
                                                               QOEdgeInsets insets) {
    if (strings.empty()) {
        // Dropping the selector returns the alternate title to ordinary use, and the main title's
        // selector, if there is one, then chooses alone.
        _bestFitAlternateTitleSelector.reset();
        setAlternateTitle(QOString::emptyString());
    } else {
        TQORef<QODictionary> attributes(FirstCharacterAttributes(this, true));
        _bestFitAlternateTitleSelector =
            bestFitSelectorForStringSet_attributes_extraContentInsets(strings, attributes.get(), insets);
        chooseBestFitTitles();
    }
    invalidateIntrinsicContentSize();
}

void RV_TButton::chooseBestFitTitles() {
    const double width = frame().size.width;
    if (_bestFitTitleSelector && _bestFitAlternateTitleSelector) {
        // With both selectors the titles are chosen by the same rank, so a short title goes with a
        // short alternate. If the selectors differ in their number of distinct widths, both
        // results are null and the titles stay as they are.
        auto pair = _bestFitTitleSelector->BestFitAttributedStringWithAssociatedInWidth(
            width, _bestFitAlternateTitleSelector.get());
        // Only the plain text is taken from the candidate; setTitle then applies the title colour,
        // and does nothing if the text is already shown.
        if (pair.first) setTitle(pair.first->string());
        if (pair.second) setAlternateTitle(pair.second->string());
    } else if (_bestFitTitleSelector) {
        if (auto best = _bestFitTitleSelector->BestFitAttributedStringInWidth(width))
            setTitle(best->string());
    } else if (_bestFitAlternateTitleSelector) {
        if (auto best = _bestFitAlternateTitleSelector->BestFitAttributedStringInWidth(width))
            setAlternateTitle(best->string());
    }
}

QOSize RV_TButton::intrinsicContentSize() const {
    if (!_bestFitTitleSelector) return QOButton::intrinsicContentSize();
    // Asks for room for the widest wording, not the one now shown, so a button that had to shorten
    // its title can grow back when there is space.
    QOSize size = _bestFitTitleSelector->MaxStringSize();
    if (_bestFitAlternateTitleSelector) {
        const QOSize alternate = _bestFitAlternateTitleSelector->MaxStringSize();
        // Large enough for either title: maxima of 90 by 16 and 120 by 14 give 120 by 16, before
        // the cap below.
        size.width = std::max(size.width, alternate.width);
        size.height = std::max(size.height, alternate.height);
    }
    size.width = std::min(size.width, _maxSize.width);
    size.height = std::min(size.height, _maxSize.height);
    return size;
}

// -- Copy.

RV_TButton* RV_TButton::copyButton() const {
    // Created from the runtime class, so a subclass instance gives a copy of its own class.
    auto* copy = static_cast<RV_TButton*>(qoClass()->createInstance());
    if (!copy) return nullptr;
    copy->initWithFrame(frame());
    if (QOCell* c = cell()) {
        TAutoRef<QOCell*> cellCopy(static_cast<QOCell*>(c->copy()));
        // The copied cell goes in before the setters below, as installing it later would replace
        // the cell they had written to.
        copy->setCell(cellCopy.get());
    }
    // Has to come before setFont below, because it resets the font to the system font.
    copy->setControlSize(controlSize());
    copy->setMaxSize(_maxSize);
    copy->setMinSize(_minSize);
    copy->setAcceptsFirstMouse(acceptsFirstMouse());
    copy->setTitle(title());
    copy->setAlternateTitle(alternateTitle());
    copy->setImage(image());
    copy->setAlternateImage(alternateImage());
    copy->setImagePosition(imagePosition());
    copy->setState(state());
    copy->setBordered(isBordered());
    copy->setTransparent(isTransparent());
    float delay = 0, interval = 0;
    getPeriodicDelay_interval(&delay, &interval);
    copy->setPeriodicDelay_interval(delay, interval);
    copy->setKeyEquivalent(keyEquivalent());
    copy->setKeyEquivalentModifierMask(keyEquivalentModifierMask());
    // Follows the plain titles set above, which would otherwise replace the attributed text.
    copy->setAttributedTitle(attributedTitle());
    copy->setAttributedAlternateTitle(attributedAlternateTitle());
    copy->setBezelStyle(bezelStyle());
    copy->setAllowsMixedState(allowsMixedState());
    copy->setShowsBorderOnlyWhileMouseInside(showsBorderOnlyWhileMouseInside());
    copy->setSound(sound());
    copy->setTarget(target());
    copy->setAction(action());
    copy->setTag(tag());
    copy->setIgnoresMultiClick(ignoresMultiClick());
    copy->setContinuous(isContinuous());
    copy->setEnabled(isEnabled());
    copy->setHidden(isHidden());
    copy->setAlignment(alignment());
    copy->setFont(font());
    copy->setFormatter(formatter());
    copy->setObjectValue(objectValue());
    copy->setBaseWritingDirection(baseWritingDirection());
    copy->setAutoresizingMask(autoresizingMask());
    copy->setToolTip(toolTip());
    copy->setMenu(menu());
    // Colours come last, so they are applied to the final titles; until here the copy has no
    // colours of its own. The best-fit selectors are not passed on, so the copy keeps the wording
    // shown now.
    copy->setTitleColor(_titleColor.get());
    copy->setAlternateTitleColor(_alternateTitleColor.get());
    return copy;
}

// -- Disabled look while the window is not key.

void RV_TButton::setEnabled(bool enabled) {
    // The qualified call inside the lambda reaches the platform's setter directly; a plain
    // setEnabled there would come back to this override. The cached state and the in-progress flag
    // are shared with _windowChangedKeyState.
    TEnabledWhileNotKey::SetEnabled(this, _isEnabledCacheWhenNotKey, _isInsideWindowChangedKeyState, enabled,
                                    [this](bool flag) { QOButton::setEnabled(flag); });
}

void RV_TButton::_windowChangedKeyState() {
    QOButton::_windowChangedKeyState();
    // A button that acts on the first click works in a window that is not key, so its enabled
    // state is left alone, as is that of a recessed button. Since initCommon turns first-click
    // acceptance on, the step below applies only after it has been turned off.
    if (acceptsFirstMouse() || bezelStyle() == QOBezelStyleRecessed) return;
    TEnabledWhileNotKey::WindowChangedKeyState(this, _isEnabledCacheWhenNotKey,
                                               _isInsideWindowChangedKeyState);
}
