/*
 * Lays out and feeds one sidebar row: an icon, a name and an optional action button that can carry
 * a progress pie. A template cell is built and measured once, and the rows take their starting
 * geometry from that shared cache, so the cache has to be filled with a sidebar view before a cell
 * is initialised. The node and the icon getter supply what updateNameAndIcon shows, with the name
 * looked up through the shared controller. The action kind decides whether the button is visible,
 * and layoutDetails then divides the width between name and button.
 */
#include "Sidebar/RV_TSidebarItemCell.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/CalculateSizeToFit.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/TViewUtils.h"
#include "Sidebar/RV_TSidebarView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The template cell's frames: an icon at the leading side, the name beside it and the button's
// square at the trailing end of a 22-point row.
constexpr QORect kTemplateBounds{{0, 0}, {200, 22}};
constexpr QORect kTemplateImageFrame{{3, 3}, {16, 16}};
// The name ends at 23 + 155 = 178, two points before the button at 180. The 22 points from there
// to the cell's right edge are the trailing margin that _textFieldFrame and the optimal width
// keep.
constexpr QORect kTemplateTextFrame{{23, 3}, {155, 16}};
constexpr QORect kTemplateButtonFrame{{180, 2}, {18, 18}};
// The button's side and the room a name leaves for it at least.
constexpr double kButtonSide = 18;

// The icon and the name are registered with the cell through its setters. The button has no such
// link, so TemplateButton later finds it by its type among the subviews.
QOArray* BuildSidebarItemNib(QOObject*, QOBundle*) {
    auto cell =
        AdoptQORef(static_cast<QOTableCellView*>((new QOTableCellView)->initWithFrame(kTemplateBounds)));
    auto image = AdoptQORef(static_cast<QOImageView*>((new QOImageView)->initWithFrame(kTemplateImageFrame)));
    auto text = AdoptQORef(static_cast<QOTextField*>((new QOTextField)->initWithFrame(kTemplateTextFrame)));
    auto button = AdoptQORef(static_cast<QOButton*>((new QOButton)->initWithFrame(kTemplateButtonFrame)));
    cell->addSubview(image.get());
    cell->addSubview(text.get());
    cell->addSubview(button.get());
    cell->setImageView(image.get());
    cell->setTextField(text.get());
    return QOArray::arrayWithObject(cell.get());
}

// The button of a template cell: its first button subview.
QOView* TemplateButton(QOView* cell) {
    for (QOView* sub : cell->_subviews())
        if (qo_cast<QOButton>(sub)) return sub;
    return nullptr;
}

TSidebarItemCellNibAttributes& CachedAttributes() {
    static TSidebarItemCellNibAttributes sAttributes;
    return sAttributes;
}

} // namespace

void RegisterSidebarItemNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register(kSidebarItemNibName, &BuildSidebarItemNib); });
}

// Answers a copy, so callers can't alter the cache.
TSidebarItemCellNibAttributes GetItemCellCachedNibAttributes(QOOutlineView* sidebarView) {
    static std::once_flag sOnce;
    static bool sFilled = false;
    // Later calls need no view; a first one without it keeps nothing.
    if (!sidebarView) return sFilled ? CachedAttributes() : TSidebarItemCellNibAttributes{};
    // The first view passed in does the measuring; views in later calls are not asked again.
    std::call_once(sOnce, [sidebarView] {
        RegisterSidebarItemNib();
        auto* cell = qo_cast<QOTableCellView>(
            sidebarView->makeViewWithIdentifier_owner(QOSTR("SidebarItem"), sidebarView));
        // Set before the cell is checked: if no cell comes back, the once flag is spent all the
        // same and the cache keeps its default values from then on.
        sFilled = true;
        if (!cell) return;
        // Layout has to settle before the frames are read, because they are never measured again.
        cell->layoutSubtreeIfNeeded();
        TSidebarItemCellNibAttributes& a = CachedAttributes();
        a.bounds = cell->bounds();
        if (QOView* text = qo_cast<QOView>(cell->_textFieldControl())) a.textFieldFrame = text->frame();
        if (QOView* image = qo_cast<QOView>(cell->imageView())) a.imageViewFrame = image->frame();
        // A template without a button leaves the cached button frame at its default.
        if (QOView* button = TemplateButton(cell)) a.buttonFrame = button->frame();
    });
    return CachedAttributes();
}

QO_DEFINE_CLASS(RV_TSidebarItemCell, QOTableCellView)
QO_METHOD(updateNameAndIcon, "updateNameAndIcon")
QO_END_CLASS

RV_TSidebarItemCell* RV_TSidebarItemCell::makeSidebarItemCellForView(QOOutlineView* sidebarView) {
    // Passing the view here fills the cache. initWithFrame reads it with a null view, and would
    // give the name and icon default frames if nothing had been measured yet.
    const QORect bounds = GetItemCellCachedNibAttributes(sidebarView).bounds;
    auto* cell = static_cast<RV_TSidebarItemCell*>(Class()->createInstance());
    cell->initWithFrame(bounds);
    // The cell is handed back autoreleased, so the caller has to retain it or put it in a view to
    // keep it.
    return static_cast<RV_TSidebarItemCell*>(cell->autorelease());
}

TRENode RV_TSidebarItemCell::nodeForItem(RV_TSidebarItemCell* cell) {
    return cell ? cell->_node : TRENode::kNilNode;
}

QORect RV_TSidebarItemCell::roughActionButtonRectForCell(QORect rect) {
    // A rectangle no wider than it is high is the answer itself. Otherwise the answer is a square
    // on its right edge: 200 by 22 at the origin gives x = 178 and a side of 22.
    if (rect.size.width <= rect.size.height) return rect;
    const double side = rect.size.height;
    return {{QORectGetMaxX(rect) - side, rect.origin.y}, {side, side}};
}

void RV_TSidebarItemCell::drawSidebarIcon_inRect_inContext_highlighted(QOImage* image, QORect rect,
                                                                       QOGraphicsContext*, bool highlighted) {
    if (!image) return;
    QOImageHints hints;
    hints.templateTint = highlighted ? QOColor::alternateSelectedControlTextColor() : nullptr;
    // The image object can be shared with other users, so its template flag is changed just for
    // this drawing and then put back to what it was.
    const bool wasTemplate = image->isTemplate();
    image->setTemplate(true);
    image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
        rect, QOZeroRect, kQOCompositingOperationSourceOver, 1.0, false, &hints);
    image->setTemplate(wasTemplate);
}

RV_TSidebarItemCell* RV_TSidebarItemCell::initWithFrame(QORect frame) {
    QOTableCellView::initWithFrame(frame);
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(static_cast<QOViewLayerContentsRedrawPolicy>(1));
    setTranslatesAutoresizingMaskIntoConstraints(true);
    const TSidebarItemCellNibAttributes a = GetItemCellCachedNibAttributes(nullptr);

    auto text = AdoptQORef(static_cast<RV_TTextField*>((new RV_TTextField)->initWithFrame(a.textFieldFrame)));
    // A long name stays on one line and is cut at its tail, instead of wrapping out of the row.
    if (QOCell* cell = text->cell()) {
        cell->setWraps(false);
        cell->setLineBreakMode(kQOLineBreakByTruncatingTail);
    }
    text->setWantsLayer(true);
    text->setAlignment(kQOTextAlignmentNatural);
    text->setBaseWritingDirection(QOWritingDirectionNatural);
    text->setAllowsExpansionToolTips(true);
    addSubview(text.get());
    setTextField(text.get());

    auto image =
        AdoptQORef(static_cast<RV_TImageView*>((new RV_TImageView)->initWithFrame(a.imageViewFrame)));
    image->setWantsLayer(true);
    // Keeps the icon from taking drags meant for the row beneath it.
    image->unregisterDraggedTypes();
    addSubview(image.get());
    setImageView(image.get());

    setAutoresizingMask(45);
    return this;
}

void RV_TSidebarItemCell::finishMakingWithNode_actionKind_iconGetter(const TRENode& node,
                                                                     TSidebarActionKind kind,
                                                                     const IconGetter& iconGetter) {
    // All three fields are stored before the refresh, since name() reads the node and image()
    // calls the getter.
    _node = node;
    _iconGetter = iconGetter;
    // The kind is just recorded here. A button is shown, hidden or given its click action by
    // setAction alone, and updateAction with this same kind would do nothing, so call setAction
    // directly once the button has been added.
    _actionKind = kind;
    updateNameAndIcon();
}

void RV_TSidebarItemCell::finishAddingActionButtonIfNeeded(const ButtonImageGetter& imageGetter) {
    // A cell gets one button at most; a second call returns here and its image getter is ignored.
    if (_button) return;
    const QORect cached = GetItemCellCachedNibAttributes(nullptr).buttonFrame;
    _button = AdoptQORef(static_cast<RV_TMouseOverButton*>(
        (new RV_TMouseOverButton)->initWithFrame({cached.origin, {kButtonSide, kButtonSide}})));
    if (QOCell* cell = _button->cell()) {
        cell->setBordered(false);
        cell->setBezeled(false);
    }
    _button->setWantsLayer(true);
    addSubview(_button.get());
    _button->setTranslatesAutoresizingMaskIntoConstraints(true);
    _button->setContentTintColor(QOColor::secondaryLabelColor());
    setNeedsLayout(true);
    if (imageGetter) {
        // The cell owns the button and the button owns this closure, so a strong reference would
        // form a cycle and neither would be freed. The kind is read from the cell at each call,
        // which lets the image follow later changes of action.
        TQOWeakPtr<RV_TSidebarItemCell> weakSelf(this);
        _button->setImageForStateGetter([weakSelf, imageGetter](QOView* view, MouseState state) -> QOImage* {
            TQORef<RV_TSidebarItemCell> self = weakSelf.LockRef();
            return self ? imageGetter(view, state, self->_actionKind) : nullptr;
        });
    }
}

void RV_TSidebarItemCell::setAction(TSidebarActionKind kind) {
    _actionKind = kind;
    if (!_button) return;
    // Kind 0 means no action and hides the button. With a hidden button and kind 2, for example,
    // true differs from false and the button is shown; going from kind 2 to kind 3 leaves its
    // visibility alone.
    if (_button->isHidden() != (kind == 0)) {
        StCoreAnimationGrouper group(0, {}, false);
        _button->setHidden(kind == 0);
        setNeedsLayout(true);
        _button->setNeedsDisplay(true);
    }
    // The button's placement follows its image and the name's frame.
    setNeedsLayout(true);
    if (kind != 0) {
        TQOWeakPtr<RV_TSidebarItemCell> weakSelf(this);
        // The kind is fixed when the closure is made, but the node is read at the click, so the
        // action goes to the node the cell holds by then. A click does nothing when the cell or
        // the controller is gone. For kind 0 the former closure stays in place behind the hidden
        // button.
        _button->setButtonAction([weakSelf, kind] {
            TQORef<RV_TSidebarItemCell> self = weakSelf.LockRef();
            if (!self) return;
            if (std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false))
                model->PostAction(kind, self->_node);
        });
    }
    // Has to follow the assignment of _actionKind, which the button's image getter reads.
    _button->updateImage();
}

void RV_TSidebarItemCell::updateAction(TSidebarActionKind kind) {
    if (kind != _actionKind) setAction(kind);
}

void RV_TSidebarItemCell::addProgressViewIfNeeded() {
    // Returning early for an existing pie also leaves its completion handler as it is, including
    // one set by a scheduled removal.
    if (!_button || _button->progressView()) return;
    _button->addProgressViewIfNeeded();
    TQOWeakPtr<RV_TSidebarItemCell> weakSelf(this);
    _button->progressView()->setProgressDidCompleteHandler([weakSelf] {
        // The locked reference keeps the cell alive through both calls: the pie goes first, then
        // kind 0 hides the button.
        if (TQORef<RV_TSidebarItemCell> self = weakSelf.LockRef()) {
            self->removeProgressViewIfNeeded();
            self->updateAction(0);
        }
    });
}

void RV_TSidebarItemCell::removeProgressViewIfNeeded() {
    if (_button) _button->removeProgressViewIfNeeded();
}

void RV_TSidebarItemCell::scheduleRemoveProgressViewIfNeeded(const std::function<void()>& completion) {
    // Without a button there is no pie to wait for, so the completion runs at once and the caller
    // hears back either way.
    if (_button)
        _button->scheduleRemoveProgressViewIfNeeded(completion);
    else if (completion)
        completion();
}

QOImage* RV_TSidebarItemCell::image() const {
    if (!_iconGetter) return nullptr;
    // The cell keeps no copy of the icon. The getter is asked again with the present state, so a
    // change to one of these inputs shows only after updateNameAndIcon has run.
    return _iconGetter(isHighlighted(), _enabled, ViewUsesDarkBackground(imageView()), _drawingDragImage,
                       rowSizeStyle(), imageSize());
}

TString RV_TSidebarItemCell::name() const {
    std::shared_ptr<TSidebarController> model = TSidebarController::Instance(false);
    // With no controller or no node the name is empty.
    return model && _node ? model->NameForNode(_node) : TString();
}

double RV_TSidebarItemCell::imageSize() const {
    switch (rowSizeStyle()) {
    case QOTableViewRowSizeStyleLarge:
        return 24;
    case QOTableViewRowSizeStyleMedium:
        return 18;
    default:
        return 16;
    }
}

void RV_TSidebarItemCell::updateNameAndIcon() {
    if (QOImageView* view = imageView()) {
        view->setImage(image());
        // Enabled, the icon keeps the tint the row's configuration gives (none: its own).
        QOTintConfiguration* tint = tintConfiguration();
        view->setContentTintColor(!_enabled ? QOColor::colorWithWhite_alpha(0.7, 1.0)
                                  : tint    ? tint->_tintForBackgroundStyle(backgroundStyle())
                                            : nullptr);
    }
    if (auto* text = qo_cast<QOTextField>(_textFieldControl())) {
        // The temporary name lives until the end of this statement, which keeps its string valid
        // during the call.
        text->setStringValue(const_cast<QOString*>(name().StringRef()));
        text->setTextColor(
            _enabled ? QOColor::labelColor()
                     : QOColor::labelColor()->colorWithSystemEffect(static_cast<QOColorSystemEffect>(3)));
    }
}

void RV_TSidebarItemCell::setEnabled(bool enabled) {
    // An unchanged value returns early and spares a new icon and a redraw.
    if (enabled == _enabled) return;
    _enabled = enabled;
    updateNameAndIcon();
    setNeedsDisplay(true);
}

double RV_TSidebarItemCell::optimalWidthForHeight(double height) {
    return optimalWidthForHeight_inWindow(height, window());
}

double RV_TSidebarItemCell::optimalWidthForHeight_inWindow(double, QOWindow* inWindow) {
    auto* text = qo_cast<RV_TTextField>(_textFieldControl());
    if (!text) return 0;
    // The whole name, and the room the cell keeps around it: the template's margins before and
    // after the name, and a visible button's.
    const TSidebarItemCellNibAttributes a = GetItemCellCachedNibAttributes(nullptr);
    // With the template's frames this is 23 + (200 - 178) = 45. A name 80 points wide beside a
    // visible 18-point button then needs 45 + 18 + 80 = 143 points, or 144 in a double-scale
    // window. Rounding up keeps a fractional width from cutting the name.
    const double margins = a.textFieldFrame.origin.x + (a.bounds.size.width - QORectGetMaxX(a.textFieldFrame));
    return std::ceil(margins + buttonRoomBesideName_inWindow(inWindow) + text->idealSize().width);
}

double RV_TSidebarItemCell::buttonRoomBesideName() const {
    return buttonRoomBesideName_inWindow(window());
}

double RV_TSidebarItemCell::buttonRoomBesideName_inWindow(QOWindow* inWindow) const {
    if (!_button || _button->isHidden()) return 0;
    // The window is a parameter so that a cell can be measured for a window it is not in yet. No
    // window counts as single scale.
    const bool doubleScale = inWindow && inWindow->backingScaleFactor() == 2.0;
    // An 18-point or narrower button takes 18 points, a 24-point one takes 24, and double scale
    // adds one more. _textFieldFrame and the optimal width both use this figure; if they differed,
    // a row sized to its optimal width could still cut its name.
    return std::max(kButtonSide, _button->frame().size.width) + (doubleScale ? 1 : 0);
}

double RV_TSidebarItemCell::textFieldFirstBaselineOffsetFromTop() {
    auto* text = qo_cast<QOTextField>(_textFieldControl());
    if (!text) return 0;
    // An empty name has no text to measure, so the baseline is worked out from the font and the
    // field's top inset instead.
    if (name().Length() > 0) return FirstBaselineOffsetFromTop(text);
    return BaselineToTop(text->font()) + text->alignmentRectInsets().top;
}

QORect RV_TSidebarItemCell::imageRectForBounds(QORect rect) const {
    QORect frame = GetItemCellCachedNibAttributes(nullptr).imageViewFrame;
    // The live frame wins over the cached one, since layoutDetails may have mirrored the icon. An
    // icon at (3, 3) in a rectangle starting at (10, 5) answers (13, 8).
    if (QOImageView* view = imageView()) frame = view->frame();
    return QOOffsetRect(frame, rect.origin.x, rect.origin.y);
}

QORect RV_TSidebarItemCell::titleRectForBounds(QORect rect) {
    auto* text = qo_cast<QOTextField>(_textFieldControl());
    if (!text || !text->cell()) return QOZeroRect;
    // Measures the text for the given size rather than reading the field's current frame; only the
    // horizontal start comes from the field.
    const QOSize size = text->cell()->cellSizeForBounds({QOZeroPoint, rect.size});
    const double y = std::round((rect.size.height - size.height) / 2);
    return {{text->frame().origin.x + rect.origin.x, y}, size};
}

QORect RV_TSidebarItemCell::_textFieldFrame() {
    const TSidebarItemCellNibAttributes a = GetItemCellCachedNibAttributes(nullptr);
    // The toolkit's frame: the cached one, its trailing margin kept as the cell widens.
    const double trailing = a.bounds.size.width - QORectGetMaxX(a.textFieldFrame);
    QORect frame = a.textFieldFrame;
    // In a cell 260 points wide this gives 260 - 23 - 22 = 215. A visible 18-point button at
    // single scale reduces it to 197, so the name ends at 220 and the button starts there. A very
    // narrow cell stops at zero instead of going negative.
    frame.size.width = std::max(0.0, bounds().size.width - frame.origin.x - trailing);
    if (_button && !_button->isHidden()) {
        frame.size.width = std::max(0.0, frame.size.width - buttonRoomBesideName());
        // Right to left the button stands at x = 0, so the name starts just after it.
        if (!IsLTRLocalization(this)) frame.origin.x = std::max(kButtonSide, _button->frame().size.width);
    }
    // Rounding inward keeps the aligned frame inside the computed one, so the name can't spill
    // into the button's room.
    return backingAlignedRect_options(frame, QOAlignAllEdgesInward);
}

void RV_TSidebarItemCell::layoutDetails() {
    // The name is placed first because the button's baseline is measured against the text field
    // further down.
    if (auto* text = qo_cast<QOView>(_textFieldControl())) text->setFrame(_textFieldFrame());
    // Right to left the icon stands at the trailing end of the template's place, mirrored.
    if (QOImageView* icon = imageView()) {
        const QORect cached = GetItemCellCachedNibAttributes(nullptr).imageViewFrame;
        const QORect frame = icon->frame();
        // In a 260-point cell the mirrored icon starts at 260 - 19 = 241. Only x is changed; the
        // height and size already on the icon stay.
        const double x = IsLTRLocalization(this) ? cached.origin.x : bounds().size.width - QORectGetMaxX(cached);
        if (frame.origin.x != x) icon->setFrame({{x, frame.origin.y}, frame.size});
    }
    // A hidden button keeps its last frame, which is why setAction asks for layout when it shows
    // the button again.
    if (!_button || _button->isHidden()) return;
    const QORect t = _textFieldFrame();
    const QORect b = _button->frame();
    QOImage* buttonImage = _button->image();
    const bool symbol = buttonImage && buttonImage->isSymbolImage();
    // A symbol image gets its fitted size; other images, or none, get the 18-point square.
    const QOSize size = symbol ? CalculateSizeToFit(_button.get()) : QOSize{kButtonSide, kButtonSide};
    const double x0 = IsLTRLocalization(this) ? t.origin.x + t.size.width : 0;
    double y;
    if (symbol) {
        const double textBaseline = t.origin.y + textFieldFirstBaselineOffsetFromTop();
        const double buttonBaseline = b.origin.y + FirstBaselineOffsetFromTop(_button.get());
        // Moves the button by the distance between the two baselines. With the text baseline at 15
        // and a button at y = 2 whose baseline lies 14 below its top, the shift is -1 and y
        // becomes 1. The old y cancels out, so repeated layouts don't make the button drift.
        y = std::floor(b.origin.y + (textBaseline - buttonBaseline));
    } else {
        y = bounds().origin.y + bounds().size.height / 2 - b.size.height / 2;
    }
    // Centres a narrower symbol in the 18-point slot: one 15 points wide is moved in by floor(1.5)
    // = 1.
    const double x = x0 + std::floor((kButtonSide - size.width) / 2);
    _button->setFrame(backingAlignedRect_options({{x, y}, size}, QOAlignAllEdgesInward));
}

void RV_TSidebarItemCell::setFrameSize(QOSize size) {
    QOTableCellView::setFrameSize(size);
    // The name's width and the mirrored icon's place derive from the bounds, so a new size needs a
    // new layout.
    setNeedsLayout(true);
}

void RV_TSidebarItemCell::viewDidMoveToWindow() {
    QOTableCellView::viewDidMoveToWindow();
    // The backing scale and the layout direction may differ in the new window.
    setNeedsLayout(true);
}

void RV_TSidebarItemCell::layout() {
    QOTableCellView::layout();
    // Runs after the base layout so that the frames set here are the ones that remain.
    layoutDetails();
}

void RV_TSidebarItemCell::setStringValue(QOString* string) {
    // Changes the displayed text alone. The node is untouched, and the next updateNameAndIcon
    // writes its name over this string.
    if (auto* text = qo_cast<QOTextField>(_textFieldControl())) text->setStringValue(string);
}

TString RV_TSidebarItemCell::dataForIdentifier(QOString*) const {
    return name();
}

QOString* RV_TSidebarItemCell::description() const {
    TString text("<RV_TSidebarItemCell \"");
    text.Append(name());
    text.Append("\">");
    const QOString* string = text.StringRef();
    // A new string is made from the characters because the local text ends with this method.
    return string ? QOString::stringWithCharacters(string->view().data(), string->length()) : nullptr;
}

void RV_TSidebarItemCell::prepareForReuse() {
    QOTableCellView::prepareForReuse();
    // Reuse clears just the pie. The node, the action kind and the button stay until the cell is
    // set up for its next item.
    removeProgressViewIfNeeded();
}

void RV_TSidebarItemCell::setRowSizeStyle(QOTableViewRowSizeStyle style) {
    // The base call stores the style first, because the icon size passed to the getter is derived
    // from it.
    QOTableCellView::setRowSizeStyle(style);
    updateNameAndIcon();
}

void RV_TSidebarItemCell::updateLayer() {
    // Highlight and background are read afresh here, so the icon and its tint catch up whenever
    // the layer is updated.
    updateNameAndIcon();
}

void RV_TSidebarItemCell::displayRectIgnoringOpacity_inContext(QORect rect, QOGraphicsContext* context) {
    // Remembers whether the button was showing, so that one hidden for want of an action is not
    // revealed afterwards.
    const bool hideButton = _button && !_button->isHidden();
    if (hideButton) _button->setHidden(true);
    _drawingDragImage = true;
    // The flag is already set, so this refresh fetches the drag version of the icon before the
    // cell is drawn.
    updateLayer();
    QOTableCellView::displayRectIgnoringOpacity_inContext(rect, context);
    if (hideButton) _button->setHidden(false);
    // Must be cleared before the last refresh, or the row on screen would keep the drag version of
    // its icon.
    _drawingDragImage = false;
    updateLayer();
}

// -- Accessibility.

QOArray* RV_TSidebarItemCell::accessibilityAttributeNames() const {
    QOArray* inherited = QOTableCellView::accessibilityAttributeNames();
    QOMutableArray* names = QOMutableArray::arrayWithCapacity(inherited->count() + 3);
    names->addObjectsFromArray(inherited);
    names->addObject(QOAccessibilitySelectedAttribute);
    names->addObject(QOAccessibilityURLAttribute);
    names->addObject(QOAccessibilityFilenameAttribute);
    return names;
}

QOObject* RV_TSidebarItemCell::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    if (attribute->isEqualToString(QOAccessibilitySelectedAttribute)) return QOBoolean::From(isHighlighted());
    if (attribute->isEqualToString(QOAccessibilityURLAttribute)) {
        const TString url = _node ? _node.GetURL() : TString();
        // A missing node or an empty URL is reported as null, not as an empty URL object.
        return url.Length() > 0 ? QOURL::URLWithString(const_cast<QOString*>(url.StringRef())) : nullptr;
    }
    if (attribute->isEqualToString(QOAccessibilityFilenameAttribute)) {
        const TString text = name();
        auto* string = const_cast<QOString*>(text.StringRef());
        // The local text gives up its string on return. Retaining and autoreleasing it keeps the
        // string valid for the caller until the pool drains; accessibilityActionDescription does
        // the same.
        string->retain();
        return string->autorelease();
    }
    return QOTableCellView::accessibilityAttributeValue(attribute);
}

bool RV_TSidebarItemCell::accessibilityIsAttributeSettable(QOString* attribute) const {
    if (attribute && attribute->isEqualToString(QOAccessibilitySelectedAttribute)) return true;
    if (attribute &&
        (attribute->isEqualToString(QOAccessibilityURLAttribute) ||
         attribute->isEqualToString(QOAccessibilityFilenameAttribute)))
        return false;
    return QOTableCellView::accessibilityIsAttributeSettable(attribute);
}

QOArray* RV_TSidebarItemCell::accessibilityActionNames() const {
    // Open is the one action offered; the inherited actions are not added.
    return QOArray::arrayWithObjects({QOAccessibilityOpenAction});
}

QOString* RV_TSidebarItemCell::accessibilityActionDescription(QOString* action) const {
    if (!action || !action->isEqualToString(QOAccessibilityOpenAction)) return nullptr;
    const TString text = LocalizedStringOrKey(QOSTR("AX13"));
    auto* string = const_cast<QOString*>(text.StringRef());
    string->retain();
    return static_cast<QOString*>(string->autorelease());
}

void RV_TSidebarItemCell::accessibilityPerformAction(QOString* action) {
    if (action && action->isEqualToString(QOAccessibilityOpenAction)) accessibilityPerformOpen();
}

bool RV_TSidebarItemCell::accessibilityPerformOpen() {
    // The base class's answer is dropped: the result tells whether a row of the sidebar was hit.
    QOTableCellView::accessibilityPerformOpen();
    // The cell's row view sits in the sidebar view; the row is the cell's.
    QOView* rowView = superview();
    // A cell that is not inside a row view of a sidebar ends here with false, as does one for
    // which the sidebar finds no row.
    auto* sidebar = qo_cast<RV_TSidebarView>(rowView ? rowView->superview() : nullptr);
    if (!sidebar) return false;
    const QOInteger row = sidebar->rowForView(this);
    if (row < 0) return false;
    sidebar->rowHit(row);
    return true;
}
