// Preference-domain files that another program (or a crash, or a full disk) left corrupted. The
// store reads the file through its own API: a file holding a dictionary reads as that dictionary,
// a well-formed one whose top dictionary has entries that do not parse as the entries that do,
// anything else as nothing new; and a write merged into the file never loses a value because the
// file did not parse: the values this process read before stay under its change.
//
// Input: the whole input is the bytes of the domain file.
#include "support/FuzzSupport.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"

#include <string>

using rovanfuzz::ShowPlist;

namespace {

QOPreferencesDomain* gDomain = nullptr;

// The domain as the process last read it in a good state: two values of different kinds.
const char kGoodFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "\t<key>KeptName</key>\n\t<string>kept</string>\n"
                         "\t<key>KeptCount</key>\n\t<integer>7</integer>\n</dict>\n</plist>\n";

// The dictionary a domain file holds: the file's dictionary, and null for anything else. An empty
// file is a corrupted one too: no writer leaves one, but a crash or a full disk does.
QOStrong<QODictionary> DictionaryOf(std::string_view bytes) {
    if (bytes.empty()) return {};
    int32_t status = 0;
    std::string message;
    QOStrong<QOObject> o = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(bytes.data(), bytes.size(), QOPropertyListImmutable, &status, &message));
    if (!o || !o->isKindOfClass(QODictionary::Class())) return {};
    return QOStrong<QODictionary>(static_cast<QODictionary*>(o.get()));
}

std::string XML(const QOObject* plist) {
    std::string out, message;
    QO_FATAL_CHECK(QOPropertyList::WriteXML(plist, out, &message) == QOPropertyList::kStatusOK, message);
    return out;
}

// Serves the notifications the reloads posted, so that they do not pile up.
void DrainMain() {
    for (int i = 0; i < 2; ++i)
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0, false);
}

void StartFromGoodFile() {
    rovanfuzz::WriteFile(gDomain->filePath(), kGoodFile);
    gDomain->reloadNow();
    QOStrong<QODictionary> good = DictionaryOf(kGoodFile);
    QO_FATAL_CHECK(gDomain->dictionaryRepresentation()->isEqual(good.get()), "the good file does not read");
}

// Writes one key and checks that the file holds `expected` with the key added.
void WriteAndCheck(const QODictionary* kept, const char* key, const std::string& corrupt, const char* when) {
    QOString* k = QOString::stringWithUTF8String(key);
    QOString* value = QOSTR("written");
    QO_FATAL_CHECK(gDomain->setObject_forKey(value, k), "a string value is refused");
    QO_FATAL_CHECK(gDomain->synchronize(), "the write does not reach the file");
    QOMutableDictionary* expected = QOMutableDictionary::dictionaryWithCapacity(kept->count() + 1);
    for (auto [ek, ev] : kept->entries())
        expected->setObject_forKey(ev, ek);
    expected->setObject_forKey(value, k);
    std::string file;
    QO_FATAL_CHECK(rovanfuzz::ReadFile(gDomain->filePath(), file), "the domain file is gone");
    QO_FATAL_CHECK(file == XML(expected), std::string("a write ") + when + " a corrupted file leaves:\n" +
                                              file + "\ninstead of:\n" + XML(expected) + "\nthe file was:\n" +
                                              corrupt);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string&) {
    QOPreferences::IgnoreFileEventsForTesting(true); // reads happen only where the target asks
    gDomain = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.fuzz.preferences"));
    QO_FATAL_CHECK(gDomain, "no fuzz domain");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    QOStrong<QODictionary> held = DictionaryOf(bytes);

    // Reading, from the good state: a file holding a dictionary reads as it; a well-formed file
    // with some entries that do not parse reads as the entries that do; anything else leaves the
    // values read before.
    StartFromGoodFile();
    rovanfuzz::WriteFile(gDomain->filePath(), bytes);
    gDomain->reloadNow();
    QOStrong<QODictionary> read(gDomain->dictionaryRepresentation());
    if (held)
        QO_FATAL_CHECK(read->isEqual(held.get()) || XML(read.get()) == XML(held.get()),
                       "the domain reads otherwise than its file:\n" + ShowPlist(read.get()));

    // A write while the file is corrupted and not read again since the good state: what the file
    // gives (as above) stays, with the written value added.
    StartFromGoodFile();
    rovanfuzz::WriteFile(gDomain->filePath(), bytes);
    WriteAndCheck(read.get(), "WrittenBeforeReading", bytes, "before reading");

    // A write after the corrupted file was read (the watcher reads every change it sees).
    StartFromGoodFile();
    rovanfuzz::WriteFile(gDomain->filePath(), bytes);
    gDomain->reloadNow();
    WriteAndCheck(read.get(), "WrittenAfterReading", bytes, "after reading");
    DrainMain();
}
