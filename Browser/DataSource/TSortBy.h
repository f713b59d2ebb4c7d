// Sort keys: what a browser view sorts by, and the names each key goes by elsewhere. A key is a
// four-character code equal to the node property it sorts by; the saved view settings name it
// by a column identifier string, and metadata queries by an attribute name. These tables are
// part of the stored settings format: identifiers and attribute names match exactly, case
// included. The tables are built on first use and only read afterwards, so every function may
// be called from any thread.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Shared/TString.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

using TSortBy = uint32_t;

// An identifier or attribute name to its key, keyed by the FNV-1a hash of the text.
using TStringToSortByMap = std::unordered_map<TString, TSortBy, FowlerNollVoHash>;

// Builds a map from (key, text) pairs in list order; a text already present is dropped, so the
// first pair with a text wins.
TStringToSortByMap BuildAndValidateStringToSortByMap(const std::pair<TSortBy, const char*>* pairs,
                                                     size_t count);

// The node property a key sorts by: the same code.
inline uint32_t SortByToProperty(TSortBy key) {
    return key;
}
// The key of a node property code: 0 gives 'none'; 'pnam', 'phys', 'kind' and 'labl' give
// 'dnam', 'logs', 'kipl' and 'ftat'; a key of the table gives itself; anything else `fallback`.
TSortBy PropertyToSortBy(uint32_t property, TSortBy fallback);
// The key of a column identifier; a null, empty or unknown identifier gives `fallback`.
TSortBy IdentifierToSortBy(KFStringRef identifier, TSortBy fallback);
// The key of a built-in (non-metadata) identifier; anything else gives 'none'.
TSortBy BuiltinIdentifierToSortBy(KFStringRef identifier);
// The identifier of `key`; an unknown key gives the identifier of `fallback`, and when that is
// unknown too, "name".
KFStringRef SortByToIdentifier(TSortBy key, TSortBy fallback);
// The metadata attribute name of `key` (empty for 'none'); a key without one gives that of
// `fallback`, and when that has none either, the display-name attribute.
KFStringRef SortByToGlimraAttribute(TSortBy key, TSortBy fallback);
// Whether sorting by the key compares metadata values (the twelve attribute keys).
bool SortByIsGlimraAttribute(TSortBy key);
