// RV_TIconView: what a point or a rectangle hits, the inline editor's frame, the icon's mouse
// tracking, the images of a drag, the drop destination and the answers to assistive technologies.
#include "Browser/IconView/RV_TIconView.h"

#include "Browser/IconView/RV_TDesktopTitleBubbleView.h"
#include "Commands/RV_TContextMenu.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>
#include <vector>

namespace {

// The separator of the accessibility title and label: "U31" of the main table, else the key.
TString IconViewHitsAccessibilitySeparator() {
    return LocalizedStringOrKey(QOSTR("U31"));
}

// A string the caller does not own, for the accessibility getters.
QOString* IconViewHitsAutoreleased(const TString& text) {
    // Retain followed by autorelease lets the string outlive the TString it came from, which is
    // often a temporary that dies as the caller returns. The const_cast is there because the
    // reference counting goes through a non-const pointer. A null string is passed on as null.
    auto* string = const_cast<QOString*>(text.StringRef());
    if (!string) return nullptr;
    string->retain();
    return static_cast<QOString*>(string->autorelease());
}

QOPoint IconViewHitsCentre(QORect rect) {
    return {QORectGetMidX(rect), QORectGetMidY(rect)};
}

} // namespace

// -------------------------------------------------------------------------------------------------
// Hit testing

QOView* RV_TIconView::hitTest(QOPoint point) {
    // The point arrives in the superview's coordinates and is converted once, so the subviews are
    // asked in this view's own space. The first hit wins: progress, badges, icon, selection,
    // title, then subtitle. This view never answers itself, so a point in the gaps between its
    // parts gives null.
    if (isHiddenOrHasHiddenAncestor()) return nullptr;
    const QOPoint local = convertPoint_fromView(point, superview());
    QOView* const inOrder[] = {_inlineProgressView.get(), _badgeImageView.get(), _vendorBadgeImageView.get()};
    for (QOView* view : inOrder)
        if (view)
            if (QOView* hit = view->hitTest(local)) return hit;
    if (QOView* hit = hitTestIconImageViewAt(local)) return hit;
    QOView* const after[] = {_iconSelectionView.get(), _titleBubbleView.get(), _subtitleField.get()};
    for (QOView* view : after)
        if (view)
            if (QOView* hit = view->hitTest(local)) return hit;
    return nullptr;
}

QOView* RV_TIconView::hitTestIconImageViewAt(QOPoint local) {
    RV_TTrackingImageView* icon = _iconImageView.get();
    if (!icon) return nullptr;
    // While the icon counts as hidden, the image view's own hitTest is not consulted. The opaque
    // pixels decide instead, so the place of a hidden icon can still be hit, but its transparent
    // parts cannot.
    if (isIconHidden()) return icon->pointInOpaquePixels(local) ? icon : nullptr;
    return icon->hitTest(local);
}

// Narrower than hitTest: progress and badge views are not asked, so a point that only they cover
// is no icon hit. The point is again in the superview's coordinates.
QOView* RV_TIconView::hitTestInIcon(QOPoint point) {
    if (isHiddenOrHasHiddenAncestor()) return nullptr;
    const QOPoint local = convertPoint_fromView(point, superview());
    if (QOView* hit = hitTestIconImageViewAt(local)) return hit;
    if (QOView* selection = _iconSelectionView.get()) return selection->hitTest(local);
    return nullptr;
}

QOView* RV_TIconView::hitTestInText(QOPoint point) {
    if (isHiddenOrHasHiddenAncestor()) return nullptr;
    const QOPoint local = convertPoint_fromView(point, superview());
    if (QOView* bubble = _titleBubbleView.get())
        if (QOView* hit = bubble->hitTest(local)) return hit;
    if (QOView* field = _subtitleField.get()) return field->hitTest(local);
    return nullptr;
}

// Both helpers convert the point themselves, so it must be passed on unconverted, in the
// superview's coordinates.
QOView* RV_TIconView::hitTestInIconOrText(QOPoint point) {
    if (QOView* hit = hitTestInIcon(point)) return hit;
    return hitTestInText(point);
}

bool RV_TIconView::isIconOrTextInRect(QORect rect) {
    // The rectangle and frame() are both in the superview's coordinates, so this comparison comes
    // before the conversion. It also spares views outside the rectangle the layout pass below.
    if (!QOIntersectsRect(rect, frame())) return false;
    const QORect local = convertRect_fromView(rect, superview());
    // The title, subtitle and icon are tested where they are laid out, so pending layout has to be
    // finished before any of them is asked.
    layoutSubtreeIfNeeded();
    if (RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get())
        if (!bubble->isHidden() && bubble->intersectsRect(local)) return true;
    if (QOView* field = _subtitleField.get())
        if (!field->isHidden() && QOIntersectsRect(field->frame(), local)) return true;
    RV_TTrackingImageView* icon = _iconImageView.get();
    // The icon counts only where it has opaque pixels, so a rectangle that touches just the
    // transparent margin of the image does not match.
    return icon && icon->intersectsOpaquePixels(local);
}

// Widens the title's frame to the room the editor may use. A title below the icon gets the full
// width; a title beside it keeps the edge next to the icon and grows to the far side of the view.
// With titles disabled the result is the zero rectangle.
QORect RV_TIconView::titleEditingFrame() {
    if (!_titleEnabled) return QOZeroRect;
    layoutSubtreeIfNeeded();
    QORect f = titleFrame();
    const double width = bounds().size.width;
    if (_titleOnBottom) {
        f.origin.x = 0;
        f.size.width = width;
    } else if (isLTRLocalization()) {
        // In a view 200 wide, a title at x 40 with width 100 becomes 160 wide here, reaching the
        // right edge. After the final inset it starts at 41 and is 158 wide.
        f.size.width = width - f.origin.x;
    } else {
        // The width must grow before the origin is cleared, because it takes the old x. A title at
        // x 40 with width 100 becomes 140 wide from 0, so its right edge stays at 140.
        f.size.width += f.origin.x;
        f.origin.x = 0;
    }
    QOFont* font = titleFont();
    // The fraction is cut off before the range test, so 14.9 points counts as 14 and gets the
    // shift of 1, while 11.9 counts as 11 and does not. A missing font counts as 0 and gets no
    // shift.
    const long size = font ? static_cast<long>(std::trunc(font->pointSize())) : 0;
    if (size >= 12 && size <= 14) f.origin.y += 1;
    return QOInsetRect(f, 1, 0);
}

// -------------------------------------------------------------------------------------------------
// The icon's mouse tracking

void RV_TIconView::startIconTracking_options_userInfo(TTrackingAreaOwnerProtocol* owner,
                                                      QOTrackingAreaOptions options, QODictionary* userInfo) {
    // Tracking lives in the image view. Without one the request is dropped, not remembered, and
    // isIconTracking answers false.
    if (RV_TTrackingImageView* icon = _iconImageView.get())
        icon->startTracking_options_userInfo(owner, options, userInfo);
}

void RV_TIconView::stopIconTracking(TTrackingAreaOwnerProtocol* owner) {
    if (RV_TTrackingImageView* icon = _iconImageView.get()) icon->stopTracking(owner);
}

bool RV_TIconView::isIconTracking(TTrackingAreaOwnerProtocol* owner) const {
    RV_TTrackingImageView* icon = _iconImageView.get();
    return icon && icon->isTracking(owner);
}

void RV_TIconView::clearIconTracking() {
    if (RV_TTrackingImageView* icon = _iconImageView.get()) icon->clearTracking();
}

// -------------------------------------------------------------------------------------------------
// Mouse

void RV_TIconView::mouseDown(QOEvent* event) {
    // The context menu code sees the press first. When it takes the press as a right click, the
    // base class must not handle the same event again.
    if (RV_TContextMenu::handleMouseDownAsRightMouseDown(event)) return;
    RV_TUpdateLayerView::mouseDown(event);
}

bool RV_TIconView::acceptsFirstMouse(QOEvent* event) {
    (void)event;
    return true;
}

bool RV_TIconView::acceptsFirstResponder() {
    return true;
}

// -------------------------------------------------------------------------------------------------
// Drag images

QOImage* RV_TIconView::dragFlockingIconImage(QORect* frame) {
    layoutSubtreeIfNeeded();
    const QORect icon = iconFrame();
    const QORect atOrigin{{0, 0}, icon.size};
    // The frame is written before the image is looked up, so the caller gets the icon's size at
    // origin 0, 0 even when the result is null.
    if (frame) *frame = atOrigin;
    RV_TTrackingImageView* view = _iconImageView.get();
    QOImage* image = view ? view->image() : nullptr;
    if (!image) return nullptr;
    // The size is set on a copy because the image belongs to the image view, and resizing it there
    // would change what is on screen. The copy is autoreleased, so the caller does not own it.
    auto* copy = static_cast<QOImage*>(image->copy()->autorelease());
    copy->setSize(atOrigin.size);
    return copy;
}

// Draws the title as it looks on a selected, dragged item, whatever the current state. With titles
// disabled it returns null and leaves the caller's frame untouched; without a bubble the frame is
// still written but the result is null.
QOImage* RV_TIconView::dragFlockingTitleImage(QORect* frame) {
    if (!_titleEnabled) return nullptr;
    TQORef<QOAttributedString> kept;
    TQORef<QOImage> image;
    QORect titleFrameInIcon = QOZeroRect;
    {
        // The setters capture this counted reference by value, so the view stays alive as long as
        // a switcher may still call them. The inner block ends both switchers, the drag state
        // before the selection, before the string is set below.
        TQORef<RV_TIconView> keep(this);
        TSelectorValueSwitcher<bool> selected([this] { return isSelected(); },
                                              [keep](const bool& value) { keep->setSelected(value); }, true);
        TSelectorValueSwitcher<bool> dragged([this] { return isDragItem(); },
                                             [keep](const bool& value) { keep->setDragItem(value); }, true);
        // Layout has to follow both switchers and precede the snapshot, so that the image and the
        // dragging frame belong to the same state.
        layoutSubtreeIfNeeded();
        RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get();
        if (bubble) {
            kept = bubble->attrString();
            image = AdoptQORef(CreateQOImageFromViewContents(bubble, bubble->bounds()));
        }
        const QORect dragging = titleDraggingFrame();
        RV_TTrackingImageView* icon = _iconImageView.get();
        // The title's frame is expressed in the icon view's coordinates, in line with the icon's
        // drag image, whose frame starts at 0, 0. Without an icon view it stays in this view's
        // coordinates.
        titleFrameInIcon = icon ? icon->convertRect_fromView(dragging, this) : dragging;
    }
    if (frame) *frame = titleFrameInIcon;
    // The string captured inside the block is put back only after the switchers have ended, so
    // whatever their setters do to the bubble comes first.
    if (RV_TDesktopTitleBubbleView* bubble = _titleBubbleView.get()) bubble->setAttrString(kept.get());
    if (!image) return nullptr;
    // The local reference is released on return, so the extra retain and autorelease keep the
    // image alive for the caller.
    return static_cast<QOImage*>(image.get()->retain()->autorelease());
}

// -------------------------------------------------------------------------------------------------
// Drop destination

void RV_TIconView::setDelegate(TCollectionViewDelegateProtocol* delegate) {
    // Setting the same delegate again changes nothing and does not ask for its types anew. For a
    // different one, the old types are unregistered first so that none carry over to the new
    // delegate.
    if (_delegate.Lock() == delegate) return;
    _delegate = delegate;
    unregisterDraggedTypes();
    if (delegate)
        if (QOArray* types = delegate->draggedTypesForDropTargetView(this)) registerForDraggedTypes(types);
}

// The gate for the drop methods below: they get a delegate only if it is still alive and says it
// answers drop operations. It is evaluated on each call, so nothing is cached between the steps of
// a drag. On null, they use the base class or a neutral result.
TCollectionViewDelegateProtocol* RV_TIconView::answeringDropDelegate() const {
    TCollectionViewDelegateProtocol* delegate = _delegate.Lock();
    return delegate && delegate->respondsToDropTargetOperations() ? delegate : nullptr;
}

QODragOperation RV_TIconView::draggingEntered(QODraggingInfo* info) {
    // The view is still used after the delegate has run, so it holds a reference to itself for the
    // length of the call.
    TQORef<QOObject> keep(this);
    TCollectionViewDelegateProtocol* delegate = answeringDropDelegate();
    QODragOperation operation = delegate ? delegate->draggingEntered_dropTargetView(info, this)
                                         : RV_TUpdateLayerView::draggingEntered(info);
    if (operation != QODragOperationNone && info) {
        // The drag location is in window coordinates, which the null view stands for. It goes
        // through this view to the superview's space, because the hit tests expect that.
        const QOPoint inView = convertPoint_fromView(info->draggingLocation(), nullptr);
        const QOPoint inSuperview = convertPoint_toView(inView, superview());
        // Over the icon or text, the answer to entering is replaced by the answer to an immediate
        // update, so the first result already reflects the exact position. An entry refused with
        // no operation is not asked again.
        if (hitTestInIconOrText(inSuperview)) operation = draggingUpdated(info);
    }
    return operation;
}

QODragOperation RV_TIconView::draggingUpdated(QODraggingInfo* info) {
    TCollectionViewDelegateProtocol* delegate = answeringDropDelegate();
    return delegate ? delegate->draggingUpdated_dropTargetView(info, this)
                    : RV_TUpdateLayerView::draggingUpdated(info);
}

void RV_TIconView::draggingExited(QODraggingInfo* info) {
    if (TCollectionViewDelegateProtocol* delegate = answeringDropDelegate())
        delegate->draggingExited_dropTargetView(info, this);
}

void RV_TIconView::draggingEnded(QODraggingInfo* info) {
    if (TCollectionViewDelegateProtocol* delegate = answeringDropDelegate())
        delegate->draggingEnded_dropTargetView(info, this);
}

void RV_TIconView::updateDraggingItemsForDrag(QODraggingInfo* info) {
    if (TCollectionViewDelegateProtocol* delegate = answeringDropDelegate())
        delegate->updateDraggingItemsForDrag_dropTargetView(info, this);
}

bool RV_TIconView::prepareForDragOperation(QODraggingInfo* info) {
    TCollectionViewDelegateProtocol* delegate = answeringDropDelegate();
    return delegate ? delegate->prepareForDragOperation_dropTargetView(info, this)
                    : RV_TUpdateLayerView::prepareForDragOperation(info);
}

bool RV_TIconView::performDragOperation(QODraggingInfo* info) {
    TCollectionViewDelegateProtocol* delegate = answeringDropDelegate();
    return delegate ? delegate->performDragOperation_dropTargetView(info, this)
                    : RV_TUpdateLayerView::performDragOperation(info);
}

void RV_TIconView::concludeDragOperation(QODraggingInfo* info) {
    if (TCollectionViewDelegateProtocol* delegate = answeringDropDelegate())
        delegate->concludeDragOperation_dropTargetView(info, this);
    else
        RV_TUpdateLayerView::concludeDragOperation(info);
}

bool RV_TIconView::wantsPeriodicDraggingUpdates() const {
    TCollectionViewDelegateProtocol* delegate = answeringDropDelegate();
    // The protocol takes a non-const view, hence the cast in this const method. Without an
    // answering delegate, periodic updates stay on.
    return delegate
               ? delegate->wantsPeriodicDraggingUpdatesWithDropTargetView(const_cast<RV_TIconView*>(this))
               : true;
}

// -------------------------------------------------------------------------------------------------
// Accessibility

void RV_TIconView::updateAccessibility() {
    setAccessibilityElement(true);
    setAccessibilityRole(QOSTR("image"));
    setAccessibilityEnabled(!isIconDimmed());
    setAccessibilitySelected(_selected);
    setAccessibilityHelp(nullptr);
    const QOString* title = _titleStr.StringRef();
    setAccessibilityFilename(title);
    setAccessibilityIdentifier(title);
    std::vector<TString> parts{_titleStr};
    // A hidden subtitle is left out, so the title then consists of the name alone, with no
    // separator after it.
    if (RV_TTextField* field = _subtitleField.get(); field && !subtitleFieldIsHidden())
        parts.emplace_back(field->stringValue());
    setAccessibilityTitle(
        ConcatenateWithSeparator(std::move(parts), IconViewHitsAccessibilitySeparator()).StringRef());
    // The icon image view's frame as laid out (asking never forces a layout pass), put on the
    // screen when asked, so that a scroll that moves the item moves it too.
    if (_iconImageView) setAccessibilityFrameInBounds(_iconImageView->frame());
}

// Built anew on each request, unlike the stored title. It joins the name with the annotations and
// leaves the subtitle out.
QOString* RV_TIconView::accessibilityLabel() const {
    std::vector<TString> parts{_titleStr};
    if (_accessibilityAnnotations.Length() > 0) parts.push_back(_accessibilityAnnotations);
    return IconViewHitsAutoreleased(
        ConcatenateWithSeparator(std::move(parts), IconViewHitsAccessibilitySeparator()));
}

QOObject* RV_TIconView::accessibilityHitTest(QOPoint point) {
    return AccessibilityElementHitAtScreenPoint(this, point);
}

QOArray* RV_TIconView::accessibilityActionNames() const {
    return QOArray::arrayWithObjects({QOAccessibilityOpenAction, QOAccessibilityShowMenuAction});
}

// Handles the two names that accessibilityActionNames offers; any other name, or null, is ignored.
void RV_TIconView::accessibilityPerformAction(QOString* action) {
    if (!action) return;
    if (action->isEqual(QOAccessibilityOpenAction))
        accessibilityPerformOpen();
    else if (action->isEqual(QOAccessibilityShowMenuAction))
        accessibilityPerformShowMenu();
}

bool RV_TIconView::accessibilityPerformOpen() {
    // Opening goes through a simulated double-click at the icon's centre, so it follows the mouse
    // path instead of having an open command of its own.
    SimulateDoubleClickInView(this, IconViewHitsCentre(iconFrame()));
    return true;
}

bool RV_TIconView::accessibilityPerformShowMenu() {
    QOPoint centre = IconViewHitsCentre(iconFrame());
    // The point is passed by address from a local variable, so it is valid only until this method
    // returns.
    RV_TContextMenu::showContextMenuInView_atPoint(this, &centre);
    return true;
}
