// Storage-provider domains and items: what the library reads of a provider's account (its domain)
// and of the items it supplies, and the error domains its failures come in.
//
// No provider exists on this platform, so nothing makes a domain or an item but tests (through
// the node-services layer's test hook) and the root item the node-services layer answers for a
// domain's root. Every member may be read from any thread.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <mutex>

class QOError;

// The item identifier of a domain's root container.
inline QOString* const QO_StorlinkRootContainerItemIdentifier =
    QOConstantString::Make("com.meridane.storlink.root-container", 36);
// The error domain of a provider's failures, and that of the provider framework's own.
inline QOString* const StorlinkErrorDomain = QOConstantString::Make("com.meridane.storlink.error", 27);
inline QOString* const StorlinkInternalErrorDomain =
    QOConstantString::Make("com.meridane.storlink.internal-error", 36);
// The key of the help address in a provider error's information.
inline QOString* QO_SLHelpKey() {
    return QOSTR("SLHelpURL");
}

// The action identifiers a provider would declare for removing an item's local copy, ignoring an
// item, downloading a folder with its contents and downloading an item. No provider declares
// them here: each answers null, and an action asked by a null identifier is one no item offers.
inline QOString* SL_ActionEvict() {
    return nullptr;
}
inline QOString* SL_ActionIgnore() {
    return nullptr;
}
inline QOString* SL_ActionDownloadRecursively() {
    return nullptr;
}
inline QOString* SL_ActionDownload() {
    return nullptr;
}

// One account of a provider: its identifier, its display name and its states.
class SLProviderDomain : public QOObject {
    QO_CLASS(SLProviderDomain, QOObject)
public:
    SLProviderDomain();
    // A domain that is enabled, connected and needs no sign-in. Either text may be null.
    SLProviderDomain* initWithIdentifier_displayName(const QOString* identifier, const QOString* displayName);

    QOString* identifier() const { return fIdentifier.get(); }
    QOString* displayName() const { return fDisplayName.get(); }
    // Whether the provider waits for the user to sign in.
    bool needsAuthentication() const;
    bool isEnabled() const;
    // 0 connected; any other value is a reason the provider gives for being disconnected.
    long disconnectionState() const;
    // The provider's own text for a disconnected domain (borrowed), or null.
    QOString* localizedDisconnectionBannerText() const;
    bool isMainNimbraDriveDomain() const;

    // Asks the provider to switch the domain on or off. The completion runs once, on a work queue,
    // with null when the switch was made (isEnabled answers `enabled` from then on) or the error
    // that refused it (the state stays).
    void setEnabled_completionHandler(bool enabled, std::function<void(QOError* error)> completion);

    // The provider's side, set by tests (and a host): the states above, and the error the next
    // enable requests end with (null: they succeed).
    void setNeedsAuthentication(bool flag);
    void setEnabled(bool flag);
    void setDisconnectionState(long state);
    void setLocalizedDisconnectionBannerText(const QOString* text);
    void setMainNimbraDriveDomain(bool flag);
    void setEnableError(QOError* error);

protected:
    ~SLProviderDomain() override;

private:
    QOStrong<QOString> fIdentifier;
    QOStrong<QOString> fDisplayName;
    mutable std::mutex fLock; // the states below
    bool fNeedsAuthentication = false;
    bool fEnabled = true;
    long fDisconnectionState = 0;
    bool fMainNimbraDriveDomain = false;
    QOStrong<QOString> fDisconnectionText;
    QOStrong<QOError> fEnableError;
};

// A provider's item, as far as the library reads it: its identifier.
class SLItem : public QOObject {
    QO_CLASS(SLItem, QOObject)
public:
    SLItem();
    SLItem* initWithItemIdentifier(const QOString* identifier);
    QOString* itemIdentifier() const { return fItemIdentifier.get(); }

protected:
    ~SLItem() override;

private:
    QOStrong<QOString> fItemIdentifier;
};
