// The program's base text field and its cells.
//
// RV_TTextField keeps an ideal size ("idealSize", observable) and sizes itself to its text within a
// minimum and a maximum, keeps its frame on whole points, switches between an enabled and a
// disabled text colour, can show the best fitting of several alternative strings or formatters
// (a shared formatter selector) for its width, and can limit hit testing to its text so that
// clicks on its empty parts reach the views behind.
//
// RV_TTextCell (grey when disabled, vertical centring, no editing on a Command-click),
// RV_TMarginedTextCell (left and right margins, font smoothing switch) and
// RV_TTruncateInRangeTextCell (shortens its text inside a character range). Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"

#include <limits>
#include <memory>

class RV_TTextCell : public QOTextFieldCell {
    QO_CLASS(RV_TTextCell, QOTextFieldCell)
public:
    RV_TTextCell* init() override;
    RV_TTextCell* initTextCell(QOString* string);

    QOColor* enabledTextColor() const { return _enabledTextColor.get(); }
    virtual void setEnabledTextColor(QOColor* color);
    QOColor* disabledTextColor() const { return _disabledTextColor.get(); }
    virtual void setDisabledTextColor(QOColor* color);
    bool drawGrayTextWhenDisabled() const { return _drawGrayTextWhenDisabled; }
    virtual void setDrawGrayTextWhenDisabled(bool flag);
    bool centerVertically() const { return _centerVertically; }
    void setCenterVertically(bool flag);
    void setEnabled(bool enabled) override;

    QORect titleRectForBounds(QORect bounds) const override;
    QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) override;
    QOObject* copy() const override;

protected:
    ~RV_TTextCell() override;
    virtual void initCommon();
    virtual void awakeCommon();
    // The colour to show after a change of state or flag; applied when not nil and different.
    void applyShownColor();

    TQORef<QOColor> _enabledTextColor;
    TQORef<QOColor> _disabledTextColor;
    bool _drawGrayTextWhenDisabled = false;
    bool _centerVertically = false;
};

class RV_TMarginedTextCell : public RV_TTextCell {
    QO_CLASS(RV_TMarginedTextCell, RV_TTextCell)
public:
    double leftMargin() const { return _leftMargin; }
    void setLeftMargin(double margin) { _leftMargin = margin; }
    double rightMargin() const { return _rightMargin; }
    void setRightMargin(double margin) { _rightMargin = margin; }
    bool subpixelAntialiasing() const { return _subpixelAntialiasing; }
    void setSubpixelAntialiasing(bool flag) { _subpixelAntialiasing = flag; }

    QOSize cellSizeForBounds(QORect bounds) const override;
    QORect titleRectForBounds(QORect bounds) const override;
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

protected:
    ~RV_TMarginedTextCell() override = default;
    void initCommon() override;
    void copySettingsInto(QOCell* other) const override;

    double _leftMargin = 0;
    double _rightMargin = 0;
    bool _subpixelAntialiasing = false;
};

class RV_TTruncateInRangeTextCell : public RV_TMarginedTextCell {
    QO_CLASS(RV_TTruncateInRangeTextCell, RV_TMarginedTextCell)
public:
    QORange truncateInRange() const { return _truncateInRange; }
    void setTruncateInRange(QORange range);
    bool hasCustomFallbackLineBreak() const { return _hasCustomFallbackLineBreak; }
    void setCustomLineBreakFallbackMode(QOLineBreakMode mode);
    QOLineBreakMode customFallbackLineBreakMode() const { return _customFallbackLineBreakMode; }

    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

    // Tests: how many times a range change asked the control view for display.
    int _displayRequestsForTesting() const { return fDisplayRequests; }

protected:
    ~RV_TTruncateInRangeTextCell() override = default;
    void copySettingsInto(QOCell* other) const override;

    QORange _truncateInRange{0, 0};
    bool _hasCustomFallbackLineBreak = false;
    QOLineBreakMode _customFallbackLineBreakMode = kQOLineBreakByTruncatingTail;
    int fDisplayRequests = 0;
};

class RV_TTextField : public QOTextField, public TBestFitStringSelectorDelegate {
    QO_CLASS(RV_TTextField, QOTextField)
public:
    RV_TTextField* initWithFrame(QORect frame) override;
    QOClass* cellClass() const override;
    RV_TTextCell* textCell() const;

    // A new field of this class with this frame and settings.
    RV_TTextField* copyTextField() const;
    virtual void applySettingsFrom(RV_TTextField* other);

    // -- Colours and enabled state.
    QOColor* enabledTextColor() const { return _enabledTextColor.get(); }
    void setEnabledTextColor(QOColor* color);
    QOColor* disabledTextColor() const { return _disabledTextColor.get(); }
    void setDisabledTextColor(QOColor* color);
    bool drawGrayTextWhenDisabled() const { return _drawGrayTextWhenDisabled; }
    void setDrawGrayTextWhenDisabled(bool flag);
    void setEnabled(bool enabled) override;
    void setSubpixelAntialiasing(bool flag);
    bool centerVertically() const;
    void setCenterVertically(bool flag);
    QORange truncateInRange() const;
    void setTruncateInRange(QORange range);
    QODictionary* textAttributes() const;
    bool delayWindowOrderingOnClickThrough() const { return _delayWindowOrderingOnClickThrough; }
    void setDelayWindowOrderingOnClickThrough(bool flag) { _delayWindowOrderingOnClickThrough = flag; }
    bool shouldDelayWindowOrderingForEvent(QOEvent*) const { return _delayWindowOrderingOnClickThrough; }

    // -- Size and frame.
    void setControlSize(QOControlSize size) override;
    void setFrameOrigin(QOPoint origin) override;
    void setFrameSize(QOSize size) override;
    QOSize maxSize() const { return _maxSize; }
    virtual void setMaxSize(QOSize size);
    QOSize minSize() const { return _minSize; }
    virtual void setMinSize(QOSize size);
    bool autoSizeToFit() const { return _autoSizeToFit; }
    void setAutoSizeToFit(bool flag);
    bool autoAdjustHeightToFit() const { return _autoAdjustHeightToFit; }
    void setAutoAdjustHeightToFit(bool flag);
    bool disableIntegralFrames() const { return _disableIntegralFrames; }
    void setDisableIntegralFrames(bool flag) { _disableIntegralFrames = flag; }
    bool idealSizeIsDirty() const { return _idealSizeIsDirty; }
    void setIdealSizeIsDirty(bool flag) { _idealSizeIsDirty = flag; }
    void sizeToFit() override;
    void adjustHeightToFit();
    QOSize calcSizeToFit() const;
    double calcHeightToFit(double width, double height) const;
    QOSize idealSize();
    void calcIdealSize();
    virtual QOSize calcIdealSizeImpl() const;
    QOSize intrinsicContentSize() const override;
    QOSize minIntrinsicContentSize() const;

    // -- Values.
    void setStringValue(QOString* string) override;
    void setAttributedStringValue(QOAttributedString* string) override;
    void setFormatter(QOFormatter* formatter) override;
    void setObjectValue(QOObject* value) override;
    void setFont(QOFont* font) override;

    // -- Alternative strings.
    void setStringSet_extraContentInsets(QOSet* strings, QOEdgeInsets insets);
    void setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(QOSet* strings,
                                                                                  QOEdgeInsets insets,
                                                                                  bool update);
    void clearBestFitStringSelector();
    bool hasBestFitStringSelector() const { return static_cast<bool>(_bestFitStringSelector); }
    const RV_TBestFitStringSelector* bestFitStringSelector() const { return _bestFitStringSelector.get(); }
    void stringSelector_didChangeMinStringWidth_maxStringWidth(RV_TBestFitStringSelector*, double,
                                                               double) override {}

    // -- Alternative formatters.
    // Clears the string selector. Two or more entries: a formatter selector (made when the field
    // holds none) takes the table and the insets and picks for the frame width; one entry is
    // applied as it is and no selector is held; none drops the selector.
    void setFormattersAndAttributes_extraContentInsets(const TFormattersAndAttributes& table,
                                                       QOEdgeInsets insets);
    // A selector of fewer than two entries is not shared: its one entry (when there is one) is
    // applied and the field's selector dropped. Otherwise the field shares it (none drops it).
    void setSharedBestFitFormatterSelector(std::shared_ptr<TBestFitFormatterSelector> selector);
    // The formatter (a field formatter; any other kind leaves the field without one) and the font
    // of the attributes (kept when they name none).
    void setFormatter_withAttributes(QOObject* formatter, QODictionary* attributes);
    bool hasBestFitFormatterSelector() const { return static_cast<bool>(_bestFitFormatterSelector); }
    const std::shared_ptr<TBestFitFormatterSelector>& bestFitFormatterSelector() const {
        return _bestFitFormatterSelector;
    }

    // -- Hit testing.
    bool textHitTestingEnabled() const { return _textHitTestingEnabled; }
    void setTextHitTestingEnabled(bool flag) { _textHitTestingEnabled = flag; }
    QOView* hitTest(QOPoint point) override;

protected:
    ~RV_TTextField() override;
    virtual void initCommon();
    virtual void awakeCommon();
    void _setStringValue(QOString* string);
    void _setAttributedStringValue(QOAttributedString* string);
    void _setFormatter(QOFormatter* formatter);
    void _setBestFitAttributedString(QOAttributedString* string);
    void _updateBestFitStringInWidth(double width);
    void _updateBestFitFormatterInWidth(double width);
    void applyTextColorIfNeeded(QOColor* color);
    void valueChangedTo(bool changed);

    QOSize _maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    QOSize _minSize{0, 0};
    QOSize _idealSize{0, 0};
    bool _idealSizeIsDirty = false;
    TQORef<QOColor> _enabledTextColor;
    TQORef<QOColor> _disabledTextColor;
    bool _autoSizeToFit = false;
    bool _autoAdjustHeightToFit = false;
    bool _sizingInProgress = false;
    bool _drawGrayTextWhenDisabled = false;
    bool _delayWindowOrderingOnClickThrough = false;
    bool _stringSelectorUpdateTextWithAttributedString = false;
    std::unique_ptr<RV_TBestFitStringSelector> _bestFitStringSelector;
    std::shared_ptr<TBestFitFormatterSelector> _bestFitFormatterSelector;
    // The field formatter that shows the texts of a date formatter given as formatter (a date
    // formatter is no field formatter); kept while the same date formatter is given again.
    TQORef<QOFormatter> _dateFieldFormatter;
    bool _disableIntegralFrames = false;
    bool _textHitTestingEnabled = false;
};

// The view of the field under the point (in its superview's coordinates) when the point is over
// the field's laid-out text; null elsewhere, so the click goes to the views behind.
QOView* HitTestWithinText(QOTextField* field, QOPoint point);

// A mutable copy of the field's attributed value with the string as its text; an empty field's
// text attributes when the field shows nothing.
TQORef<QOMutableAttributedString> CreateMutableAttributedStringFromTextField(RV_TTextField* field,
                                                                             QOString* string);
