#include "Operations/RV_TRenameOperationDelegate.h"

#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNodeEvent.h"
#include "Operations/TLaunch.h"
#include "Operations/TUndoableAction.h"
#include "Operations/UAlerts.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"

#include <string>

const TString TBurnControllerConsts::kPBFExtension(".pbfolder");

QO_DEFINE_CLASS(RV_TRenameOperationDelegate, RV_TFileSystemOperationDelegate)
QO_RESPONDS("asyncNodeOperation:subOperationCompleted:targetNode:")
QO_END_CLASS

namespace {

constexpr int32_t kRenameBadName = -37;
constexpr int32_t kRenameUnchanged = -8057;
constexpr int32_t kRenameTooLong = -1410;
constexpr int32_t kRenameCancelled = -128;
// A file name on Linux is at most this many bytes of UTF-8, whatever the units.
constexpr size_t kRenameMaxNameBytes = 255;
// Names longer than this are shortened in the too-long message.
constexpr long kRenameShownUnits = 32;
// Button titles keep at most this many characters, shortened in the middle.
constexpr long kRenameButtonUnits = 18;

// The facts of an item the checks read, through one look at its kind.
constexpr NodeKindFlags kRenameFactsMask = 0x4002200d4;

TString RenameText(const char* key) {
    return LocalizedStringOrKey(TString(key).StringRef());
}

TString RenameFilled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(RenameText(key), a0, a1, none, none, none);
}

bool StartsWithDot(const TString& name) {
    return name.Length() > 0 && name.GetUniChar(0) == u'.';
}

bool RenameExtensionWarning() {
    return RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(25));
}

} // namespace

// -- Error handling.

void HandleError(int32_t status, const TRENode& node, const TString& name, bool show) {
    if (status == 0 || status == kRenameUnchanged) return;
    if (show) {
        const TString none;
        switch (status) {
        case kRenameCancelled:
            break;
        case -48:
        case -5017: {
            const TString extension = GetFileSuffix(name);
            TString text;
            if (!node.ForceExtensionHidden() && TLaunch::IsKnownExtension(extension))
                text = RenameFilled("RN18", name.StripExtension(extension), extension);
            else if (node.ForceExtensionHidden())
                text = RenameFilled("RN17", name.StripExtension(extension));
            else
                text = RenameFilled("RN17", name);
            UAlerts::DisplayStdError(text, none);
            break;
        }
        case -37:
        case -50:
        case -8069:
            UAlerts::DisplayStdError(RenameFilled("RN31", name), RenameText("RN32"));
            break;
        case -54:
            if (!node.UserIsOwner() && node.IsParentSticky()) {
                const TString owner = node.GetOwnerName();
                UAlerts::DisplayStdError(owner.Length() ? RenameFilled("NE62", owner) : RenameText("NE63"),
                                         none);
            } else {
                UAlerts::DisplayStdError(status, node, false);
            }
            break;
        case -59:
            UAlerts::DisplayStdError(RenameFilled("RN33", node.Name()), RenameText("RN34"));
            break;
        case -5000:
            UAlerts::DisplayStdError(RenameFilled("RN35", node.Name()), RenameText("RN36"));
            break;
        case -5028:
            UAlerts::DisplayStdError(RenameFilled("RN37", node.Name()), none);
            break;
        case -8065:
        case -8076:
            UAlerts::DisplayStdError(RenameFilled("RN11", node.Name()), RenameText("NE83"));
            break;
        case -8079:
            UAlerts::DisplayStdError(RenameFilled("PE29", node.Name()), none);
            break;
        case kRenameTooLong:
        case -8785: {
            TString shown = name;
            if (name.Length() > kRenameShownUnits) {
                shown = name.SubString(0, kRenameShownUnits);
                shown.Append(RenameText("RN28"));
            }
            UAlerts::DisplayStdError(RenameFilled("NE74", shown), RenameText("NE75"));
            break;
        }
        default:
            UAlerts::DisplayStdError(status, node, false);
            break;
        }
    }
    TNodeEventHandler::SendNodeEvent(TNodeEvent(node, node, kNodeEventChanged, kNodePropertyName));
}

// -- The delegate.

RV_TRenameOperationDelegate* RV_TRenameOperationDelegate::makeDelegate() {
    return static_cast<RV_TRenameOperationDelegate*>(
        (new RV_TRenameOperationDelegate)->initPriv()->autorelease());
}

bool RV_TRenameOperationDelegate::isReservedName_syntaxHint(const TString& name,
                                                            const NodeNameSyntaxHint& hint) {
    if (GSystemLocaleCompare()(name, TString(".Trash")) == 0) return true;
    return hint.syntaxKind == kNodeSyntaxPOSIX && (name == "." || name == "..");
}

int32_t RV_TRenameOperationDelegate::validateNewName_forNode_isDisplayName_allowInteraction(
    const TString& name, const TRENode& node, bool isDisplayName, bool allowInteraction) {
    if (name.Length() == 0) {
        HandleError(kRenameBadName, node, name, false);
        return kRenameBadName;
    }
    if (name == (isDisplayName ? node.Name() : node.RawName())) {
        HandleError(kRenameUnchanged, node, name, false);
        return kRenameUnchanged;
    }
    const bool interactive = allowInteraction;
    const NodeNameSyntaxHint hint = node.GetNameSyntaxHint();
    const long maximum = static_cast<long>(hint.maximumNameLength);
    if ((maximum > 0 && name.Length() > maximum) || name.StringRef()->utf8().size() > kRenameMaxNameBytes) {
        HandleError(kRenameTooLong, node, name, interactive);
        return kRenameTooLong;
    }

    bool asking = false;
    if (interactive) {
        bool running = false;
        if (node.IsApplication())
            PerformUnderWriteCoordinationLock(
                node, 2, [&] { running = node.IsRunningInUI(); }, 10.0);
        if (running) {
            const int16_t answer =
                UAlerts::DisplayStdAlert(RenameFilled("RN26", node.Name()), RenameText("RN27"),
                                         RenameText("RN24"), RenameText("RN25"), nullptr);
            if (answer != 1) {
                HandleError(kRenameCancelled, node, name, false);
                return kRenameCancelled;
            }
        }
        asking = true;
    }

    if (isReservedName_syntaxHint(name, hint)) {
        if (asking) UAlerts::DisplayStdError(RenameFilled("RN5", name), TString());
        HandleError(kRenameBadName, node, name, false);
        return kRenameBadName;
    }

    if (name.GetUniChar(0) == u'.') {
        if (!RV_TUserDefaults::showAllFiles() && !RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(59))) {
            if (asking) UAlerts::DisplayStdError(RenameText("RN4"), TString());
            HandleError(kRenameBadName, node, name, false);
            return kRenameBadName;
        }
        if (asking && !StartsWithDot(node.RawName())) {
            if (UAlerts::DisplayStdAlert(RenameText("RN3"), TString(), nullptr) != 1) {
                HandleError(kRenameCancelled, node, name, false);
                return kRenameCancelled;
            }
        }
    }

    TString valid = name;
    const int32_t status = node.MakeValidName(valid) ? kRenameBadName : 0;
    HandleError(status, node, name, asking);
    return status;
}

int32_t RV_TRenameOperationDelegate::configureNewName_forNode_isDisplayName_allowInteraction(
    TString& name, const TRENode& node, bool isDisplayName, bool allowInteraction) {
    TString P = FileNameInStoredForm(name);
    const TString C = node.LogicalRawName();
    const TString E0 = GetFileSuffix(C);
    TString E1 = GetFileSuffix(P);
    bool H = false;
    bool K = false;

    name = TString();
    _extensionHiddenState = kTriStateNotSet;
    _newName = TString();

    if (const int32_t status =
            validateNewName_forNode_isDisplayName_allowInteraction(P, node, isDisplayName, allowInteraction))
        return status;

    const NodeKindFlags facts = node.NodeIs(kRenameFactsMask);
    const bool volume = facts & kNodeIsVolume;
    const bool alias = facts & kNodeIsAlias;
    const bool application = facts & kNodeIsApplication;
    const bool package = facts & kNodeIsPackage;
    const bool savedSearch = facts & kNodeIsSavedQuery;
    const bool container = facts & kNodeIsContainer;
    const bool pbf = facts & kNodeIsPackageBackedFolder;
    const bool plainAlias = alias && !node.PBF();
    const bool special = pbf || savedSearch;
    const TString& savedSearchExtension = TMDQueryAliasNode::SavedSearchExtension();
    const TString specialExtension = pbf ? TBurnControllerConsts::kPBFExtension : savedSearchExtension;
    const bool volumeLike = volume && !application && !plainAlias;
    const bool applicationPackage = package && application && !plainAlias;
    const bool plainContainer = container && !application && !plainAlias;
    const bool showAllExtensions = RV_TUserDefaults::showAllExtensions();

    const auto commit = [&]() -> int32_t {
        name = P;
        _newName = P;
        if (!K)
            _extensionHiddenState =
                GetFileSuffix(P).Length() > 0 ? (H ? kTriStateOn : kTriStateOff) : kTriStateOff;
        return 0;
    };
    const auto isFixed = [&](const TString& e) {
        return e == TBurnControllerConsts::kPBFExtension || e == savedSearchExtension;
    };

    // Special items keep their extension.
    if (special && (E1.Length() == 0 || (isDisplayName && !(E1 == specialExtension) &&
                                         node.IsExtensionHidden() && !showAllExtensions))) {
        P.Append(specialExtension);
        E1 = specialExtension;
    }
    if (isFixed(E0) && !(E1 == E0)) {
        if (allowInteraction) UAlerts::DisplayStdError(RenameFilled("RN29", E0), TString());
        return kRenameCancelled;
    }
    if (isFixed(E1) && !(E1 == E0)) {
        if (allowInteraction) UAlerts::DisplayStdError(RenameFilled("RN23", E1), TString());
        return kRenameCancelled;
    }
    K = !isDisplayName || special;
    if (volumeLike) return commit();
    if (E0.Length() == 0 && E1.Length() == 0) return commit();
    if (applicationPackage) K = true;

    // An extension added.
    if (E0.Length() == 0) {
        if (application || !allowInteraction || plainAlias || !TLaunch::IsKnownExtension(E1) ||
            !RenameExtensionWarning())
            return commit();
        const int16_t answer = UAlerts::DisplayStdAlert(
            RenameFilled("RN8", E1), RenameText(plainContainer ? "RN10" : "RN9"), RenameText("RN21"),
            RenameText("RN22"), TString(), 2, nullptr, 1, nullptr, false);
        if (answer != 2) return commit();
        long cut = E1.Length();
        if (C.Length() > 0 && C.GetUniChar(C.Length() - 1) == u'.' && P.Length() >= C.Length() &&
            P.SubString(0, C.Length()) == C && P.Length() - E1.Length() + 1 == C.Length())
            cut -= 1;
        P = P.SubString(0, P.Length() - cut);
        if (P == C) return kRenameCancelled;
        return commit();
    }

    // An extension removed.
    if (E1.Length() == 0) {
        const bool restore =
            isDisplayName ? (node.ForceExtensionHidden() || !showAllExtensions) : node.ForceExtensionHidden();
        if (restore) {
            if (node.IsExtensionHidden() || TLaunch::IsKnownExtension(E0)) {
                P.Append(E0);
                H = true;
            }
            return commit();
        }
        if (!allowInteraction) return commit();
        bool ask;
        if (applicationPackage)
            ask = RenameExtensionWarning();
        else if (plainAlias || application || container || !TLaunch::IsKnownExtension(E0))
            ask = false;
        else
            ask = RenameExtensionWarning();
        if (!ask) return commit();
        const int16_t answer = UAlerts::DisplayStdAlert(RenameFilled("RN14", E0),
                                                        RenameText(applicationPackage ? "RN16" : "RN15"),
                                                        RenameText("RN30"), RenameText("AL1"), nullptr);
        return answer == 1 ? commit() : kRenameCancelled;
    }

    // The same extension.
    if (GCaseInsensitiveRawCompare()(E0, E1) == 0) {
        if (_isBulkRename) K = true;
        return commit();
    }

    // An extension changed.
    TString mainText, subText;
    if (isDisplayName) {
        if (applicationPackage) {
            P.Append(E0);
            H = true;
        } else if (TLaunch::IsKnownExtension(E1) || showAllExtensions) {
            if (!application && allowInteraction && !plainAlias) {
                mainText = RenameFilled("RN12", E0, E1);
                subText = RenameText(plainContainer ? "RN10" : "RN13");
            }
        } else {
            P.Append(E0);
            H = TLaunch::IsKnownExtension(E0);
        }
        if (!allowInteraction) return commit();
    } else {
        if (!allowInteraction) return commit();
        if (applicationPackage) {
            mainText = RenameFilled("RN12", E0, E1);
            subText = RenameText("RN16");
        } else if (!application && !plainAlias) {
            mainText = RenameFilled("RN12", E0, E1);
            subText = RenameText(plainContainer ? "RN10" : "RN13");
        }
    }
    if (mainText.Length() == 0 || !RenameExtensionWarning() || TLaunch::ExtensionsHaveEqualUTIs(E0, E1))
        return commit();

    const auto keepOldExtension = [&]() -> int32_t {
        P = P.SubString(0, P.Length() - E1.Length());
        if (P == C) return kRenameCancelled;
        P.Append(E0);
        if (P == C) return kRenameCancelled;
        K = true;
        return commit();
    };
    if (_isBulkRename && _changeExtensionResponse != kTriStateNotSet)
        return _changeExtensionResponse == kTriStateOn ? commit() : keepOldExtension();

    TAlert alert(mainText, subText, RenameFilled("RN19", E1.TruncateMiddle(kRenameButtonUnits)),
                 RenameFilled("RN20", E0.TruncateMiddle(kRenameButtonUnits)), TString());
    alert.fDefaultButton = 1;
    alert.fForceFront = true;
    bool suppressed = false;
    if (_isBulkRename) alert.SuppressionButton(RenameText("RN41"), [&suppressed] { suppressed = true; });
    const int16_t answer = alert.DisplayStdAlert();
    if (suppressed) _changeExtensionResponse = answer == 1 ? kTriStateOn : kTriStateOff;
    return answer == 1 ? commit() : keepOldExtension();
}

int32_t RV_TRenameOperationDelegate::asyncNodeOperation_errorNotification_error_reply(
    RV_IAsyncNodeOperation*, TOperationMonitor*, OperationErrorRecord* record, NodeEventReply*) {
    const TRENode node(TString(record->fPath), kKFURLPOSIXPathStyle, 0);
    HandleError(record->fStatus, node, _newName, true);
    return 0;
}

int32_t
RV_TRenameOperationDelegate::asyncNodeOperation_subOperationCompleted_targetNode(RV_IAsyncNodeOperation*,
                                                                                 uint32_t, const TRENode&) {
    return 0;
}
