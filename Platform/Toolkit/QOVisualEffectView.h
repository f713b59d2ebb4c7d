// Visual effect views: the translucent backgrounds of sidebars, menus, title bars and the like.
// There is no blur: the view fills itself with its material's colour, partly transparent.
#pragma once

#include "Platform/Toolkit/QOView.h"

class QOColor;
class QOImage;

// The materials, numbered as the toolkit's callers number them; any other number is kept too
// and drawn as the window background.
enum QOVisualEffectMaterial : long {
    QOVisualEffectMaterialTitlebar = 3,
    QOVisualEffectMaterialSelection = 4,
    QOVisualEffectMaterialMenu = 5,
    QOVisualEffectMaterialPopover = 6,
    QOVisualEffectMaterialSidebar = 7,
    QOVisualEffectMaterialHeaderView = 10,
    QOVisualEffectMaterialSheet = 11,
    QOVisualEffectMaterialWindowBackground = 12,
    QOVisualEffectMaterialHUDWindow = 13,
    QOVisualEffectMaterialFullScreenUI = 15,
    QOVisualEffectMaterialToolTip = 17,
    QOVisualEffectMaterialContentBackground = 18,
    QOVisualEffectMaterialUnderWindowBackground = 21,
    QOVisualEffectMaterialUnderPageBackground = 22,
};

enum QOVisualEffectBlendingMode : long {
    QOVisualEffectBlendingModeBehindWindow = 0,
    QOVisualEffectBlendingModeWithinWindow = 1,
};

enum QOVisualEffectState : long {
    QOVisualEffectStateFollowsWindowActiveState = 0,
    QOVisualEffectStateActive = 1,
    QOVisualEffectStateInactive = 2,
};

class QOVisualEffectView : public QOView {
    QO_CLASS(QOVisualEffectView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOVisualEffectView();
    QOVisualEffectView* initWithFrame(QORect frame) override;

    QOVisualEffectMaterial material() const { return fMaterial; }
    void setMaterial(QOVisualEffectMaterial material);
    QOVisualEffectBlendingMode blendingMode() const { return fBlendingMode; }
    void setBlendingMode(QOVisualEffectBlendingMode mode);
    QOVisualEffectState state() const { return fState; }
    void setState(QOVisualEffectState state);
    bool isEmphasized() const { return fEmphasized; }
    void setEmphasized(bool v);
    QOImage* maskImage() const { return fMaskImage.get(); }
    void setMaskImage(QOImage* image);
    // Whether the effect shows as active now (its state, or its window's key state).
    bool _isActive() const;
    // The colour the material is drawn with (autoreleased).
    QOColor* _materialColor() const;

    bool allowsVibrancy() const override { return true; }
    void drawRect(QORect dirtyRect) override;

protected:
    ~QOVisualEffectView() override;

private:
    QOStrong<QOImage> fMaskImage;
    QOVisualEffectMaterial fMaterial = QOVisualEffectMaterialWindowBackground;
    QOVisualEffectBlendingMode fBlendingMode = QOVisualEffectBlendingModeBehindWindow;
    QOVisualEffectState fState = QOVisualEffectStateFollowsWindowActiveState;
    bool fEmphasized = false;
};
