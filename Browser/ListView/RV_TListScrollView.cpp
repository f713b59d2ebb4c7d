/*
 * Registers the list's scroll view and scroller classes with the object runtime.
 */
#include "Browser/ListView/RV_TListScrollView.h"

QO_DEFINE_CLASS(RV_TListScrollView, QOScrollView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListScroller, QOScroller)
QO_END_CLASS
