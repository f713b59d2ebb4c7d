// The touch strip: the row of controls some keyboards carry above their keys, which a program
// fills with bars of items for its windows and responders. This system has no such device: the
// bars are a model that is never shown. A backend that one day reports a strip (and tests, through
// _present and _dismiss) shows a bar, which tells the view controllers of its custom items that
// their views appear and disappear. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"

#include <map>
#include <string>

class QOArray;
class QOString;
class QOTouchStrip;
class QOTouchStripItem;
class QOView;
class QOViewController;

// The strip's delegate: makes the items of identifiers the bar has not made yet.
class QOTouchStripDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOTouchStripDelegate)
public:
    // A new item for the identifier, or null ("tivra:makeItemForIdentifier:"); autoreleased or
    // borrowed: the bar keeps it.
    virtual QOTouchStripItem* tivra_makeItemForIdentifier(QOTouchStrip* strip, const QOString* identifier) {
        (void)strip;
        (void)identifier;
        return nullptr;
    }
};

// Which items stay when the strip is short of room: higher priorities stay longer.
using QOTouchStripItemPriority = float;
inline constexpr QOTouchStripItemPriority QOTouchStripItemPriorityHigh = 1000;
inline constexpr QOTouchStripItemPriority QOTouchStripItemPriorityNormal = 0;
inline constexpr QOTouchStripItemPriority QOTouchStripItemPriorityLow = -1000;

// One bar of items.
class QOTouchStrip : public QOObject {
    QO_CLASS(QOTouchStrip, QOObject)
public:
    QOTouchStrip();
    QOTouchStrip* init();

    // Weak.
    QOObject* delegate() const;
    virtual void setDelegate(QOObject* delegate);

    // Customisation: the bar's identifier (null: the bar cannot be customised), the items it shows
    // by default and those a user may add.
    QOString* customizationIdentifier() const { return fCustomizationIdentifier.get(); }
    void setCustomizationIdentifier(const QOString* identifier);
    QOArray* defaultItemIdentifiers() const { return fDefaultItemIdentifiers.get(); }
    void setDefaultItemIdentifiers(QOArray* identifiers);
    QOArray* customizationAllowedItemIdentifiers() const { return fAllowedItemIdentifiers.get(); }
    void setCustomizationAllowedItemIdentifiers(QOArray* identifiers);
    // The identifiers shown now: the default ones unless set (an empty array when neither).
    QOArray* itemIdentifiers() const;
    void setItemIdentifiers(QOArray* identifiers);
    // The item centred on the bar, and the item shown in place of the escape key.
    QOString* principalItemIdentifier() const { return fPrincipalItemIdentifier.get(); }
    void setPrincipalItemIdentifier(const QOString* identifier);
    QOString* escapeKeyReplacementItemIdentifier() const { return fEscapeItemIdentifier.get(); }
    void setEscapeKeyReplacementItemIdentifier(const QOString* identifier);
    // Whether this bar hides the bars of responders farther from / nearer to the first responder.
    bool suppressesLessFocusedBars() const { return fSuppressesLess; }
    void setSuppressesLessFocusedBars(bool flag) { fSuppressesLess = flag; }
    bool suppressesMoreFocusedBars() const { return fSuppressesMore; }
    void setSuppressesMoreFocusedBars(bool flag) { fSuppressesMore = flag; }

    // The item of an identifier: one already made, else (only while there is a delegate) the one
    // the delegate makes, which the bar then keeps. Null when there is none.
    virtual QOTouchStripItem* itemForIdentifier(const QOString* identifier);
    // An item the bar already made, without asking the delegate.
    QOTouchStripItem* _existingItemForIdentifier(const QOString* identifier) const;

    // -- Showing. Never on this system; a backend reporting a strip, or a test, presents a bar:
    // the view controllers of its custom items hear viewWillAppear / viewDidAppear, and on
    // dismissal viewWillDisappear / viewDidDisappear.
    bool isVisible() const { return fVisible; }
    void _present();
    void _dismiss();

protected:
    ~QOTouchStrip() override;

private:
    QOWeak<QOObject> fDelegate;
    QOStrong<QOString> fCustomizationIdentifier;
    QOStrong<QOArray> fDefaultItemIdentifiers;
    QOStrong<QOArray> fAllowedItemIdentifiers;
    QOStrong<QOArray> fItemIdentifiers;
    QOStrong<QOString> fPrincipalItemIdentifier;
    QOStrong<QOString> fEscapeItemIdentifier;
    std::map<std::u16string, QOStrong<QOTouchStripItem>> fItems;
    bool fSuppressesLess = false;
    bool fSuppressesMore = false;
    bool fVisible = false;
};

// An item of a bar.
class QOTouchStripItem : public QOObject {
    QO_CLASS(QOTouchStripItem, QOObject)
public:
    QOTouchStripItem();
    virtual QOTouchStripItem* initWithIdentifier(const QOString* identifier);
    QOString* identifier() const { return fIdentifier.get(); }
    // The item's view, or the view of its view controller.
    virtual QOView* view() const;
    virtual QOViewController* viewController() const;
    QOString* customizationLabel() const { return fCustomizationLabel.get(); }
    void setCustomizationLabel(const QOString* label);
    QOTouchStripItemPriority visibilityPriority() const { return fVisibilityPriority; }
    void setVisibilityPriority(QOTouchStripItemPriority priority) { fVisibilityPriority = priority; }

protected:
    ~QOTouchStripItem() override;

private:
    QOStrong<QOString> fIdentifier;
    QOStrong<QOString> fCustomizationLabel;
    QOTouchStripItemPriority fVisibilityPriority = QOTouchStripItemPriorityNormal;
};

// An item showing a view or a view controller's view.
class QOCustomTouchStripItem : public QOTouchStripItem {
    QO_CLASS(QOCustomTouchStripItem, QOTouchStripItem)
public:
    QOCustomTouchStripItem();
    QOView* view() const override;
    virtual void setView(QOView* view);
    QOViewController* viewController() const override { return fViewController.get(); }
    virtual void setViewController(QOViewController* controller);

protected:
    ~QOCustomTouchStripItem() override;

private:
    QOStrong<QOView> fView;
    QOStrong<QOViewController> fViewController;
};

// An item that opens a second bar when pressed, and shows another while pressed and held.
class QOPopoverTouchStripItem : public QOTouchStripItem {
    QO_CLASS(QOPopoverTouchStripItem, QOTouchStripItem)
public:
    QOPopoverTouchStripItem();
    QOTouchStrip* popoverTivra() const { return fPopover.get(); }
    void setPopoverTivra(QOTouchStrip* strip);
    QOTouchStrip* pressAndHoldTivra() const { return fPressAndHold.get(); }
    void setPressAndHoldTivra(QOTouchStrip* strip);

protected:
    ~QOPopoverTouchStripItem() override;

private:
    QOStrong<QOTouchStrip> fPopover;
    QOStrong<QOTouchStrip> fPressAndHold;
};

// An item holding a bar of items of its own.
class QOGroupTouchStripItem : public QOTouchStripItem {
    QO_CLASS(QOGroupTouchStripItem, QOTouchStripItem)
public:
    QOGroupTouchStripItem();
    QOTouchStrip* groupTivra() const { return fGroup.get(); }
    void setGroupTivra(QOTouchStrip* strip);

protected:
    ~QOGroupTouchStripItem() override;

private:
    QOStrong<QOTouchStrip> fGroup;
};
