/*
 * Connects the date field to its base class: set-up, object value, font, control size and the size
 * setters go straight to `RV_TTextField`, while three flags are stored in the field itself. The
 * formatted entries made here carry the requested detail level with a width of 0 and an empty
 * text.
 */
#include "Browser/ListView/RV_TDateTextField.h"

#include "Platform/Object/QODate.h"
#include "Platform/Object/QODateInterval.h"

// Static members need one definition outside the class; these two are shared by the whole process.
TDateFormatMaxWidthsCache::Widths TDateFormatMaxWidthsCache::sLastCachedDateFormatWidths;
std::mutex TDateFormatMaxWidthsCache::sLastCachedDateFormatWidthsLock;

TString TFormattedDateEntry::TextForLevel(const QODate*, TDateFormatDetailLevel, bool) {
    return TString();
}
// The level is passed through unchanged, so a caller can still tell which level an entry belongs
// to.
TFormattedDateEntry TFormattedDateEntry::Measured(const QODate*, TDateFormatDetailLevel level, bool, QODictionary*) {
    return {0, TString(), level};
}
TFormattedDateEntry TFormattedDateEntry::Unmeasured(const QODate*, TDateFormatDetailLevel level, bool) {
    return {0, TString(), level};
}

void TDateFormatMaxWidthsCache::BuildFormattedDateTable(std::vector<TFormattedDateEntry>&, QODictionary*, bool) {}
double TDateFormatMaxWidthsCache::LongestDateForLevel(TDateFormatDetailLevel, bool, QODictionary*) {
    return 0;
}
void TDateFormatMaxWidthsCache::_ResetForTesting() {}
uint64_t TDateFormatMaxWidthsCache::_RebuildCountForTesting() {
    return 0;
}

QO_DEFINE_CLASS(RV_TDateTextField, RV_TTextField)
QO_END_CLASS

RV_TDateTextField::RV_TDateTextField() = default;
RV_TDateTextField::~RV_TDateTextField() = default;

// Selects the margined text cell for this field in place of the cell class of the base.
QOClass* RV_TDateTextField::cellClass() const {
    return RV_TMarginedTextCell::Class();
}
void RV_TDateTextField::initCommon() {
    RV_TTextField::initCommon();
}
void RV_TDateTextField::awakeCommon() {
    RV_TTextField::awakeCommon();
}
void RV_TDateTextField::setDate(QODate*) {}
void RV_TDateTextField::setDateInterval(QODateInterval*) {}
void RV_TDateTextField::setObjectValue(QOObject* value) {
    RV_TTextField::setObjectValue(value);
}
// This setter and the two after it only store their flag; none of them starts a reformat, so the
// displayed text does not change through the call itself.
void RV_TDateTextField::setUseRelativeDates(bool flag) {
    _useRelativeDates = flag;
}
void RV_TDateTextField::setAutoFormatToFit(bool flag) {
    _autoFormatToFit = flag;
}
void RV_TDateTextField::setSuspendReformat(bool flag) {
    _suspendReformat = flag;
}
void RV_TDateTextField::setFont(QOFont* font) {
    RV_TTextField::setFont(font);
}
void RV_TDateTextField::setControlSize(QOControlSize size) {
    RV_TTextField::setControlSize(size);
}
void RV_TDateTextField::setMaxSize(QOSize size) {
    RV_TTextField::setMaxSize(size);
}
void RV_TDateTextField::setMinSize(QOSize size) {
    RV_TTextField::setMinSize(size);
}
void RV_TDateTextField::setFrameSize(QOSize size) {
    RV_TTextField::setFrameSize(size);
}
void RV_TDateTextField::applySettingsFrom(RV_TTextField* other) {
    RV_TTextField::applySettingsFrom(other);
}
void RV_TDateTextField::reformat() {}
void RV_TDateTextField::formatToFit() {}
double RV_TDateTextField::availableTextWidth() const {
    return 0;
}
double RV_TDateTextField::smallestWidthForCurrentFormat() {
    return 0;
}
// The ideal size is the inherited one; neither the date nor the flags enter into it.
QOSize RV_TDateTextField::calcIdealSizeImpl() const {
    return RV_TTextField::calcIdealSizeImpl();
}
