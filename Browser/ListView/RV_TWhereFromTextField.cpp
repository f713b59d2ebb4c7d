/*
 * Offers the text view's context menu back exactly as it was handed in, and registers that handler
 * and the URL count under their runtime names.
 */
#include "Browser/ListView/RV_TWhereFromTextField.h"

#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOTextView.h"

QO_DEFINE_CLASS(RV_TWhereFromTextField, RV_TTextField)
QO_PROPERTY("numURLs", numURLs, setNumURLs)
QO_METHOD(textView_menu_forEvent_atIndex, "textView:menu:forEvent:atIndex:")
QO_END_CLASS

QOMenu* RV_TWhereFromTextField::textView_menu_forEvent_atIndex(QOTextView*, QOMenu* menu, QOEvent*, QOUInteger) {
    return menu;
}
