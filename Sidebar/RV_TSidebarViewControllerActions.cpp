// The sidebar rows' action buttons (eject, or the cloud drive's progress pie), their images,
// titles and progress, and each row's icon and tint. What a button does when pressed, and which
// kind the model offers for a node, are the model's.
#include "Sidebar/RV_TSidebarViewController.h"

#include "ItemInfo/StIconFetcherHelper.h"
#include "Nodes/TIconRef.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Sidebar/RV_TMouseOverButton.h"
#include "Sidebar/RV_TSidebarItemCell.h"
#include "Sidebar/TSidebarController.h"
#include "Tags/TagImages.h"

#include <algorithm>
#include <optional>

namespace {

// Nodes the browser shows without the standard view styles keep their progress button.
constexpr NodeKindFlags kActionsUnstyledKind = 0x40000000000000;
// Zero, which has no constant here, means no button throughout this code; the tests for nonzero
// kinds below rely on it.
constexpr TSidebarActionKind kActionsEject = 1;
constexpr TSidebarActionKind kActionsProgress = 4;

// The accessibility title key of a kind; null for a kind without a button title.
KFStringRef ActionsTitleKeyForKind(TSidebarActionKind kind) {
    switch (kind) {
    case kActionsEject:
        return KFSTR("SD19");
    case kActionsProgress:
        return KFSTR("SD22");
    default:
        return nullptr;
    }
}

// The side of a tag circle in a drag picture, by row size style.
double ActionsTagDragSide(QOTableViewRowSizeStyle style) {
    // The styles are compared by number, so a style other than 1 or 3 gets the middle size, 12.
    switch (static_cast<int>(style)) {
    case 1:
        return 10;
    case 3:
        return 14;
    default:
        return 12;
    }
}

// A row's icon (the enabled flag is not used).
QOImage* ActionsRowIcon(const TRENode& node, TSidebarZone zone, bool highlighted, bool darkBackground,
                        bool drawingDragImage, QOTableViewRowSizeStyle style, double size) {
    // Zone 3 returns from both of its branches, so the cloud drive's state is never looked at for
    // a tag row.
    if (zone == 3) {
        const bool showAll = node == TSidebarController::ShowMoreTagsNode();
        if (drawingDragImage) {
            const double side = ActionsTagDragSide(style);
            if (showAll) return TagItemShowAllSidebarIcon({side, side}, false);
            const int16_t label = node.GetLabelIndex(true);
            // A negative label is raised to 0 before the conversion to unsigned; without that, -1
            // would be passed on as 4294967295.
            return TagItemSidebarIcon({side, side}, highlighted,
                                      static_cast<uint32_t>(std::max<int16_t>(label, 0)));
        }
        if (showAll) return ImageWithGSSymbolID(kGSSymbolCircleBadge2);
        // In a live row the symbol only tells labelled (filled) from unlabelled (outline). The
        // label's colour comes from outlineView_tintConfigurationForItem, whereas a drag picture
        // is given its label number directly.
        return ImageWithGSSymbolID(node.GetLabelIndex(true) != 0 ? kGSSymbolCircleBadgeFill
                                                                 : kGSSymbolCircleBadge);
    }

    const bool filled = highlighted || darkBackground;
    if (TSidebarController::IsNimbraSidebarEntry(node)) {
        auto model = TSidebarController::Instance(true);
        // Offline is tested before quota, so it wins when both hold. With neither, or without a
        // model, control falls through to the node's own image.
        if (model && model->IsNimbraOffline())
            return ImageWithGSSymbolID(filled ? kGSSymbolBoltHorizontalNimbraFill
                                              : kGSSymbolBoltHorizontalNimbra);
        if (model && model->IsNimbraOutOfQuota())
            return ImageWithGSSymbolID(filled ? kGSSymbolExclamationmarkNimbraFill
                                              : kGSSymbolExclamationmarkNimbra);
    }
    // This must be a named local: a temporary would be destroyed at the end of its own statement,
    // before SidebarImage runs.
    StIconFetcherHelper noSynchronousIcons;
    // The size is held at zero or above because converting a negative double to unsigned is
    // undefined. Fractions are cut off, so 16.5 asks for 16.
    return node.SidebarImage(static_cast<uint32_t>(std::max(0.0, size)), filled);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kinds and buttons

TSidebarActionKind RV_TSidebarViewController::actionForNode_dimmed(const TRENode& node, bool dimmed) const {
    // The tests that need no model come first. Only the progress kind is then narrowed further; an
    // eject kind is returned just as the model gave it.
    if (dimmed) return 0;
    if (isBackupBrowser() || !node) return 0;
    auto model = TSidebarController::Instance(true);
    if (!model) return 0;
    const TSidebarActionKind kind = model->ActionForNode(node);
    if (kind != kActionsProgress) return kind;
    if (node.NodeIsAll(kActionsUnstyledKind)) return kind;
    // A negative percentage means there is no progress to show. A node at 0 while online and
    // within quota still keeps its button.
    const bool showsProgress = !model->IsNimbraOffline() && model->ProgressPercentageForNode(node) >= 0 &&
                               !model->IsNimbraOutOfQuota();
    return showsProgress ? kind : 0;
}

// Sets up the button, then its title, then the action. Kind 0 skips the first two steps and goes
// straight to setAction.
void RV_TSidebarViewController::finishUpdatingCell_forAction(RV_TSidebarItemCell* cell,
                                                             TSidebarActionKind kind) {
    if (!cell) return;
    if (kind != 0) {
        const TRENode node = cell->node();
        // The cell's button may ask for its image after the controller has gone. The closure
        // therefore holds the controller weakly, locks it for the length of one call, and gives no
        // image when the lock fails.
        TQOWeakPtr<RV_TSidebarViewController> weakSelf(this);
        cell->finishAddingActionButtonIfNeeded(
            [weakSelf, node](QOView* view, MouseState state, TSidebarActionKind buttonKind) -> QOImage* {
                TQORef<RV_TSidebarViewController> strongSelf = weakSelf.LockRef();
                if (!strongSelf) return nullptr;
                return strongSelf->buttonImage_forActionKind_mouseState_node(view, buttonKind, state, node);
            });
        if (RV_TMouseOverButton* button = cell->button()) {
            if (KFStringRef key = ActionsTitleKeyForKind(kind)) {
                // The copied string is owned here and released at the end of the block. If no
                // localized text is found, the key itself becomes the title, so the button is
                // never given a null one.
                TAutoRef<KFStringRef> title(TString::CopyLocalizedString(key, LocalizationTable(1)));
                button->setAccessibilityTitle(title.get() ? title.get() : key);
            }
        }
    }
    // This runs for zero too, so a cell that showed a button for an earlier state is told that it
    // now has none.
    cell->setAction(kind);
}

void RV_TSidebarViewController::finishUpdatingCellAndAddProgressIfNeeded_forAction_progress(
    RV_TSidebarItemCell* cell, TSidebarActionKind kind, float progress) {
    if (!cell) return;
    std::optional<StCoreAnimationGrouper> quietAdd;
    // The group is opened only when the button or its progress view has still to be made, and it
    // lasts to the end of the function, covering both the adding and the first setProgress. Later
    // updates of an existing view run outside it.
    if (!cell->button() || !cell->button()->progressView())
        quietAdd.emplace(0.0, std::function<void()>(), false);
    finishUpdatingCell_forAction(cell, kind);
    if (kind != kActionsProgress) return;
    // The progress view belongs to the button, so the button has to be finished first. Both are
    // read again afterwards, since either may just have been created.
    cell->addProgressViewIfNeeded();
    RV_TMouseOverButton* button = cell->button();
    RV_TInlineProgressView* progressView = button ? button->progressView() : nullptr;
    if (!progressView) return;
    // The range 0 to 1 is squeezed into 0.05 to 1, so that a transfer at its start still shows a
    // sliver: 0 gives 0.05, 0.5 gives 0.525 and 1 stays 1. Negative values pass through unchanged.
    const float shown = progress < 0 ? progress : 0.05f + 0.95f * progress;
    progressView->setProgress(shown);
}

QOImage* RV_TSidebarViewController::buttonImage_forActionKind_mouseState_node(QOView*,
                                                                              TSidebarActionKind kind,
                                                                              MouseState, const TRENode&) {
    // The progress kind has no image of its own, because its button is filled by the progress
    // view. The view, mouse state and node play no part in the choice.
    if (kind != kActionsEject) return nullptr;
    QOImageSymbolConfiguration* configuration = QOImageSymbolConfiguration::configurationWithTextStyle_scale(
        QOFontTextStyleBody, kQOImageSymbolScaleSmall);
    QOImage* symbol = ImageWithGSSymbolID(kGSSymbolEjectFill);
    if (!symbol) return nullptr;
    symbol = symbol->imageWithSymbolConfiguration(configuration);
    // Tinting comes after the configuration because it uses the configured symbol's size, not that
    // of the plain symbol.
    return TintedImage(symbol, QOColor::tertiaryLabelColor(), symbol->size());
}

// ---------------------------------------------------------------------------------------------
// Progress

void RV_TSidebarViewController::setProgressPercentage_ifApplies_initial(
    double progress, const std::function<bool(const TRENode&)>& applies, bool initial) {
    StQOImplicitAnimationDisabler animation(!initial);
    auto model = TSidebarController::Instance(true);
    if (!model) return;
    // A copy: finishing a cell may change the local lists.
    const std::vector<TSidebarZone> zones = localZones();
    for (TSidebarZone zone : zones) {
        const TRENodeVector nodes = zoneList(zone);
        for (const TRENode& node : nodes) {
            RV_TSidebarItemCell* cell = cellForNode(node);
            if (!applies(node)) continue;
            if (!cell) continue;
            // The model is asked directly, not through actionForNode_dimmed, so the offline and
            // quota tests made there do not apply here.
            const TSidebarActionKind kind = model->ActionForNode(node);
            if (progress >= 0 && kind == kActionsProgress) {
                finishUpdatingCellAndAddProgressIfNeeded_forAction_progress(cell, kActionsProgress,
                                                                            static_cast<float>(progress));
                continue;
            }
            TQOWeakPtr<RV_TSidebarItemCell> weakCell(cell);
            // The action changes in the callback, not now, so the cell keeps its present action
            // until the scheduled removal calls back. The cell may be gone by then, hence the weak
            // pointer. A progress kind becomes 0, while an eject kind stays 1.
            cell->scheduleRemoveProgressViewIfNeeded([weakCell, kind] {
                if (TQORef<RV_TSidebarItemCell> strongCell = weakCell.LockRef())
                    strongCell->updateAction(kind == kActionsProgress ? 0 : kind);
            });
        }
    }
}

void RV_TSidebarViewController::setNimbraCompletionPercentage(double fraction) {
    if (fraction == _NimbraCompletionPercentage) return;
    // A stored -1 means no fraction is known yet. Going from -1 to 0.4 counts as initial and from
    // 0.4 to 0.5 does not; setting -1 again makes the next value initial once more.
    const bool initial = _NimbraCompletionPercentage == -1.0;
    _NimbraCompletionPercentage = fraction;
    setProgressPercentage_ifApplies_initial(
        fraction,
        [](const TRENode& node) {
            auto model = TSidebarController::Instance(true);
            return model && model->ActionForNode(node) == kActionsProgress;
        },
        initial);
}

// ---------------------------------------------------------------------------------------------
// Icons and tints

RV_TSidebarItemCell::IconGetter RV_TSidebarViewController::iconGetterForNode_zone(const TRENode& node,
                                                                                  TSidebarZone zone) {
    // Node and zone are captured by value and the controller is not captured at all, so the getter
    // does not depend on the controller's lifetime.
    return [node, zone](bool highlighted, bool, bool darkBackground, bool drawingDragImage,
                        QOTableViewRowSizeStyle style, double size) -> QOImage* {
        return ActionsRowIcon(node, zone, highlighted, darkBackground, drawingDragImage, style, size);
    };
}

QOTintConfiguration* RV_TSidebarViewController::outlineView_tintConfigurationForItem(QOOutlineView*,
                                                                                     QOObject* item) {
    switch (zoneForItem(item)) {
    case 0:
    case 1:
    case 5:
        return QOTintConfiguration::monochromeTintConfiguration();
    case 3: {
        const TRENode node = nodeForItem(item);
        // An item without a node counts as label 0 and, like a negative label, ends up monochrome.
        // Only labels from 1 upwards get a fixed colour.
        const int16_t label = node ? node.GetLabelIndex(true) : 0;
        if (label > 0)
            return QOTintConfiguration::tintConfigurationWithFixedColor(
                StrokeColorForLabelNumber(static_cast<uint32_t>(label)));
        return QOTintConfiguration::monochromeTintConfiguration();
    }
    case 4:
        return QOTintConfiguration::tintConfigurationWithPreferredColor(QOColor::systemTealColor());
    default:
        return nullptr;
    }
}

QOImage* RV_TSidebarViewController::iconForCategory_optionalSize(TWellKnownSidebarItem code, QOSize) {
    const TSidebarIconIdentifier identifier = WellKnownSidebarIcon(code);
    // A symbol takes precedence over an icon code. A code counts as present when either its
    // creator or its type is nonzero.
    if (identifier.symbol != kGSSymbolNone) return ImageWithGSSymbolID(identifier.symbol);
    if (identifier.creator == 0 && identifier.type == 0) return nullptr;
    // The icon store's icons of codes carry no badges.
    QOImage* image = TIconRef(kIconRefSystemDomain, identifier.creator, identifier.type).CreateQOImage();
    // Marking the image as a template lets it take a tint like the symbols do, instead of keeping
    // its own colours.
    return image ? SetTemplate(image) : nullptr;
}
