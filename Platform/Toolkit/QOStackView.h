// Stack views: a row or column of arranged views with spacing, edge insets, an alignment across
// the row and a distribution along it. Views can be grouped in gravity areas (leading, centre,
// trailing) and are detached (taken out of the view tree) when they are hidden and hidden views
// detach, when their visibility priority is "not visible", or when the row is too short for them
// and their priority is below "must hold" (lowest priority first). layout sets the frames of the
// arranged views from their intrinsic sizes (the current frame size where a view has none).
#pragma once

#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOView.h"

#include <cfloat>
#include <vector>

class QOStackView;

enum QOUserInterfaceLayoutOrientation : long {
    QOUserInterfaceLayoutOrientationHorizontal = 0,
    QOUserInterfaceLayoutOrientationVertical = 1,
};

enum QOStackViewGravity : long {
    QOStackViewGravityLeading = 1,
    QOStackViewGravityTop = 1,
    QOStackViewGravityCenter = 2,
    QOStackViewGravityTrailing = 3,
    QOStackViewGravityBottom = 3,
};

enum QOStackViewDistribution : long {
    QOStackViewDistributionGravityAreas = -1,
    QOStackViewDistributionFill = 0,
    QOStackViewDistributionFillEqually = 1,
    QOStackViewDistributionFillProportionally = 2,
    QOStackViewDistributionEqualSpacing = 3,
    QOStackViewDistributionEqualCentering = 4,
};

using QOStackViewVisibilityPriority = float;
inline constexpr QOStackViewVisibilityPriority QOStackViewVisibilityPriorityMustHold = 1000;
inline constexpr QOStackViewVisibilityPriority QOStackViewVisibilityPriorityDetachOnlyIfNecessary = 900;
inline constexpr QOStackViewVisibilityPriority QOStackViewVisibilityPriorityNotVisible = 0;

// The spacing of a view that has no custom spacing after it.
inline constexpr double QOStackViewSpacingUseDefault = FLT_MAX;

// Optional methods, sent when the delegate answers them.
class QOStackViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOStackViewDelegate)
public:
    virtual void stackView_willDetachViews(QOStackView*, QOArray*) {}
    virtual void stackView_didReattachViews(QOStackView*, QOArray*) {}
};

class QOStackView : public QOView {
    QO_CLASS(QOStackView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOStackView();
    QOStackView* initWithFrame(QORect frame) override;
    // A horizontal stack of the views (autoreleased).
    static QOStackView* stackViewWithViews(QOArray* views);

    QOUserInterfaceLayoutOrientation orientation() const { return fOrientation; }
    void setOrientation(QOUserInterfaceLayoutOrientation orientation);
    // Across the row: top, bottom, centre Y, first or last baseline for a horizontal stack;
    // leading, trailing, left, right or centre X for a vertical one; width/height (or none)
    // stretches the views across.
    QOLayoutAttribute alignment() const { return fAlignment; }
    void setAlignment(QOLayoutAttribute alignment);
    QOStackViewDistribution distribution() const { return fDistribution; }
    void setDistribution(QOStackViewDistribution distribution);
    double spacing() const { return fSpacing; }
    void setSpacing(double spacing);
    // The spacing after one view (QOStackViewSpacingUseDefault: the stack's spacing).
    void setCustomSpacing_afterView(double spacing, QOView* view);
    double customSpacingAfterView(QOView* view) const;
    QOEdgeInsets edgeInsets() const { return fEdgeInsets; }
    void setEdgeInsets(QOEdgeInsets insets);

    // -- Arranged views. Adding makes the view a subview; removing keeps it a subview (remove it
    // from its superview to take it out entirely, which also takes it out of the stack).
    QOArray* arrangedSubviews() const;
    void addArrangedSubview(QOView* view);
    void insertArrangedSubview_atIndex(QOView* view, long index);
    void removeArrangedSubview(QOView* view);

    // -- Gravity areas.
    void addView_inGravity(QOView* view, QOStackViewGravity gravity);
    void insertView_atIndex_inGravity(QOView* view, long index, QOStackViewGravity gravity);
    void removeView(QOView* view);
    QOArray* viewsInGravity(QOStackViewGravity gravity) const;
    void setViews_inGravity(QOArray* views, QOStackViewGravity gravity);
    // Every view of the stack (autoreleased), attached or not.
    QOArray* views() const;
    // The views detached now (autoreleased).
    QOArray* detachedViews() const;

    // -- Visibility.
    bool detachesHiddenViews() const { return fDetachesHiddenViews; }
    void setDetachesHiddenViews(bool v);
    QOStackViewVisibilityPriority visibilityPriorityForView(QOView* view) const;
    void setVisibilityPriority_forView(QOStackViewVisibilityPriority priority, QOView* view);

    // -- Priorities of the stack itself.
    QOLayoutPriority huggingPriorityForOrientation(QOLayoutConstraintOrientation orientation) const;
    void setHuggingPriority_forOrientation(QOLayoutPriority priority,
                                           QOLayoutConstraintOrientation orientation);
    QOLayoutPriority
    clippingResistancePriorityForOrientation(QOLayoutConstraintOrientation orientation) const;
    void setClippingResistancePriority_forOrientation(QOLayoutPriority priority,
                                                      QOLayoutConstraintOrientation orientation);

    // -- Delegate (weak); sent by selector.
    QOStackViewDelegate* delegate() const;
    void setDelegate(QOStackViewDelegate* delegate);

    // -- Layout.
    void layout() override;
    QOSize intrinsicContentSize() const override;
    void willRemoveSubview(QOView* subview) override;

protected:
    ~QOStackView() override;

private:
    struct Entry {
        QOStrong<QOView> view;
        QOStackViewGravity gravity = QOStackViewGravityLeading;
        QOStackViewVisibilityPriority priority = QOStackViewVisibilityPriorityMustHold;
        double customSpacing = QOStackViewSpacingUseDefault;
        bool detached = false;
    };
    Entry* entryFor(const QOView* view);
    const Entry* entryFor(const QOView* view) const;
    // The entries in arranged order (by gravity, then insertion order).
    std::vector<Entry*> ordered();
    std::vector<const Entry*> ordered() const;
    void insertEntry(QOView* view, QOStackViewGravity gravity, long indexInGravity);
    // The natural length of a view along the axis and across it.
    double naturalLength(QOView* view) const;
    double naturalCross(QOView* view) const;
    double spacingAfter(const Entry& entry) const;
    // Decides which views are detached and (un)detaches them, telling the delegate.
    void updateDetached(double available);
    // The steps of the layout: lengths and starts along the axis by the distribution, then each
    // view's place across the axis and its frame.
    struct Run;
    void distribute(Run& run) const;
    void distributeFill(Run& run) const;
    void distributeGravityAreas(Run& run) const;
    void packFrom(Run& run, size_t first, size_t last, double at) const;
    double placeAcross(QOView* view, double crossAvailable, double* cross) const;
    QORect placedFrame(const QORect& area, double available, double start, double length, double crossStart,
                       double cross) const;
    void changed();

    std::vector<Entry> fEntries;
    QOWeak<QOObject> fDelegate;
    QOUserInterfaceLayoutOrientation fOrientation = QOUserInterfaceLayoutOrientationHorizontal;
    QOLayoutAttribute fAlignment = QOLayoutAttributeCenterY;
    QOStackViewDistribution fDistribution = QOStackViewDistributionGravityAreas;
    QOEdgeInsets fEdgeInsets{};
    double fSpacing = 8;
    QOLayoutPriority fHugging[2] = {QOLayoutPriorityDefaultLow, QOLayoutPriorityDefaultLow};
    QOLayoutPriority fClippingResistance[2] = {QOLayoutPriorityRequired, QOLayoutPriorityRequired};
    bool fDetachesHiddenViews = true;
    bool fChangingTree = false;
};
