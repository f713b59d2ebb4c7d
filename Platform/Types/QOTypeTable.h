// The type registry's own table: the identifiers the library declares, what each conforms to
// directly, and its tags. Internal to Platform/Types.
#pragma once

namespace qotypes {

// One declared identifier. The lists but the codes are separated by single spaces; the first tag of a list is
// the preferred one. A MIME type belongs to one identifier only (its preferred identifier); an
// extension or a four-character code likewise.
struct TypeEntry {
    const char* identifier;
    const char* parents;    // the identifiers it conforms to directly ("" for none)
    const char* mimeTypes;  // MIME types of the shared database ("" for an abstract type)
    const char* extensions; // file-name extensions, lower case, without the full stop
    const char* osTypes;    // four-character codes, written one after the other (a code may hold a blank)
};

// The table, in no particular order; `count` receives its length.
const TypeEntry* TypeTable(unsigned* count);

} // namespace qotypes
