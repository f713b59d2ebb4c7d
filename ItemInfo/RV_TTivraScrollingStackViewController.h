// RV_TTivraScrollingStackViewController: the base of touch-strip controllers that show a row of
// items for some nodes. The row scrolls sideways inside a strip of fixed height and comes back
// where the user left it after the strip was hidden.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Shared/Tavin/RV_TTivra.h"

#include <optional>

class RV_TTivraScrollingStackViewController : public RV_TTivraViewController {
    QO_CLASS(RV_TTivraScrollingStackViewController, RV_TTivraViewController)
public:
    // A layer-backed scroll view, 30 points high and at least 144 wide, without vertical
    // elasticity, whose document view is the stack view.
    QOView* makeTivraView() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    const TRENodeVector& targetNodes() const { return _targetNodes; }
    void setTargetNodes(const TRENodeVector& nodes) { _targetNodes = nodes; }
    bool disableCachedScrollPosition() const { return _disableCachedScrollPosition; }
    void setDisableCachedScrollPosition(bool flag) { _disableCachedScrollPosition = flag; }
    const std::optional<QOPoint>& cachedScrollPosition() const { return _cachedScrollPosition; }

private:
    TRENodeVector _targetNodes;
    std::optional<QOPoint> _cachedScrollPosition;
    bool _disableCachedScrollPosition = false;
};
