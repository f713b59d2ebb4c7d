#include "Shared/Tavin/RV_TPopUpButton.h"

#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Shared/Tavin/TEnabledWhileNotKey.h"

QO_DEFINE_CLASS(RV_TPopUpButton, QOPopUpButton)
QO_PROPERTY("widthPadding", widthPadding, setWidthPadding)
QO_END_CLASS

RV_TPopUpButton* RV_TPopUpButton::initWithFrame(QORect frame) {
    QOPopUpButton::initWithFrame(frame);
    initCommon();
    awakeCommon();
    return this;
}

RV_TPopUpButton* RV_TPopUpButton::initWithCoder(QOCoder* coder) {
    QOPopUpButton::initWithCoder(coder);
    initCommon();
    return this;
}

void RV_TPopUpButton::awakeFromNib() {
    QOPopUpButton::awakeFromNib();
    awakeCommon();
}

void RV_TPopUpButton::initCommon() {
    _acceptsFirstMouse = true;
    setWantsLayer(true);
}

bool RV_TPopUpButton::acceptsFirstMouse(QOEvent*) {
    return _acceptsFirstMouse;
}

void RV_TPopUpButton::setWidthPadding(double padding) {
    if (padding == _widthPadding) return;
    QOChangeValueForKey(this, QOSTR("widthPadding"), [&] { _widthPadding = padding; });
    invalidateIntrinsicContentSize();
}

QOSize RV_TPopUpButton::intrinsicContentSize() const {
    QOSize size = QOPopUpButton::intrinsicContentSize();
    size.width += _widthPadding;
    return size;
}

void RV_TPopUpButton::setEnabled(bool enabled) {
    TEnabledWhileNotKey::SetEnabled(this, isEnabledCacheWhenNotKey, isInsideWindowChangedKeyState, enabled,
                                    [this](bool flag) { QOPopUpButton::setEnabled(flag); });
}

void RV_TPopUpButton::_windowChangedKeyState() {
    QOPopUpButton::_windowChangedKeyState();
    if (_acceptsFirstMouse) return;
    TEnabledWhileNotKey::WindowChangedKeyState(this, isEnabledCacheWhenNotKey, isInsideWindowChangedKeyState);
}
