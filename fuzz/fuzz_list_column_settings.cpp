// A folder's stored list column settings, from arbitrary property lists, applied to a list of the
// fourteen built-in columns: the dictionary becomes the folder's stored column entries (whose
// widths the list reads) and the column settings the list applies. Whatever it holds, every
// column keeps one place in the outline, the name column stays first, and every width ends
// finite within its column's limits; the built-in columns are all still there, once each.
//
// Input: the whole input is a property-list document; its top-level dictionary is the column
// settings (identifier to entry: "visible", "index", "width", "ascending", "min_width",
// "max_width").
#include "support/FuzzSupport.h"

#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace {

// A container that answers the folder's view settings and path, as a window's does.
class FuzzListContainer : public RV_TBrowserContainerController {
    QO_CLASS(FuzzListContainer, RV_TBrowserContainerController)
public:
    RV_TNodeViewSettings* viewSettings() const override { return fSettings.get(); }
    TRENodeVector targetPath() const override { return {fFolder}; }
    TRENode target() const override { return fFolder; }

    TRENode fFolder;
    TQORef<RV_TNodeViewSettings> fSettings;

protected:
    ~FuzzListContainer() override = default;
};
QO_DEFINE_CLASS(FuzzListContainer, RV_TBrowserContainerController)
QO_END_CLASS

template <class T> TQORef<T> Adopt(T* object) {
    return TQORef<T>(TAutoRef<T*, ObjectRetainReleasePolicy<T*>>(object));
}

TRENode gFolder;

const char* const kBuiltinIdentifiers[] = {
    "name",
    "dateModified",
    "dateCreated",
    "size",
    "kind",
    "label",
    "version",
    "comments",
    "dateLastOpened",
    "dateAdded",
    "ubiquity",
    "shareOwner",
    "shareLastEditor",
    "invitationStatus",
};

void CheckColumns(RV_TListView* outline, const std::string& input) {
    const auto& columns = outline->_tableColumns();
    QO_FATAL_CHECK(!columns.empty() && columns[0]->identifier() && columns[0]->identifier()->utf8() == "name",
                   ("the name column left position 0 for " + input).c_str());
    std::multiset<std::string> identifiers;
    for (const auto& column : columns) {
        const double width = column->width();
        const std::string identifier = column->identifier() ? column->identifier()->utf8() : std::string();
        identifiers.insert(identifier);
        QO_FATAL_CHECK(std::isfinite(width) && std::isfinite(column->minWidth()) &&
                           std::isfinite(column->maxWidth()),
                       ("a width that is not finite: " + identifier + " for " + input).c_str());
        QO_FATAL_CHECK(width >= column->minWidth() && width <= column->maxWidth(),
                       ("a width outside its limits: " + identifier + " for " + input).c_str());
    }
    for (const char* identifier : kBuiltinIdentifiers)
        QO_FATAL_CHECK(
            identifiers.count(identifier) == 1,
            (std::string("a built-in column lost or doubled: ") + identifier + " for " + input).c_str());
}

} // namespace

namespace rovanfuzz {

void SetUpTarget(const std::string& home) {
    const std::filesystem::path folder = std::filesystem::path(home) / "list-columns";
    std::filesystem::create_directories(folder);
    gFolder = TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
}

void TestInput(const uint8_t* data, size_t size) {
    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);
    if (!plist) return;
    TQORef<QOObject> held = Adopt(plist);
    KFDictionaryRef columnSettings = cf_cast<KFDictionaryRef>(plist);
    if (!columnSettings) return;
    const std::string shown = ShowPlist(plist);

    TQORef<FuzzListContainer> container =
        Adopt(static_cast<FuzzListContainer*>((new FuzzListContainer)->init()));
    container->fFolder = gFolder;
    container->fSettings = Adopt((new RV_TNodeViewSettings)->initWithNode(gFolder));
    TQORef<RV_TListViewController> controller = Adopt(static_cast<RV_TListViewController*>(
        (new RV_TListViewController)
            ->initWithTargetPath_containerLayoutManager_containerController({gFolder}, nullptr,
                                                                            container.get())));
    (void)controller->view();
    controller->bindViewSettings();
    RV_TListView* outline = controller->listView();
    QO_FATAL_CHECK(outline && outline->_tableColumns().size() == 14, "the list has its fourteen columns");

    // The stored entries the widths are read from, then the settings the list applies.
    RV_TNodeViewSettings* settings = container->fSettings.get();
    if (auto* stored = qo_cast<QOMutableDictionary>(settings->listViewSettings()->columnSettings())) {
        stored->removeAllObjects();
        for (const auto& [key, value] : columnSettings->entries())
            stored->setObject_forKey(value, key);
        settings->setListViewColumnSettings(stored);
    }
    CheckColumns(outline, shown);
    controller->setColumnSettings(columnSettings);
    CheckColumns(outline, shown);

    controller->unbindViewSettings();
    controller->aboutToTearDown();
    // The folder's stored settings go, so that every input starts from the defaults.
    RV_TListViewSettings::removeSettingsForNode(gFolder);
}

} // namespace rovanfuzz
