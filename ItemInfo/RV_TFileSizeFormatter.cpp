/*
 * Turns byte counts into localized size texts, steered by one option word per formatter. Instances
 * are made through the class object, so that the receiving class decides the kind; init then calls
 * the virtual initCommon, where a subclass adds its settings after the base has reset them. The
 * setters rewrite bits of the word, and stringForObjectValue passes it on with the count.
 * SizeToRoundedStrs uses these formatters to collect the alternative texts of a zero size.
 */
#include "ItemInfo/RV_TFileSizeFormatter.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOFileSizeText.h"
#include "Shared/Casts.h"

// The third argument gives the class object its type; RV_TFileSizeFormatterClass::Of finds it by
// that type, so a subclass that is to be created by class has to name it too.
QO_DEFINE_CLASS_META(RV_TFileSizeFormatter, QONumberFormatter, RV_TFileSizeFormatterClass,
                     qo_detail::InheritTypeID)
QO_METHOD(setStableWidth, "setStableWidth:")
QO_METHOD(setSizeInBytes, "setSizeInBytes:")
QO_METHOD(setSpecialZeroHandling, "setSpecialZeroHandling:")
QO_METHOD(setUseKBOnly, "setUseKBOnly:")
QO_METHOD(invalidSizeStr, "invalidSizeStr")
QO_METHOD(setInvalidSizeStr, "setInvalidSizeStr:")
QO_END_CLASS

QO_DEFINE_CLASS_META(RV_TMiniFileSizeFormatter, RV_TFileSizeFormatter, RV_TFileSizeFormatterClass,
                     qo_detail::InheritTypeID)
QO_END_CLASS

QO_DEFINE_CLASS_META(RV_TFileSizeAsKBFormatter, RV_TFileSizeFormatter, RV_TFileSizeFormatterClass,
                     qo_detail::InheritTypeID)
QO_END_CLASS

namespace {

// Option bits that the setters change.
constexpr uint64_t kSizeInBytes = 0x1;
// Covers both kSizeInBytes and kUseKBOnly, so clearing this field drops either choice of unit.
constexpr uint64_t kUnitsField = 0xFFFF;
constexpr uint64_t kUseKBOnly = 0x2;
constexpr uint64_t kStableWidth = 0x1000000;
// Two bits, giving three states: a new formatter has neither set, and setSpecialZeroHandling sets
// exactly one. Switching the handling off is thus not the same as leaving it alone.
constexpr uint64_t kZeroHandlingField = 0x18000000;
constexpr uint64_t kSpecialZeroOn = 0x8000000;
constexpr uint64_t kSpecialZeroOff = 0x10000000;

// The 64-bit value of a number, or false for anything else.
bool SizeOf(const QOObject* value, long long& size) {
    // On failure size is left untouched, so callers must test the result before reading it;
    // otherwise their initial 0 would pass for a real zero size.
    const QONumber* number = qo_cast<QONumber>(value);
    if (!number) return false;
    size = number->longLongValue();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_TFileSizeFormatterClass

RV_TFileSizeFormatter* RV_TFileSizeFormatterClass::fileSizeFormatter() const {
    auto* formatter = static_cast<RV_TFileSizeFormatter*>(createInstance());
    if (!formatter) return nullptr;
    formatter = formatter->init();
    return Autorelease(formatter);
}

// Walks up from cls and returns the first class object of the right type. A null cls, or a chain
// without one, gives null; the callers here use the result unchecked, which holds for the three
// classes defined above.
const RV_TFileSizeFormatterClass* RV_TFileSizeFormatterClass::Of(const QOClass* cls) {
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* f = dynamic_cast<const RV_TFileSizeFormatterClass*>(c)) return f;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// RV_TFileSizeFormatter

RV_TFileSizeFormatter* RV_TFileSizeFormatter::fileSizeFormatter() {
    return RV_TFileSizeFormatterClass::Of(Class())->fileSizeFormatter();
}

RV_TFileSizeFormatter* RV_TFileSizeFormatter::init() {
    if (!QONumberFormatter::init()) return nullptr;
    initCommon();
    return this;
}

RV_TFileSizeFormatter* RV_TFileSizeFormatter::initWithCoder(QOCoder*) {
    return init();
}

// Overwrites the whole option word, so an override must call this first and set its own options
// afterwards.
void RV_TFileSizeFormatter::initCommon() {
    fOptions = kDefaultOptions;
    fInvalidSizeStr = static_cast<QOString*>(const_cast<QOString*>(NoValueString().StringRef()));
}

void RV_TFileSizeFormatter::setStableWidth(bool on) {
    fOptions = on ? (fOptions | kStableWidth) : (fOptions & ~kStableWidth);
}

void RV_TFileSizeFormatter::setSizeInBytes(bool on) {
    fOptions = on ? (fOptions | kSizeInBytes) : (fOptions & ~kSizeInBytes);
}

void RV_TFileSizeFormatter::setSpecialZeroHandling(bool on) {
    fOptions = (fOptions & ~kZeroHandlingField) | (on ? kSpecialZeroOn : kSpecialZeroOff);
}

// Clears the unit bits for either value of on, and so undoes an earlier setSizeInBytes(true):
// 0x200001 becomes 0x200002 when on and 0x200000 when off.
void RV_TFileSizeFormatter::setUseKBOnly(bool on) {
    fOptions = (fOptions & ~kUnitsField) | (on ? kUseKBOnly : 0);
}

// A null text is stored as it is, and stringForObjectValue then returns null for invalid values.
void RV_TFileSizeFormatter::setInvalidSizeStr(QOString* text) {
    fInvalidSizeStr = text;
}

QOString* RV_TFileSizeFormatter::stringForObjectValue(const QOObject* value) const {
    long long size = 0;
    // Zero is a valid size and goes on to the text function; -1 and values that are not numbers
    // get the invalid-size text.
    if (!SizeOf(value, size) || size < 0) return fInvalidSizeStr.get();
    return Autorelease(QOCreateFileSizeText(size, fOptions));
}

QONumber* RV_TFileSizeFormatter::numberFromString(const QOString*) const {
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// RV_TMiniFileSizeFormatter

RV_TMiniFileSizeFormatter* RV_TMiniFileSizeFormatter::sharedFormatter() {
    static RV_TMiniFileSizeFormatter* const sShared = [] {
        QOAutoreleasePool pool;
        // The holder is never deleted, so its reference outlives both the pool, which releases the
        // autoreleased one, and the destructors run at exit. All callers share the instance, so an
        // option changed on it changes for all of them.
        auto* holder = new TQORef<RV_TMiniFileSizeFormatter>(static_cast<RV_TMiniFileSizeFormatter*>(
            RV_TFileSizeFormatterClass::Of(Class())->fileSizeFormatter()));
        return holder->get();
    }();
    return sShared;
}

void RV_TMiniFileSizeFormatter::initCommon() {
    RV_TFileSizeFormatter::initCommon();
    setSpecialZeroHandling(true);
}

// ---------------------------------------------------------------------------------------------
// RV_TFileSizeAsKBFormatter

RV_TFileSizeAsKBFormatter* RV_TFileSizeAsKBFormatter::sharedFormatter() {
    static RV_TFileSizeAsKBFormatter* const sShared = [] {
        QOAutoreleasePool pool;
        auto* holder = new TQORef<RV_TFileSizeAsKBFormatter>(static_cast<RV_TFileSizeAsKBFormatter*>(
            RV_TFileSizeFormatterClass::Of(Class())->fileSizeFormatter()));
        return holder->get();
    }();
    return sShared;
}

void RV_TFileSizeAsKBFormatter::initCommon() {
    RV_TFileSizeFormatter::initCommon();
    QOAutoreleasePool pool;
    // Names the base class explicitly: an inner formatter of this class would run this initCommon
    // again and recurse without end.
    RV_TFileSizeFormatter* zero =
        RV_TFileSizeFormatterClass::Of(RV_TFileSizeFormatter::Class())->fileSizeFormatter();
    zero->setSpecialZeroHandling(true);
    zero->setSizeInBytes(true);
    fZeroValueFormatter = zero;
}

// The only setter passed on to the inner formatter. The other option setters are not virtual and
// change this formatter alone, so they have no effect on how a zero is written.
void RV_TFileSizeAsKBFormatter::setStableWidth(bool on) {
    RV_TFileSizeFormatter::setStableWidth(on);
    if (fZeroValueFormatter) fZeroValueFormatter->setStableWidth(on);
}

QOString* RV_TFileSizeAsKBFormatter::stringForObjectValue(const QOObject* value) const {
    long long size = 0;
    // A value that is not a number fails the first test and gets this formatter's own invalid-size
    // text from the base method.
    if (SizeOf(value, size) && size == 0 && fZeroValueFormatter)
        return fZeroValueFormatter->stringForObjectValue(value);
    return RV_TFileSizeFormatter::stringForObjectValue(value);
}

// ---------------------------------------------------------------------------------------------
// SizeToRoundedStrs

std::vector<TString> SizeToRoundedStrs(long long size) {
    std::vector<TString> texts;
    texts.push_back(TAsKB::FormatAsStringDetails(size, false));
    if (size == 0) {
        QOAutoreleasePool pool;
        QONumber* zero = QONumber::numberWithLongLong(0);
        texts.emplace_back(RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(zero));
        RV_TFileSizeFormatter* bytes = RV_TFileSizeFormatter::fileSizeFormatter();
        bytes->setSpecialZeroHandling(false);
        bytes->setSizeInBytes(true);
        texts.emplace_back(bytes->stringForObjectValue(zero));
        // Has to follow the byte-count text, since it replaces the unit set above. A zero size
        // ends up with four texts.
        bytes->setUseKBOnly(true);
        texts.emplace_back(bytes->stringForObjectValue(zero));
        return texts;
    }
    // Negative sizes leave here as well, with one text, so the casts to unsigned below see
    // positive values only.
    if (size < 1000000) return texts;

    // The largest power of 1000 strictly below the size, and the step below it. The rounding is
    // done without a sign, so that sizes near the largest 64-bit value cannot overflow.
    unsigned long long magnitude = 1000;
    // The first condition stops at 10^18, before a further multiplication by 1000 would overflow
    // 64 bits. For 1,234,567 the result is 1,000,000; for exactly 1,000,000 it stays 1000.
    while (magnitude < 1000000000000000000ULL && magnitude * 1000 < static_cast<unsigned long long>(size))
        magnitude *= 1000;
    const unsigned long long value = static_cast<unsigned long long>(size);
    for (unsigned long long step : {magnitude / 10, magnitude}) {
        // Rounds to the nearest multiple, halves upwards: 1,234,567 gives 1,200,000 at step
        // 100,000 and 1,000,000 at step 1,000,000. The largest signed value rounds to 9.2 and 9
        // times 10^18, so the cast back fits. Equal texts are not removed: 1,000,000 yields the
        // same one three times.
        const unsigned long long half = step / 2;
        const unsigned long long rounded = (value + half) - ((value + half) % step);
        texts.push_back(TAsKB::FormatAsStringDetails(static_cast<long long>(rounded), false));
    }
    return texts;
}
