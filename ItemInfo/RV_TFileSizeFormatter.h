// File size formatters: every byte count the browser shows goes through one of them. The text is
// the platform's localized file size description of the count, steered by the option word; a
// value that is not a non-negative number shows the invalid-size text.
//
// A formatter has no lock: one formatter is used by one thread at a time.
#pragma once

#include "Platform/Text/QONumberFormatter.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <vector>

class QOCoder;
class QONumber;
class QOString;
class RV_TFileSizeFormatter;

// The class object of the file size formatters: its operations go to the receiving class.
class RV_TFileSizeFormatterClass : public QOClass {
public:
    using QOClass::QOClass;
    // A new formatter of this class, initialized (autoreleased).
    RV_TFileSizeFormatter* fileSizeFormatter() const;
    // The class object that answers for `cls` (null when it is not a file size formatter class).
    static const RV_TFileSizeFormatterClass* Of(const QOClass* cls);
};

// The class keeps a public destructor so that its class object can make instances by class.
class RV_TFileSizeFormatter : public QONumberFormatter {
    QO_CLASS(RV_TFileSizeFormatter, QONumberFormatter)
public:
    // The option word of a new formatter.
    static constexpr uint64_t kDefaultOptions = 0x200000;

    // A new formatter of this class (autoreleased); subclasses answer their own kind through
    // RV_TFileSizeFormatterClass::Of(T::Class())->fileSizeFormatter().
    static RV_TFileSizeFormatter* fileSizeFormatter();

    RV_TFileSizeFormatter* init();
    // A formatter from an interface file: configured as a new one (the coder holds nothing the
    // formatter reads).
    RV_TFileSizeFormatter* initWithCoder(QOCoder* coder);
    // Both initialisers end here: option word 0x200000, invalid-size text NoValueString.
    // Subclasses extend it.
    virtual void initCommon();

    virtual void setStableWidth(bool on);
    void setSizeInBytes(bool on);
    void setSpecialZeroHandling(bool on);
    void setUseKBOnly(bool on);
    uint64_t optionWord() const { return fOptions; }

    QOString* invalidSizeStr() const { return fInvalidSizeStr.get(); }
    void setInvalidSizeStr(QOString* text);

    QOString* stringForObjectValue(const QOObject* value) const override;
    // The formatter does not read sizes back.
    QONumber* numberFromString(const QOString* string) const override;

private:
    uint64_t fOptions = kDefaultOptions;
    TQORef<QOString> fInvalidSizeStr;
};

// The list view's formatter: a zero size is written as a word.
class RV_TMiniFileSizeFormatter : public RV_TFileSizeFormatter {
    QO_CLASS(RV_TMiniFileSizeFormatter, RV_TFileSizeFormatter)
public:
    static RV_TMiniFileSizeFormatter* sharedFormatter();
    void initCommon() override;
};

// Sizes as the kilobyte columns show them; a zero size goes through an inner byte-count
// formatter (special zero handling and size in bytes on).
class RV_TFileSizeAsKBFormatter : public RV_TFileSizeFormatter {
    QO_CLASS(RV_TFileSizeAsKBFormatter, RV_TFileSizeFormatter)
public:
    static RV_TFileSizeAsKBFormatter* sharedFormatter();
    void initCommon() override;
    // Also sets the option on the zero-value formatter.
    void setStableWidth(bool on) override;
    QOString* stringForObjectValue(const QOObject* value) const override;

    RV_TFileSizeFormatter* zeroValueFormatter() const { return fZeroValueFormatter.get(); }

private:
    TQORef<RV_TFileSizeFormatter> fZeroValueFormatter;
};

// The texts under which a size may be shown: its kilobyte text, then for 0 the texts of the other
// zero forms, and for sizes from 1,000,000 on the kilobyte texts of the size rounded at the two
// steps below its order of magnitude.
std::vector<TString> SizeToRoundedStrs(long long size);
