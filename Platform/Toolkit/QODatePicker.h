// The date picker: a text field of date elements (year, month, day; hours, minutes and seconds
// may be asked for too) with stepper arrows at its end. The value is a date ("dateValue",
// observable; it is also the control's object value); the elements show it in the local time
// zone, the date as year-month-day and the time as hours:minutes:seconds. Clicking an element
// selects it;
// the Up and Down arrow keys (or a click on the stepper) step it by one, Left, Right and Tab move
// between elements, digits type into it. Every change of the value sends the action.
//
// Main thread only.
#pragma once

#include "Platform/Object/QODate.h"
#include "Platform/Toolkit/QOControl.h"

#include <vector>

class QOColor;

// The element flags.
enum : unsigned long {
    QODatePickerElementFlagHourMinute = 0x000c,
    QODatePickerElementFlagHourMinuteSecond = 0x000e,
    QODatePickerElementFlagYearMonth = 0x00c0,
    QODatePickerElementFlagYearMonthDay = 0x00e0,
};

class QODatePicker : public QOControl {
    QO_CLASS(QODatePicker, QOControl)
public:
    QODatePicker();
    QODatePicker* initWithFrame(QORect frame) override;

    unsigned long datePickerElements() const { return fElements; }
    void setDatePickerElements(unsigned long elements);

    // The value (never null: a new picker shows now). Observable as "dateValue".
    QODate* dateValue() const;
    void setDateValue(QODate* date);
    // The object value is the date; anything but a date is ignored.
    void setObjectValue(QOObject* value) override;

    bool drawsBackground() const { return fDrawsBackground; }
    void setDrawsBackground(bool draws);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color);
    bool isBezeled() const { return fBezeled; }
    void setBezeled(bool bezeled);
    // The font size follows: regular 13, small 11, mini 9 points.
    QOControlSize controlSize() const { return fControlSize; }
    void setControlSize(QOControlSize size);

    // The elements in display order, and their texts for the current value.
    enum class Element { kYear, kMonth, kDay, kHour, kMinute, kSecond };
    std::vector<Element> displayedElements() const;
    QOString* textForElement(Element element) const;
    // The text the field shows (the elements with the locale's separators).
    QOString* displayString() const;
    // The selected element (none until clicked or focused).
    bool hasSelectedElement() const { return fHasSelection; }
    Element selectedElement() const { return fSelected; }
    void selectElement(Element element);
    // Adds `delta` to the element (days roll within the month, as the field shows them).
    void stepElement(Element element, int delta);

    // The rectangle of an element's text and of the stepper, in the view's coordinates.
    QORect rectForElement(Element element) const;
    QORect stepperRect() const;

    QOSize intrinsicContentSize() const override;
    bool acceptsFirstResponder() override { return isEnabled(); }
    bool isFlipped() const override { return true; }
    void mouseDown(QOEvent* event) override;
    void keyDown(QOEvent* event) override;
    void drawRect(QORect dirtyRect) override;

protected:
    ~QODatePicker() override;

private:
    void changeValue(QODate* date);
    double fontSize() const;
    void typeDigit(int digit);

    QOStrong<QODate> fDate;
    QOStrong<QOColor> fBackgroundColor;
    unsigned long fElements = QODatePickerElementFlagYearMonthDay;
    QOControlSize fControlSize = kQOControlSizeRegular;
    Element fSelected = Element::kYear;
    int fTypedDigits = 0;
    int fTypedValue = 0;
    bool fHasSelection = false;
    bool fDrawsBackground = false;
    bool fBezeled = true;
};
