/*
 * Extends the context menu of the field's text with one item that runs the stored remove handler.
 * The count and the handler decide whether the item appears, so both must be set before the menu
 * is requested; the count also selects the wording of the title.
 */
#include "Shared/Tavin/RV_TWhereFromTextField.h"

#include "Shared/TBaseFormatter.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOTextView.h"

#include <limits>

QO_DEFINE_CLASS(RV_TWhereFromTextField, RV_TTextField)
QO_PROPERTY("numURLs", numURLs, setNumURLs)
QO_METHOD(textView_menu_forEvent_atIndex, "textView:menu:forEvent:atIndex:")
QO_END_CLASS

namespace {

constexpr LocalizationTable kMainTable = LocalizationTable(1);

} // namespace

QOMenu* RV_TWhereFromTextField::textView_menu_forEvent_atIndex(QOTextView*, QOMenu* menu, QOEvent*,
                                                               QOUInteger) {
    // The validator is not tested here: without one the item is still added, with an empty
    // validator.
    if (!menu || _numURLs == 0 || !_removeURLHandler) return menu;
    // The plural rules take a signed count; a count past it reads as the largest.
    const int64_t count = _numURLs > uint64_t(std::numeric_limits<int64_t>::max())
                              ? std::numeric_limits<int64_t>::max()
                              : int64_t(_numURLs);
    // Just the count is supplied for the plural entry; the remaining arguments are marked as not
    // provided.
    const TString title =
        TString::WithPluralRules(kMainTable, TString("URL_F3"), count, TAsNumber(), TString::NotProvided(),
                                 TString::NotProvided(), TString::NotProvided(), TString::NotProvided());
    TAutoRef<RV_TMenuItem*> item(
        (new RV_TMenuItem)
            ->initWithTitle_keyEquivalent_actionToInvoke_validator(
                const_cast<QOString*>(title.StringRef()), QOSTR(""), _removeURLHandler, _removeURLValidator));
    // Index 1 puts the item directly below the menu's first one.
    menu->insertItem_atIndex(item.get(), 1);
    return menu;
}
