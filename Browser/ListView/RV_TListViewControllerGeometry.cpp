// The list's node geometry and drag images.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListNameCellView.h"

QORect RV_TListViewController::frameForNode(const TRENode& node) {
    (void)node;
    return QORect{};
}

QORect RV_TListViewController::iconFrameForNode(const TRENode& node) {
    (void)node;
    return QORect{};
}

QOSize RV_TListViewController::idealContentSize() {
    return RV_TBrowserViewController::idealContentSize();
}

RV_TListNameCellView* RV_TListViewController::makeCellViewForDragImage(const TRENode& node) {
    (void)node;
    return nullptr;
}

QOImage* RV_TListViewController::makeDragImageForNode_includeIcon_includeText_outTextFrame(const TRENode& node,
                                                                                          bool includeIcon,
                                                                                          bool includeText,
                                                                                          QORect* outTextFrame) {
    (void)node;
    (void)includeIcon;
    (void)includeText;
    if (outTextFrame) *outTextFrame = QORect{};
    return nullptr;
}

QOImage* RV_TListViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double, QOView*) {
    (void)node;
    return nullptr;
}

QOImage* RV_TListViewController::dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* outFrame,
                                                                           QOView*) {
    (void)node;
    (void)outFrame;
    return nullptr;
}

GXImage* RV_TListViewController::newRestoreImageForNode_outRect(const TRENode& node, QORect* outRect) {
    (void)node;
    (void)outRect;
    return nullptr;
}

GXImage* RV_TListViewController::newImageForRow_outRect(QOInteger row, QORect* outRect) {
    (void)row;
    (void)outRect;
    return nullptr;
}
