// Names, types, valid names and colour labels of a node: the file name and the display name with
// their variants, the type identifier, kind text and four-character codes, the visible
// extension, the rules that make any text a valid and unique name on the node's file system,
// alias names, the owner's name and the colour label.
#include "Nodes/TRENode.h"

#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeIdentifier.h"
#include "Nodes/UScriptRecording.h"
#include "Operations/TLaunch.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"
#include "Shared/RV_TUserDefaults.h"

#include <sys/stat.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

constexpr LocalizationTable kNodeNamesTable{40};
constexpr LocalizationTable kAliasNamesTable{32};
constexpr LocalizationTable kOwnerNamesTable{51};

TString LocalizedOrKey(const char* key, LocalizationTable table) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, table));
    return text.get() ? TString(text.get()) : keyText;
}

// The office-document suffixes a package hides, in the order they are tried.
const std::array<TString, 3>& OfficeDocumentSuffixes() {
    static const std::array<TString, 3> suffixes = {TString(".folian-tef"), TString(".slidra-tef"),
                                                    TString(".tabrix-tef")};
    return suffixes;
}

// The name a search package gives itself: the "DisplayName" entry of its own string table
// "Package"; empty when it has none.
TString SearchPackageDisplayName(const QOURL* url) {
    QOAutoreleasePool pool;
    QOString* path = url->path();
    QOBundle* bundle = path ? QOBundle::bundleWithPath(path) : nullptr;
    if (!bundle) return TString();
    QOString* text =
        bundle->localizedStringForKey_value_table(QOSTR("DisplayName"), QOSTR(""), QOSTR("Package"));
    if (!text || text->isEqual(QOSTR("DisplayName"))) return TString();
    return TString(static_cast<KFStringRef>(text));
}

// The localized name components of a node: its name, and the extension (without its dot) as a
// second component when it has one. Folders keep their whole name, except a search package,
// whose extension is its second component and whose name is the one it gives itself when it
// gives one (the built-in searches are named so). Any other name this platform shows under
// another name has none: names are shown as they are on disk.
std::vector<TString> LocalizedNameComponents(const TRENode& node) {
    static const TString kSearchPackageSuffix(".cannedSearch");
    const TQORef<QOURL> url = node.URL();
    if (!url) return {};
    QOString* last = url->lastPathComponent();
    if (!last) return {};
    const TString name(static_cast<KFStringRef>(last));
    if (name.Length() == 0) return {};
    if (node.IsContainer() && name.Length() > kSearchPackageSuffix.Length() &&
        name.EndsWithExtension(kSearchPackageSuffix)) {
        const TString own = SearchPackageDisplayName(url.get());
        return {own.Length() > 0 ? own : name.StripExtension(kSearchPackageSuffix),
                kSearchPackageSuffix.SubStringFrom(1)};
    }
    const TString suffix = node.IsContainer() ? TString() : GetFileSuffix(name);
    if (suffix.Length() == 0 || suffix.Length() >= name.Length()) return {name};
    return {name.SubString(0, name.Length() - suffix.Length()), suffix.SubStringFrom(1)};
}

// The characters a name may not hold under a syntax kind. Control characters and "/" are never
// allowed: every name reaches the file system through POSIX calls, which cannot hold either.
const TString& InvalidNameCharacters(uint32_t syntaxKind) {
    static const auto build = [](const char* extra) {
        TString set;
        for (unsigned short unit = 0; unit < 0x20; ++unit)
            set.Append(unit);
        set.Append("/");
        set.Append(extra);
        return set;
    };
    static const TString kControls = build("");
    static const TString kColon = build(":");
    static const TString kFAT = build(":\\|\"<>*?+=[];, ");
    static const TString kNTFS = build(":\\|\"<>*?");
    switch (syntaxKind) {
    case kNodeSyntaxColonSeparated:
    case kNodeSyntaxPOSIX:
        return kColon;
    case kNodeSyntaxFAT:
        return kFAT;
    case kNodeSyntaxNTFS:
        return kNTFS;
    default:
        return kControls;
    }
}

// A four-character code of a search result itself, or of any other node's info node; 0 when it
// cannot be read.
OSType FourCharCodeOf(const TRENode& node, OSType code) {
    const TRENode reader = node.NodeIsAll(kNodeIsSearchHit) ? node : node.GetInfoNode();
    OSType value = 0;
    if (!reader || GetNodePropertyAsOSType(reader.GetNodeRef(), code, &value, nullptr, 0) != kNodeNoErr)
        return 0;
    return value;
}

} // namespace

TString NameWithoutHiddenExtension(const TRENode& node, const TString& name) {
    static const TString kCannedSearch(".cannedSearch");
    static const TString kOfficeSuffixEnd("-tef");
    const TString* extension = &kCannedSearch;
    // The name's own test first: it reads no node (this runs once per row of a name read in bulk).
    if (name.EndsWith(kOfficeSuffixEnd, GCaseInsensitiveRawCompare()) && node.IsPackage()) {
        for (const TString& suffix : OfficeDocumentSuffixes()) {
            if (name.EndsWithExtension(suffix)) {
                extension = &suffix;
                break;
            }
        }
    }
    return name.EndsWithExtension(*extension) ? name.StripExtension(*extension) : name;
}

// ---------------------------------------------------------------------------------------------
// Names

TString TRENode::NameProperty(OSType code, bool requestForm) const {
    if (!fNodeRef) return TString();
    if (TCustomNode* custom = CustomNode()) return custom->Name();
    rstd::optional_err<TString> name =
        requestForm ? NodePropertyAsString(fNodeRef, code) : NodePropertyAsStringSync(fNodeRef, code);
    return name.error == 0 ? std::move(name).value_or(TString()) : TString();
}

TString TRENode::RawName() const {
    return NameProperty(kNodePropertyName, false);
}

TString TRENode::Name() const {
    return EffectiveDisplayName(true);
}

TString TRENode::CheapName() const {
    return EffectiveDisplayName(false);
}

void TRENode::CheapNames(const TRENode* const* nodes, size_t count, TString* out) {
    // Nodes with a custom node (which answers its own names) or without a display name read as
    // CheapName reads them; the others' display names come from the node layer together.
    std::vector<NodeRef> refs;
    std::vector<size_t> at;
    refs.reserve(count);
    at.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (nodes[i]->fNodeRef && !nodes[i]->CustomNode()) {
            refs.push_back(nodes[i]->fNodeRef);
            at.push_back(i);
        } else {
            out[i] = nodes[i]->CheapName();
        }
    }
    std::vector<KFStringRef> names(refs.size(), nullptr);
    NodeCopyPropertiesAsKFStrings(refs.data(), refs.size(), kNodePropertyDisplayName, names.data());
    for (size_t k = 0; k < at.size(); ++k) {
        const TAutoRef<KFStringRef> owned(names[k]);
        const TRENode& node = *nodes[at[k]];
        const TString displayName(owned.get());
        out[at[k]] = displayName.Length() > 0 ? NameWithoutHiddenExtension(node, displayName) : node.CheapName();
    }
}

TString TRENode::EffectiveDisplayName(bool requestForm) const {
    if (!fNodeRef) return TString();
    const TString displayName = NameProperty(kNodePropertyDisplayName, requestForm);
    if (displayName.Length() > 0) return NameWithoutHiddenExtension(*this, displayName);
    if (!NodeIsAll(kNodeIsSearchHit)) return TString();
    // A search result without a display name shows its file name; a mail message, whose file
    // name means nothing to the user, the text for a message.
    if (TRENodeIdentifier::IsEmail(*this)) return LocalizedOrKey("N229", kNodeNamesTable);
    return NameWithoutHiddenExtension(*this, NameProperty(kNodePropertyName, false));
}

bool TRENode::ForceExtensionHidden() const {
    if (!fNodeRef) return false;
    const TString raw = RawName();
    return !(NameWithoutHiddenExtension(*this, raw) == raw);
}

TString TRENode::NameWithoutExtension() const {
    const std::vector<TString> components = LocalizedNameComponents(*this);
    if (!components.empty() && components.front().Length() > 0) return components.front();
    return Name();
}

TString TRENode::NameWithoutDirectionalFormatting() const {
    const std::vector<TString> components = LocalizedNameComponents(*this);
    TString result = components.empty() ? TString() : components.front();
    if (components.size() >= 2) {
        bool hidden = false;
        if (!RV_TUserDefaults::showAllExtensions()) {
            bool value = false;
            hidden = GetPropertyAsBool(kNodePropertyExtensionHidden, value) == kNodeNoErr && value;
        }
        if (!hidden && components[1].Length() > 0) {
            result.Append(".");
            result.Append(components[1]);
        }
    }
    return result.Length() > 0 ? result : Name();
}

TString TRENode::LogicalRawName() const {
    // A promised file (data another program delivers later) would answer the logical name of
    // the promise; this platform has no promised files, so the file name stands.
    return RawName();
}

TString TRENode::SanitizedName() const {
    if (!fNodeRef) return TString("'nil'");
    // The file reference form names an item by its device and inode, never by its path.
    struct stat info {};
    const TString path = GetPOSIXPath(true);
    char text[96];
    if (path.Length() > 0 && lstat(path.c_str(), &info) == 0) {
        std::snprintf(text, sizeof text, "'file:///.file/id=%" PRIu64 ".%" PRIu64 "'",
                      static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino));
    } else {
        std::snprintf(text, sizeof text, "'(null)'");
    }
    return TString(text);
}

// ---------------------------------------------------------------------------------------------
// Types

TString TRENode::TypeIdentifierFromSuffix() const {
    return TypeIdentifierFromName(LogicalRawName());
}

TString TRENode::GetTypeIdentifier(bool mayWait) const {
    if (!fNodeRef) return TString();
    if (TCustomNode* custom = CustomNode()) return custom->GetTypeIdentifier();
    const bool requestForm = !mayWait && QOIsMainThread();
    rstd::optional_err<TString> read = requestForm ? PropertyAsString(kNodePropertyTypeIdentifier)
                                                   : PropertyAsStringSync(kNodePropertyTypeIdentifier);
    return read.error == 0 ? std::move(read).value_or(TString()) : TString();
}

TString TRENode::GetKindString(bool mayWait) const {
    if (!fNodeRef) return TString();
    if (TCustomNode* custom = CustomNode()) return custom->GetKindString();
    const bool requestForm = !mayWait && QOIsMainThread();
    rstd::optional_err<TString> read =
        requestForm ? PropertyAsString(kNodePropertyKindText) : PropertyAsStringSync(kNodePropertyKindText);
    return read.error == 0 ? std::move(read).value_or(TString()) : TString();
}

OSType TRENode::GetType() const {
    if (!fNodeRef) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->GetType();
    return FourCharCodeOf(*this, kNodePropertyFileType);
}

OSType TRENode::GetCreator() const {
    if (!fNodeRef) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->GetCreator();
    return FourCharCodeOf(*this, kNodePropertyCreator);
}

uint16_t TRENode::GetRovanFlags() const {
    if (!fNodeRef) return 0;
    if (TCustomNode* custom = CustomNode()) return custom->GetRovanFlags();
    const TRENode fileOpNode = GetFileOpNode();
    int16_t flags = 0;
    if (!fileOpNode ||
        GetNodePropertyAsInt16(fileOpNode.GetNodeRef(), kNodePropertyFlags, &flags, nullptr, 0) != kNodeNoErr)
        return 0;
    return static_cast<uint16_t>(flags);
}

NodeNameSyntaxHint TRENode::GetNameSyntaxHint() const {
    if (!fNodeRef) return NodeNameSyntaxHint{};
    if (TCustomNode* custom = CustomNode()) return custom->GetNameSyntaxHint();
    const TRENode fileOpNode = GetFileOpNode();
    NodeNameSyntaxHint hint{};
    if (!fileOpNode || NodeGetNameSyntaxHint(fileOpNode.GetNodeRef(), &hint) != kNodeNoErr)
        return NodeNameSyntaxHint{};
    return hint;
}

TString TRENode::GetExtension() const {
    const rstd::optional_err<TString> name = PropertyAsString(kNodePropertyName);
    if (name.error != 0) return TString();
    const TString suffix = GetFileSuffix(name.value_or(TString()));
    return IsAppSuffix(suffix) || TLaunch::IsKnownExtension(suffix) ? suffix : TString();
}

bool TRENode::IsExtensionHidden() const {
    bool hidden = false;
    return GetPropertyAsBool(kNodePropertyExtensionHidden, hidden) == kNodeNoErr && hidden;
}

OSStatus TRENode::SetExtensionHidden(bool hidden) const {
    UScriptRecording::SetExtensionHidden(*this, hidden);
    return NodeSetPropertyAsBool(fNodeRef, kNodePropertyExtensionHidden, hidden, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Valid and unique names

bool TRENode::MakeValidName(TString& name, const NodeNameSyntaxHint& hint) {
    const TString original = name;
    const long lengthBefore = name.Length();
    TString invalid = InvalidNameCharacters(hint.syntaxKind);
    // Half of a surrogate pair names no character, and no file system can store it.
    for (long index = 0; index < lengthBefore; ++index) {
        const unsigned short unit = name.GetUniChar(index);
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        const bool high = unit <= 0xDBFF;
        const unsigned short next = index + 1 < lengthBefore ? name.GetUniChar(index + 1) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF)
            ++index; // a whole pair
        else
            name.SetUniChar(index, u'-');
    }
    bool dotAdded = false;
    for (long index = lengthBefore - 1; index >= 0; --index) {
        const unsigned short unit = name.GetUniChar(index);
        if (invalid.Contains(unit)) name.SetUniChar(index, u'-');
        // Only the last dot of a name survives on these file systems.
        if (hint.syntaxKind == kNodeSyntaxFAT && unit == u'.' && !dotAdded) {
            invalid.Append(u'.');
            dotAdded = true;
        }
    }
    // A maximum of 0 means the rules could not be read: no limit is known, so none is applied.
    const long maximum = static_cast<long>(hint.maximumNameLength);
    if (maximum > 0 && lengthBefore > maximum) {
        const TString suffix = GetFileSuffix(name);
        if (suffix.Length() < maximum) {
            name.SetLength(maximum - suffix.Length());
            name.Append(suffix);
        } else {
            name.SetLength(maximum);
        }
    }
    // The dot names are tested after any cut, which may leave one (".notes.txt" cut to 1).
    if (hint.syntaxKind == kNodeSyntaxPOSIX) {
        if (name == ".")
            name = TString("-");
        else if (name == "..")
            name = TString("--");
    }
    return !(name == original);
}

bool TRENode::MakeValidName(TString& name) const {
    return MakeValidName(name, GetNameSyntaxHint());
}

TString TRENode::CreateUniqueName(LocalizationTable table, KFStringRef key, const TString& base) const {
    const NodeNameSyntaxHint hint = GetNameSyntaxHint();
    TString name = base;
    MakeValidName(name, hint);
    const TString suffix = GetFileSuffix(name);
    const TString keyText(key);
    bool firstRound = true;
    // The children are looked up by their stored bytes: each candidate in the form it would be
    // stored in.
    name = FileNameInStoredForm(name);
    while (FindChild(name)) {
        name = FileNameInStoredForm(TString::CreateUniqueNameForNameConflict(
            table, keyText, firstRound, name, suffix, static_cast<long>(hint.maximumNameLength),
            TString::NotProvided(), TString::NotProvided()));
        firstRound = false;
    }
    return name;
}

TString TRENode::MakeAliasName(const TRENode& destination, bool aliasForm, bool unique) const {
    const TRENode source = GetSource();
    const TRENode destinationSource = destination.GetSource();
    if (!source || !destinationSource) return TString();
    TString name = source.EffectiveDisplayName(true);
    if (aliasForm && (source.GetParent() == destinationSource || destinationSource.HasChild(name))) {
        name = TString::CreateUniqueName(kAliasNamesTable, TString("N3"), false, name, TString(),
                                         static_cast<long>(GetNameSyntaxHint().maximumNameLength),
                                         TString::NotProvided(), TString::NotProvided());
    }
    if (unique) name = destinationSource.CreateUniqueName(kAliasNamesTable, TString("N1"), name);
    return name;
}

TString TRENode::GetOwnerName() const {
    const TRENode source = GetSource();
    int32_t owner = 0;
    if (!source ||
        GetNodePropertyAsInt32(source.GetNodeRef(), kNodePropertyOwner, &owner, nullptr, 0) != kNodeNoErr)
        return TString();
    return MapUserOrGroupIDToName(owner, true);
}

TString TRENode::MapUserOrGroupIDToName(int32_t id, bool user) const {
    if (user && id == 0) return LocalizedOrKey("IN_S23", kOwnerNamesTable);
    TString name;
    if (const TRENode source = GetSource()) {
        // A group id is looked up as a group: the name of the user with that number would be
        // another account's.
        KFStringRef found = nullptr;
        const OSStatus status = NodeCopyUserOrGroupIDToName(source.GetNodeRef(), user ? 1 : 2, id, &found);
        TAutoRef<KFStringRef> owned(found);
        if (status == kNodeNoErr && owned.get()) name = TString(owned.get());
    }
    if (name.Length() == 0) return LocalizedOrKey("IN_S24", kOwnerNamesTable);
    return name;
}

// ---------------------------------------------------------------------------------------------
// Colour labels

int16_t TRENode::GetLabelIndex(bool withoutRequest) const {
    if (!fNodeRef) return 0;
    int16_t index = 0;
    const TRENode reader = NodeIsAll(kNodeIsSearchHit) ? *this : GetInfoNode();
    if (reader.GetPropertyAsInt16(kNodePropertyLabel, index, withoutRequest) != kNodeNoErr) return 0;
    return index >= 0 && index <= 7 ? index : 0;
}

int16_t TRENode::GetCachedLabelIndex() const {
    if (!fNodeRef) return 0;
    int16_t index = 0;
    if (NodeIsAll(kNodeIsSearchHit)) {
        if (GetPropertyAsInt16(kNodePropertyLabel, index, true) != kNodeNoErr) return 0;
    } else {
        const TRENode info = GetInfoNode();
        if (!info || GetNodePropertyAsInt16(info.GetNodeRef(), kNodePropertyLabel, &index, nullptr,
                                            kNodeOptionCachedOnly) != kNodeNoErr)
            return 0;
    }
    return index >= 0 && index <= 7 ? index : 0;
}

TString TRENode::GetLabelString() const {
    if (!fNodeRef) return TString();
    const int16_t index = GetLabelIndex(true);
    return index >= 1 && index <= 7 ? LabelStringForColorIndex(index) : TString();
}

TString TRENode::LabelStringForColorIndex(int16_t index) {
    // The platform has no names of the label colours: there is none.
    (void)index;
    return TString();
}
