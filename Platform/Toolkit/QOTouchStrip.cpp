/*
 * Keeps a bar's items by identifier, has the delegate make them on demand, and tells the view
 * controllers behind them when the bar appears and disappears. itemForIdentifier() looks in the
 * bar's own map first and then asks the delegate, storing what it returns. _present() makes the
 * bar's items through that method, gathers their view controllers and sends the appearing calls,
 * and _dismiss() gathers them again and sends the disappearing ones. Popover items just hold their
 * bars, while a group's bar is walked along with the bar it sits in.
 */
#include "Platform/Toolkit/QOTouchStrip.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <vector>

// The list of required selectors is empty, so a delegate may leave the item method out;
// itemForIdentifier() asks respondsToSelector for that reason.
QO_DEFINE_PROTOCOL(QOTouchStripDelegate, {})

QO_DEFINE_CLASS(QOTouchStrip, QOObject)
QO_METHOD(itemForIdentifier, "itemForIdentifier:")
QO_METHOD(setDelegate, "setDelegate:")
QO_END_CLASS

QO_DEFINE_CLASS(QOTouchStripItem, QOObject)
QO_METHOD(initWithIdentifier, "initWithIdentifier:")
QO_END_CLASS

QO_DEFINE_CLASS(QOCustomTouchStripItem, QOTouchStripItem)
QO_METHOD(setView, "setView:")
QO_METHOD(setViewController, "setViewController:")
QO_END_CLASS

QO_DEFINE_CLASS(QOPopoverTouchStripItem, QOTouchStripItem)
QO_END_CLASS

QO_DEFINE_CLASS(QOGroupTouchStripItem, QOTouchStripItem)
QO_END_CLASS

namespace {
// The caller owns the returned copy and hands it to Adopt, which takes that reference over. Null
// stays null.
QOString* CopyString(const QOString* s) {
    return s ? static_cast<QOString*>(s->copy()) : nullptr;
}

// The key is the identifier's text, so two string objects with equal text find the same item. It
// is a std::u16string of its own because the map outlives the identifier passed in.
std::u16string Key(const QOString* identifier) {
    return identifier ? std::u16string(identifier->view()) : std::u16string();
}

// The view controllers of the custom items a bar shows, in order (an item's group bar included).
void CollectViewControllers(QOTouchStrip* strip, std::vector<QOStrong<QOViewController>>& out) {
    QOArray* ids = strip->itemIdentifiers();
    for (QOObject* o : *ids) {
        // Looks up without creating: an identifier whose item has not been made is skipped, in a
        // group's bar too.
        QOTouchStripItem* item = strip->_existingItemForIdentifier(QOAsKind<QOString>(o));
        if (!item) continue;
        if (QOViewController* vc = item->viewController()) out.emplace_back(vc);
        if (auto* group = QOAsKind<QOGroupTouchStripItem>(item))
            if (group->groupTivra()) CollectViewControllers(group->groupTivra(), out);
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------

QOTouchStrip::QOTouchStrip() = default;
QOTouchStrip::~QOTouchStrip() = default;

QOTouchStrip* QOTouchStrip::init() {
    return this;
}

QOObject* QOTouchStrip::delegate() const {
    return fDelegate.lock().get();
}

void QOTouchStrip::setDelegate(QOObject* delegate) {
    fDelegate = delegate;
}

void QOTouchStrip::setCustomizationIdentifier(const QOString* identifier) {
    fCustomizationIdentifier = QOStrong<QOString>::Adopt(CopyString(identifier));
}

void QOTouchStrip::setDefaultItemIdentifiers(QOArray* identifiers) {
    // The array is held as given, not copied like the identifier strings, so later changes to a
    // mutable array show in itemIdentifiers().
    fDefaultItemIdentifiers = identifiers;
}

void QOTouchStrip::setCustomizationAllowedItemIdentifiers(QOArray* identifiers) {
    fAllowedItemIdentifiers = identifiers;
}

QOArray* QOTouchStrip::itemIdentifiers() const {
    // An empty array that was set counts as set and hides the defaults; setting null brings them
    // back.
    if (fItemIdentifiers) return fItemIdentifiers.get();
    if (fDefaultItemIdentifiers) return fDefaultItemIdentifiers.get();
    return QOArray::array();
}

void QOTouchStrip::setItemIdentifiers(QOArray* identifiers) {
    fItemIdentifiers = identifiers;
}

void QOTouchStrip::setPrincipalItemIdentifier(const QOString* identifier) {
    fPrincipalItemIdentifier = QOStrong<QOString>::Adopt(CopyString(identifier));
}

void QOTouchStrip::setEscapeKeyReplacementItemIdentifier(const QOString* identifier) {
    fEscapeItemIdentifier = QOStrong<QOString>::Adopt(CopyString(identifier));
}

QOTouchStripItem* QOTouchStrip::_existingItemForIdentifier(const QOString* identifier) const {
    if (!identifier) return nullptr;
    auto it = fItems.find(Key(identifier));
    return it == fItems.end() ? nullptr : it->second.get();
}

QOTouchStripItem* QOTouchStrip::itemForIdentifier(const QOString* identifier) {
    if (!identifier) return nullptr;
    // A stored item is returned without asking the delegate, which is therefore asked once per
    // identifier as long as it makes an item.
    if (QOTouchStripItem* item = _existingItemForIdentifier(identifier)) return item;
    QOStrong<QOObject> delegate = fDelegate.lock();
    if (!delegate || !delegate->respondsToSelector(QOSel("tivra:makeItemForIdentifier:"))) return nullptr;
    auto* maker = qo_protocol_cast<QOTouchStripDelegate>(delegate.get());
    if (!maker) return nullptr;
    // The delegate's code may drop the last other reference to this bar, and fItems is still
    // written after the call.
    QOStrong<QOTouchStrip> keep(this);
    QOTouchStripItem* item = maker->tivra_makeItemForIdentifier(this, identifier);
    // A null answer is not stored, so the next request asks the delegate again.
    if (item) fItems[Key(identifier)] = item;
    return item;
}

void QOTouchStrip::_present() {
    if (fVisible) return;
    QOStrong<QOTouchStrip> keep(this);
    // Every shown item is made first, as a strip asks for all of them before it draws.
    QOArray* ids = itemIdentifiers();
    for (QOObject* o : *ids)
        itemForIdentifier(QOAsKind<QOString>(o));
    // One list, gathered before the first call, serves both rounds, so a callback that changes the
    // items cannot unbalance them; the strong references keep the controllers alive meanwhile.
    std::vector<QOStrong<QOViewController>> controllers;
    CollectViewControllers(this, controllers);
    for (auto& vc : controllers)
        vc->viewWillAppear();
    // isVisible() is still false during viewWillAppear and already true during viewDidAppear.
    fVisible = true;
    for (auto& vc : controllers)
        vc->viewDidAppear();
}

void QOTouchStrip::_dismiss() {
    if (!fVisible) return;
    QOStrong<QOTouchStrip> keep(this);
    std::vector<QOStrong<QOViewController>> controllers;
    CollectViewControllers(this, controllers);
    for (auto& vc : controllers)
        vc->viewWillDisappear();
    // Flipped between the two rounds, mirroring _present().
    fVisible = false;
    for (auto& vc : controllers)
        vc->viewDidDisappear();
}

// ---------------------------------------------------------------------------------------------

QOTouchStripItem::QOTouchStripItem() = default;
QOTouchStripItem::~QOTouchStripItem() = default;

QOTouchStripItem* QOTouchStripItem::initWithIdentifier(const QOString* identifier) {
    fIdentifier = QOStrong<QOString>::Adopt(CopyString(identifier));
    return this;
}

QOView* QOTouchStripItem::view() const {
    // Asks through the virtual method, so a subclass that just supplies a view controller gets its
    // view here.
    QOViewController* vc = viewController();
    return vc ? vc->view() : nullptr;
}

QOViewController* QOTouchStripItem::viewController() const {
    return nullptr;
}

void QOTouchStripItem::setCustomizationLabel(const QOString* label) {
    fCustomizationLabel = QOStrong<QOString>::Adopt(CopyString(label));
}

QOCustomTouchStripItem::QOCustomTouchStripItem() = default;
QOCustomTouchStripItem::~QOCustomTouchStripItem() = default;

QOView* QOCustomTouchStripItem::view() const {
    // A view set directly wins over the controller's view, though the controller is still reported
    // and still hears the appearance calls.
    if (fView) return fView.get();
    return QOTouchStripItem::view();
}

void QOCustomTouchStripItem::setView(QOView* view) {
    fView = view;
}

void QOCustomTouchStripItem::setViewController(QOViewController* controller) {
    fViewController = controller;
}

QOPopoverTouchStripItem::QOPopoverTouchStripItem() = default;
QOPopoverTouchStripItem::~QOPopoverTouchStripItem() = default;

void QOPopoverTouchStripItem::setPopoverTivra(QOTouchStrip* strip) {
    fPopover = strip;
}

void QOPopoverTouchStripItem::setPressAndHoldTivra(QOTouchStrip* strip) {
    fPressAndHold = strip;
}

QOGroupTouchStripItem::QOGroupTouchStripItem() = default;
QOGroupTouchStripItem::~QOGroupTouchStripItem() = default;

void QOGroupTouchStripItem::setGroupTivra(QOTouchStrip* strip) {
    fGroup = strip;
}
