#include "Platform/Defaults/KRShowAllExtensions.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

QOString* const kKRSystemPreferencesDomain = QOConstantString::Make("com.meridane.Kindrel", 20);
QOString* const kKRShowAllExtensionsKey = QOConstantString::Make("ShowAllExtensions", 17);
QOString* const kKRShowAllExtensionsChangedNotification =
    QOConstantString::Make("com.meridane.Kindrel.ShowAllExtensionsChanged", 45);

// The change signal is raised by the preference library, which watches this domain in every
// process that uses preferences and announces a change of this key's boolean reading.

unsigned char _KRGetShowAllExtensionsPreference() {
    QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(kKRSystemPreferencesDomain);
    QOObject* value = d ? d->objectForKey(kKRShowAllExtensionsKey) : nullptr;
    bool on = value && value->isKindOfClass(QONumber::Class()) && static_cast<QONumber*>(value)->boolValue();
    return on ? 1 : 0;
}

void _KRSetShowAllExtensionsPreference(unsigned char showAllExtensions) {
    if (QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(kKRSystemPreferencesDomain))
        d->setObject_forKey(QOBoolean::From(showAllExtensions != 0), kKRShowAllExtensionsKey);
}
