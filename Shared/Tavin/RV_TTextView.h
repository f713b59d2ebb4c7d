// The program's base text view: it stops taking the keyboard focus and greys its text while it is
// not editable. Subclasses set themselves up in initCommon and awakeCommon (both empty here).
// Main thread only.
#pragma once

#include "Platform/Toolkit/QOTextView.h"

class QOCoder;

class RV_TTextView : public QOTextView {
    QO_CLASS(RV_TTextView, QOTextView)
public:
    // The platform's initialiser, then initCommon and awakeCommon.
    RV_TTextView* initWithFrame(QORect frame) override;
    // The platform's initialiser, then initCommon.
    RV_TTextView* initWithCoder(QOCoder* coder) override;
    // After a coder made the view: awakeCommon.
    virtual void awakeFromNib();

    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    // The text colour follows the flag (the text colour, or the disabled control text colour);
    // a view made non-editable while its window's first responder gives up the focus.
    void setEditable(bool flag) override;
    bool doesntAcceptFirstResponder() const { return _doesntAcceptFirstResponder; }

protected:
    ~RV_TTextView() override = default;
    virtual void initCommon() {}
    virtual void awakeCommon() {}

    bool _doesntAcceptFirstResponder = false;

private:
    bool fDecoding = false;
};
