// Choosing among wordings of different length: each candidate is measured once, and for any
// available width the selector answers the widest candidate that fits, or the narrowest when none
// does. Plain value objects owned by their field or button. Main thread only.
#pragma once

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class RV_TBestFitStringSelector;

// A plain string key: a boxed size that replaces the string's drawn size when it is measured.
inline QOString* const kPreferredSizeAttributeName = QOSTR("kPreferredSizeAttributeName");

// Sizes ordered by width alone.
struct CompareSizeByWidth {
    bool operator()(const QOSize& a, const QOSize& b) const { return a.width < b.width; }
};

class TBestFitStringSelectorDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TBestFitStringSelectorDelegate)
public:
    virtual void stringSelector_didChangeMinStringWidth_maxStringWidth(RV_TBestFitStringSelector* selector,
                                                                       double minWidth, double maxWidth) = 0;
};

// The measured size of a candidate: the preferred-size attribute or the drawn size, plus the insets
// and 4 points (8 when centred), rounded up.
QOSize BestFitMeasuredSize(const QOAttributedString* string, const QOEdgeInsets& insets);
// The same padding for a raw size drawn with the alignment.
QOSize BestFitPaddedSize(QOSize raw, QOTextAlignment alignment, const QOEdgeInsets& insets);

class RV_TBestFitStringSelector {
public:
    RV_TBestFitStringSelector() = default;
    RV_TBestFitStringSelector(const RV_TBestFitStringSelector&) = default;
    RV_TBestFitStringSelector& operator=(const RV_TBestFitStringSelector&) = default;

    void SetAttributedStringSet(QOSet* set);
    QOSet* AttributedStringSet() const { return fAttributedStrings.get(); }
    void SetExtraContentInsets(QOEdgeInsets insets);
    QOEdgeInsets ExtraContentInsets() const { return fExtraContentInsets; }
    void SetDelegate(TBestFitStringSelectorDelegate* delegate);
    TBestFitStringSelectorDelegate* Delegate() const;

    void UpdateAllStringSizes();
    QOSize SizeForAttributedString(const QOAttributedString* string) const;

    std::pair<QOSize, QOAttributedString*> BestFitAttributedStringAndSizeInWidth(double width) const;
    TQORef<QOAttributedString> BestFitAttributedStringInWidth(double width) const;
    QOSize BestFitStringSizeInWidth(double width) const;
    QOSize MinStringSize() const;
    QOSize MaxStringSize() const;
    std::pair<TQORef<QOAttributedString>, TQORef<QOAttributedString>>
    BestFitAttributedStringWithAssociatedInWidth(double width, const RV_TBestFitStringSelector* other) const;

    size_t EntryCount() const { return fSizes.size(); }

private:
    using SizeMap = std::map<QOSize, TQORef<QOAttributedString>, CompareSizeByWidth>;
    // The best entry for the width and its rank (end() when empty).
    std::pair<SizeMap::const_iterator, size_t> BestFit(double width) const;

    TQORef<QOSet> fAttributedStrings;
    QOEdgeInsets fExtraContentInsets;
    SizeMap fSizes;
    TQOWeakPtr<TBestFitStringSelectorDelegate> fDelegate;
};

// Formatters, each with the text attributes it draws with, in the order they were given; a
// formatter appears once (held by identity). Any formatter object: a date formatter, or a field
// formatter.
using TFormattersAndAttributes = std::vector<std::pair<TQORef<QOObject>, TQORef<QODictionary>>>;

// Choosing among formatters (a date in long, medium and short form): each is measured once as the
// widest text it can give with its attributes; for any width the widest that fits, or the
// narrowest when none does. Of formatters equally wide the last one given is kept. Fields may
// share one selector. Main thread only.
class TBestFitFormatterSelector {
public:
    TBestFitFormatterSelector() = default;
    TBestFitFormatterSelector(const TBestFitFormatterSelector&) = default;
    TBestFitFormatterSelector& operator=(const TBestFitFormatterSelector&) = default;

    // A table equal to the current one (the same formatters with equal attributes) changes nothing;
    // any other is copied (a repeated formatter keeps its last attributes) and measured again.
    void SetFormattersAndAttributes(const TFormattersAndAttributes& table);
    const TFormattersAndAttributes& FormattersAndAttributes() const { return fFormattersAndAttributes; }
    void SetExtraContentInsets(QOEdgeInsets insets);
    QOEdgeInsets ExtraContentInsets() const { return fExtraContentInsets; }

    void UpdateAllFormatterSizes();
    QOSize SizeForFormatter(QOObject* formatter, QODictionary* attributes) const;

    std::pair<QOSize, QOObject*> BestFitFormatterAndSizeInWidth(double width) const;
    QOSize BestFitFormatterSizeInWidth(double width) const;
    // The formatter for the width and its attributes from the table; (none, none) when empty.
    std::pair<QOObject*, QODictionary*> BestFitFormatterAndAttributeInWidth(double width) const;
    QOSize MinFormatterSize() const;
    QOSize MaxFormatterSize() const;

    size_t EntryCount() const { return fSizes.size(); }
    // The attributes the table gives the formatter (none when it is not in the table).
    QODictionary* AttributesForFormatter(const QOObject* formatter) const;
    // How many times the table has been measured.
    uint64_t _MeasureCountForTesting() const { return fMeasurings; }

private:
    using SizeMap = std::map<QOSize, TQORef<QOObject>, CompareSizeByWidth>;

    TFormattersAndAttributes fFormattersAndAttributes;
    QOEdgeInsets fExtraContentInsets;
    SizeMap fSizes;
    uint64_t fMeasurings = 0;
};
