#include "Nodes/TCustomNodeViewOptions.h"

#include "Nodes/TNodeAliasData.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TValueConverter.h"

#include <initializer_list>

KFStringRef TCustomNodeViewOptions::keyWindowBounds() {
    return QOSTR("WindowBounds");
}
KFStringRef TCustomNodeViewOptions::keyViewStyle() {
    return QOSTR("ViewStyle");
}
KFStringRef TCustomNodeViewOptions::keyToolbarVisible() {
    return QOSTR("ToolbarVisible");
}
KFStringRef TCustomNodeViewOptions::keyViewHeight() {
    return QOSTR("ViewHeight");
}
KFStringRef TCustomNodeViewOptions::keyScrollPosition() {
    return QOSTR("ScrollPosition");
}
KFStringRef TCustomNodeViewOptions::keyColumnCount() {
    return QOSTR("ColumnCount");
}
KFStringRef TCustomNodeViewOptions::keyUseCustomViewOptions() {
    return QOSTR("UseCustomViewOptions");
}

namespace {

enum class Rule { kInteger, kCode, kBool, kFlag, kRecord };

QOMutableDictionary* Mutable(KFMutableDictionaryRef dict) {
    return static_cast<QOMutableDictionary*>(dict);
}

// Reads old values of `source` under the names `keyMap` gives.
class OldValues {
public:
    OldValues(KFDictionaryRef source, KFDictionaryRef keyMap) : fSource(source), fKeyMap(keyMap) {}

    KFTypeRef Get(const char* standardKey) const {
        if (!fKeyMap) return nullptr;
        KFStringRef oldKey = cf_cast<KFStringRef>(fKeyMap->objectForKey(TString(standardKey).StringRef()));
        return oldKey ? fSource->objectForKey(oldKey) : nullptr;
    }

    // The converted value of a rule, or null (autoreleased or shared).
    const QOObject* Convert(const char* standardKey, Rule rule,
                            std::initializer_list<const char*> recordKeys = {}) const {
        KFTypeRef value = Get(standardKey);
        if (!value) return nullptr;
        switch (rule) {
        case Rule::kInteger:
            return QONumber::numberWithLongLong(TryConvertingTo<int64_t>(value));
        case Rule::kCode: {
            TString text = BoxFourCharCode(TryConvertingToFourCharCode(value));
            return Autorelease(Retain(const_cast<QOString*>(text.StringRef())));
        }
        case Rule::kBool:
            return QOBoolean::From(TryConvertingTo<bool>(value));
        case Rule::kFlag:
            return QOBoolean::From(TryConvertingTo<int64_t>(value) != 0);
        case Rule::kRecord: {
            KFDictionaryRef record = cf_cast<KFDictionaryRef>(value);
            if (!record) return nullptr;
            for (const char* key : recordKeys)
                if (!record->objectForKey(TString(key).StringRef())) return nullptr;
            return record;
        }
        }
        return nullptr;
    }

    // Stores the converted value under `standardKey` when there is one.
    bool Copy(QOMutableDictionary* into, const char* standardKey, Rule rule,
              std::initializer_list<const char*> recordKeys = {}) const {
        const QOObject* converted = Convert(standardKey, rule, recordKeys);
        if (!converted) return false;
        into->setObject_forKey(converted, TString(standardKey).StringRef());
        return true;
    }

private:
    KFDictionaryRef fSource;
    KFDictionaryRef fKeyMap;
};

// The flattened alias record of the background picture's old value, or null (owned).
KFDataRef BackgroundAliasData(KFTypeRef value) {
    KFStringRef text = cf_cast<KFStringRef>(value);
    KFDataRef keptAlias = nullptr;
    if (KFDictionaryRef form = cf_cast<KFDictionaryRef>(value)) {
        text = cf_cast<KFStringRef>(form->objectForKey(QOSTR("URL")));
        keptAlias = cf_cast<KFDataRef>(form->objectForKey(QOSTR("AliasData")));
    }
    KFDataRef alias = nullptr;
    if (text) {
        QOURL* url = QOURL::URLWithString(text);
        TRENode node = url && url->isFileURL() ? TRENode(url) : TRENode();
        if (node) alias = CreateAliasDataFromNode(node);
    }
    if (!alias && keptAlias) {
        KFDataRef record = CopyAliasHandleFromAliasData(keptAlias);
        if (record) {
            alias = CopyAliasDataFromAliasHandle(record);
            KFRelease(record); // the record is disposed of in every case
        }
    }
    return alias;
}

} // namespace

void TCustomNodeViewOptions::ConvertPreLynaraViewOptions(KFMutableDictionaryRef options,
                                                         KFDictionaryRef keyMap) {
    if (!options || options->count() == 0) return;
    QOMutableDictionary* top = Mutable(options);
    const OldValues old(options, keyMap);

    auto topLevel = [&](const char* key, Rule rule, std::initializer_list<const char*> recordKeys = {}) {
        if (!top->objectForKey(TString(key).StringRef())) old.Copy(top, key, rule, recordKeys);
    };
    topLevel("WindowBounds", Rule::kRecord, {"top", "left", "bottom", "right"});
    topLevel("ViewStyle", Rule::kCode);
    topLevel("ToolbarVisible", Rule::kBool);
    topLevel("ViewHeight", Rule::kInteger);

    if (!top->objectForKey(QOSTR("IconViewOptions"))) {
        QOMutableDictionary* icon = QOMutableDictionary::newMutableDictionary();
        old.Copy(icon, "IconSize", Rule::kInteger);
        old.Copy(icon, "ArrangeBy", Rule::kCode);
        old.Copy(icon, "PropertiesLocation", Rule::kCode);
        old.Copy(icon, "ViewMoreInfo", Rule::kBool);
        old.Copy(icon, "GridOffsetX", Rule::kInteger);
        old.Copy(icon, "GridOffsetY", Rule::kInteger);
        old.Copy(icon, "ShowPreviewIcon", Rule::kBool);
        old.Copy(icon, "GridSpacing", Rule::kInteger);
        old.Copy(icon, "FontSize", Rule::kInteger);
        old.Copy(icon, "ScrollPosition", Rule::kRecord, {"v", "h"});
        old.Copy(icon, "BackgroundType", Rule::kCode);
        old.Copy(icon, "BackgroundColor", Rule::kRecord, {"red", "green", "blue"});
        old.Copy(icon, "BackgroundFlags", Rule::kInteger);
        KFTypeRef picture = old.Get("BackgroundPictureAlias");
        if (picture && picture != QONull::null()) {
            if (KFDataRef alias = BackgroundAliasData(picture)) {
                icon->setObject_forKey(alias, QOSTR("BackgroundPictureAlias"));
                KFRelease(alias);
            }
        }
        old.Copy(icon, "UseCustomViewOptions", Rule::kFlag);
        if (icon->count() > 0) top->setObject_forKey(icon, QOSTR("IconViewOptions"));
        icon->release();
    }

    if (top->objectForKey(QOSTR("ListViewOptions"))) return;
    QOMutableDictionary* list = QOMutableDictionary::newMutableDictionary();
    old.Copy(list, "ColumnFlags", Rule::kInteger);
    old.Copy(list, "IconSize", Rule::kInteger);
    old.Copy(list, "SortColumn", Rule::kCode);
    old.Copy(list, "ColumnCount", Rule::kInteger);
    if (KFArrayRef oldColumns = cf_cast<KFArrayRef>(old.Get("Columns"));
        oldColumns && oldColumns->count() > 0) {
        QOMutableArray* columns = QOMutableArray::newMutableArray(oldColumns->count());
        for (QOObject* element : *oldColumns) {
            KFDictionaryRef oldColumn = cf_cast<KFDictionaryRef>(element);
            if (!oldColumn) continue;
            const OldValues columnValues(oldColumn, keyMap);
            QOMutableDictionary* column = QOMutableDictionary::newMutableDictionary(4);
            columnValues.Copy(column, "ColumnPropertyID", Rule::kCode);
            columnValues.Copy(column, "ColumnWidth", Rule::kInteger);
            columnValues.Copy(column, "ColumnSortOrder", Rule::kInteger);
            columnValues.Copy(column, "ColumnVisible", Rule::kFlag);
            if (column->count() > 0) columns->addObject(column);
            column->release();
        }
        if (columns->count() > 0) list->setObject_forKey(columns, QOSTR("Columns"));
        columns->release();
    }
    old.Copy(list, "FontSize", Rule::kInteger);
    old.Copy(list, "ScrollPosition", Rule::kRecord, {"v", "h"});
    old.Copy(list, "UseCustomViewOptions", Rule::kFlag);
    if (list->count() > 0) top->setObject_forKey(list, QOSTR("ListViewOptions"));
    list->release();
}
