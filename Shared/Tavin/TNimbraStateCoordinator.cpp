#include "Shared/Tavin/TNimbraStateCoordinator.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"

QO_DEFINE_CLASS(RV_TNimbraBadgePlaceholderView, RV_TUpdateLayerView)
QO_METHOD(mouseDown, "mouseDown:")
QO_METHOD(mouseDragged, "mouseDragged:")
QO_METHOD(mouseUp, "mouseUp:")
QO_END_CLASS

namespace {
bool IsCloudOperation(const TNodeProgressStatus& s) {
    return s.fOperationType == TString(kNodeOperationTypeCloudTransfer);
}
bool IsTransferBadge(TQuillfaneBadge b) {
    return b == 7 || b == 8 || b == 9 || b == 14 || b == 15;
}
} // namespace

void TNimbraStateCoordinator::SetQuillfaneBadge(TQuillfaneBadge badge) {
    if (badge == fVTBadgeCurrent) return;
    fVTBadgePrevious = fVTBadgeCurrent;
    fVTBadgeCurrent = badge;
    UpdateProgress();
}

void TNimbraStateCoordinator::SetProgressStatus(const TNodeProgressStatus& status) {
    if (status == fProgressStatus) return;
    fProgressStatus = status;
    UpdateProgress();
}

void TNimbraStateCoordinator::UpdateProgress() {
    TNodeProgressStatus& s = fProgressStatus;
    if (fVTBadgeCurrent == 0) incrementalProgress = 0;
    // Another operation's progress stands as reported.
    if (s.fOperationState != 0 && !IsCloudOperation(s)) return;
    if (fVTBadgeCurrent == 11 || fVTBadgeCurrent == 13) return;
    if (!(fVTBadgeCurrent == 0 && !IsCloudOperation(s))) {
        if (IsTransferBadge(fVTBadgeCurrent)) {
            if (s.fOperationState != 0) {
                incrementalProgress = s.fPercentageDone;
            } else {
                s.fOperationState = kNodeProgressStateTransfer;
                s.fOperationType = TString(kNodeOperationTypeCloudTransfer);
                if (incrementalProgress > s.fPercentageDone)
                    s.fPercentageDone = static_cast<float>(incrementalProgress);
            }
        } else if (s.fOperationState != 0) {
            incrementalProgress = s.fPercentageDone;
            s.fOperationState = kNodeProgressStateNone;
            s.fOperationType = TString(kNodeOperationTypeCloudTransfer);
            s.fDownloadTotalSize = 0;
            s.fUploadTotalSize = 0;
        }
    }
    s.fCancelled =
        (fVTBadgePrevious == 5 || fVTBadgePrevious == 8) && fVTBadgeCurrent != 0 && fVTBadgeCurrent != 5;
}

bool ShouldShowNimbraBadgeImageForVTBadge(TQuillfaneBadge badge, NimbraBadgeContext context) {
    if (context == 2 || context > 4) return true;
    return badge != 0;
}

QOImage* NimbraBadgeTemplateImageForVTBadge(TQuillfaneBadge badge) {
    switch (badge) {
    case 0:
    case 6:
    case 7:
    case 8:
    case 9:
    case 14:
    case 15:
        return ImageWithGSSymbolID(kGSSymbolNimbra);
    case 1:
    case 10:
    case 13:
        return ImageWithGSSymbolID(kGSSymbolExclamationmarkNimbra);
    case 2:
    case 12:
        return ImageWithGSSymbolID(kGSSymbolNimbraSlash);
    case 3:
    case 5:
    case 11:
        return ImageWithGSSymbolID(kGSSymbolNimbraAndArrowDown);
    case 4:
        return ImageWithName(TString("NimbraBadgeWaiting"));
    default:
        return nullptr;
    }
}

NimbraBadgeState NimbraBadgeStateFor(bool selected, bool dimmed, bool active, bool pressed) {
    if (!selected) return pressed ? 2 : dimmed ? 1 : 0;
    if (dimmed) return pressed ? 7 : 6;
    return pressed ? 7 : active ? 5 : 3;
}

QOColor* NimbraBadgeColorForState(NimbraBadgeState state) {
    switch (state) {
    case 0:
        return QOColor::secondaryLabelColor();
    case 1:
    case 3:
        return QOColor::tertiaryLabelColor();
    case 2:
    case 4:
        return QOColor::labelColor();
    case 5:
        return QOColor::alternateSelectedControlTextColor()->colorWithAlphaComponent(0.4);
    case 6:
        return QOColor::alternateSelectedControlTextColor()->colorWithAlphaComponent(0.3);
    case 7:
    case 8:
        return QOColor::alternateSelectedControlTextColor();
    default:
        return nullptr;
    }
}

QOImage* NimbraBadgeImageForVTBadge(TQuillfaneBadge badge, NimbraBadgeContext context, bool selected,
                                    bool dimmed, bool active, bool pressed, QOSize size) {
    if (!ShouldShowNimbraBadgeImageForVTBadge(badge, context)) return nullptr;
    QOImage* image = NimbraBadgeTemplateImageForVTBadge(badge);
    if (!image) return nullptr;
    return TintedImage(
        image, NimbraBadgeColorForState(NimbraBadgeStateFor(selected, dimmed, active, pressed)), size);
}

uint16_t PlaceholderAndBadgeStateForPreviewPane(TQuillfaneBadge badge) {
    switch (badge) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 9:
    case 10:
    case 12:
    case 13:
        return 0;
    case 3:
    case 4:
    case 5:
    case 11:
        return 0x0101;
    default:
        // 7, 8 and every state above 13 (a negative state shows nothing).
        return badge < 0 ? 0 : 0x0001;
    }
}

// ---------------------------------------------------------------------------------------------

void RV_TNimbraBadgePlaceholderView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    _active = true;
    _context = 0;
    _badge = 0;
    setIsOpaque(false);
}

QOImage* RV_TNimbraBadgePlaceholderView::badgeImage() {
    return NimbraBadgeImageForVTBadge(_badge, _context, _selected, _dimmed, _active, _isMouseDown,
                                      frame().size);
}

void RV_TNimbraBadgePlaceholderView::setBadge(TQuillfaneBadge badge) {
    if (badge == _badge) return;
    _badge = badge;
    setNeedsDisplay(true);
}

bool RV_TNimbraBadgePlaceholderView::acceptsFirstMouse(QOEvent*) {
    return true;
}

QOView* RV_TNimbraBadgePlaceholderView::hitTest(QOPoint point) {
    if (_badge == 3 || _badge == 5 || _badge == 11 || _badge == 12)
        return RV_TUpdateLayerView::hitTest(point);
    return nullptr;
}

void RV_TNimbraBadgePlaceholderView::mouseDown(QOEvent*) {
    _isMouseDown = true;
}

void RV_TNimbraBadgePlaceholderView::mouseDragged(QOEvent* event) {
    _isMouseDown = IsEventLocatedInView(this, event);
}

void RV_TNimbraBadgePlaceholderView::mouseUp(QOEvent* event) {
    _isMouseDown = false;
    if (_clickHandler && IsEventLocatedInView(this, event)) _clickHandler();
}
