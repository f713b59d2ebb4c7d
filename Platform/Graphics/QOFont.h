// Fonts of the toolkit, through pango and fontconfig: the system font by size and weight (with
// fixed-width digits on request), the fonts of the text styles, and a font's metrics.
//
// Sizes are in points; text is laid out at 72 units per inch, so a point is one unit of the
// drawing context's user space. Metrics come from the font itself: ascender above the baseline
// (positive), descender below it (negative), leading the extra space between lines.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <cstdint>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

class QODictionary;

// Weights on the usual 100–900 scale.
enum QOFontWeight : int32_t {
    kQOFontWeightUltraLight = 100,
    kQOFontWeightThin = 200,
    kQOFontWeightLight = 300,
    kQOFontWeightRegular = 400,
    kQOFontWeightMedium = 500,
    kQOFontWeightSemibold = 600,
    kQOFontWeightBold = 700,
    kQOFontWeightHeavy = 800,
    kQOFontWeightBlack = 900,
};

// Symbolic traits of font descriptor options.
enum : uint32_t {
    kQOFontItalicTrait = 1u << 0,
    kQOFontBoldTrait = 1u << 1,
    kQOFontMonoSpaceTrait = 1u << 10,
};

// Text styles: each has a standard size and weight.
extern const char* const QOFontTextStyleLargeTitle;
extern const char* const QOFontTextStyleTitle1;
extern const char* const QOFontTextStyleTitle2;
extern const char* const QOFontTextStyleTitle3;
extern const char* const QOFontTextStyleHeadline;
extern const char* const QOFontTextStyleBody;
extern const char* const QOFontTextStyleCallout;
extern const char* const QOFontTextStyleSubheadline;
extern const char* const QOFontTextStyleFootnote;
extern const char* const QOFontTextStyleCaption1;
extern const char* const QOFontTextStyleCaption2;

// Options of a text style's font: symbolic traits and, when not 0, an explicit weight.
struct QOFontDescriptorOptions {
    uint32_t symbolicTraits = 0;
    int32_t weight = 0;
};

// The same options as a dictionary: QOFontTraitsAttribute holds a traits dictionary, whose
// QOFontSymbolicTrait is a number of symbolic-trait bits and whose QOFontWeightTrait is a weight
// on the QOFontWeight scale (100 to 900).
inline QOString* const QOFontTraitsAttribute = QOSTR("QOFontTraitsAttribute");
inline QOString* const QOFontSymbolicTrait = QOSTR("QOFontSymbolicTrait");
inline QOString* const QOFontWeightTrait = QOSTR("QOFontWeightTrait");

// The options of such a dictionary (null, missing keys and values that are not numbers count as
// none).
QOFontDescriptorOptions QOFontDescriptorOptionsFromDictionary(const QODictionary* options);

enum QOControlSize : uint32_t {
    kQOControlSizeRegular = 0,
    kQOControlSizeSmall = 1,
    kQOControlSizeMini = 2,
    kQOControlSizeLarge = 3,
};

class QOFont : public QOObject {
    QO_CLASS(QOFont, QOObject)
public:
    // Shared fonts (not owned by the caller). A size of 0 or less means the standard size.
    static QOFont* systemFontOfSize(double size);
    static QOFont* systemFontOfSize_weight(double size, int32_t weight);
    static QOFont* boldSystemFontOfSize(double size);
    // The font of menu items (the system font here).
    static QOFont* menuFontOfSize(double size);
    static QOFont* monospacedDigitSystemFontOfSize_weight(double size, int32_t weight);
    static QOFont* monospacedSystemFontOfSize_weight(double size, int32_t weight);
    // A family name, optionally followed by a style ("DejaVu Sans Bold"); null when fontconfig
    // has no font of that family.
    static QOFont* fontWithName_size(const char* name, double size);
    // The font of a text style; a size of 0 means the style's standard size. Null for an
    // unknown style.
    static QOFont* preferredFontForTextStyle_options(const char* style,
                                                     const QOFontDescriptorOptions& options);
    static QOFont* fontForTextStyle_size_options(const char* style, double size,
                                                 const QOFontDescriptorOptions& options);
    // The same with the options as a dictionary (see QOFontTraitsAttribute).
    static QOFont* fontForTextStyle_size_optionsDictionary(const char* style, double size,
                                                           const QODictionary* options);
    static double standardSizeForTextStyle(const char* style);

    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }
    static double labelFontSize() { return 10; }
    static double systemFontSizeForControlSize(QOControlSize size);

    double pointSize() const { return fSize; }
    // The full name ("DejaVu Sans Bold") and the family.
    const std::string& fontName() const { return fName; }
    const std::string& familyName() const { return fFamily; }
    int32_t weight() const { return fWeight; }
    bool isItalic() const { return fItalic; }
    bool hasMonospacedDigits() const { return fMonospacedDigits; }
    uint32_t symbolicTraits() const;

    double ascender() const { return fAscender; }
    double descender() const { return fDescender; }
    double leading() const { return fLeading; }
    double capHeight() const { return fCapHeight; }
    double xHeight() const { return fXHeight; }
    // The height of one line: ascender − descender + leading.
    double lineHeight() const { return fAscender - fDescender + fLeading; }

    // The same font at another size, bold, or with another weight (shared).
    QOFont* fontWithSize(double size) const;
    QOFont* fontWithWeight(int32_t weight) const;

    // The pango description of the font (owned by the font).
    const PangoFontDescription* pangoDescription() const { return fDescription; }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

    // Internal set-up.
    QOFont* initWithFamily(const std::string& family, double size, int32_t weight, bool italic,
                           bool monospacedDigits);

protected:
    ~QOFont() override;

private:
    PangoFontDescription* fDescription = nullptr;
    std::string fFamily, fName, fRequestedFamily;
    double fSize = 0;
    int32_t fWeight = kQOFontWeightRegular;
    bool fItalic = false;
    bool fMonospacedDigits = false;
    bool fMonospaced = false;
    double fAscender = 0, fDescender = 0, fLeading = 0, fCapHeight = 0, fXHeight = 0;
};
