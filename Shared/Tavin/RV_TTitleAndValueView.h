// One labelled row: a title field on the leading side and any value view on the trailing side,
// their first baselines aligned, with a gap between them, optional wrapping of the title, an
// optional cap on the title's width and a hidden separator line along the bottom. The title field
// is the accessibility title of the value view.
//
// Made in code, the row builds and owns its constraints and rebuilds them on every change of
// title field, value view, gap, insets or width cap. Loaded from its interface file
// ("TitleAndValueView"), it drops the constraints built in code once at awakeFromNib and from
// then on only moves the constants of the file's gap, top-margin and bottom-margin constraints.
//
// A value view that is a control showing text (any control but an image view) is placed by its
// baselines, and its font gives BaselineToTop above and BaselineToBottom below, plus the insets;
// any other view is placed by its edges with the insets alone. Main thread only.
#pragma once

#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"

class QOMutableArray;
class QOObject;

// The name of the row's interface file.
inline constexpr const char* kTitleAndValueViewNibName = "TitleAndValueView";

class RV_TTitleAndValueView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TTitleAndValueView, RV_TUpdateLayerView)
public:
    void initCommon() override;
    void awakeFromNib() override;

    RV_TTextField* titleField() const { return _titleField.get(); }
    void setTitleField(RV_TTextField* field);
    QOView* valueView() const { return _valueView.get(); }
    void setValueView(QOView* view);
    QOView* separatorView() const { return _separatorView.get(); }
    // Only stores the view.
    void setSeparatorView(QOView* view) { _separatorView = view; }

    // The file's gap constraint's constant when there is one, else the stored gap.
    double titleAndValueGap() const;
    void setTitleAndValueGap(double gap);
    double valueViewTopInset() const { return _valueViewTopInset; }
    void setValueViewTopInset(double inset);
    double valueViewBottomInset() const { return _valueViewBottomInset; }
    void setValueViewBottomInset(double inset);
    // A fraction of the row's width; 0.1 or less means no cap.
    double maxTitleWidthPercentage() const { return _maxTitleWidthPercentage; }
    void setMaxTitleWidthPercentage(double fraction);
    bool allowWrappingTitle() const { return _allowWrappingTitle; }
    // Only stores the choice: it takes effect at the next rebuild.
    void setAllowWrappingTitle(bool allow) { _allowWrappingTitle = allow; }
    bool loadedFromNib() const { return _loadedFromNib; }

    // Makes the title field the accessibility title of the value view.
    void updateValueViewAXTitle();

    // The computed margins above and below the value view.
    double topMargin() const;
    double bottomMargin() const;

    // The constraints built in code (null when none, as for a row from its interface file).
    QOArray* internalConstraints() const;
    // The interface file's outlets.
    QOLayoutConstraint* titleAndValueGapConstraint() const { return _titleAndValueGapConstraint.get(); }
    void setTitleAndValueGapConstraint(QOLayoutConstraint* c) { _titleAndValueGapConstraint = c; }
    QOLayoutConstraint* topMarginConstraint() const { return _topMarginConstraint.get(); }
    void setTopMarginConstraint(QOLayoutConstraint* c) { _topMarginConstraint = c; }
    QOLayoutConstraint* bottomMarginConstraint() const { return _bottomMarginConstraint.get(); }
    void setBottomMarginConstraint(QOLayoutConstraint* c) { _bottomMarginConstraint = c; }

    // Loads the row's interface file for the owner (any object; null allowed) and answers the row
    // (autoreleased), awake.
    static RV_TTitleAndValueView* titleAndValueViewFromNib(QOObject* owner);
    // Registers the interface file's builder (once).
    static void RegisterNib();

private:
    void _updateInternalConstraints();
    // Whether the value view is a control that shows text.
    bool valueViewIsControl() const;

    TQORef<RV_TTextField> _titleField;
    TQORef<QOView> _valueView;
    TQORef<QOMutableArray> _constraints;
    TQORef<QOLayoutConstraint> _titleAndValueGapConstraint;
    double _titleAndValueGap = 0;
    double _valueViewTopInset = 0;
    double _valueViewBottomInset = 0;
    bool _loadedFromNib = false;
    TQORef<QOLayoutConstraint> _topMarginConstraint;
    TQORef<QOLayoutConstraint> _bottomMarginConstraint;
    bool _allowWrappingTitle = false;
    TQORef<QOView> _separatorView;
    double _maxTitleWidthPercentage = 0;
};
