#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"

QO_DEFINE_CLASS(RV_TColumnViewController, RV_TBrowserViewController)
QO_ADOPTS(RVAliasResolution)
QO_METHOD(alias_resolvedAs_temporaryNode, "alias:resolvedAs:temporaryNode:")
QO_METHOD(itemSelection, "itemSelection:")
QO_METHOD(itemDoubleClick, "itemDoubleClick:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(shouldDelayNextPreviewPaneRetargetForCurrentKey, "shouldDelayNextPreviewPaneRetargetForCurrentKey:")
QO_END_CLASS

// -- The eject helper.

void TColumnPreviewMVEjectHelper::SetClient(RV_TColumnViewController* client) { fClient = client; }

RV_TColumnViewController* TColumnPreviewMVEjectHelper::Client() const { return fClient.Lock(); }

void TColumnPreviewMVEjectHelper::Reset() { ++fResetCount; }

std::vector<double>& gColumnWidths() {
    static auto* widths = new std::vector<double>();
    return *widths;
}

RV_TColumnViewController::~RV_TColumnViewController() = default;

void RV_TColumnViewController::initCommon() {
    RV_TBrowserViewController::initCommon();
    _columnIndexOriginatingDrag = 0x7FFFFFFFFFFFFFFF;
    _ejectHelper = std::make_shared<TColumnPreviewMVEjectHelper>();
    _ejectHelper->SetClient(this);
}

void RV_TColumnViewController::configureView() { RV_TBrowserViewController::configureView(); }

void RV_TColumnViewController::aboutToTearDown() {
    _ejectHelper.reset();
    RV_TBrowserViewController::aboutToTearDown();
}

const QOString* RV_TColumnViewController::nibName() const { return QOSTR("ColumnView"); }
QOView* RV_TColumnViewController::viewToOverlayForLoadingUI() { return nullptr; }
bool RV_TColumnViewController::makeBrowserViewFirstResponder() { return false; }
QODictionary* RV_TColumnViewController::browserViewState() { return RV_TBrowserViewController::browserViewState(); }
void RV_TColumnViewController::restoreBrowserViewState(QODictionary*) {}
void RV_TColumnViewController::saveTransientViewState() {}
void RV_TColumnViewController::restoreTransientViewState() {}
void RV_TColumnViewController::privateBindSettings() {}
void RV_TColumnViewController::setTextSize(double size) { RV_TBrowserViewController::setTextSize(size); }
double RV_TColumnViewController::calculateIconSize() const { return 16.0; }
void RV_TColumnViewController::setShowIcons(bool show) { _showIcons = show; }
void RV_TColumnViewController::setShowIconPreview(bool show) { RV_TBrowserViewController::setShowIconPreview(show); }
void RV_TColumnViewController::setArrangeBy(int32_t arrangeBy) { _arrangeBy = arrangeBy; }
bool RV_TColumnViewController::updateRowHeights() { return false; }
void RV_TColumnViewController::configureRowHeight() {}
void RV_TColumnViewController::enumerateAvailableCellViews(
    const std::function<void(RV_TBrowserTableView*, RV_TColumnCellView*, int64_t)>&) {}
void RV_TColumnViewController::reloadIconsInView() {}
void RV_TColumnViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) {
    RV_TBrowserViewController::invalidateThumbnailForKeyNodes(nodes);
}
QOSize RV_TColumnViewController::minimumViewSize() { return RV_TBrowserViewController::minimumViewSize(); }
void RV_TColumnViewController::updateSubviewContentInsets(QOEdgeInsets) {}
QOSize RV_TColumnViewController::idealContentSize() { return RV_TBrowserViewController::idealContentSize(); }

void RV_TColumnViewController::setShowPreviewColumn(bool show) { _showPreviewColumn = show; }
bool RV_TColumnViewController::isPreviewColumn(int64_t column) {
    return column >= 0 && column == lastColumn() && column > lastContainerColumn();
}
void RV_TColumnViewController::adjustPreviewColumnWidth() {}
void RV_TColumnViewController::showDelayedPreview() {}
QOViewController* RV_TColumnViewController::browser_previewViewControllerForLeafItem(QOBrowser*, QOObject*) {
    return nullptr;
}

RV_TColumnView* RV_TColumnViewController::columnView() const { return nullptr; }
int64_t RV_TColumnViewController::lastColumn() const { return -1; }
int64_t RV_TColumnViewController::lastContainerColumn() const { return -1; }
int64_t RV_TColumnViewController::focusedColumn() const { return -1; }
RV_TBrowserTableView* RV_TColumnViewController::tableForColumn(int64_t) const { return nullptr; }
void RV_TColumnViewController::setInternalTargetPath(const TRENodeVector& path) { computeTargetPathsFor(path); }
