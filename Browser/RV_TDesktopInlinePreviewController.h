// The inline preview of an icon view: a live preview of a file drawn inside its icon while the
// mouse rests over it. The icon view installs tracking areas owned by the controller on its item
// views (tracking information under `kDesktopInlinePreviewNodeKey` and
// `kDesktopInlinePreviewHostViewKey`) and answers the controller as its data source.
//
// The controller keeps its data source weakly and its enabled state under its own mutex. It
// records what it is asked (the tracking events of the areas, mouse-downs, selection changes and
// stop requests) and shows no preview content of its own: `sharedPreviewView` is nil.
//
// Main thread, except `inlinePreviewEnabled`, which any thread may read.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"

#include <cstdint>
#include <mutex>
#include <vector>

class QODictionary;
class QOEvent;
class QOSet;
class QOView;

// The tracking information keys: the item's node object and the item view that hosts it.
extern QOString* const kDesktopInlinePreviewNodeKey;     // "kDesktopInlinePreviewNodeKey"
extern QOString* const kDesktopInlinePreviewHostViewKey; // "kDesktopInlinePreviewHostViewKey"

// What the inline preview asks of the view that hosts it. Each item is a node object (RVNode).
class TDesktopInlinePreviewDataSource : public virtual QOProtocol {
    QO_PROTOCOL(TDesktopInlinePreviewDataSource)
public:
    virtual bool inlinePreviewLayerIsInWindowServer() = 0;
    // Nil when the item has no view; otherwise the thumbnail's client properties (maybe empty).
    virtual QODictionary* inlinePreviewPropertiesForItem(QOObject* item) = 0;
    virtual int64_t inlinePreviewIconFlavorForItem(QOObject* item) = 0;
    // The icon's frame in the hosting view; the zero rectangle when the view hosts no icon.
    virtual QORect inlinePreviewFrameForItem_inHostingView(QOObject* item, QOView* view) = 0;
    // The part of that frame the thumbnail's content covers.
    virtual QORect inlinePreviewContentFrameForItem_inHostingView(QOObject* item, QOView* view) = 0;
    virtual void inlinePreviewWillLoadForItem(QOObject* item) = 0;
    virtual void inlinePreviewIsVisible_forItem(bool visible, QOObject* item) = 0;
};

// The class operations of the preview service's inline preview controller class.
class TDesktopInlinePreviewControllerClass : public QOClass {
public:
    using QOClass::QOClass;
    // The options of the tracking areas the item views install.
    virtual QOTrackingAreaOptions inlinePreviewTrackingAreaOptions() = 0;
    // The smallest icon side, in points, at which an inline preview is shown.
    virtual double inlinePreviewMinimumSupportedSize() = 0;
};

class RV_TDesktopInlinePreviewController : public QOObject, public TTrackingAreaOwnerProtocol {
    QO_CLASS(RV_TDesktopInlinePreviewController, QOObject)
public:
    RV_TDesktopInlinePreviewController* initWithDataSource(TDesktopInlinePreviewDataSource* dataSource);

    TDesktopInlinePreviewDataSource* dataSource() const { return fDataSource.Lock(); }
    // Nil detaches the controller from its view.
    void setDataSource(TDesktopInlinePreviewDataSource* dataSource);

    bool inlinePreviewEnabled() const;
    // Starting or stopping the inline preview; an equal value changes nothing.
    void setInlinePreviewEnabled(bool enabled);

    void mouseDown(QOEvent* event);
    QOView* sharedPreviewView() const { return nullptr; }
    // The node objects now selected: a previewed item no longer among them stops.
    void selectionDidChange(QOSet* selectedItems);
    // Ends any preview of the item.
    void stopInlinePreviewForItem(QOObject* item);

    // The tracking areas' events.
    void trackingMouseEntered(QOEvent* event) override;
    void trackingMouseExited(QOEvent* event) override;

    // -- What the controller was asked, in order.
    struct Request {
        enum Kind { kEntered, kExited, kMouseDown, kSelectionChanged, kStop };
        Kind kind;
        // The item of the request: the tracking area's node object, or the stopped item; for a
        // selection change, the number of selected items in `count`.
        TQORef<QOObject> item;
        uint64_t count = 0;
    };
    std::vector<Request> requests() const;
    void clearRequests();
    // How often the enabled state changed.
    uint64_t enabledStateChanges() const;

protected:
    ~RV_TDesktopInlinePreviewController() override = default;

private:
    void record(Request::Kind kind, QOObject* item, uint64_t count = 0);

    TQOWeakPtr<TDesktopInlinePreviewDataSource> fDataSource;
    mutable std::mutex fMutex;
    // Under fMutex.
    bool fEnabled = false;
    uint64_t fEnabledChanges = 0;
    std::vector<Request> fRequests;
};
