// The values of one item as a query reads them: what the walk's statx gave, then the rest on
// demand (the item values' attributes, the last-used date, tags and labels from the node layer).
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueryInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <fcntl.h>

namespace mdq {

namespace {

// A checked downcast: null and objects of another class both give null, so a lookup result can be
// passed straight in.
const QOString* ValueAsString(const QOObject* o) {
    return o && o->isKindOfClass(QOString::Class()) ? static_cast<const QOString*>(o) : nullptr;
}

// Names the system's queries use for attributes of the item values.
std::u16string_view CanonicalAttribute(std::u16string_view name) {
    // Both prefetch() and value() map names through here before they touch fValues, so an alias
    // and its canonical name share one cache entry. A name not listed comes back as the caller's
    // own view, which must stay alive while it is used.
    if (name == u"_kMDItemFileName") return kMDItemFileName->view();
    if (name == u"_kMDItemUserTags") return kMDItemUserTags->view();
    if (name == u"_kMDItemRovanLabel") return kMDItemFSLabel->view();
    if (name == u"kMDItemContentModificationDate") return kMDItemFSContentChangeDate->view();
    return name;
}

QOString* TransientString(std::u16string_view view) {
    return QOString::stringWithCharacters(view.data(), view.size());
}

} // namespace

// A caller that already has the statx result passes it in; it is copied, and with fStatted set
// stat() makes no system call of its own.
ItemValues::ItemValues(std::string path, const struct statx* st, bool hiddenInFolder)
    : fPath(std::move(path)), fHidden(hiddenInFolder) {
    if (st) {
        fStat = *st;
        fStatted = true;
        fExists = true;
    }
}

// For an entry found while listing a folder. Existence is assumed until stat() runs. The name
// handed to statx starts at nameOffset within path: for /a/b.txt and offset 3 it is b.txt. The
// descriptor has to stay open until stat() has run, and the destructor does not close it.
ItemValues::ItemValues(std::string path, int folderFd, size_t nameOffset, bool hiddenInFolder)
    : fPath(std::move(path)), fExists(true), fHidden(hiddenInFolder), fFolderFd(folderFd),
      fNameOffset(nameOffset) {}

ItemValues::~ItemValues() {
    KFRelease(fItem);
    if (fNode) DisposeNode(fNode);
}

// The flag is set before the lookup, so a failed lookup is remembered and not repeated. Callers
// have to check for null. The node belongs to this object and is disposed of in the destructor.
NodeRef ItemValues::node() {
    if (!fNodeLooked) {
        fNodeLooked = true;
        if (QOString* path = QOString::newWithUTF8(fPath.data(), fPath.size())) {
            fNode = NodeCopyFromPathName(path, nullptr, 0);
            path->release();
        }
    }
    return fNode;
}

std::string_view ItemValues::nameBytes() const {
    std::string_view p(fPath);
    // Trailing slashes are dropped, but one character is always left: /a/b// gives b, while /
    // stays as it is and then yields an empty name, which value() checks for.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

bool ItemValues::exists() {
    // A listed entry exists until a statx says otherwise.
    if (fFolderFd < 0) stat();
    // For a listed entry this can turn from true to false once another method has called stat().
    return fExists;
}

// The system call is made at most once per object. A failure is remembered as well, so an item
// that appears later is still reported as missing.
const struct statx& ItemValues::stat() {
    if (!fStatted) {
        fStatted = true;
        const bool listed = fFolderFd >= 0;
        // A listed entry is resolved relative to its folder's descriptor, any other by its full
        // path. A symbolic link is described itself, not its target.
        fExists = statx(listed ? fFolderFd : AT_FDCWD, listed ? fPath.c_str() + fNameOffset : fPath.c_str(),
                        AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &fStat) == 0;
        // Zeroing gives callers defined contents after a failure; a mode of 0, for instance, does
        // not pass as a regular file.
        if (!fExists) fStat = {};
    }
    return fStat;
}

// Created on first use and then shared by prefetch() and value(). The reference stays with this
// object, and the destructor releases it.
MDItemRef ItemValues::item() {
    if (!fItem) fItem = (new QOMDItem)->initWithPath(fPath);
    return fItem;
}

const std::vector<std::u16string>& ItemValues::AnyAttributeNames() {
    // Built once and never freed, so the returned reference stays valid for the life of the
    // process.
    static const auto* const names = new std::vector<std::u16string>{
        std::u16string(kMDItemDisplayName->view()),
        std::u16string(kMDItemKind->view()),
        std::u16string(kMDItemUserTags->view()),
        std::u16string(kMDItemWhereFroms->view()),
        std::u16string(kMDItemTitle->view()),
        std::u16string(kMDItemAuthors->view()),
        std::u16string(kMDItemAlbum->view()),
        std::u16string(kMDItemCreator->view()),
        std::u16string(kMDItemCopyright->view()),
        std::u16string(kMDItemHeadline->view()),
        std::u16string(kMDItemMusicalGenre->view()),
        std::u16string(kMDItemAcquisitionMake->view()),
        std::u16string(kMDItemAcquisitionModel->view()),
        std::u16string(kMDItemLensModel->view()),
    };
    return *names;
}

bool ItemValues::isTextFile() {
    // stat() has to run before fExists is read, because the call may clear that flag.
    if (!S_ISREG(stat().stx_mode) || !fExists) return false;
    const QOString* type = ValueAsString(value(kMDItemContentType->view()));
    static QOString* const text = QOString::newWithUTF8String("public.text");
    return type && QOTypeConformsTo(type, text);
}

// Attributes this object answers itself rather than the item values.
static bool AnsweredHere(std::u16string_view name) {
    // This list has to match the named branches in value(). If a name handled there were missing
    // here, prefetch() would ask the item for it and cache that answer, and value() would then
    // return it without reaching its own branch.
    return name == kMDItemFSInvisible->view() || name == kMDItemLastUsedDate->view() ||
           name == u"_kMDItemGroupId" || name == kMDItemFSLabel->view() || name == kMDItemUserTags->view() ||
           name == kMDItemTextContent->view() || name == kMDQueryResultMenuRelevance->view() ||
           name == kMDItemIsApplicationManaged->view() || name == kMDItemDateAdded->view() ||
           name == kMDItemDocumentIdentifier->view();
}

// Fetches in one call what value() would otherwise ask for name by name, and leaves the answers in
// fValues for value() to find. For a missing item nothing is cached.
void ItemValues::prefetch(const std::vector<std::u16string>& names) {
    stat();
    if (!fExists) return;
    QOAutoreleasePool pool;
    QOMutableArray* asked = QOMutableArray::mutableArray();
    for (const std::u16string& each : names) {
        const std::u16string_view name = CanonicalAttribute(each);
        // Only names cached earlier are skipped. A name given twice in one call is asked for
        // twice, and emplace below keeps the first answer.
        if (AnsweredHere(name) || fValues.count(std::u16string(name))) continue;
        asked->addObject(TransientString(name));
    }
    if (asked->count() == 0) return;
    const QODictionary* values =
        static_cast<const QODictionary*>(MDItemCopyAttributesWithStat(item(), asked, fStat));
    for (QOUInteger i = 0; i < asked->count(); ++i) {
        const auto* name = static_cast<const QOString*>(asked->objectAtIndex(i));
        const QOObject* v = values ? values->objectForKey(name) : nullptr;
        // A name without a value is stored as null, so value() finds an entry and does not ask
        // again. The stored reference has to keep v alive once values is released below.
        fValues.emplace(std::u16string(name->view()), QOStrong<QOObject>(const_cast<QOObject*>(v)));
    }
    KFRelease(values);
}

// Looks in the cache first, then works out the value in the branch for its name and caches it,
// null included. The returned pointer is borrowed from fValues, so the caller must not release it.
// A missing item gives null with nothing cached.
const QOObject* ItemValues::value(std::u16string_view asked) {
    const std::u16string_view name = CanonicalAttribute(asked);
    const auto found = fValues.find(std::u16string(name));
    if (found != fValues.end()) return found->second.get();
    stat();
    if (!fExists) return nullptr;

    // Temporary objects made below die with this pool, so the result has to be retained in kept
    // before the function returns.
    QOAutoreleasePool pool;
    const QOObject* result = nullptr;
    if (name == kMDItemFSInvisible->view()) {
        const std::string_view fileName = nameBytes();
        // An item is invisible if its folder hides it or its name starts with a dot, as .profile
        // does. The empty test guards the index for the path /.
        result = QOBoolean::From(fHidden || (!fileName.empty() && fileName[0] == '.'));
    } else if (name == kMDItemLastUsedDate->view()) {
        // The two sources count from different epochs, hence the two date constructors. An access
        // time of 10 s and 500000000 ns becomes 10.5.
        if (const std::optional<double> used = RecentlyUsedDate(fPath)) {
            result = QODate::dateWithTimeIntervalSinceReferenceDate(*used);
        } else {
            // The node layer's last-used date: the access time.
            const double unix = double(fStat.stx_atime.tv_sec) + fStat.stx_atime.tv_nsec / 1e9;
            result = QODate::dateWithTimeIntervalSince1970(unix);
        }
    } else if (name == u"_kMDItemGroupId") {
        // The nested call caches the type in fValues, which keeps it alive after the inner pool is
        // gone. An item without a type gets group 17.
        const QOString* type = ValueAsString(value(kMDItemContentType->view()));
        result = QONumber::numberWithInt(GroupIdForContentType(type));
    } else if (name == kMDItemFSLabel->view() || name == kMDItemUserTags->view()) {
        // The node layer's own reading: it knows where it keeps them (the item's extended
        // attributes, or its store for an item that refuses them).
        // Most items carry neither: the layer says so without a node.
        const bool tags = name == kMDItemUserTags->view();
        if (!NodePathMayHaveStoredProperty(fPath.c_str(), tags ? kNodePropertyTags : kNodePropertyLabel)) {
            // An item without a label has label 0, as the layer answers.
            if (!tags) result = QONumber::numberWithInt(0);
        } else if (NodeRef node = this->node()) {
            if (tags) {
                KFArrayRef stored = nullptr;
                if (NodeCopyPropertyAsKFArray(node, kNodePropertyTags, &stored, nullptr, 0) == kNodeNoErr &&
                    stored) {
                    QOMutableArray* names = QOMutableArray::mutableArray();
                    for (QOUInteger i = 0; i < stored->count(); ++i) {
                        const QOObject* tag = stored->objectAtIndex(i);
                        // A stored tag is either a plain string or a dictionary holding its name;
                        // other elements are skipped. A string Red, a dictionary naming Work and a
                        // number give Red and Work.
                        if (const QOString* s = ValueAsString(tag)) {
                            names->addObject(s);
                        } else if (tag && tag->isKindOfClass(QODictionary::Class())) {
                            if (const QOString* s = ValueAsString(
                                    static_cast<const QODictionary*>(tag)->objectForKey(kRovanTagNameKey)))
                                names->addObject(s);
                        }
                    }
                    // With no usable name the result stays null, the same as for an item without
                    // tags.
                    if (names->count()) result = names;
                }
                KFRelease(stored);
            } else {
                int16_t label = 0;
                // If the read fails the result stays null, so a failure is not mistaken for label
                // 0.
                if (GetNodePropertyAsInt16(node, kNodePropertyLabel, &label, nullptr, 0) == kNodeNoErr)
                    result = QONumber::numberWithInt(label);
            }
        }
    } else if (name == kMDItemIsApplicationManaged->view()) {
        bool managed = false;
        // A failed lookup leaves null rather than false, which keeps "not known" apart from "not
        // managed".
        if (NodeRef node = this->node();
            node && NodeGetPropertyAsBool(node, kNodePropertyAppManaged, &managed, nullptr, 0) == kNodeNoErr)
            result = QOBoolean::From(managed);
    } else if (name == kMDItemDateAdded->view()) {
        // The layer's date added, where it keeps one.
        KFAbsoluteTime added = 0;
        if (NodeRef node = this->node();
            node &&
            NodeGetPropertyAsKFAbsoluteTime(node, kNodePropertyDateAdded, &added, nullptr, 0) == kNodeNoErr)
            result = QODate::dateWithTimeIntervalSinceReferenceDate(added);
    } else if (name == kMDItemTextContent->view() || name == kMDQueryResultMenuRelevance->view() ||
               name == kMDItemDocumentIdentifier->view()) {
        // The text is the index's (the content clauses); the menu order and a document's
        // identity have no source here.
        result = nullptr;
    } else {
        QOString* key = TransientString(name);
        QOArray* names = QOArray::arrayWithObject(key);
        if (QODictionary* values = const_cast<QODictionary*>(
                static_cast<const QODictionary*>(MDItemCopyAttributesWithStat(item(), names, fStat)))) {
            result = values->objectForKey(key);
            // The value belongs to the dictionary released on the next line, so it needs a
            // reference of its own that lasts until the pool drains.
            if (result) result->retain()->autorelease();
            values->release();
        }
    }
    QOStrong<QOObject> kept(const_cast<QOObject*>(result));
    // The pointer is read before kept is moved into the map, as kept cannot be relied on to hold
    // it afterwards.
    const QOObject* answer = kept.get();
    fValues.emplace(std::u16string(name), std::move(kept));
    return answer;
}

// The first row the type conforms to decides the group, so the order of the rows is part of the
// result. A null type and a type matching no row both give 17.
int32_t GroupIdForContentType(const QOString* type) {
    if (!type) return 17;
    struct Row {
        const char* type;
        int32_t group;
    };
    // The most specific kinds first: a PDF is a document too, a folder an item.
    static const Row kRows[] = {
        {"public.folder", 9},
        {"public.volume", 9},
        {"com.meridane.application", 8},
        {"public.executable", 8},
        {"com.adobe.pdf", 11},
        {"public.image", 13},
        {"public.movie", 7},
        {"public.audio", 10},
        {"public.presentation", 12},
        {"public.spreadsheet", 16},
        {"public.font", 4},
        {"public.email-message", 1},
        {"com.meridane.mail.message", 1},
        {"public.contact", 2},
        {"public.vcard", 2},
        {"public.bookmark", 5},
        {"public.html", 5},
        {"com.meridane.web-archive", 5},
        {"public.calendar-event", 6},
        {"public.to-do-item", 6},
        {"public.source-code", 15},
        {"public.text", 14},
        {"public.composite-content", 14},
        {"public.content", 14},
    };
    // Built once, in the order of kRows, because the loop below uses one index for both.
    static const std::vector<QOString*>* const types = [] {
        auto* v = new std::vector<QOString*>;
        for (const Row& row : kRows)
            v->push_back(QOString::newWithUTF8String(row.type));
        return v;
    }();
    // For public.html, which also conforms to public.text, the html row comes first and gives 5
    // rather than 14. A new row has to stand before any broader type it conforms to.
    for (size_t i = 0; i < types->size(); ++i)
        if (QOTypeConformsTo(type, (*types)[i])) return kRows[i].group;
    return 17;
}

} // namespace mdq
