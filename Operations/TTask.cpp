/*
 * Manages the life of running tasks and turns their status codes and name conflicts into localized
 * text. A task holds itself from a deferred construction step until TaskCompleted drops that
 * reference, while the shared list keeps only weak pointers. Completion is announced first and the
 * reference is released from a posted call, after which the destructor sweeps the list. Error text
 * comes from the error object if there is one, otherwise from the status code, the operation type
 * and the node. Conflict text depends on the item found at the destination.
 */
#include "Operations/TTask.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Operations/TLaunch.h"
#include "Platform/Object/QOError.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/FileNames.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunSoon.h"

#include <algorithm>
#include <array>
#include <cstring>

std::vector<std::weak_ptr<TTask>> TTask::sTasks;

namespace {

// The main table's text for a key, or the key itself when the table has none.
TString TaskText(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// At most two values can be filled in; the other three places are always passed as not provided.
TString TaskTextFilled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(TaskText(key), a0, a1, none, none, none);
}

// Codes from 0x80020000 to 0x80030000 show in hexadecimal, all others in decimal.
TString StatusNumber(int status) {
    // The cast makes the range test work for negative statuses: -2147352576 becomes 0x80020000 and
    // shows in hexadecimal, while -43 becomes 0xFFFFFFD5, above the range, and shows in decimal.
    const uint32_t code = static_cast<uint32_t>(status);
    if (code >= 0x80020000u && code <= 0x80030000u) return TAsHexNumber().FormatAsString(status);
    return TAsSimpleNumber().FormatAsString(status);
}

// Names of document packages whose items may stand under the name without the final "-tef".
const std::array<TString, 3>& PackageSuffixes() {
    // Every entry must end in the four characters "-tef", because NameConflictNode cuts exactly
    // four from a name that matches.
    static const std::array<TString, 3> suffixes{TString(".folian-tef"), TString(".slidra-tef"),
                                                 TString(".tabrix-tef")};
    return suffixes;
}

int32_t Int32At(const void* record, size_t offset) {
    int32_t value = 0;
    // Copying the bytes avoids an unaligned or wrongly typed read from the untyped record. The
    // caller must ensure that four bytes exist at the offset.
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

} // namespace

TTask::TTask(TMakeSharedSteps& steps) : fStartTime(QOClockNow()) {
    // SharedFromThis needs the owning pointer, so registration runs as a step after construction.
    // The reference in fSelf then keeps the task alive without another owner.
    steps.emplace_back([this] {
        fSelf = SharedFromThis();
        sTasks.push_back(fSelf);
    });
}

TTask::~TTask() {
    // The task's own weak entry has already expired when its destructor runs, so this sweep
    // removes it as well.
    ClearAnyExpiredInstances();
    // Wakes the main event loop, so that whatever waits for the task's end runs at once.
    if (QOEvent* event = QOEvent::
            otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
                QOEventTypeApplicationDefined, QOZeroPoint, 0, 0, 0, nullptr, 0, 0, 0))
        QOApp->postEvent_atStart(event, false);
}

void TTask::ClearAnyExpiredInstances() {
    // remove_if moves the live entries forward without changing their order, and erase cuts off
    // the rest.
    sTasks.erase(std::remove_if(sTasks.begin(), sTasks.end(),
                                [](const std::weak_ptr<TTask>& task) { return task.expired(); }),
                 sTasks.end());
}

void TTask::UpdateStatus() {
    // Stage 1 alone is preflight; every other stage value takes the operation path.
    if (GetCurrentOperationStage() == 1)
        UpdatePreflightStatus();
    else
        UpdateOperationStatus();
}

bool TTask::IsTimeToShowStatus() const {
    return QOClockNow() - fStartTime >= DelayBeforeShowingStatus();
}

void TTask::HandleCompletedNotification() {
    // The posted call holds the task weakly, so it does not prolong its life and does nothing if
    // the task has gone. Posting also keeps fSelf in place until Notify and the callers of this
    // method have returned.
    std::weak_ptr<TTask> weak = SharedFromThis();
    Notify(kTaskCompletedCode);
    TRunSoon::Post([weak] {
        if (std::shared_ptr<TTask> task = weak.lock()) task->TaskCompleted();
    });
}

void TTask::TaskCompleted() {
    // This may drop the last lasting reference. The posted call holds a shared pointer of its own
    // meanwhile, so the destructor runs only after this method has returned. A direct caller must
    // hold one too.
    fSelf.reset();
}

// The status is the first four bytes of the error record; a null record gives 0.
int TTask::FinalizeConflictNotification(uint32_t, const void* errorRecord) {
    return errorRecord ? Int32At(errorRecord, 0) : 0;
}

TString TTask::GetErrorMessage(int status, QOError* error, uint32_t operationType, const TRENode& node,
                               const TString& name, uint32_t flags) const {
    // The error's own description wins, and the status, node, name and flags then play no part.
    if (error) return TString(error->localizedDescription());
    return GetStandardErrorMessage(status, operationType, node, name, flags);
}

TString TTask::GetStandardErrorMessage(int status, uint32_t operationType, const TRENode& node,
                                       const TString& givenName, uint32_t flags) {
    // A given name comes before the node's. With neither, the name is empty and some codes switch
    // to a text without a name.
    const TString name = givenName.Length() > 0 ? givenName : (node ? node.Name() : TString());
    const bool named = name.Length() > 0;
    const TString number = StatusNumber(status);
    const auto withName = [&name](const char* key) { return TaskTextFilled(key, name); };
    const auto withNumber = [&number](const char* key) { return TaskTextFilled(key, number); };
    const auto badName = [&] {
        return withName(operationType == 5 || operationType == 6 ? "PE60.1" : "PE60");
    };
    const auto notFound = [&] { return named ? withName("PE7") : TaskText("PE8"); };
    // The flags are compared as a whole: 1 selects the variant, but 3 does not, although its
    // lowest bit is set.
    const auto busy = [&] { return withName(flags == 1 ? "PE13.1" : "PE13"); };
    const auto permission = [&]() -> TString {
        // In a sticky folder, write access to the folder is not enough to move or delete another
        // user's item, so the text names the owner where possible. All the conditions must hold;
        // otherwise the text depends on whether the node is locked.
        if ((operationType == 1 || operationType == 3 || operationType == 5) && node && !node.UserIsOwner() &&
            node.IsParentSticky()) {
            const TString owner = node.GetOwnerName();
            return owner.Length() == 0 ? TaskText("NE63") : TaskTextFilled("NE62", owner);
        }
        return withName(node && node.IsLocked() ? "PE13" : "PE16");
    };

    // Signed codes are matched first. Those not listed fall through to the unsigned comparison
    // below, whose labels would not fit a signed int.
    switch (status) {
    case -34:
    case -1429:
    case -5008:
        return TaskText("PE18");
    case -35:
    case -43:
    case -120:
    case -1401:
    case -5018:
        return withNumber("PE26");
    case -36:
        return withName("PE27");
    case -37:
    case -1410:
        return badName();
    case -39:
        return TaskText("PE90");
    case -44:
        return operationType == 5 && named ? withName("PE16") : TaskText("PE10");
    case -45:
    case -5032:
        return busy();
    case -46:
    case -5031:
        return TaskText("PE9");
    case -47:
    case -5010:
    case -8087:
        return notFound();
    case -48:
        return withName("PE28");
    case -54:
    case -8067:
        return permission();
    case -55:
    case -5062:
        return TaskText("PE75");
    case -61:
        return TaskText("PE93");
    case -122:
        return withName("PE26.1");
    case -1425:
        return withName("PE91");
    case -1426:
        return TaskText("PE96");
    case -5000:
        return TaskText("PE20");
    case -5016:
        return TaskText("PE76");
    case -5023:
        return TaskText("PE77");
    case -5047:
        return TaskText("PE74");
    case -8000:
        return TaskText("PE97");
    case -8001:
        return TaskText("PE98");
    case -8002:
        return TaskText("PE95");
    case -8008:
        return withName("PE116");
    case -8009:
        return withName("PE117");
    case -8010:
        return named ? withName("PE119") : TaskText("PE118");
    // The name passed on is the resolved one, so a node's name serves when the caller gave none.
    case -8013:
    case -8014:
    case -8015:
    case -8016:
    case -8017:
        return GetSLErrorMessage(status, node, name);
    case -8064:
        return TaskText("PE11");
    case -8068:
        return node ? withName("PE17") : TaskText("PE10");
    case -8073:
        return TaskText("PE10");
    case -8075:
    case -8076:
    case -8077:
        return withName("PE25");
    case -8079:
        return withName("PE29");
    case -8081:
        return TaskText("PE14");
    case -8082:
        return withName("PE15");
    case -8088:
        return withName("PE83");
    case -8089:
        return withName("PE82");
    case -8091:
        return TaskText("PE25.2");
    case -8095:
        return TaskText("PE25.1");
    case -8097:
        return TaskText("PE25.3");
    case -18704:
        return withName("NE77");
    case -60005:
        return TaskText("PE87");
    case -60007:
        return TaskText("PE88");
    default:
        break;
    }

    // The 0x80020000 range, compared as unsigned codes.
    const uint32_t code = static_cast<uint32_t>(status);
    static const char* const kRangeKeys[] = {"PE34", "PE35", "PE36", "PE37", "PE38", "PE39"};
    // The bounds keep the index between 0 and 5: 0x80020023 gives 3 and so PE37.
    if (code >= 0x80020020u && code <= 0x80020025u) return withNumber(kRangeKeys[code - 0x80020020u]);
    switch (code) {
    case 0x80020000u:
    case 0x80020046u:
    case 0x80020064u:
    case 0x80020065u:
    case 0x80020067u:
    case 0x80020068u:
    case 0x80020069u:
    case 0x8002006Au:
    case 0x8002006Bu:
    case 0x8002006Cu:
    case 0x8002006Eu:
    case 0x80020101u:
    case 0x80020102u:
        return withNumber("PE33");
    case 0x80020040u:
        return TaskTextFilled("PE40", name, number);
    case 0x80020041u:
        return TaskTextFilled("PE43", name, number);
    case 0x80020042u:
        return TaskTextFilled("PE45", name, number);
    case 0x80020043u:
        return TaskTextFilled("PE47", name, number);
    case 0x80020044u:
        return TaskTextFilled("PE49", name, number);
    // Two texts are joined without a separator, so any space between them must come from the texts
    // themselves. Only the second takes the number.
    case 0x80020060u: {
        TString text = TaskText("PE51");
        text.Append(withNumber("PE57"));
        return text;
    }
    case 0x80020061u:
        return withNumber("PE52");
    case 0x80020062u:
        return withNumber("PE53");
    case 0x80020063u:
        return withNumber("PE42");
    case 0x8002006Du:
        return withNumber("PE92");
    case 0x80020100u:
        return withNumber("PE56");
    default:
        // The last resort for every unlisted status, inside the range or not: -1 arrives here as
        // 0xFFFFFFFF and is shown in decimal.
        return withNumber("PE5");
    }
}

TString TTask::GetSLErrorMessage(int status, const TRENode& node, const TString& name) {
    switch (status) {
    case -8016:
    case -8014: {
        // A nil node and a node without a domain are treated alike: both get the text that names
        // no domain.
        const TQORef<SLProviderDomain> domain = node ? StorlinkDomain(node) : TQORef<SLProviderDomain>();
        if (!domain) return TaskText(status == -8016 ? "CS204" : "CS203");
        // A domain without a display name still uses the text with a place for it, filled with an
        // empty string.
        const TString domainName = domain->displayName() ? TString(domain->displayName()) : TString();
        return TaskTextFilled(status == -8016 ? "CS208" : "CS207", domainName);
    }
    case -8015:
        return TaskText("CS205");
    case -8013:
        return name.Length() > 0 ? TaskTextFilled("CS201", name) : TaskText("CS202");
    // Reached by -8017 from GetStandardErrorMessage, and by any other code passed in directly.
    default:
        return TaskText("CS206");
    }
}

TRENode TTask::NameConflictNode(const TOperationRecord& record) {
    const TRENode& source = record.SourceNode();
    const TRENode& destination = record.DestinationNode();
    // A nil result stands both for no conflict and for a record that lacks its source or
    // destination.
    if (!source || !destination) return TRENode();
    const TString name = source.LogicalRawName();
    if (TRENode existing = destination.FindChild(name)) return existing;
    for (const TString& suffix : PackageSuffixes()) {
        // The exact name was tried first. "Plan.folian-tef" has 15 characters, so the second
        // search uses the first 11, "Plan.folian". A name can end in only one of the suffixes, so
        // the loop stops after the first match.
        if (!name.EndsWith(suffix)) continue;
        // The same name without the final "-tef".
        if (TRENode existing = destination.FindChild(name.SubString(0, name.Length() - 4))) return existing;
        break;
    }
    // Cloud documents here have no placeholder items under other names, so no alternate name is
    // looked up.
    return TRENode();
}

// Sorts a merge record into a kind from 0 to 11 by which of its counts are positive; 0 means that
// no combination matched. The record must be at least 73 bytes long, since the flag is read at
// offset 72.
int TTask::MergeConflictKind(const void* mergeRecord) {
    if (!mergeRecord) return 0;
    const int32_t a = Int32At(mergeRecord, 8);
    const int32_t b = Int32At(mergeRecord, 12);
    const int32_t c = Int32At(mergeRecord, 24);
    const int32_t d = Int32At(mergeRecord, 28);
    const int32_t e = Int32At(mergeRecord, 32);
    const int32_t f = Int32At(mergeRecord, 48);
    const bool flag = static_cast<const unsigned char*>(mergeRecord)[72] != 0;
    if (a == 0 && b == 0) {
        // The flag matters in this case only: c = 2 with the other counts 0 gives 1, or 11 when it
        // is set.
        if (c > 0 && d < 1) return flag ? 11 : 1;
        if (c < 1 && d > 0) return 2;
        if (c > 0 && d > 0) return 7;
        // Here neither c nor d is positive. A positive f outranks e: e = 3 and f = 0 give 5, but e
        // = 3 and f = 1 give 10.
        if (f < 1 && e > 0) return 5;
        if (f > 0) return 10;
        return 0;
    }
    // With only one of a and b positive, a positive c or d changes the kind from 4 to 9, or from 3
    // to 8 below.
    if (a == 0 && b > 0) return c < 1 && d < 1 ? 4 : 9;
    if (a > 0 && b == 0) return c < 1 && d < 1 ? 3 : 8;
    // When both are positive, only a record without positive c and d has a kind of its own, 6; a
    // mixture gives 0.
    if (a > 0 && b != 0) return c < 1 && d < 1 && b > 0 ? 6 : 0;
    return 0;
}

TString TTask::GetNameConflictMessage(const TOperationRecord& record, bool compare, int,
                                      int comparison) const {
    const TRENode existing = NameConflictNode(record);
    const uint32_t conflictMask = record.Record().fConflict;
    const TString name = existing ? existing.Name() : TString();
    const TString suffix = existing ? GetFileSuffix(existing.LogicalRawName()) : TString();
    // The long form also names the suffix, and is chosen only when the existing item's known
    // extension is hidden from the user. Without an existing item the short form is used with an
    // empty name.
    const bool longForm = existing && TLaunch::IsKnownExtension(suffix) && existing.IsExtensionHidden() &&
                          !RV_TUserDefaults::showAllExtensions() && !existing.IsApplication();
    const bool newer = (conflictMask & 0x400) != 0;
    // The row follows the sign of the comparison and the column the 0x400 bit. Comparing with -1
    // and the bit set gives row 1, column 1: PE69 in the short form, PE71 in the long one.
    const int row = !compare || comparison == 0 ? 0 : (comparison < 0 ? 1 : 2);
    static const char* const kShort[3][2] = {{"PE1", "PE68"}, {"PE61", "PE69"}, {"PE63", "PE72"}};
    static const char* const kLong[3][2] = {{"PE32", "PE70"}, {"PE62", "PE71"}, {"PE64", "PE73"}};
    if (longForm) return TaskTextFilled(kLong[row][newer], name, suffix);
    return TaskTextFilled(kShort[row][newer], name);
}
