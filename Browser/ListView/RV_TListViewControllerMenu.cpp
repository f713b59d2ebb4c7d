// RV_TListViewController: the column menu of the header rows (the columns the list can show,
// those the folder's settings know and those suggested for the folder) and the nodes the list's
// context menu is about.
#include "Browser/ListView/RV_TListViewController.h"

QOMenu* RV_TListViewController::menuForColumnHeaders() {
    return nullptr;
}

std::vector<TString> RV_TListViewController::suggestedAttributes() {
    return {};
}

void RV_TListViewController::cmdGlimraAttribute(QOObject*) {}

void RV_TListViewController::menuNeedsUpdate(QOMenu*) {}

TRENodeVector RV_TListViewController::contextMenuNodesForClickedRow(QOInteger, bool* isContainer) {
    if (isContainer) *isContainer = false;
    return {};
}
