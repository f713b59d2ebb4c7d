#include "Browser/ColumnView/RV_TColumnViewController.h"

bool RV_TColumnViewController::shouldShowChildrenForNode(const TRENode&) { return false; }
TRENodeVector RV_TColumnViewController::openContainers(const TRENodeVector& nodes) {
    return RV_TBrowserViewController::openContainers(nodes);
}
TRENodeVector RV_TColumnViewController::closeContainers(const TRENodeVector& nodes) {
    return RV_TBrowserViewController::closeContainers(nodes);
}
TRENode RV_TColumnViewController::containerNodeForTarget(const TRENode& node) const { return node; }
TRENode RV_TColumnViewController::resolvedNodeForTarget(const TRENode& node) { return node; }
void RV_TColumnViewController::computeTargetPathsFor(const TRENodeVector& path) {
    RV_TBrowserViewController::computeTargetPathsFor(path);
}
void RV_TColumnViewController::alias_resolvedAs_temporaryNode(const TRENode&, const TRENode&, const TRENode&) {}
