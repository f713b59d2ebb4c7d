// The list's interface file "ListView", built in code: a list scroll view with list scrollers
// holding the outline (RV_TListView) with a list table header view and the fourteen built-in
// columns, the name column as outline column. The owner, when it is a browser view controller,
// gets the outline as its browser view and the scroll view as its view.
//
// Main thread only.
#pragma once

#include <functional>

class QOArray;
class QOBundle;
class QOObject;
class RV_TListView;

// Registers the builder under "ListView" (once per process).
void RegisterListViewNib();

// The builder's work with the outline a factory makes (a new RV_TListView when the factory is
// empty): answers the objects made, scroll view first (autoreleased).
QOArray* BuildListViewNib(QOObject* owner, const std::function<RV_TListView*()>& makeOutline = {});
