#include "Shared/Tavin/RV_TPlusMinusButtonCell.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

QO_DEFINE_CLASS(RV_TPlusMinusButtonCell, QOButtonCell)
QO_METHOD(accessibilityAttributeNames, "accessibilityAttributeNames")
QO_METHOD(accessibilityAttributeValue, "accessibilityAttributeValue:")
QO_END_CLASS

namespace {

// Any table but the untranslated one selects "Localizable".
constexpr LocalizationTable kLocalizableTable = LocalizationTable(1);

} // namespace

QOArray* RV_TPlusMinusButtonCell::accessibilityAttributeNames() const {
    QOArray* names = QOButtonCell::accessibilityAttributeNames();
    if (names && names->containsObject(QOAccessibilityDescriptionAttribute)) return names;
    TAutoRef<QOMutableArray*> result(names ? static_cast<QOMutableArray*>(names->mutableCopy())
                                           : (new QOMutableArray)->init());
    result->addObject(QOAccessibilityDescriptionAttribute);
    return Autorelease(Retain(result.get()));
}

QOObject* RV_TPlusMinusButtonCell::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute || !attribute->isEqual(QOAccessibilityDescriptionAttribute))
        return QOButtonCell::accessibilityAttributeValue(attribute);
    const QOString* title = this->title();
    KFStringRef key = title && title->isEqual(QOSTR("+")) ? QOSTR("AXSB11") : QOSTR("AXSB12");
    KFStringRef text = TString::CopyLocalizedString(key, kLocalizableTable);
    if (!text) return const_cast<QOString*>(key);
    return Autorelease(const_cast<QOString*>(text));
}
