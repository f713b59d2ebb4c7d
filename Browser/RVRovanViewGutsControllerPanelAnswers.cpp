// The guts' enable and select answers that the browser views need to run: whether an item may
// be selected, drawn dimmed or disabled, and the save panel's rule for cloud library folders.
// A host that answers the enable questions is not asked: every item it would judge is
// enabled.
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TLaunch.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Shared/ICollator.h"

namespace Sel = RVRovanViewDelegateSelectors;

namespace {

// The platform's text editor and mail application, by their desktop-entry names.
constexpr const char* kTextEditorBundleID = "com.meridane.texteditor";
constexpr const char* kMailBundleID = "com.meridane.mail";

QOString* PathExtensionOfName(const TString& name) {
    QOString* text = name.StringRef() ? name.StringRef()->pathExtension() : nullptr;
    return text ? text : QOString::stringWithUTF8String("");
}

} // namespace

bool RVRovanViewGutsController::canSelectNode(const TRENode& node) {
    if (!node || node.IsDimmed()) return false;
    QOAutoreleasePool pool;
    TQORef<QOURL> url = node.URL();
    bool answer = true;
    // A symbolic link to a folder is a folder to the host (its URL stays the link's).
    const bool container =
        node.IsContainer() ||
        (node.IsSymLink() && node.GetContainerNodeForBrowsingAllowingPackages(false, false));
    if (delegateRespondsTo(Sel::kCanSelectURL7)) {
        QOString* extension = PathExtensionOfName(node.RawName());
        TString type = node.GetTypeIdentifier(false);
        sendToDelegate(Sel::kCanSelectURL7, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer =
                delegate
                    .rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
                        view, url.get(), container, node.IsPackage(), extension, node.GetType(),
                        const_cast<QOString*>(type.StringRef()));
        });
        return answer;
    }
    if (delegateRespondsTo(Sel::kCanSelectURL4)) {
        sendToDelegate(Sel::kCanSelectURL4, true, [&](RVRovanViewDelegate& delegate, RVRovanView* view) {
            answer = delegate.rovanView_canSelectURL_itemIsContainer_itemIsPackage(view, url.get(), container,
                                                                                   node.IsPackage());
        });
        return answer;
    }
    return _canSelectURL(url.get());
}

bool RVRovanViewGutsController::nodeIsDimmed(const TRENode& node) {
    if (node.IsDimmed()) return true;
    if (!node || node.IsSharedServer() || node.IsSharePoint() || node.IsSharedNeighborhood()) return false;
    TRENode judged = node;
    if ((_resolvesAliases || node.IsContainer()) && node.IsAlias() && !node.NodeIsAll(kNodeIsSearchHit))
        judged = _quickFollowAliasChainForNode(node);
    if (judged.URL()) return panelDisableNode(judged);
    return !judged.IsContainer();
}

bool RVRovanViewGutsController::panelDisableNode(const TRENode& node) {
    // The host's enable questions are not asked; only the save panel's rule disables.
    return !containerIsCompatibleWithSavePanel(node);
}

bool RVRovanViewGutsController::containerIsCompatibleWithSavePanel(const TRENode& node) {
    // No cloud library folder exists without a cloud account.
    (void)node;
    return true;
}

TString RVRovanViewGutsController::extensionForPanel(QOSavePanel* panel) {
    if (!panel) return TString();
    QOAutoreleasePool pool;
    QOString* name = panel->nameFieldStringValue();
    QOString* typed = name ? name->pathExtension() : nullptr;
    const bool hasTyped = typed && typed->length() > 0;
    if (hasTyped && !panel->isExtensionHidden()) {
        if (!panel->respondsToSelector(QOSel("_isAllowedFileNameExtension:")) ||
            !panel->_isAllowedFileNameExtension(typed))
            return TString(static_cast<KFStringRef>(typed));
    }
    if (panel->respondsToSelector(QOSel("_preferredFileNameExtension")))
        if (QOString* preferred = panel->_preferredFileNameExtension()) return TString(static_cast<KFStringRef>(preferred));
    return hasTyped ? TString(static_cast<KFStringRef>(typed)) : TString();
}

bool RVRovanViewGutsController::AppBundleIDCanOpenExtension(const TString& bundleID, const TString& extension) {
    if (bundleID == TString(kTextEditorBundleID)) {
        const auto& compare = GSystemLocaleCompare();
        if (compare(extension, TString("pdf")) == 0 || compare(extension, TString("ps")) == 0) return false;
    }
    if (bundleID == TString(kMailBundleID)) return false;
    TRENode app = TRENodeFactory::AppNodeByBundleID(bundleID);
    if (!app) return true;
    return TLaunch::AppCanOpenExtension(app, extension);
}
