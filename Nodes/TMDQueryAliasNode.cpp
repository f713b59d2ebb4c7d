#include "Nodes/TMDQueryAliasNode.h"

#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/KFPropertyList.h"
#include "Shared/Casts.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The format version the writer stores.
constexpr int32_t kLynaraVersion = 1;

std::atomic<TMDQueryAliasNode::UserMessageHook> sUserMessageHook{nullptr};

// The main string table's text for the key (the key itself when missing), shown as the main text
// of the standard error message.
void ReportUnusableSavedSearch(KFStringRef key) {
    const TMDQueryAliasNode::UserMessageHook hook = sUserMessageHook.load();
    if (!hook) return;
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(key, LocalizationTable(1)));
    hook(text ? TString(text.get()) : TString(key), TString());
}

// The file's path as the file system's bytes; empty when the node has none.
std::string FilePath(const TRENode& file) {
    const TQORef<QOURL> url = file.URL();
    if (!url) return {};
    std::vector<uint8_t> path(4096);
    if (!KFURLGetFileSystemRepresentation(url.get(), true, path.data(), static_cast<KFIndex>(path.size())))
        return {};
    return std::string(reinterpret_cast<const char*>(path.data()));
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

const TString& TMDQueryAliasNode::SavedSearchExtension() {
    static const TString sExtension(".savedSearch");
    return sExtension;
}

const TString& TMDQueryAliasNode::CannedSearchExtension() {
    static const TString sExtension(".cannedSearch");
    return sExtension;
}

bool TMDQueryAliasNode::IsSavedSearch(const TRENode& node) {
    return node && !node.NodeIsAny(0x1) && node.RawName().EndsWithExtension(SavedSearchExtension());
}

bool TMDQueryAliasNode::IsCannedSearch(const TRENode& node) {
    return node && !node.NodeIsAny(0x1) && node.RawName().EndsWithExtension(CannedSearchExtension());
}

void TMDQueryAliasNode::SetUserMessageHook(UserMessageHook hook) {
    sUserMessageHook.store(hook);
}

OSStatus TMDQueryAliasNode::WriteSavedSearchFile(const TRENode& file, KFDictionaryRef dictionary) {
    if (!dictionary) return -50;
    const std::string path = FilePath(file);
    if (path.empty()) return -38;
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -61;
    // The new contents go into a file of their own beside the old one; only a complete, synced
    // file replaces it, so a write that fails (a full disk, a size limit) leaves the old file
    // whole. The new file takes the old one's permissions.
    struct stat old {};
    const mode_t mode = fstatat(folder, name.c_str(), &old, 0) == 0 ? (old.st_mode & 07777) : 0644;
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = "." + name + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
        fd = openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                    0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        close(folder);
        return -61;
    }
    TAutoRef<KFDataRef> data(KFPropertyListCreateData(dictionary, kKFPropertyListXMLFormat_v1_0, 0, nullptr));
    bool written =
        data.get() && KFDataGetLength(data.get()) > 0 &&
        WriteAll(fd, KFDataGetBytePtr(data.get()), static_cast<size_t>(KFDataGetLength(data.get())));
    written = written && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) written = false;
    written = written && renameat(folder, tempName.c_str(), folder, name.c_str()) == 0;
    if (written)
        fsync(folder);
    else
        unlinkat(folder, tempName.c_str(), 0);
    close(folder);
    return written ? 0 : -36;
}

void GetCriteriaAndOptionsForSavedSearch(const TRENode& file, TString& rawQuery, bool& notUserFilesOnly,
                                         bool& notRovanFilesOnly, TRef<KFDictionaryRef>& criteria,
                                         TRef<KFArrayRef>& suggestedAttributes,
                                         TRef<KFDictionaryRef>& viewSettings) {
    TRef<KFDictionaryRef> plist = file.CopySavedQueryData();
    int32_t version = 0;
    if (!plist) {
        ReportUnusableSavedSearch(KFSTR("NE1"));
        plist = TRENodeFactory::SmartPlist().CopySavedQueryData();
    } else if (KFNumberRef number =
                   cf_cast<KFNumberRef>(KFDictionaryGetValue(plist.get(), KFSTR("CompatibleVersion")))) {
        const bool exact = KFNumberGetValue(number, kKFNumberSInt32Type, &version);
        if (exact && version >= 2) {
            ReportUnusableSavedSearch(KFSTR("N147"));
            plist = TRENodeFactory::SmartPlist().CopySavedQueryData();
            version = 0;
        }
    }
    if (!plist) return;

    KFDictionaryRef dict = plist.get();
    KFStringRef query = cf_cast<KFStringRef>(KFDictionaryGetValue(dict, KFSTR("RawQuery")));
    rawQuery = query ? TString(query) : TString();
    suggestedAttributes =
        TRef<KFArrayRef>(cf_cast<KFArrayRef>(KFDictionaryGetValue(dict, KFSTR("SuggestedAttributes"))));
    KFDictionaryRef fileCriteria =
        cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("SearchCriteria")));
    criteria = TRef<KFDictionaryRef>(fileCriteria);
    if (version == 1) {
        viewSettings = TRef<KFDictionaryRef>(
            cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("ViewSettings"))));
    } else if (version == 0) {
        // The old format: of its criteria only the scope survives.
        TAutoRef<KFMutableDictionaryRef> scopeOnly(KFDictionaryCreateMutable(2));
        for (KFStringRef key : {KFSTR("RXScopeArrayOfPaths"), KFSTR("RXScope")}) {
            if (KFTypeRef value = fileCriteria ? KFDictionaryGetValue(fileCriteria, key) : nullptr)
                KFDictionarySetValue(scopeOnly.get(), key, value);
        }
        criteria = TRef<KFDictionaryRef>(scopeOnly.get());
    }
    if (KFDictionaryRef queryDict =
            cf_cast<KFDictionaryRef>(KFDictionaryGetValue(dict, KFSTR("RawQueryDict")))) {
        if (KFBooleanRef rovanOnly =
                cf_cast<KFBooleanRef>(KFDictionaryGetValue(queryDict, KFSTR("RovanFilesOnly"))))
            notRovanFilesOnly = !KFBooleanGetValue(rovanOnly);
        if (KFBooleanRef userOnly =
                cf_cast<KFBooleanRef>(KFDictionaryGetValue(queryDict, KFSTR("UserFilesOnly"))))
            notUserFilesOnly = !KFBooleanGetValue(userOnly);
    }
}
