// Unique names by numbering rules, for names that come from the file system ("notes copy 12.txt"):
// splitting a name into its base and number, and making the next name, with the library's rules
// and with rules of any text. The next name must end in the suffix asked for, and by the library's
// rules must differ from the name it follows. The node tasks' and the entry layer's name-conflict
// procedures get the name in the engine's fixed-size record; the creating operations' delegates
// answer a name within 255 units that is not the one refused.
//
// Input, by lines: 0 the name, 1 the rules' key ("N1", "N3", "N4" or any), 2 the suffix or
// extension (".txt"), 3 "1" to keep the name whole, 4 the maximum length, 5 onwards pairs of a
// rule and a template for the splitting alone.
#include "support/FuzzSupport.h"

#include "Operations/RV_TNewFolderOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TNodeTask.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/FileNames.h"
#include "Shared/StrataUniStr255.h"
#include "Shared/TString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {
constexpr LocalizationTable kMainTable = LocalizationTable(44);
} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const TString name = rovanfuzz::Text(lines[0]);
    const TString key = lines[1].empty() ? TString("N4") : rovanfuzz::Text(lines[1]);
    const TString suffix = rovanfuzz::Text(lines[2]);
    const bool keepWhole = lines[3] == "1";
    // File-name limits: a maximum comes from the file system, never from the name.
    const long maximum = std::clamp(rovanfuzz::Number(lines[4]), 0L, 1024L);

    const TString next = TString::CreateUniqueName(kMainTable, key, keepWhole, name, suffix, maximum,
                                                   TString::NotProvided(), TString::NotProvided());
    const std::string where = Show(name) + " by " + Show(key) + " with " + Show(suffix) + ": " + Show(next);
    QO_FATAL_CHECK(next.EndsWith(suffix), where + ": the next name does not end in the suffix");
    // With room to spare, the next name by the library's rules is never the name it follows. (A key
    // without rules makes its template key the name, whatever it follows.)
    const bool libraryRules = key == "N1" || key == "N3" || key == "N4";
    if (libraryRules && maximum > name.Length() + suffix.Length() + 32) {
        TString previous = name.AsDecomposedUnicode();
        previous.Append(suffix);
        QO_FATAL_CHECK(next != previous, where + ": the next name is the name it follows");
    }

    (void)TString::CreateUniqueNameForNameConflict(kMainTable, key, keepWhole, name, suffix, maximum,
                                                   TString::NotProvided(), TString::NotProvided());

    // The name-conflict procedure node tasks give the operation engine: the name in the engine's
    // record of 255 units, also with a length beyond the record, the output record holding the
    // name or empty.
    OperationName in, other, out;
    StrataUniStr255 record;
    name.CopyToStrataUniStr255(&record);
    std::memcpy(static_cast<void*>(&in), &record, sizeof in);
    other = in;
    if (keepWhole) out = in;
    if (maximum == 1024) in.length = 0xFFFF;
    const NodeNameSyntaxHint hint{uint32_t(maximum), 2, {0, 0}};
    QO_FATAL_CHECK(TNodeTask::NameConflictProc(&in, &other, &hint, &out) == 0,
                   where + ": the procedure failed");
    QO_FATAL_CHECK(out.length <= 255, where + ": the procedure's name overruns its record");

    // The entry layer's procedure for the same records, numbering by "N1".
    OperationName numbered = keepWhole ? in : OperationName();
    if (maximum == 1024) numbered.length = 0;
    QO_FATAL_CHECK(TNodeOperations::NumericUniqueNameProc(&in, &other, &hint, &numbered) == 0,
                   where + ": the entry layer's procedure failed");
    QO_FATAL_CHECK(numbered.length <= 255, where + ": the entry layer's name overruns its record");

    // What the new-folder and new-alias delegates answer the node layer, which tries the answer
    // next and hands it back when it is taken too: a name within 255 units that, with room to
    // spare, is never the name refused in the form it is stored in (else the layer would try one
    // name over and over).
    QOAutoreleasePool pool;
    QOMutableString* reserved = QOMutableString::mutableString();
    RV_TNewFolderOperationDelegate::NumberTakenName(name, suffix, reserved);
    const TString answer(reserved);
    QO_FATAL_CHECK(answer.Length() <= 255, where + ": the delegate's name is longer than 255 units");
    if (name.Length() + suffix.Length() + 32 < 255)
        QO_FATAL_CHECK(answer != FileNameInStoredForm(name),
                       where + ": the delegate answers the refused name " + Show(answer));

    std::vector<TString> rules, templates;
    for (size_t i = 5; i + 1 < lines.count() && rules.size() < 6; i += 2) {
        rules.push_back(rovanfuzz::Text(lines[i]));
        templates.push_back(rovanfuzz::Text(lines[i + 1]));
    }
    if (!rules.empty()) {
        rules.push_back(TString());
        templates.push_back(TString());
        TString base;
        int64_t number = -1;
        name.ExtractNameAndEmbeddedNumber(rules, templates, base, number);
        QO_FATAL_CHECK(base.Length() <= std::max(name.Length(), name.AsDecomposedUnicode().Length()),
                       "the base of " + Show(name) + " is longer than the name: " + Show(base));
    }
}
