// RV_TWhereFromTextField: a text field that lists the addresses an item was downloaded from (among
// an item's metadata) and adds to its text's context menu an item that removes them, titled by
// the count ("URL_F3", a plural entry of the main string table). Main thread only.
#pragma once

#include "Shared/Tavin/RV_TMenuItem.h"
#include "Shared/Tavin/RV_TTextField.h"

#include <cstdint>
#include <functional>

class QOEvent;
class QOMenu;
class QOTextView;

class RV_TWhereFromTextField : public RV_TTextField {
    QO_CLASS(RV_TWhereFromTextField, RV_TTextField)
public:
    using RemoveURLHandler = std::function<void()>;
    using RemoveURLValidator = std::function<bool(RV_TMenuItem*)>;

    void setRemoveURLHandler(RemoveURLHandler handler) { _removeURLHandler = std::move(handler); }
    void setRemoveURLValidator(RemoveURLValidator validator) { _removeURLValidator = std::move(validator); }
    // How many addresses the field shows.
    uint64_t numURLs() const { return _numURLs; }
    void setNumURLs(uint64_t count) { _numURLs = count; }

    // The field editor's context-menu hook: with addresses and a remove handler, the remove item
    // goes in at index 1. The menu given is the answer, changed or not.
    QOMenu* textView_menu_forEvent_atIndex(QOTextView* textView, QOMenu* menu, QOEvent* event,
                                           QOUInteger index) override;

protected:
    ~RV_TWhereFromTextField() override = default;

private:
    RemoveURLHandler _removeURLHandler;
    RemoveURLValidator _removeURLValidator;
    uint64_t _numURLs = 0;
};
