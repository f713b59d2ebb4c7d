// The library's pop-up button (the arrange-by and view-options pop-ups derive from it): it takes
// the click that activates its window unless told otherwise, may be made wider than its content,
// and, when it refuses that first click, shows disabled while its window is not key without
// forgetting the enabled state its owner asked for meanwhile. Main thread only.
#pragma once

#include "Platform/Toolkit/QOPopUpButton.h"

#include <cstdint>

class QOCoder;

class RV_TPopUpButton : public QOPopUpButton {
    QO_CLASS(RV_TPopUpButton, QOPopUpButton)
public:
    // The platform's creation, then initCommon and awakeCommon (from an archive awakeCommon waits
    // for awakeFromNib).
    RV_TPopUpButton* initWithFrame(QORect frame) override;
    RV_TPopUpButton* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    // Takes the first click; layer-backed.
    virtual void initCommon();
    // For subclasses; nothing here.
    virtual void awakeCommon() {}

    bool acceptsFirstMouse() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag) { _acceptsFirstMouse = flag; }
    bool acceptsFirstMouse(QOEvent* event) override;

    // Points added to the platform's intrinsic width (observable "widthPadding").
    double widthPadding() const { return _widthPadding; }
    void setWidthPadding(double padding);
    QOSize intrinsicContentSize() const override;

    // -- Disabled look while the window is not key (only when the first click is refused).
    void setEnabled(bool enabled) override;
    void _windowChangedKeyState() override;
    // The enabled state the owner wants once the window is key (TEnabledWhileNotKey's values).
    int8_t enabledCacheWhenNotKey() const { return isEnabledCacheWhenNotKey; }

private:
    int8_t isEnabledCacheWhenNotKey = 2;
    bool isInsideWindowChangedKeyState = false;
    double _widthPadding = 0;
    bool _acceptsFirstMouse = true;
};
