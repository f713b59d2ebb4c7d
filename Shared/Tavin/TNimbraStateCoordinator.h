// Cloud status badges: the coordinator that combines an item's cloud badge state with its inline
// progress (making up a transfer progress that never moves backwards), the badge images, the
// preview pane's table, and the small clickable view that stands in for a badge.
#pragma once

#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TView.h"

#include <cstdint>
#include <functional>

class QOColor;
class QOImage;

// A cloud badge state, 0 (none) to 15, as the node model gives it.
using TQuillfaneBadge = int32_t;
// Where a badge is shown.
using NimbraBadgeContext = uint32_t;
// The colour state 0 to 8 of a badge image.
using NimbraBadgeState = uint32_t;

class TNimbraStateCoordinator {
public:
    // A different state becomes current (the current one previous) and the progress is worked out
    // again; the same state changes nothing.
    void SetQuillfaneBadge(TQuillfaneBadge badge);
    // A different status is copied in and the progress worked out again.
    void SetProgressStatus(const TNodeProgressStatus& status);
    TQuillfaneBadge QuillfaneBadge() const { return fVTBadgeCurrent; }
    TNodeProgressStatus ProgressStatus() const { return fProgressStatus; }

private:
    void UpdateProgress();

    TQuillfaneBadge fVTBadgePrevious = 0;
    TQuillfaneBadge fVTBadgeCurrent = 0;
    TNodeProgressStatus fProgressStatus;
    // The highest percent of the current cloud transfer seen so far.
    double incrementalProgress = 0;
};

// Context 2 and contexts above 4 show an image even without a badge.
bool ShouldShowNimbraBadgeImageForVTBadge(TQuillfaneBadge badge, NimbraBadgeContext context);
// The template image of a badge state (autoreleased), null above 15.
QOImage* NimbraBadgeTemplateImageForVTBadge(TQuillfaneBadge badge);
NimbraBadgeState NimbraBadgeStateFor(bool selected, bool dimmed, bool active, bool pressed);
// The colour of a colour state, null for states without one.
QOColor* NimbraBadgeColorForState(NimbraBadgeState state);
// The tinted badge image at the size, or null when the context shows none.
QOImage* NimbraBadgeImageForVTBadge(TQuillfaneBadge badge, NimbraBadgeContext context, bool selected,
                                    bool dimmed, bool active, bool pressed, QOSize size);
// Low byte: the preview pane shows its cloud placeholder; high byte: it also shows the badge.
uint16_t PlaceholderAndBadgeStateForPreviewPane(TQuillfaneBadge badge);

// Stands in for a badge inside a title bubble: lets clicks through unless the badge can be acted
// on, and runs its handler on a release inside.
class RV_TNimbraBadgePlaceholderView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TNimbraBadgePlaceholderView, RV_TUpdateLayerView)
public:
    void initCommon() override;
    QOImage* badgeImage();

    TQuillfaneBadge badge() const { return _badge; }
    void setBadge(TQuillfaneBadge badge);
    void setClickHandler(const std::function<void()>& handler) { _clickHandler = handler; }
    bool selected() const { return _selected; }
    void setSelected(bool flag) { _selected = flag; }
    bool dimmed() const { return _dimmed; }
    void setDimmed(bool flag) { _dimmed = flag; }
    bool active() const { return _active; }
    void setActive(bool flag) { _active = flag; }
    NimbraBadgeContext context() const { return _context; }
    void setContext(NimbraBadgeContext context) { _context = context; }
    bool isMouseDown() const { return _isMouseDown; }

    bool acceptsFirstResponder() override { return true; }
    bool acceptsFirstMouse(QOEvent* event) override;
    QOView* hitTest(QOPoint point) override;
    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;

private:
    bool _selected = false;
    bool _dimmed = false;
    bool _active = true;
    bool _isMouseDown = false;
    NimbraBadgeContext _context = 0;
    TQuillfaneBadge _badge = 0;
    std::function<void()> _clickHandler;
};
