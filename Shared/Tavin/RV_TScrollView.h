// RV_TScrollView: the library's base scroll view. Its control size is the one of its scrollers,
// and it announces its moves between windows and superviews with the same notifications as
// RV_TView, so observers need not care which kind of view they watch.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOScrollView.h"

class QOCoder;
class QOWindow;

class RV_TScrollView : public QOScrollView {
    QO_CLASS(RV_TScrollView, QOScrollView)
public:
    // The platform's initialiser, then initCommon.
    RV_TScrollView* initWithFrame(QORect frame) override;
    RV_TScrollView* initWithCoder(QOCoder* coder) override;
    // Empty: the set-up hook of subclasses.
    virtual void initCommon() {}

    // Kept by the scrollers: the setter gives the size to both, the getter answers the
    // horizontal scroller's (regular without one).
    QOControlSize controlSize() const;
    void setControlSize(QOControlSize size);

    // The platform's handling, with the move notifications of RV_TView in the same order: the
    // "will" notifications before the platform call, the "did" ones after it.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
};
