// Formatting to fit a field: RV_TSizeToFitFormatter remembers the size of the field it formats for
// and the text attributes it draws with, and tells whether a text fits (subclasses pick a shorter
// form when the long one does not); MaxFormatterSizeForAttributes gives the largest size any text
// of a formatter can take with given attributes, which ranks the formatters a field chooses among.
//
// Text attributes are dictionaries of the text system's attributes: the font under
// QOFontAttributeName (a QOFont) and fixed-width digits under QOMonospacedDigitsAttributeName (a
// boolean).
#pragma once

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOCell.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstddef>

class QODateFormatter;

class RV_TSizeToFitFormatter : public QOFormatter {
    QO_CLASS(RV_TSizeToFitFormatter, QOFormatter)
public:
    // The field's new size and attributes (its frame changed).
    void updatedSize_attributes(QOSize size, QODictionary* attributes);
    // The width of the text drawn with the stored attributes.
    double measure(const TString& text) const;
    // Whether the stored width holds the text (the height is not compared).
    bool fits(const TString& text) const;

    QOSize size() const { return fSize; }
    void setSize(QOSize size) { fSize = size; }
    QODictionary* attributes() const { return fAttributes.get(); }

    // These formatters do not read text back.
    bool getObjectValue_forString_errorDescription(QOObject** value, QOString* string,
                                                   QOString** errorDescription) override;

private:
    TQORef<QODictionary> fAttributes;
    QOSize fSize{};
};

// The size of one line of text with the attributes (the system font when they name none).
QOSize TextSizeWithAttributes(const TString& text, const QODictionary* attributes);

// The largest size a text of the formatter takes: that of MaxDateFormatterSizeForAttributes for a
// date formatter; the zero size for no formatter and for any other kind.
QOSize MaxFormatterSizeForAttributes(QOObject* formatter, QODictionary* attributes);
// The widest and, apart, the highest text of a date of every month and every weekday (10:20:20 on
// the 21st to the 27th of each month), kept per font, style, locale and pattern for the rest of the
// process. The zero size (not kept) when the attributes hold no font. Main thread only.
QOSize MaxDateFormatterSizeForAttributes(QODateFormatter* formatter, QODictionary* attributes);
// Tests: how many sizes the widest-date cache keeps.
size_t MaxDateFormatterSizeCacheCountForTesting();
