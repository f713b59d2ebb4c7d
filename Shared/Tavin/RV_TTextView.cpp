#include "Shared/Tavin/RV_TTextView.h"

#include "Platform/Toolkit/QOWindow.h"

QO_DEFINE_CLASS(RV_TTextView, QOTextView)
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_END_CLASS

RV_TTextView* RV_TTextView::initWithFrame(QORect frame) {
    if (!QOTextView::initWithFrame(frame)) return nullptr;
    // The coder's path reaches here through the view's decoding: its hooks run there.
    if (fDecoding) return this;
    initCommon();
    awakeCommon();
    return this;
}

RV_TTextView* RV_TTextView::initWithCoder(QOCoder* coder) {
    fDecoding = true;
    QOView* view = QOTextView::initWithCoder(coder);
    fDecoding = false;
    if (!view) return nullptr;
    initCommon();
    return this;
}

void RV_TTextView::awakeFromNib() {
    awakeCommon();
}

bool RV_TTextView::acceptsFirstResponder() {
    return !_doesntAcceptFirstResponder && QOTextView::acceptsFirstResponder();
}

bool RV_TTextView::becomeFirstResponder() {
    return !_doesntAcceptFirstResponder && QOTextView::becomeFirstResponder();
}

void RV_TTextView::setEditable(bool flag) {
    QOTextView::setEditable(flag);
    setTextColor(flag ? QOColor::textColor() : QOColor::disabledControlTextColor());
    _doesntAcceptFirstResponder = !flag;
    if (!flag) {
        QOWindow* w = window();
        if (w && w->firstResponder() == this) w->makeFirstResponder(nullptr);
    }
}
