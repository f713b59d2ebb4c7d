// Bundles: the library's own bundle (its resource folder), the host program's main bundle (its
// identity), and bundles made from a folder. Each bundle answers its string tables.
//
// The library's resource folder is, in this order: the folder named by the environment variable
// ROVAN_RESOURCES; ../share/rovankit/Resources next to the loaded library; the source tree's
// Resources/ folder when the library runs from its build tree. It is looked up once.
//
// The host's identity: the identifier, display name and name a host sets with SetHostIdentity
// (before it first uses the library) serve the main bundle's queries; without them the
// identifier is the environment variable ROVAN_HOST_BUNDLE_ID, read once and kept, which is also
// all there is while the library loads.
//
// String tables are UTF-8 text files `strings/<Table>.txt` in the resource folder, one entry a
// line (see README.md): `key = value`, `#` comments, backslash escapes \n \t \\ \" and quoted keys
// or values for text with = signs or leading and trailing blanks.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOObject.h"

#include <memory>
#include <string>

class QODictionary;
class QOString;
class QOURL;

// The library's bundle identifier, and the keys of the information entries.
inline QOString* const kQORovanKitBundleIdentifier = QOSTR("com.meridane.RovanKit");
inline QOString* const kKFBundleIdentifierKey = QOSTR("KFBundleIdentifier");
inline QOString* const kKFBundleNameKey = QOSTR("KFBundleName");
inline QOString* const kKFBundleDisplayNameKey = QOSTR("KFBundleDisplayName");

class QOBundle : public QOObject {
    QO_CLASS(QOBundle, QOObject)
public:
    // The host program's bundle and the library's own (both immortal).
    static QOBundle* mainBundle();
    static QOBundle* libraryBundle();
    // The library's bundle for its identifier, the main bundle for the host's; otherwise null.
    static QOBundle* bundleWithIdentifier(const QOString* identifier);
    // A bundle of a folder (autoreleased); null when the path names no folder. Its resources
    // are in its Resources/ subfolder when it has one, else in the folder itself.
    static QOBundle* bundleWithPath(const QOString* path);
    // Every class of the system lives in the library, so its bundle is the library's.
    static QOBundle* bundleForClass(const QOClass* cls);

    // The host's identity. Null leaves an entry unset. Thread-safe.
    static void SetHostIdentity(const QOString* identifier, const QOString* displayName,
                                const QOString* name);
    // ROVAN_HOST_BUNDLE_ID as the process started with it (read once; null when unset or
    // empty): the current application's identifier as the library sees it while it loads.
    static QOString* HostIdentifierFromEnvironment();

    QOString* bundleIdentifier() const;
    // The bundle's folder and its resource folder (null when there is none).
    QOString* bundlePath() const;
    QOString* resourcePath() const;
    QOURL* bundleURL() const;
    // The information entries (autoreleased dictionary); values are immortal or the bundle's own.
    QODictionary* infoDictionary() const;
    QOObject* objectForInfoDictionaryKey(const QOString* key) const;

    // The entry for `key` in the string table `table` (null or empty: "Localizable"). A missing
    // entry answers `value`, or the key when `value` is null or empty. A found text is owned
    // by the bundle (the library's and the main bundle live for the whole process).
    // Thread-safe; each table is read once.
    QOString* localizedStringForKey_value_table(const QOString* key, const QOString* value,
                                                const QOString* table) const;

    // A resource file `name.ext` (or `name` when ext is null or empty) in the resource folder,
    // as a path or file URL (autoreleased); null when there is no such file. Names with ".."
    // components or a leading "/" find nothing.
    QOString* pathForResource_ofType(const QOString* name, const QOString* ext) const;
    QOURL* URLForResource_withExtension(const QOString* name, const QOString* ext) const;

    QOString* description() const override;

    struct State; // internal

protected:
    ~QOBundle() override;

private:
    friend QOBundle* QOBundleMake(State* state);
    State* fState = nullptr;
};

// -- The core-object forms (the same objects).
using KFBundleRef = const QOBundle*;
// The host's bundle.
KFBundleRef KFBundleGetMainBundle();
KFBundleRef KFBundleGetBundleWithIdentifier(KFStringRef identifier);
// A new bundle (+1) of a folder URL; null when the URL names no folder.
KFBundleRef KFBundleCreate(KFURLRef url);
KFStringRef KFBundleGetIdentifier(KFBundleRef bundle);
KFTypeRef KFBundleGetValueForInfoDictionaryKey(KFBundleRef bundle, KFStringRef key);
// The entry's text (+1), as localizedStringForKey_value_table answers it.
KFStringRef KFBundleCopyLocalizedString(KFBundleRef bundle, KFStringRef key, KFStringRef value,
                                        KFStringRef table);
// The resource folder's URL (+1), or null.
KFURLRef KFBundleCopyResourcesDirectoryURL(KFBundleRef bundle);
