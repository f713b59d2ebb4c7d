// The creation options an embeddable view receives from its host: a dictionary whose values may
// be of any kind. Any property list reads as options, and:
// - "saveMode" and "NimbraPanel" are read only from values the boolean conversion takes; the
//   open-panel guts are chosen exactly when "saveMode" reads false, and the app-centric default
//   follows "NimbraPanel" when it reads, else the guts choice;
// - the style is -1 unless "viewStyle" converts to an integer, and the host's integer maps to a
//   style code that reads back as 0, 1, 2 or 4 (never 3);
// - the token is there exactly when "auditToken" is data of at least 32 bytes, and is its first
//   32 bytes; the URL list exactly when "ubiquityContainerURLs" is an array, the same object;
// - reading the same dictionary twice gives the same options.
//
// Input: the whole input is the bytes of a property list (XML); anything else reads as no options.
#include "support/FuzzSupport.h"

#include "Browser/RVRovanViewOptions.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Public/RVRovanView.h"
#include "Shared/Casts.h"

#include <cstring>

using rovanfuzz::ShowPlist;

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOData* bytes = QOData::dataWithBytes(data, size);
    QOObject* plist = QOPropertyList::propertyListWithData_options_format_error(bytes, 0, nullptr, nullptr);
    auto* dict = qo_cast<QODictionary>(plist);
    const RVRovanViewCreationOptions options = RVRovanViewCreationOptions::Read(dict);
    const std::string shown = dict ? ShowPlist(dict) : std::string("(no dictionary)");

    QO_FATAL_CHECK(options.usesOpenPanelGuts() == (options.saveMode.has_value() && !*options.saveMode),
                   "guts choice otherwise than saveMode:\n" + shown);
    QO_FATAL_CHECK(options.enableAppCentricFeatures() ==
                       (options.nimbraPanel ? *options.nimbraPanel : options.usesOpenPanelGuts()),
                   "app-centric default otherwise than NimbraPanel and saveMode:\n" + shown);

    const TViewStyle code = RVRovanView::ViewStyleForInteger(options.viewStyle);
    const long back = RVRovanView::IntegerForViewStyle(code);
    if (options.viewStyle == -1)
        QO_FATAL_CHECK(code == 0 && back == -1, "-1 changes the style:\n" + shown);
    else
        QO_FATAL_CHECK(back == 0 || back == 1 || back == 2 || back == 4,
                       "a style without an integer:\n" + shown);
    if (options.viewStyle == 0 || options.viewStyle == 1 || options.viewStyle == 2 || options.viewStyle == 4)
        QO_FATAL_CHECK(back == options.viewStyle, "a style does not read back:\n" + shown);

    QOObject* tokenValue = dict ? dict->objectForKey(QOSTR("auditToken")) : nullptr;
    auto* tokenData = qo_cast<QOData>(tokenValue);
    const bool wholeToken = tokenData && tokenData->length() >= 32;
    QO_FATAL_CHECK(options.auditToken.has_value() == wholeToken,
                   "token kept otherwise than whole data:\n" + shown);
    if (wholeToken)
        QO_FATAL_CHECK(std::memcmp(options.auditToken->data(), tokenData->bytes(), 32) == 0,
                       "token is not the first 32 bytes:\n" + shown);

    QOObject* urls = dict ? dict->objectForKey(QOSTR("ubiquityContainerURLs")) : nullptr;
    QO_FATAL_CHECK((options.ubiquityContainerURLs.get() != nullptr) == (qo_cast<QOArray>(urls) != nullptr),
                   "URL list kept otherwise than an array:\n" + shown);
    if (options.ubiquityContainerURLs)
        QO_FATAL_CHECK(options.ubiquityContainerURLs.get() == urls, "URL list is not the host's:\n" + shown);

    const RVRovanViewCreationOptions again = RVRovanViewCreationOptions::Read(dict);
    QO_FATAL_CHECK(again.saveMode == options.saveMode && again.nimbraPanel == options.nimbraPanel &&
                       again.viewStyle == options.viewStyle && again.auditToken == options.auditToken &&
                       again.defaultDirectory.get() == options.defaultDirectory.get(),
                   "a second read differs:\n" + shown);
}
