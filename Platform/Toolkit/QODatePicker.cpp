/*
 * Shows a date in local time as a row of number fields with a stepper at the right, and lets the
 * user change one field at a time by mouse or keyboard. The element mask decides through
 * displayedElements which fields exist, and text, layout, hit testing and key movement all work
 * from that list. User edits split the date into calendar fields, change one, rebuild the date and
 * pass it to changeValue, which stores it through setDateValue and then sends the action. The
 * selected element and the digits typed so far are kept between events, and selecting an element
 * starts the typing afresh.
 */
#include "Platform/Toolkit/QODatePicker.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

QO_DEFINE_CLASS(QODatePicker, QOControl)
QO_PROPERTY("dateValue", dateValue, setDateValue)
QO_END_CLASS

namespace {

// Seconds from the Unix epoch to the reference date (2001-01-01 UTC).
constexpr double kDatePickerEpochOffset = 978307200.0;
constexpr double kDatePickerStepperWidth = 13;
// Space before the first element; intrinsicContentSize counts it on both sides of the text.
constexpr double kDatePickerInset = 4;

// The result follows the C library's conventions: years count from 1900 and months from 0.
// Rounding down, not toward zero, keeps times before 1970 in their own second: -0.5 becomes -1,
// not 0.
std::tm DatePickerLocalTime(const QODate* date) {
    const std::time_t t = static_cast<std::time_t>(std::floor(date->timeIntervalSinceReferenceDate() + kDatePickerEpochOffset));
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// The month counts from 0 and must lie in 0 to 11, while the year is the full one. By the century
// rule February has 28 days in 1900 and 29 in 2000.
int DatePickerDaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 1 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month];
}

// Both ends of the range are included. The remainder of a negative number is negative in C++, so
// the span is added and the remainder taken again: -1 in 0 to 11 gives 11, and 32 in 1 to 31 gives
// 1.
int DatePickerWrap(int value, int low, int high) {
    const int span = high - low + 1;
    return low + (((value - low) % span) + span) % span;
}

} // namespace

QODatePicker::QODatePicker() = default;

QODatePicker::~QODatePicker() = default;

// Starts at the current moment. The date must be set here, because drawing, measuring and stepping
// read it without a null check, and setDateValue keeps it set by refusing null.
QODatePicker* QODatePicker::initWithFrame(QORect frame) {
    if (!QOControl::initWithFrame(frame)) return nullptr;
    fDate = QODate::date();
    QOControl::setObjectValue(fDate.get());
    return this;
}

void QODatePicker::setDatePickerElements(unsigned long elements) {
    fElements = elements;
    setNeedsDisplay(true);
    // The text grows or shrinks with the number of elements, so the natural size changes too.
    invalidateIntrinsicContentSize();
}

QODate* QODatePicker::dateValue() const { return fDate.get(); }

void QODatePicker::setDateValue(QODate* date) {
    // A null date is ignored and the old one stays.
    if (!date) return;
    QOChangeValueForKey(this, QOSTR("dateValue"), [&] { fDate = date; });
    // The call names the base class on purpose: this class's own setObjectValue leads back here
    // and would recurse without end. No action is sent from here; changeValue adds that for user
    // edits.
    QOControl::setObjectValue(date);
    setNeedsDisplay(true);
}

// Values that are not dates, null included, leave the date as it is.
void QODatePicker::setObjectValue(QOObject* value) {
    if (QODate* date = QOAsKind<QODate>(value)) setDateValue(date);
}

void QODatePicker::setDrawsBackground(bool draws) {
    fDrawsBackground = draws;
    setNeedsDisplay(true);
}

QOColor* QODatePicker::backgroundColor() const {
    // The default is looked up at each call, so setting a null colour brings it back.
    return fBackgroundColor ? fBackgroundColor.get() : QOColor::textBackgroundColor();
}

void QODatePicker::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
    setNeedsDisplay(true);
}

void QODatePicker::setBezeled(bool bezeled) {
    fBezeled = bezeled;
    setNeedsDisplay(true);
}

void QODatePicker::setControlSize(QOControlSize size) {
    // Kept here as well as in the cell, because fontSize reads this field for drawing and layout.
    fControlSize = size;
    if (QOCell* c = cell()) c->setControlSize(size);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

double QODatePicker::fontSize() const {
    switch (fControlSize) {
    case kQOControlSizeSmall: return 11;
    case kQOControlSizeMini: return 9;
    default: return 13;
    }
}

// The order is fixed from year to second, whatever the mask: 0x00E0 gives year, month and day, and
// 0x000C gives hour and minute. A mask with none of these bits gives an empty list.
std::vector<QODatePicker::Element> QODatePicker::displayedElements() const {
    std::vector<Element> out;
    if (fElements & 0x0080) out.push_back(Element::kYear);
    if (fElements & 0x0040) out.push_back(Element::kMonth);
    if (fElements & 0x0020) out.push_back(Element::kDay);
    if (fElements & 0x0008) out.push_back(Element::kHour);
    if (fElements & 0x0004) out.push_back(Element::kMinute);
    if (fElements & 0x0002) out.push_back(Element::kSecond);
    return out;
}

// Zero padding together with monospaced digits keeps an element's width steady while its value
// changes, so the elements after it do not shift.
QOString* QODatePicker::textForElement(Element element) const {
    const std::tm t = DatePickerLocalTime(fDate.get());
    char buffer[16];
    switch (element) {
    case Element::kYear: std::snprintf(buffer, sizeof buffer, "%04d", t.tm_year + 1900); break;
    case Element::kMonth: std::snprintf(buffer, sizeof buffer, "%02d", t.tm_mon + 1); break;
    case Element::kDay: std::snprintf(buffer, sizeof buffer, "%02d", t.tm_mday); break;
    case Element::kHour: std::snprintf(buffer, sizeof buffer, "%02d", t.tm_hour); break;
    case Element::kMinute: std::snprintf(buffer, sizeof buffer, "%02d", t.tm_min); break;
    case Element::kSecond: std::snprintf(buffer, sizeof buffer, "%02d", t.tm_sec); break;
    }
    return QOString::stringWithUTF8String(buffer);
}

QOString* QODatePicker::displayString() const {
    std::string out;
    const std::vector<Element> elements = displayedElements();
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            const bool time = elements[i] == Element::kHour || elements[i] == Element::kMinute ||
                              elements[i] == Element::kSecond;
            const bool previousTime = elements[i - 1] == Element::kHour || elements[i - 1] == Element::kMinute ||
                                      elements[i - 1] == Element::kSecond;
            // Date parts are joined by a hyphen, time parts by a colon, and the two groups by a
            // space, as in "2024-03-05 14:07".
            out += time != previousTime ? " " : time ? ":" : "-";
        }
        out += textForElement(elements[i])->utf8();
    }
    return QOString::stringWithUTF8String(out.c_str());
}

void QODatePicker::selectElement(Element element) {
    fSelected = element;
    fHasSelection = true;
    // The next digit typed begins a new value, even when the same element is selected again.
    fTypedDigits = 0;
    setNeedsDisplay(true);
}

void QODatePicker::changeValue(QODate* date) {
    // The date is stored first, so that the receiver of the action reads the new value.
    setDateValue(date);
    sendAction_to(action(), target());
}

// An element wraps within its own range and carries nothing over: minute 59 stepped up becomes 0
// and the hour stays. The year does not wrap but stops at 1. Stepping January 31 up by a month
// gives the last day of February; left at 31, mktime would roll it into March.
void QODatePicker::stepElement(Element element, int delta) {
    std::tm t = DatePickerLocalTime(fDate.get());
    switch (element) {
    case Element::kYear: t.tm_year = std::max(1, t.tm_year + 1900 + delta) - 1900; break;
    case Element::kMonth: t.tm_mon = DatePickerWrap(t.tm_mon + delta, 0, 11); break;
    case Element::kDay: t.tm_mday = DatePickerWrap(t.tm_mday + delta, 1, DatePickerDaysInMonth(t.tm_year + 1900, t.tm_mon)); break;
    case Element::kHour: t.tm_hour = DatePickerWrap(t.tm_hour + delta, 0, 23); break;
    case Element::kMinute: t.tm_min = DatePickerWrap(t.tm_min + delta, 0, 59); break;
    case Element::kSecond: t.tm_sec = DatePickerWrap(t.tm_sec + delta, 0, 59); break;
    }
    // A day past the end of the new month ends at its last day.
    t.tm_mday = std::min(t.tm_mday, DatePickerDaysInMonth(t.tm_year + 1900, t.tm_mon));
    // Makes mktime work out daylight saving for the new date. The flag of the old date could shift
    // the hour by one when the step crosses a change of clocks.
    t.tm_isdst = -1;
    const std::time_t local = std::mktime(&t);
    changeValue(QODate::dateWithTimeIntervalSinceReferenceDate(static_cast<double>(local) - kDatePickerEpochOffset));
}

void QODatePicker::typeDigit(int digit) {
    std::tm t = DatePickerLocalTime(fDate.get());
    int* field = nullptr;
    // The width is the number of digits that completes the element, and the base is the difference
    // between the number shown and the number in the field.
    int width = 2, base = 0;
    switch (fSelected) {
    case Element::kYear: field = &t.tm_year; width = 4; base = 1900; break;
    case Element::kMonth: field = &t.tm_mon; base = 1; break;
    case Element::kDay: field = &t.tm_mday; break;
    case Element::kHour: field = &t.tm_hour; break;
    case Element::kMinute: field = &t.tm_min; break;
    case Element::kSecond: field = &t.tm_sec; break;
    }
    // The digits typed since the element was selected make its value.
    int value = fTypedDigits == 0 ? digit : fTypedValue * 10 + digit;
    // Keeps the number as typed, before the limits below apply. Typing 0 and then 5 as a month
    // first sets month 1, but the 5 joins the stored 0 and gives month 5. At full width the digit
    // count returns to 0, so a further digit starts over.
    fTypedValue = value;
    fTypedDigits = fTypedDigits + 1 >= width ? 0 : fTypedDigits + 1;
    switch (fSelected) {
    case Element::kYear: value = std::max(1, value); break;
    case Element::kMonth: value = std::clamp(value, 1, 12); break;
    case Element::kDay: value = std::clamp(value, 1, DatePickerDaysInMonth(t.tm_year + 1900, t.tm_mon)); break;
    case Element::kHour: value = std::clamp(value, 0, 23); break;
    default: value = std::clamp(value, 0, 59); break;
    }
    *field = value - base;
    t.tm_isdst = -1;
    // changeValue runs observers and the action's receiver, so the typing state is copied first
    // and written back afterwards, and the next digit continues the same number.
    const int typed = fTypedDigits, typedValue = fTypedValue;
    const std::time_t local = std::mktime(&t);
    changeValue(QODate::dateWithTimeIntervalSinceReferenceDate(static_cast<double>(local) - kDatePickerEpochOffset));
    fTypedDigits = typed;
    fTypedValue = typedValue;
}

// Adds up the widths from the left, with the width of one hyphen between neighbours: if "2024"
// were 28 wide and the hyphen 5, the next element would start at 4 + 28 + 5 = 37. The text
// attributes must match those in drawRect, or clicks and drawing drift apart. An element that is
// not displayed gives the zero rectangle.
QORect QODatePicker::rectForElement(Element element) const {
    QOTextAttributes attributes;
    attributes.font = QOFont::systemFontOfSize(fontSize());
    attributes.monospacedDigits = true;
    const std::vector<Element> elements = displayedElements();
    const double height = QOTextSizeWithAttributes("0", attributes).height;
    double x = kDatePickerInset;
    const double y = std::floor((bounds().size.height - height) / 2);
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0) x += QOTextSizeWithAttributes("-", attributes).width;
        const double w = QOTextSizeWithAttributes(textForElement(elements[i])->utf8(), attributes).width;
        if (elements[i] == element) return QORect{{x, y}, {w, height}};
        x += w;
    }
    return QOZeroRect;
}

QORect QODatePicker::stepperRect() const {
    const QORect b = bounds();
    return QORect{{b.size.width - kDatePickerStepperWidth, 0}, {kDatePickerStepperWidth, b.size.height}};
}

QOSize QODatePicker::intrinsicContentSize() const {
    QOTextAttributes attributes;
    attributes.font = QOFont::systemFontOfSize(fontSize());
    attributes.monospacedDigits = true;
    const QOSize text = QOTextSizeWithAttributes(displayString()->utf8(), attributes);
    // A text of 70.2 by 15.1 gives 71 + 8 + 13 = 92 by 16 + 6 = 22.
    return QOSize{std::ceil(text.width) + 2 * kDatePickerInset + kDatePickerStepperWidth, std::ceil(text.height) + 6};
}

void QODatePicker::mouseDown(QOEvent* event) {
    if (!isEnabled()) return;
    const QOPoint p = convertPoint_fromView(event->locationInWindow(), nullptr);
    // Takes the keyboard focus, so that keys reach the clicked element and its selection is drawn.
    if (window()) window()->makeFirstResponder(this);
    const QORect stepper = stepperRect();
    // Tested before the elements, so the stepper wins where a narrow control makes them overlap.
    // With no selection it steps the last element shown.
    if (QOPointInRect(p, stepper)) {
        // The upper half (the low y of this flipped view) steps up.
        stepElement(fHasSelection ? fSelected : displayedElements().back(), p.y < QORectGetMidY(stepper) ? 1 : -1);
        return;
    }
    for (Element e : displayedElements()) {
        QORect r = rectForElement(e);
        // The hit area takes the full height, so a click above or below the digits still selects;
        // a click on a separator selects nothing.
        r.origin.y = 0;
        r.size.height = bounds().size.height;
        if (QOPointInRect(p, r)) {
            selectElement(e);
            return;
        }
    }
}

void QODatePicker::keyDown(QOEvent* event) {
    QOString* chars = event->charactersIgnoringModifiers();
    if (!isEnabled() || !chars || chars->length() == 0) return QOControl::keyDown(event);
    const char16_t c = chars->characterAtIndex(0);
    const std::vector<Element> elements = displayedElements();
    if (elements.empty()) return QOControl::keyDown(event);
    // The keys below need an element to act on, so the first one is selected if none is yet.
    if (!fHasSelection) selectElement(elements.front());
    auto position = std::find(elements.begin(), elements.end(), fSelected) - elements.begin();
    switch (c) {
    case QOUpArrowFunctionKey: stepElement(fSelected, 1); return;
    case QODownArrowFunctionKey: stepElement(fSelected, -1); return;
    case QOLeftArrowFunctionKey:
        if (position > 0) selectElement(elements[position - 1]);
        return;
    case QORightArrowFunctionKey:
        if (position + 1 < static_cast<long>(elements.size())) selectElement(elements[position + 1]);
        return;
    case u'\t':
        if (position + 1 < static_cast<long>(elements.size())) {
            selectElement(elements[position + 1]);
            return;
        }
        // At the last element Tab goes on to the base class instead of being used up here; the
        // arrows simply stop at either end.
        return QOControl::keyDown(event);
    default: break;
    }
    if (c >= u'0' && c <= u'9') {
        typeDigit(c - u'0');
        return;
    }
    QOControl::keyDown(event);
}

void QODatePicker::drawRect(QORect) {
    const QORect b = bounds();
    if (fDrawsBackground) QOControlSupport::FillRoundedRect(b, 3, backgroundColor());
    if (fBezeled) {
        QOColor* edge = QOColor::separatorColor();
        QOControlSupport::FillRoundedRect({{0, 0}, {b.size.width, 1}}, 0, edge);
        QOControlSupport::FillRoundedRect({{0, b.size.height - 1}, {b.size.width, 1}}, 0, edge);
        QOControlSupport::FillRoundedRect({{0, 0}, {1, b.size.height}}, 0, edge);
        QOControlSupport::FillRoundedRect({{b.size.width - 1, 0}, {1, b.size.height}}, 0, edge);
    }
    QOTextAttributes attributes;
    attributes.font = QOFont::systemFontOfSize(fontSize());
    attributes.monospacedDigits = true;
    attributes.foregroundColor = isEnabled() ? QOColor::controlTextColor() : QOColor::disabledControlTextColor();
    const bool focused = window() && window()->firstResponder() == this;
    for (Element e : displayedElements()) {
        const QORect r = rectForElement(e);
        // The selection shows just while this view has the focus, though it is remembered without
        // it.
        if (focused && fHasSelection && e == fSelected)
            QOControlSupport::FillRoundedRect(r, 2, QOColor::selectedTextBackgroundColor());
        QOTextDrawAtPoint(textForElement(e)->utf8(), r.origin, attributes);
    }
    // Separators between the elements.
    const std::vector<Element> elements = displayedElements();
    for (size_t i = 1; i < elements.size(); ++i) {
        const QORect r = rectForElement(elements[i]);
        const bool time = elements[i] == Element::kHour || elements[i] == Element::kMinute || elements[i] == Element::kSecond;
        // Placed in the gap that rectForElement leaves before the element, one hyphen wide.
        QOTextDrawAtPoint(time ? ":" : "-", QOPoint{r.origin.x - QOTextSizeWithAttributes("-", attributes).width, r.origin.y},
                          attributes);
    }
    // The stepper: two small triangles.
    const QORect s = stepperRect();
    const double mid = QORectGetMidY(s);
    for (int i = 0; i < 3; ++i) {
        // The rows are 5, 3 and 1 points wide and one point high, centred in the stepper strip.
        const double w = 5 - 2 * i;
        QOControlSupport::FillRoundedRect({{QORectGetMidX(s) - w / 2, mid - 3 - (2 - i)}, {w, 1}}, 0, QOColor::controlTextColor());
        QOControlSupport::FillRoundedRect({{QORectGetMidX(s) - w / 2, mid + 2 + (2 - i)}, {w, 1}}, 0, QOColor::controlTextColor());
    }
}
