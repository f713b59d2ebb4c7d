// What the embeddable browser view tells its host and asks of it. Every operation is optional: a
// host class registers the ones it implements (QO_METHOD with the selector text below), and the
// browser asks `respondsToSelector` before each send, taking the default named here otherwise.
// The view is always the first argument. Sends are made on the main thread; only the completion
// handler of `rovanView:shouldEnableItems:completionHandler:` may be called on another thread.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Public/RVRovanKitExport.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QOArray;
class QODictionary;
class QOString;
class QOURL;
class RVRovanView;

// The host's delegate, held weakly by the view.
class ROVANKIT_EXPORT RVRovanViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(RVRovanViewDelegate)
public:
    // The handler of the asynchronous enable query: one boxed boolean per item record, in record
    // order (true: enabled). It may be called on any thread, once.
    using EnableItemsCompletionHandler = std::function<void(QOArray* answers)>;

    // -- Notices.
    // "rovanViewDidFinishConfiguration:": the guts are shown and their bars configured.
    virtual void rovanViewDidFinishConfiguration(RVRovanView* view) { (void)view; }
    // "rovanView:didChangeToDirectoryURL:": the folder shown changed (or a delegate was set).
    virtual void rovanView_didChangeToDirectoryURL(RVRovanView* view, QOURL* url) {
        (void)view;
        (void)url;
    }
    // "rovanViewSelectionDidChange:".
    virtual void rovanViewSelectionDidChange(RVRovanView* view) { (void)view; }
    // "rovanViewViewStyleChanged:".
    virtual void rovanViewViewStyleChanged(RVRovanView* view) { (void)view; }
    // "rovanView:populationInProgress:".
    virtual void rovanView_populationInProgress(RVRovanView* view, bool inProgress) {
        (void)view;
        (void)inProgress;
    }
    // "rovanView:clickedOnDisabledURL:".
    virtual void rovanView_clickedOnDisabledURL(RVRovanView* view, QOURL* url) {
        (void)view;
        (void)url;
    }
    // "rovanView:hideExtension:": the user toggled whether the saved file's extension is hidden.
    virtual void rovanView_hideExtension(RVRovanView* view, bool hide) {
        (void)view;
        (void)hide;
    }
    // "rovanView:configureForGotoWithFilename:": Go to Folder ended with a file name left over.
    virtual void rovanView_configureForGotoWithFilename(RVRovanView* view, QOString* filename) {
        (void)view;
        (void)filename;
    }
    // "rovanViewCollapseSavePanel:": the collapse control of the top bar was pressed.
    virtual void rovanViewCollapseSavePanel(RVRovanView* view) { (void)view; }

    // -- Questions (the default body answers what the browser assumes without the operation).
    // "rovanViewOpenSelection:": true when the host handled the opening.
    virtual bool rovanViewOpenSelection(RVRovanView* view) {
        (void)view;
        return false;
    }
    // "rovanViewSelectedURLsCanIncludeItemsNeedingDownload:".
    virtual bool rovanViewSelectedURLsCanIncludeItemsNeedingDownload(RVRovanView* view) {
        (void)view;
        return false;
    }
    // "rovanView:showAsPackageForURL:": true keeps the package closed.
    virtual bool rovanView_showAsPackageForURL(RVRovanView* view, QOURL* url) {
        (void)view;
        (void)url;
        return false;
    }
    // "rovanView:requestMenuItemsForURLs:andUTIs:": menu items to add, or nil (autoreleased).
    virtual QOArray* rovanView_requestMenuItemsForURLs_andUTIs(RVRovanView* view, QOArray* urls, QOArray* utis) {
        (void)view;
        (void)urls;
        (void)utis;
        return nullptr;
    }
    // "rovanViewQuerySearchUTIs:": type identifiers that restrict searches, or nil.
    virtual QOArray* rovanViewQuerySearchUTIs(RVRovanView* view) {
        (void)view;
        return nullptr;
    }
    // "rovanViewRequestRecentPlaces:": URLs of recent places, or nil.
    virtual QOArray* rovanViewRequestRecentPlaces(RVRovanView* view) {
        (void)view;
        return nullptr;
    }
    // "rovanView:acceptsPreviewPanelControl:".
    virtual bool rovanView_acceptsPreviewPanelControl(RVRovanView* view, QOObject* panel) {
        (void)view;
        (void)panel;
        return true;
    }

    // -- Enable and select questions. Only the first implemented form of each family is asked.
    // "rovanView:shouldEnableItems:completionHandler:": records of RVRovanViewItemRecord's keys.
    virtual void rovanView_shouldEnableItems_completionHandler(RVRovanView* view, QOArray* items,
                                                               EnableItemsCompletionHandler handler) {
        (void)view;
        (void)items;
        (void)handler;
    }
    // "rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:".
    virtual bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension, uint32_t fileType,
        QOString* typeIdentifier) {
        (void)view, (void)url, (void)isContainer, (void)isPackage, (void)pathExtension, (void)fileType,
            (void)typeIdentifier;
        return true;
    }
    // "rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:".
    virtual bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage(RVRovanView* view, QOURL* url,
                                                                         bool isContainer, bool isPackage) {
        (void)view, (void)url, (void)isContainer, (void)isPackage;
        return true;
    }
    // "rovanView:shouldEnableURL:".
    virtual bool rovanView_shouldEnableURL(RVRovanView* view, QOURL* url) {
        (void)view, (void)url;
        return true;
    }
    // "rovanView:canSelectURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:".
    virtual bool rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension, uint32_t fileType,
        QOString* typeIdentifier) {
        (void)view, (void)url, (void)isContainer, (void)isPackage, (void)pathExtension, (void)fileType,
            (void)typeIdentifier;
        return true;
    }
    // "rovanView:canSelectURL:itemIsContainer:itemIsPackage:".
    virtual bool rovanView_canSelectURL_itemIsContainer_itemIsPackage(RVRovanView* view, QOURL* url,
                                                                      bool isContainer, bool isPackage) {
        (void)view, (void)url, (void)isContainer, (void)isPackage;
        return true;
    }
    // "rovanView:canSelectURL:".
    virtual bool rovanView_canSelectURL(RVRovanView* view, QOURL* url) {
        (void)view, (void)url;
        return true;
    }
};

// The selectors of the protocol, as the sends test them.
namespace RVRovanViewDelegateSelectors {
inline constexpr const char* kDidFinishConfiguration = "rovanViewDidFinishConfiguration:";
inline constexpr const char* kDidChangeToDirectoryURL = "rovanView:didChangeToDirectoryURL:";
inline constexpr const char* kSelectionDidChange = "rovanViewSelectionDidChange:";
inline constexpr const char* kViewStyleChanged = "rovanViewViewStyleChanged:";
inline constexpr const char* kPopulationInProgress = "rovanView:populationInProgress:";
inline constexpr const char* kClickedOnDisabledURL = "rovanView:clickedOnDisabledURL:";
inline constexpr const char* kHideExtension = "rovanView:hideExtension:";
inline constexpr const char* kConfigureForGotoWithFilename = "rovanView:configureForGotoWithFilename:";
inline constexpr const char* kCollapseSavePanel = "rovanViewCollapseSavePanel:";
inline constexpr const char* kOpenSelection = "rovanViewOpenSelection:";
inline constexpr const char* kSelectedURLsCanIncludeItemsNeedingDownload =
    "rovanViewSelectedURLsCanIncludeItemsNeedingDownload:";
inline constexpr const char* kShowAsPackageForURL = "rovanView:showAsPackageForURL:";
inline constexpr const char* kRequestMenuItemsForURLsAndUTIs = "rovanView:requestMenuItemsForURLs:andUTIs:";
inline constexpr const char* kQuerySearchUTIs = "rovanViewQuerySearchUTIs:";
inline constexpr const char* kRequestRecentPlaces = "rovanViewRequestRecentPlaces:";
inline constexpr const char* kAcceptsPreviewPanelControl = "rovanView:acceptsPreviewPanelControl:";
inline constexpr const char* kShouldEnableItems = "rovanView:shouldEnableItems:completionHandler:";
inline constexpr const char* kShouldEnableURL7 =
    "rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:";
inline constexpr const char* kShouldEnableURL4 = "rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:";
inline constexpr const char* kShouldEnableURL1 = "rovanView:shouldEnableURL:";
inline constexpr const char* kCanSelectURL7 =
    "rovanView:canSelectURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:";
inline constexpr const char* kCanSelectURL4 = "rovanView:canSelectURL:itemIsContainer:itemIsPackage:";
inline constexpr const char* kCanSelectURL1 = "rovanView:canSelectURL:";
} // namespace RVRovanViewDelegateSelectors

// One item of the asynchronous enable query, as the host receives it: a dictionary with exactly
// the six keys below.
struct ROVANKIT_EXPORT RVRovanViewItemRecord {
    static constexpr const char* kURLKey = "url";        // the item's logical URL
    static constexpr const char* kContainerKey = "cntr"; // boxed bool: a container
    static constexpr const char* kPackageKey = "pkg";    // boxed bool: a package
    static constexpr const char* kExtensionKey = "ext";  // the URL's path extension, "" when none
    static constexpr const char* kTypeKey = "type";      // boxed unsigned 32-bit file type
    static constexpr const char* kUTIKey = "uti";        // the type identifier, "" when none

    // A new dictionary of the six keys, owned by the caller. A null URL is left out (the host
    // sees no "url"); null texts become "".
    static QODictionary* copyRecord(QOURL* url, bool isContainer, bool isPackage, const QOString* pathExtension,
                                    uint32_t fileType, const QOString* typeIdentifier);
};

// The answer of the asynchronous enable query, read against the records it answers: one entry per
// record, in record order. An answer array shorter than the records leaves the missing entries not
// known (the items stay disabled), extra entries are ignored, and an entry that is not a boxed
// boolean or number is not known either.
struct ROVANKIT_EXPORT RVRovanViewEnableAnswers {
    static std::vector<std::optional<bool>> Read(const QOArray* answers, size_t recordCount);
};
