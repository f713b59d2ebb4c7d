// What every fuzz target shares: a private home for the process, the string services, and the
// reading of an input as lines of text and numbers.
//
// Inputs are text, one field a line, so that the seed corpora and the reproducing inputs of
// findings can be read and written by hand. A field is taken as UTF-8; every byte that is not
// part of well-formed UTF-8 stands for an unpaired surrogate (a byte below 0xC0 for a trailing
// one, any other for a leading one), so that mutated inputs reach the surrogate paths too.
#pragma once

#include "Shared/TString.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QOImage;
class QOObject;
class QOString;

namespace rovanfuzz {

// The support holds the fuzzer's entry points. Before the first input it sets the process up: a
// temporary home (HOME and the XDG folders inside it, an empty managed preferences folder, all
// removed at exit), the locale pinned to en_US.UTF-8, the string and formatter services started;
// then it calls the target's SetUpTarget with the home folder. Each input goes to the target's
// TestInput inside an autorelease pool of its own. A target defines TestInput, and SetUpTarget
// when it needs one (the default does nothing); a failed check ends the run with its message.
void SetUpTarget(const std::string& home);
void TestInput(const uint8_t* data, size_t size);

// The input split into its lines ('\n' separates; a missing line reads as empty).
class Lines {
public:
    Lines(const uint8_t* data, size_t size);
    std::string_view operator[](size_t index) const;
    size_t count() const { return fLines.size(); }

private:
    std::vector<std::string_view> fLines;
};

// The UTF-16 units of a field (see above).
std::u16string Units(std::string_view bytes);
TString Text(std::string_view bytes);
// An autoreleased platform string of the field's units.
QOString* String(std::string_view bytes);
// A decimal number with an optional sign, saturated at the limits of long; 0 for anything else.
long Number(std::string_view field);

// Printable forms for failure messages: units as UTF-8 with every unit outside printable ASCII
// written as \uXXXX, and a property list in its XML form.
std::string Show(std::u16string_view units);
std::string Show(const TString& text);
std::string Show(const QOString* text);
std::string ShowPlist(const QOObject* plist);

// Reads and writes whole files; the write replaces the file (not atomically).
bool ReadFile(const std::string& path, std::string& out);
void WriteFile(const std::string& path, std::string_view bytes);

// Draws the image into a small bitmap context (16 by 16 at scale 2), as a view would.
void DrawIntoSmallBitmap(QOImage* image);

// What a folder holds: each entry's name with its inode and contents ("/" for anything but a
// plain file). A folder that cannot be read, or an entry that goes while it is read, fails the run.
using FolderSnapshot = std::map<std::string, std::pair<ino_t, std::string>>;
FolderSnapshot SnapshotFolder(const std::string& folder);

// The two folders the rename targets work in: `base` holds "outside" and an "item" of its own,
// `folder` inside it holds "item", "sibling" and "sub/inner". Made once, before the first input.
void MakeRenameFolders(const std::string& base, const std::string& folder);

} // namespace rovanfuzz
