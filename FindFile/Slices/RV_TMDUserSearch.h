// RV_TMDUserSearch: the record of one user search (its query, scope, criteria rows and three
// switches), archived with the keyed coder.
//
// Saved searches are files of any origin, so decoding takes each value only when it is of the
// class the key holds (a string, arrays, boolean numbers) and criteria rows only as nested
// dictionaries no deeper than kMaximumCriteriaNesting; anything else decodes as absent. An archive
// of another version, or of none, decodes to an empty record.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TRef.h"

class QOCoder;

class RV_TMDUserSearch final : public QOObject {
    QO_CLASS(RV_TMDUserSearch, QOObject)
public:
    // The version archives carry under "archiveVersion".
    static constexpr long kArchiveVersion = 1;

    RV_TMDUserSearch* init();
    // The record of the archive (see above).
    RV_TMDUserSearch* initWithCoder(QOCoder* coder);
    // Writes "filter", "scope", "slices", "searchSystemFiles", "fileNameOnly",
    // "searchNonRovanFiles" (an absent value as the null object) and "archiveVersion" 1.
    void encodeWithCoder(QOCoder* coder) const;
    // The record itself, retained: copies share it.
    RV_TMDUserSearch* copyWithZone(void* zone);

    KFStringRef filter() const { return _filter.get(); }
    void setFilter(KFStringRef filter);
    KFArrayRef scope() const { return _scope.get(); }
    void setScope(KFArrayRef scope);
    KFArrayRef slices() const { return _slices.get(); }
    void setSlices(KFArrayRef slices);
    KFBooleanRef searchSystemFiles() const { return _searchSystemFiles.get(); }
    void setSearchSystemFiles(KFBooleanRef value);
    KFBooleanRef fileNameOnly() const { return _fileNameOnly.get(); }
    void setFileNameOnly(KFBooleanRef value);
    KFBooleanRef searchNonRovanFiles() const { return _searchNonRovanFiles.get(); }
    void setSearchNonRovanFiles(KFBooleanRef value);

protected:
    ~RV_TMDUserSearch() override;

private:
    TRef<KFStringRef> _filter;
    TRef<KFArrayRef> _scope;
    TRef<KFArrayRef> _slices;
    TRef<KFBooleanRef> _searchSystemFiles;
    TRef<KFBooleanRef> _fileNameOnly;
    TRef<KFBooleanRef> _searchNonRovanFiles;
};
